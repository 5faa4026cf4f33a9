// The elapsed-time text and its ticks, as pure functions.

#include "ElapsedTime.h"

#include <gtest/gtest.h>

namespace {

using playback::ElapsedCount;
using playback::ElapsedText;
using playback::NextTick;

// Starts from a default count, which must be zero for the 0-tick case to read 00:00:0, and feeds
// each result into the next tick.
ElapsedCount AfterTicks(int ticks) {
    ElapsedCount c;
    for (int i = 0; i < ticks; ++i)
        c = NextTick(c);
    return c;
}

struct TickCase {
    int ticks;
    const char* text;
};

class ElapsedAfterTicks : public ::testing::TestWithParam<TickCase> {};

TEST_P(ElapsedAfterTicks, ShowsMinutesSecondsAndTenths) {
    EXPECT_EQ(ElapsedText(AfterTicks(GetParam().ticks)), QString::fromLatin1(GetParam().text));
}

// Ten ticks make a second: 753 ticks are 75 seconds and 3 tenths, shown as 01:15:3. The pairs
// 599/600 and 35999/36000 sit on either side of the minute and hour carries.
INSTANTIATE_TEST_SUITE_P(Ticks, ElapsedAfterTicks,
                         ::testing::Values(TickCase{0, "00:00:0"}, TickCase{1, "00:00:1"},
                                           TickCase{9, "00:00:9"}, TickCase{10, "00:01:0"},
                                           TickCase{753, "01:15:3"}, TickCase{599, "00:59:9"},
                                           TickCase{600, "01:00:0"}, TickCase{35999, "59:59:9"},
                                           // An hour: hours are dropped.
                                           TickCase{36000, "00:00:0"}, TickCase{36001, "00:00:1"}));

TEST(ElapsedText, DropsWholeHoursOfSeconds) {
    EXPECT_EQ(ElapsedText({0, 3600}), "00:00:0");
    EXPECT_EQ(ElapsedText({7, 3600}), "00:00:7");
    // Tenths come first in the braces. 25 hours and 61 seconds leave 61 after whole hours are
    // dropped, hence 01:01.
    EXPECT_EQ(ElapsedText({5, 3600 * 25 + 61}), "01:01:5");
    // 2147483647 modulo 3600 is 847, which is 14 minutes and 7 seconds.
    EXPECT_EQ(ElapsedText({9, 2147483647}), "14:07:9"); // the largest count still formats
}

TEST(NextTick, CarriesTenTenthsIntoASecond) {
    EXPECT_EQ(NextTick({8, 4}), (ElapsedCount{9, 4}));
    EXPECT_EQ(NextTick({9, 4}), (ElapsedCount{0, 5}));
}

// The seconds counter runs on to 60 rather than wrapping, since minutes are only split off when
// the text is made. The counters are global, so the reset also leaves them at zero for whatever
// runs next.
TEST(ElapsedTicker, AdvancesTheSharedCountersWithoutAnApplication) {
    playback::Tenths = 9;
    playback::Seconds = 59;
    playback::ElapsedTicker();
    EXPECT_EQ(playback::Tenths.load(), 0);
    EXPECT_EQ(playback::Seconds.load(), 60);
    playback::ResetElapsed();
    EXPECT_EQ(playback::Tenths.load(), 0);
    EXPECT_EQ(playback::Seconds.load(), 0);
}

} // namespace
