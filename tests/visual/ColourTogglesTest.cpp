#include "ColourToggles.h"

#include <gtest/gtest.h>

namespace {

constexpr ui::Colour Red = ui::Rgb(228, 17, 1);
constexpr ui::Colour Green = ui::Rgb(53, 246, 12);
constexpr ui::Colour Blue = ui::Rgb(1, 72, 187);

TEST(ColourToggles, StartUpValues) {
    visual::ToggleBarColour();
    visual::SetInitialColours();
    EXPECT_EQ(visual::BarColour.load(), Blue);
    EXPECT_EQ(visual::LevelColour.load(), Green);
    EXPECT_FALSE(visual::ColourToggle.load());
}

// Both links flip one flag, so a click on one right after the other sets that link's "false"
// colour: the second click leaves the bars looking unchanged.
TEST(ColourToggles, SequenceFromStartUp) {
    struct Step {
        int control;
        bool toggle;
        ui::Colour bar;
        ui::Colour level;
    };
    const Step steps[] = {
        {232, true, Blue, Red},
        {234, false, Blue, Red},
        {234, true, Green, Red},
        {232, false, Green, Green},
    };
    visual::SetInitialColours();
    for (const Step& s : steps) {
        if (s.control == 232)
            visual::ToggleLevelColour();
        else
            visual::ToggleBarColour();
        EXPECT_EQ(visual::ColourToggle.load(), s.toggle) << s.control;
        EXPECT_EQ(visual::BarColour.load(), s.bar) << s.control;
        EXPECT_EQ(visual::LevelColour.load(), s.level) << s.control;
    }
}

} // namespace
