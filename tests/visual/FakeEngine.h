#pragma once
// An engine whose FFT, activity and level answers the test sets, and which records the handles
// the visualiser passed. Safe from any thread.

#include "Engine.h"

#include <array>
#include <atomic>
#include <functional>
#include <mutex>
#include <vector>

struct FakeEngine {
    std::mutex mutex;
    std::array<float, 43> bins{};
    bool delivers = true;
    std::uint32_t active = BASS_ACTIVE_PLAYING;
    std::uint32_t level = 0;
    std::vector<StreamHandle> dataHandles;
    std::vector<StreamHandle> activeHandles;
    std::vector<StreamHandle> levelHandles;
    // Run on the visualiser's thread right after the call, outside the lock; set before start.
    std::function<void()> afterGetData;
    std::function<void()> afterIsActive;
    std::atomic<int> dataCalls{0};

    void reset();
};

FakeEngine& Fake();
