/*
 * Answers the visualiser's three query calls from values a test sets in one shared object, and
 * notes the handles they were asked about. The data and activity calls can also run a hook, which
 * lets a test change something at the very moment between two engine calls.
 */
#include "FakeEngine.h"

#include <algorithm>

FakeEngine& Fake() {
    static FakeEngine engine;
    return engine;
}

void FakeEngine::reset() {
    // Must not be called with the mutex already held; a hook may call it, since hooks run
    // unlocked.
    std::lock_guard lock(mutex);
    bins.fill(0.0f);
    delivers = true;
    active = BASS_ACTIVE_PLAYING;
    level = 0;
    dataHandles.clear();
    activeHandles.clear();
    levelHandles.clear();
    afterGetData = nullptr;
    afterIsActive = nullptr;
    dataCalls = 0;
}

std::int32_t BASS_ChannelGetData(StreamHandle handle, void* buffer, std::uint32_t length) {
    FakeEngine& e = Fake();
    std::int32_t result = -1;
    std::function<void()> after;
    {
        std::lock_guard lock(e.mutex);
        e.dataHandles.push_back(handle);
        // Another length, or delivers set to false, returns -1 and leaves the buffer untouched.
        if (e.delivers && length == BASS_DATA_FFT2048) {
            auto* out = static_cast<float*>(buffer);
            // Clears the whole buffer of 1024 floats first, so values past the end of bins read as
            // silence.
            std::fill(out, out + 1024, 0.0f);
            std::copy(e.bins.begin(), e.bins.end(), out);
            result = 1024 * sizeof(float);
        }
        // Copied under the lock and run after it, so the hook can use the engine or replace itself
        // without deadlock.
        after = e.afterGetData;
    }
    ++e.dataCalls;
    if (after)
        after();
    return result;
}

std::uint32_t BASS_ChannelIsActive(StreamHandle handle) {
    FakeEngine& e = Fake();
    std::uint32_t result;
    std::function<void()> after;
    {
        std::lock_guard lock(e.mutex);
        e.activeHandles.push_back(handle);
        // Read before the hook runs, so a change the hook makes to active shows only from the next
        // call.
        result = e.active;
        after = e.afterIsActive;
    }
    if (after)
        after();
    return result;
}

std::uint32_t BASS_ChannelGetLevel(StreamHandle handle) {
    FakeEngine& e = Fake();
    std::lock_guard lock(e.mutex);
    e.levelHandles.push_back(handle);
    return e.level;
}

// The rest of the engine is not the visualiser's business: every call fails.
bool BASS_Init(int, std::uint32_t, std::uint32_t, void*, const void*) {
    return false;
}
bool BASS_Free() {
    return false;
}
bool BASS_SetVolume(float) {
    return false;
}
StreamHandle BASS_StreamCreateURL(const char*, std::uint32_t, std::uint32_t, DownloadProc*, void*) {
    return 0;
}
StreamHandle BASS_StreamCreateFile(bool, const void*, std::uint64_t, std::uint64_t, std::uint32_t) {
    return 0;
}
bool BASS_StreamFree(StreamHandle) {
    return false;
}
bool BASS_ChannelPlay(StreamHandle, bool) {
    return false;
}
bool BASS_ChannelPause(StreamHandle) {
    return false;
}
bool BASS_ChannelStop(StreamHandle) {
    return false;
}
bool BASS_ChannelSetPosition(StreamHandle, std::uint64_t, std::uint32_t) {
    return false;
}
