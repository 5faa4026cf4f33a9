#pragma once
// The elapsed-time counter shown in TimeField: tenths and seconds since the last restart,
// advanced by ElapsedTicker on the timer thread every 100 ms.

#include <QString>
#include <atomic>
#include <cstdint>

namespace playback {

// Written by the timer thread (ticks) and the UI thread (restarts), no lock: whole stores.
extern std::atomic<std::int32_t> Tenths;
extern std::atomic<std::int32_t> Seconds;

struct ElapsedCount {
    std::int32_t tenths = 0; // 0..9
    std::int32_t seconds = 0;
    friend bool operator==(const ElapsedCount&, const ElapsedCount&) = default;
};

// One tick of 100 ms later.
constexpr ElapsedCount NextTick(ElapsedCount c) {
    if (++c.tenths == 10) {
        c.tenths = 0;
        ++c.seconds;
    }
    return c;
}

// "MM:SS:T": minute within the hour, second within the minute, tenth. Hours are dropped.
QString ElapsedText(ElapsedCount c);

// Sets Tenths and Seconds to 0.
void ResetElapsed();

// The handler of timer slot 1: advances the counters and sends the new text to TimeField on
// the UI thread (queued, so the field changes once per tick without the timer thread touching a
// widget). Without a running application the text goes nowhere.
void ElapsedTicker();

// Slot 1 with 100 ms and ElapsedTicker, as every restart of the counter arms it.
inline constexpr int ElapsedSlot = 1;
inline constexpr std::uint32_t ElapsedPeriodMs = 100;
// ResetElapsed, then arm the slot: the counter starts again from zero.
void RestartElapsed();

} // namespace playback
