#pragma once
// MainWindow's size, title and every control, in creation order.

#include "Colour.h"
#include "ControlNumbers.h"
#include "StationUrls.h"

#include <array>
#include <optional>
#include <string_view>

namespace app {

inline constexpr int MainClientWidth = 410;
inline constexpr int MainClientHeight = 220;
inline constexpr std::string_view MainTitle = "Tarvolo";
inline constexpr ui::Colour GroundColour = ui::Rgb(29, 26, 26);

enum class ControlKind { ImageView, Link, TextLabel, TextField };

struct ControlRow {
    int number;
    ControlKind kind;
    int x, y, w, h;
    std::string_view text; // UTF-8; empty for image views
    std::optional<ui::Colour> textColour;
    std::optional<ui::Colour> background; // none: a link paints no background
    std::optional<ui::Colour> hover;      // links only
    int count = 1;                        // a run of views: number + k at x + k * step
    int step = 0;
};

namespace layout {
using ui::Rgb;
inline constexpr auto Blue = Rgb(1, 161, 254);
inline constexpr auto Grey = Rgb(129, 129, 129);
inline constexpr auto Black = Rgb(0, 0, 0);
inline constexpr auto Red = Rgb(255, 0, 0);
inline constexpr auto None = std::optional<ui::Colour>{};
using K = ControlKind;
} // namespace layout

// The image views are created with size 0 x 0 and take the size of the picture they show.
inline constexpr std::array<ControlRow, 22> MainControls = [] {
    using namespace layout;
    using namespace ids;
    return std::array<ControlRow, 22>{{
        {LevelMeterView, K::ImageView, 10, 97, 0, 0, {}, None, None, None},
        {FirstSpectrumBarView, K::ImageView, 10, 22, 0, 0, {}, None, None, None, 43, 9},
        {VolumeDownLink, K::Link, 24, 190, 30, 15, "Vol -", Blue, None, Red},
        {VolumeUpLink, K::Link, 59, 190, 30, 15, "Vol +", Blue, None, Red},
        {VolumeField, K::TextLabel, 100, 190, 20, 15, "50", Blue, GroundColour, None},
        {QuickStationARock, K::Link, 20, 140, 70, 15, "A-ROCK", Grey, GroundColour, Red},
        {QuickStationKissFm, K::Link, 100, 140, 70, 15, "Kiss FM", Grey, GroundColour, Red},
        {QuickStationMakkirus, K::Link, 180, 140, 70, 15, "Makkirus", Grey, GroundColour, Red},
        {QuickStationRadio13, K::Link, 260, 140, 70, 15, "Радио 13", Grey, GroundColour, Red},
        {QuickStationLugaRadio, K::Link, 330, 140, 70, 15, "Luga Radio", Grey, GroundColour, Red},
        {PlaylistLink, K::Link, 270, 163, 55, 15, "Плейлист", Blue, GroundColour, Red},
        {LoadLink, K::Link, 340, 163, 55, 15, "Загрузка", Blue, GroundColour, Red},
        {OpenFileLink, K::Link, 15, 110, 70, 15, "Открыть MP3", Blue, Black, Red},
        {StopLink, K::Link, 110, 110, 40, 15, "Stop", Blue, Black, Red},
        {PlayLink, K::Link, 160, 110, 40, 15, "Play", Blue, Black, Red},
        {PauseLink, K::Link, 200, 110, 50, 15, "Pause", Blue, Black, Red},
        {StatusLine, K::TextLabel, 20, 8, 350, 15, "Информация", Blue, Black, None},
        {AboutLink, K::Link, 388, 8, 10, 15, "?", Blue, Black, Red},
        {LevelColourLink, K::Link, 388, 110, 10, 12, "#", Blue, Black, Red},
        {TimeField, K::TextLabel, 318, 110, 45, 15, "00:00:0", Blue, Black, None},
        {BarColourLink, K::Link, 375, 110, 10, 12, "#", Blue, Black, Red},
        {UrlField, K::TextField, 132, 189, 270, 15, stations::BluemarsUrl, Grey, GroundColour,
         None},
    }};
}();

// The row of a control number (a number inside a run of views finds the run), or nullptr.
constexpr const ControlRow* FindMainControl(int number) {
    for (const ControlRow& row : MainControls)
        if (number >= row.number && number < row.number + row.count)
            return &row;
    return nullptr;
}

} // namespace app
