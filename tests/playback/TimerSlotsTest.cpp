// Timer slots: arm and disarm results, replacement on re-arming, and the tick schedule.

#include "TimerSlots.h"

#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <thread>

namespace {

using namespace std::chrono_literals;
using playback::TimerSlots;

std::atomic<int> ticks{0};
void CountTick() {
    ++ticks;
}

std::atomic<int> otherTicks{0};
void CountOtherTick() {
    ++otherTicks;
}

// Waits until `counter` reaches `target`, at most a generous deadline.
bool WaitFor(const std::atomic<int>& counter, int target, std::chrono::seconds deadline = 10s) {
    const auto end = std::chrono::steady_clock::now() + deadline;
    while (counter.load() < target) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

class TimerSlotsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ticks = 0;
        otherTicks = 0;
        slots.Start();
    }
    TimerSlots slots;
};

TEST_F(TimerSlotsTest, SlotNumbersOutsideTheRangeAreRefused) {
    for (int slot : {16, 17, 1000, -1}) {
        SCOPED_TRACE(slot);
        EXPECT_EQ(slots.Arm(slot, 10, &CountTick), 0u);
        EXPECT_EQ(slots.Disarm(slot), 0);
        EXPECT_EQ(slots.TimerId(slot), 0u);
    }
    EXPECT_EQ(slots.RunningTimers(), 0);
}

TEST_F(TimerSlotsTest, DisarmReportsWhetherATimerWasKilled) {
    EXPECT_EQ(slots.Disarm(1), 0); // empty slot
    EXPECT_NE(slots.Arm(1, 10, &CountTick), 0u);
    EXPECT_EQ(slots.Disarm(1), 1);
    EXPECT_EQ(slots.Disarm(1), 0); // already killed
    EXPECT_NE(slots.Arm(15, 10, &CountTick), 0u);
    EXPECT_NE(slots.Arm(0, 10, &CountTick), 0u);
    EXPECT_EQ(slots.Disarm(15), 1);
    EXPECT_EQ(slots.Disarm(0), 1);
}

TEST_F(TimerSlotsTest, ArmingRunsTheHandlerPeriodically) {
    ASSERT_NE(slots.Arm(1, 5, &CountTick), 0u);
    EXPECT_TRUE(WaitFor(ticks, 5));
}

TEST_F(TimerSlotsTest, ReArmingReplacesTheTimer) {
    const std::uint32_t first = slots.Arm(1, 5, &CountTick);
    const std::uint32_t second = slots.Arm(1, 5, &CountOtherTick);
    EXPECT_NE(first, 0u);
    EXPECT_NE(second, 0u);
    EXPECT_NE(first, second);
    EXPECT_EQ(slots.TimerId(1), second);
    EXPECT_EQ(slots.RunningTimers(), 1);
    // Only the new handler runs from now on.
    const int before = ticks.load();
    EXPECT_TRUE(WaitFor(otherTicks, 5));
    EXPECT_EQ(ticks.load(), before);
}

TEST_F(TimerSlotsTest, NoHandlerRunsAfterDisarmOrStop) {
    slots.Arm(1, 2, &CountTick);
    slots.Arm(2, 2, &CountOtherTick);
    ASSERT_TRUE(WaitFor(ticks, 2));
    EXPECT_EQ(slots.Disarm(1), 1);
    const int afterDisarm = ticks.load();
    slots.Stop();
    const int afterStop = otherTicks.load();
    EXPECT_EQ(slots.RunningTimers(), 0);
    std::this_thread::sleep_for(30ms);
    EXPECT_EQ(ticks.load(), afterDisarm);
    EXPECT_EQ(otherTicks.load(), afterStop);
}

TEST_F(TimerSlotsTest, StartEmptiesEverySlot) {
    slots.Arm(3, 5, &CountTick);
    slots.Arm(4, 5, &CountTick);
    slots.Start();
    EXPECT_EQ(slots.RunningTimers(), 0);
    EXPECT_EQ(slots.Disarm(3), 0);
}

TEST_F(TimerSlotsTest, PeriodZeroStillTicksWithoutSpinning) {
    ASSERT_NE(slots.Arm(1, 0, &CountTick), 0u);
    EXPECT_TRUE(WaitFor(ticks, 3));
}

// Ticks are scheduled from the arming instant (start + n * period): a handler that took 6 ms of
// a 10 ms period does not move the next tick to 16 ms after it.
TEST(NextDeadline, FollowsTheFixedScheduleWhateverTheHandlerTook) {
    using namespace std::chrono;
    const steady_clock::time_point t0{};
    struct Case {
        milliseconds previous, now, expected;
    };
    for (const Case& c : {
             Case{10ms, 10ms, 20ms},     // handler took no time
             Case{10ms, 16ms, 20ms},     // handler took 6 ms
             Case{10ms, 25ms, 20ms},     // late: the next tick is due at once (catch up)
             Case{10ms, 1020ms, 20ms},   // a second behind: still catching up
             Case{10ms, 1021ms, 1031ms}, // more than a second behind: restart from now
         }) {
        SCOPED_TRACE(c.now.count());
        EXPECT_EQ(playback::NextDeadline(t0 + c.previous, 10ms, t0 + c.now), t0 + c.expected);
    }
}

} // namespace
