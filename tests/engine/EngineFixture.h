#pragma once
// The engine initialised on the clocked silent output (device 0) for one test, freed after.

#include "Engine.h"
#include "EngineExtras.h"
#include "TestAudio.h"

#include <gtest/gtest.h>

namespace enginetest {

class SilentEngine : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(BASS_Init(0, 44100, 0, nullptr, nullptr)); }
    void TearDown() override { BASS_Free(); }
};

// Waits until at least `frames` more frames of `handle` have been output.
inline bool WaitFrames(StreamHandle handle, std::uint64_t frames) {
    const std::uint64_t from = engine::OutputFrames(handle);
    return WaitFor([&] { return engine::OutputFrames(handle) >= from + frames; });
}

} // namespace enginetest
