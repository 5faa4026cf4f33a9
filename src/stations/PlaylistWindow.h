#pragma once
// The playlist window: a header picture over the list of the built-in stations. Every event of
// the list plays the selected row's URL. UI thread only.

namespace stations {

// Opens the window centred, replacing one already open; no row is selected afterwards.
void OpenPlaylistWindow();
// Plays the list's text (the selected row's URL, or empty when none) as the playlist link.
void PlaySelectedStation();

} // namespace stations
