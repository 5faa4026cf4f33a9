/*
 * Runs periodic handlers, each armed slot owning a timer object with a thread of its own. Arm
 * creates the timer, whose thread sleeps until the next deadline, calls the handler and works out
 * the following one. Removing a timer sets its stop flag, wakes the thread and joins it, so the
 * controlling thread waits for a handler in progress.
 */
#include "TimerSlots.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace playback {

std::chrono::steady_clock::time_point NextDeadline(std::chrono::steady_clock::time_point previous,
                                                   std::chrono::milliseconds period,
                                                   std::chrono::steady_clock::time_point now) {
    constexpr auto kMaxLag = std::chrono::seconds(1);
    const auto next = previous + period;
    // With previous at 1000 ms and a period of 100 ms, next is 1100. At now = 2050 the lag is 950
    // ms, so 1100 is kept and the missed ticks follow at once; at 2150 the lag is 1050 ms and the
    // result is 2250.
    return now - next > kMaxLag ? now + period : next;
}

// One periodic timer: a thread that wakes at start + n * period until it is destroyed.
class PeriodicTimer {
  public:
    PeriodicTimer(std::uint32_t id, std::chrono::milliseconds period, TimerSlots::Handler handler)
        : id_(id), thread_([this, period, handler] { Run(period, handler); }) {}

    ~PeriodicTimer() {
        {
            // The flag is set under the mutex so that the change cannot fall between the thread's
            // test of it and its going to sleep, which would lose the wake-up.
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        wake_.notify_all();
        thread_.join();
    }

    std::uint32_t id() const { return id_; }

  private:
    void Run(std::chrono::milliseconds period, TimerSlots::Handler handler) {
        using Clock = std::chrono::steady_clock;
        auto next = Clock::now() + period;
        std::unique_lock lock(mutex_);
        for (;;) {
            // True means stopping; a timeout gives false, and a spurious wake-up goes back to
            // waiting. The flag is tested before sleeping, so a stop set during the handler is
            // seen here at once.
            if (wake_.wait_until(lock, next, [this] { return stopping_; }))
                return;
            // The handler runs unlocked so that the destructor can set the flag meanwhile.
            lock.unlock();
            if (handler)
                handler();
            lock.lock();
            next = NextDeadline(next, period, Clock::now());
        }
    }

    const std::uint32_t id_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stopping_ = false;
    std::thread thread_; // last: started once the members it uses exist
};

namespace {
bool ValidSlot(int slot) {
    return slot >= 0 && slot < TimerSlots::SlotCount;
}
} // namespace

TimerSlots::TimerSlots() = default;
TimerSlots::~TimerSlots() {
    Stop();
}

void TimerSlots::Start() {
    for (Slot& s : slots_)
        s = Slot{};
}

void TimerSlots::Stop() {
    for (Slot& s : slots_)
        s.timer.reset();
}

std::uint32_t TimerSlots::Arm(int slot, std::uint32_t periodMs, Handler handler) {
    if (!ValidSlot(slot))
        return 0;
    Slot& s = slots_[slot];
    s.timer.reset();
    s.handler = handler;
    // Zero stands for no timer, so it is skipped when the counter wraps.
    if (++lastId_ == 0)
        ++lastId_;
    s.timer = std::make_unique<PeriodicTimer>(
        lastId_, std::chrono::milliseconds(periodMs == 0 ? 1 : periodMs), s.handler);
    return lastId_;
}

int TimerSlots::Disarm(int slot) {
    if (!ValidSlot(slot) || !slots_[slot].timer)
        return 0;
    slots_[slot].timer.reset();
    return 1;
}

std::uint32_t TimerSlots::TimerId(int slot) const {
    if (!ValidSlot(slot) || !slots_[slot].timer)
        return 0;
    return slots_[slot].timer->id();
}

int TimerSlots::RunningTimers() const {
    int n = 0;
    for (const Slot& s : slots_)
        n += s.timer ? 1 : 0;
    return n;
}

TimerSlots& ProgramTimers() {
    static TimerSlots timers;
    return timers;
}

} // namespace playback
