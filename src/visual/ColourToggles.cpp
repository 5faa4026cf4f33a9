#include "ColourToggles.h"

namespace visual {
namespace {

constexpr ui::Colour Red = ui::Rgb(228, 17, 1);
constexpr ui::Colour Green = ui::Rgb(53, 246, 12);

// Only the UI thread flips the flag, so a load and a store need no read-modify-write.
bool FlipToggle() {
    const bool flipped = !ColourToggle.load(std::memory_order_relaxed);
    ColourToggle.store(flipped, std::memory_order_relaxed);
    return flipped;
}

} // namespace

std::atomic<ui::Colour> BarColour{InitialBarColour};
std::atomic<ui::Colour> LevelColour{InitialLevelColour};
std::atomic<bool> ColourToggle{false};

void SetInitialColours() {
    BarColour.store(InitialBarColour, std::memory_order_relaxed);
    LevelColour.store(InitialLevelColour, std::memory_order_relaxed);
    ColourToggle.store(false, std::memory_order_relaxed);
}

void ToggleLevelColour() {
    LevelColour.store(FlipToggle() ? Red : InitialLevelColour, std::memory_order_relaxed);
}

void ToggleBarColour() {
    BarColour.store(FlipToggle() ? Green : InitialBarColour, std::memory_order_relaxed);
}

} // namespace visual
