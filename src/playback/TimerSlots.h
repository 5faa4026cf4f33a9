#pragma once
// Sixteen numbered slots of periodic timers. Each armed slot runs its handler on a timer thread
// of its own at a fixed period; ticks are scheduled from the arming instant on a steady clock,
// so they do not drift however long the handler takes. Arm, Disarm, Start and Stop are for one
// controlling thread (the UI thread); they must not be called from a handler.

#include <array>
#include <chrono>
#include <cstdint>
#include <memory>

namespace playback {

// The deadline after `previous` for a timer of `period`: previous + period, so that the time a
// handler takes never shifts later ticks. After a stall longer than a second (a suspended
// machine) the schedule restarts from `now` instead of firing a burst of missed ticks.
std::chrono::steady_clock::time_point NextDeadline(std::chrono::steady_clock::time_point previous,
                                                   std::chrono::milliseconds period,
                                                   std::chrono::steady_clock::time_point now);

class PeriodicTimer;

class TimerSlots {
  public:
    using Handler = void (*)();
    static constexpr int SlotCount = 16;

    TimerSlots();
    ~TimerSlots();
    TimerSlots(const TimerSlots&) = delete;
    TimerSlots& operator=(const TimerSlots&) = delete;

    // Empties every slot, killing any timer still running.
    void Start();
    // Kills every running timer; their threads are joined before this returns.
    void Stop();

    // Replaces the slot's timer (the old one is killed first, never left running beside the
    // new one). Returns the new timer's id, never 0; 0 for a slot outside 0..15, and then
    // nothing else happens. A period of 0 ms runs at 1 ms.
    std::uint32_t Arm(int slot, std::uint32_t periodMs, Handler handler);
    // 1 when the slot had a running timer and it was killed (its handler no longer runs once
    // this returns); 0 for a slot outside 0..15 or one without a timer.
    int Disarm(int slot);

    // Id of the slot's running timer, 0 when none or outside 0..15.
    std::uint32_t TimerId(int slot) const;
    // Number of timers running across all slots.
    int RunningTimers() const;

  private:
    struct Slot {
        Handler handler = nullptr;
        std::unique_ptr<PeriodicTimer> timer;
    };
    std::array<Slot, SlotCount> slots_;
    std::uint32_t lastId_ = 0;
};

// The program's one facility, started at start-up and stopped at shutdown.
TimerSlots& ProgramTimers();

} // namespace playback
