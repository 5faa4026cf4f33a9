#pragma once
// Every number that names a window, a control, an image or a font. Control numbers are unique
// across all windows, so a control event needs nothing but its number to be dispatched.

namespace ids {

enum WindowNumber : int {
    MainWindow = 0,
    AboutWindow = 59,
    PlaylistWindow = 60,
};

enum ControlNumber : int {
    // Playlist window
    StationList = 0,
    PlaylistHeaderView = 61,

    // About window
    AboutSiteCaption = 70,
    AboutSiteLink = 71,
    AboutVersion = 72,
    AboutAuthor = 73,
    AboutDescription = 74,
    AboutEdition = 75,
    AboutMadeWith = 76,
    AboutEnvironmentLink = 77,

    // Main window
    VolumeDownLink = 218,
    VolumeUpLink = 219,
    VolumeField = 220,
    QuickStationARock = 221,
    QuickStationKissFm = 222,
    QuickStationMakkirus = 223,
    QuickStationRadio13 = 224,
    QuickStationLugaRadio = 225,
    OpenFileLink = 226,
    StopLink = 227,
    PlayLink = 228,
    PauseLink = 229,
    StatusLine = 230,
    AboutLink = 231,
    LevelColourLink = 232,
    TimeField = 233,
    BarColourLink = 234,
    PlaylistLink = 240,
    LoadLink = 241,
    LevelMeterView = 302,
    FirstSpectrumBarView = 303, // bar k is 303 + k, k = 0..42
    LastSpectrumBarView = 345,
    UrlField = 444,
};

enum ImageNumber : int {
    SpectrumImage = 0,
    MainArtwork = 2,
    PlaylistHeaderImage = 3,
    LevelImage = 4,
    AboutPicture = 69,
};

enum FontNumber : int {
    AboutEnvironmentFont = 77,
};

inline constexpr int SpectrumBarCount = LastSpectrumBarView - FirstSpectrumBarView + 1;
static_assert(SpectrumBarCount == 43);

} // namespace ids
