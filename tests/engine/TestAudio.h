#pragma once
// Real encoded test audio made with the ffmpeg command-line tool, cached in the build folder
// (written under a temporary name and renamed, so parallel test processes share it safely),
// and small helpers for waiting on the engine.

#include "Engine.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

namespace enginetest {

// The centre frequency of FFT bin 20 at 44100 Hz: 20 * 44100 / 2048.
inline constexpr double kBin20Hz = 430.6640625;
inline constexpr double kBin40Hz = 2 * kBin20Hz;

// A folder under the build tree for generated audio, created on first use.
std::string AudioFolder();

// Encodes `seconds` of the aevalsrc expression `expr` (one term per channel, '|'-separated)
// with `codecArgs` into AudioFolder()/name, once; returns the path.
std::string EncodedAudio(const std::string& name, const std::string& expr, double seconds,
                         const std::string& codecArgs);

// A stereo sine on bin 20: left at amplitude 0.5, right at 0.25.
std::string StereoTone(const std::string& extension, const std::string& codecArgs,
                       double seconds = 4.0);

// Polls `done` every 5 ms until it holds or `timeout` passes; returns its last value.
bool WaitFor(const std::function<bool()>& done,
             std::chrono::milliseconds timeout = std::chrono::seconds(10));

// Index of the largest of the first 1024 magnitudes, DC excluded.
int PeakBin(const float* magnitudes);

inline std::uint32_t LeftLevel(std::uint32_t level) {
    return level & 0xFFFF;
}
inline std::uint32_t RightLevel(std::uint32_t level) {
    return level >> 16;
}

// Threads of this process, from /proc/self/task.
int ThreadCount();

} // namespace enginetest
