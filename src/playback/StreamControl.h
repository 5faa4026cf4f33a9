#pragma once
// The one stream the player holds and the operations that replace, start, pause and stop it.
// Every operation runs on the UI thread.

#include "Engine.h"

#include <QString>
#include <atomic>
#include <cstdint>
#include <functional>

namespace playback {

// The engine handle of the stream now loaded, 0 when none. Replaced by the UI thread with
// single stores; the visualiser thread reads it without a lock.
extern std::atomic<std::uint32_t> CurrentStream;

// Frees the current stream, opens url as the new one (0 when it cannot be opened), restarts
// the elapsed counter, starts playing and names the source control in the status line.
void PlayUrl(const QString& url, int sourceControl);
// The quick-station link `control` (221..225); other numbers do nothing.
void QuickStation(int control);
// Plays the text of UrlField, naming the "Загрузка" link as the source.
void Load();
void Stop();
void Play();
void Pause();

// "Станция :    " + source + "    128 kbps"; the rate is fixed text, not the stream's.
QString StatusText(const QString& source);

// Runs a blocking engine open on a worker thread while the UI thread goes on repainting and
// handling queued cross-thread calls (timer text, visualiser hand-overs), with the busy cursor
// shown. User input and close requests that arrive meanwhile stay queued and are handled, in
// order, after this returns. Without a GUI application it simply calls open.
StreamHandle WaitKeepingWindowsAlive(const std::function<StreamHandle()>& open);
// True while WaitKeepingWindowsAlive waits: callers from outside the windows (the media-player
// bus service) hold their requests until then, as the windows hold clicks.
bool WaitingForStream();

} // namespace playback
