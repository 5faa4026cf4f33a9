#pragma once
// The colours of the bars and of the meter, and the two "#" links that switch them. Both links
// flip one shared flag. The toggles run on the UI thread; the visualiser loop reads the colours
// from its own thread, each load and store whole (relaxed atomics).

#include "Colour.h"

#include <atomic>

namespace visual {

inline constexpr ui::Colour InitialBarColour = ui::Rgb(1, 72, 187);
inline constexpr ui::Colour InitialLevelColour = ui::Rgb(53, 246, 12);

extern std::atomic<ui::Colour> BarColour;
extern std::atomic<ui::Colour> LevelColour;
extern std::atomic<bool> ColourToggle;

// Start-up: both colours to their initial values, the flag false.
void SetInitialColours();

// Control 232: true -> RGB(228, 17, 1), false -> RGB(53, 246, 12).
void ToggleLevelColour();
// Control 234: true -> RGB(53, 246, 12), false -> RGB(1, 72, 187).
void ToggleBarColour();

} // namespace visual
