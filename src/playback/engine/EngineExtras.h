#pragma once
// Engine facts beyond the BASS_ calls, for tests, benchmarks and diagnostics.

#include "Engine.h"

#include <cstdint>

namespace engine {

// True when BASS_Init opened a real (SDL) device, false for the clocked silent output or
// before BASS_Init. Thread safety: safe from any thread.
bool UsingDeviceOutput();

// Frames of this stream's decoded audio that went to the output so far (the silence of a
// stall not counted); 0 for 0 or a freed handle. Thread safety: safe from any thread.
std::uint64_t OutputFrames(StreamHandle handle);

} // namespace engine
