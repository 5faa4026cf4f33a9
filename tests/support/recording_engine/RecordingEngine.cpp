/*
 * Backs the engine's calls with one process-wide record, guarded by one mutex, that holds the call
 * log, the live handles and the settings a test makes. Stream opens go through Open, which issues
 * handles, and the playback calls through OnHandle, which moves a handle between its states. The
 * three query calls only raise a counter. The static methods of RecordingEngine preset this record
 * or read copies of it, and since it outlives a single test, Reset must run before a test that
 * counts on a fresh log or handle numbers.
 */
#include "RecordingEngine.h"

#include "Engine.h"
#include "EngineExtras.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <set>
#include <thread>

namespace testsupport {
namespace {

struct Record {
    std::mutex mutex;
    std::vector<EngineCall> calls;
    std::map<std::uint32_t, std::string> states; // live handles
    std::set<std::string> failing;
    std::chrono::milliseconds openDelay{0};
    std::uint32_t lastHandle = 0;
    int queries = 0;
    float volume = 1.0f;
    bool initialised = false;
};

// Built on first use and shared by all threads. The reference comes without the lock, so callers
// take the mutex before they touch a field.
Record& R() {
    static Record record;
    return record;
}

// Records a call on a handle and changes its state; false when the handle is not live.
bool OnHandle(const char* name, StreamHandle handle, const char* newState, double value = 0,
              bool flag = false) {
    Record& r = R();
    std::lock_guard lock(r.mutex);
    // Logged before the lookup, so that a call on a dead handle still shows up in the log.
    r.calls.push_back({name, {}, handle, value, flag});
    auto it = r.states.find(handle);
    if (it == r.states.end())
        return false;
    // A null newState leaves the state alone: seeking in a "paused" stream keeps it "paused".
    if (newState)
        it->second = newState;
    return true;
}

StreamHandle Open(const char* name, const std::string& text) {
    Record& r = R();
    std::lock_guard lock(r.mutex);
    StreamHandle handle = 0;
    if (!text.empty() && !r.failing.count(text)) {
        // Only a successful open uses up a number: opening a good, a failing and another good URL
        // gives 1, 0, 2.
        handle = ++r.lastHandle;
        r.states[handle] = "stopped";
    }
    r.calls.push_back({name, text, handle, 0, false});
    return handle;
}

} // namespace

void RecordingEngine::Reset() {
    Record& r = R();
    std::lock_guard lock(r.mutex);
    r.calls.clear();
    r.states.clear();
    r.failing.clear();
    r.openDelay = std::chrono::milliseconds(0);
    r.lastHandle = 0;
    r.queries = 0;
    r.volume = 1.0f;
    r.initialised = false;
}

std::vector<EngineCall> RecordingEngine::Calls() {
    // The returned copy is made before the lock is released, so the caller can walk it while other
    // threads go on recording.
    std::lock_guard lock(R().mutex);
    return R().calls;
}

std::vector<std::string> RecordingEngine::CallNames() {
    std::vector<std::string> names;
    // Calls() takes the lock itself. The mutex is not recursive, so holding it here would
    // deadlock.
    for (const EngineCall& c : Calls())
        names.push_back(c.name);
    return names;
}

std::vector<std::string> RecordingEngine::OpenedUrls() {
    std::vector<std::string> urls;
    for (const EngineCall& c : Calls())
        if (c.name == "StreamCreateURL")
            urls.push_back(c.text);
    return urls;
}

int RecordingEngine::QueryCalls() {
    std::lock_guard lock(R().mutex);
    return R().queries;
}

void RecordingEngine::FailUrl(const std::string& url) {
    std::lock_guard lock(R().mutex);
    R().failing.insert(url);
}

void RecordingEngine::SetOpenDelay(std::chrono::milliseconds delay) {
    std::lock_guard lock(R().mutex);
    R().openDelay = delay;
}

std::string RecordingEngine::State(std::uint32_t handle) {
    std::lock_guard lock(R().mutex);
    auto it = R().states.find(handle);
    return it == R().states.end() ? "none" : it->second;
}

float RecordingEngine::Volume() {
    std::lock_guard lock(R().mutex);
    return R().volume;
}

} // namespace testsupport

using testsupport::EngineCall;
using testsupport::R;

bool BASS_Init(int device, std::uint32_t, std::uint32_t, void*, const void*) {
    auto& r = R();
    std::lock_guard lock(r.mutex);
    r.calls.push_back({"Init", {}, 0, static_cast<double>(device), false});
    // A second Init without a Free between them is logged but returns false.
    if (r.initialised)
        return false;
    r.initialised = true;
    return true;
}

bool BASS_Free() {
    auto& r = R();
    std::lock_guard lock(r.mutex);
    r.calls.push_back({"Free", {}, 0, 0, false});
    // Drops all streams at once, yet lastHandle and the volume stay, so handles opened after a new
    // Init continue the numbering.
    r.states.clear();
    const bool was = r.initialised;
    r.initialised = false;
    return was;
}

bool BASS_SetVolume(float volume) {
    auto& r = R();
    std::lock_guard lock(r.mutex);
    r.calls.push_back({"SetVolume", {}, 0, volume, false});
    // The log keeps the volume as passed and the record the clamped one: 1.5 is logged as 1.5,
    // while Volume() returns 1.0.
    r.volume = std::clamp(volume, 0.0f, 1.0f);
    return true;
}

StreamHandle BASS_StreamCreateURL(const char* url, std::uint32_t, std::uint32_t, DownloadProc*,
                                  void*) {
    std::chrono::milliseconds delay;
    {
        // The delay is copied out so that the sleep runs without the lock and other threads can
        // still use the engine. The open is logged after the sleep, so calls made meanwhile come
        // before it in the log.
        std::lock_guard lock(R().mutex);
        delay = R().openDelay;
    }
    if (delay.count() > 0)
        std::this_thread::sleep_for(delay);
    return testsupport::Open("StreamCreateURL", url ? url : "");
}

StreamHandle BASS_StreamCreateFile(bool mem, const void* file, std::uint64_t, std::uint64_t,
                                   std::uint32_t) {
    // A memory stream or a null path is logged with empty text, which Open turns into handle 0.
    if (mem || !file)
        return testsupport::Open("StreamCreateFile", "");
    return testsupport::Open("StreamCreateFile", static_cast<const char*>(file));
}

bool BASS_StreamFree(StreamHandle handle) {
    auto& r = R();
    std::lock_guard lock(r.mutex);
    r.calls.push_back({"StreamFree", {}, handle, 0, false});
    // Erasing gives 1 for a live handle and 0 otherwise, so freeing a handle twice returns false
    // the second time.
    return r.states.erase(handle) > 0;
}

bool BASS_ChannelPlay(StreamHandle handle, bool restart) {
    return testsupport::OnHandle("ChannelPlay", handle, "playing", 0, restart);
}

bool BASS_ChannelPause(StreamHandle handle) {
    return testsupport::OnHandle("ChannelPause", handle, "paused");
}

bool BASS_ChannelStop(StreamHandle handle) {
    return testsupport::OnHandle("ChannelStop", handle, "stopped");
}

bool BASS_ChannelSetPosition(StreamHandle handle, std::uint64_t pos, std::uint32_t) {
    return testsupport::OnHandle("ChannelSetPosition", handle, nullptr, static_cast<double>(pos));
}

std::int32_t BASS_ChannelGetData(StreamHandle, void*, std::uint32_t) {
    std::lock_guard lock(R().mutex);
    ++R().queries;
    return -1;
}

std::uint32_t BASS_ChannelIsActive(StreamHandle handle) {
    std::lock_guard lock(R().mutex);
    ++R().queries;
    auto it = R().states.find(handle);
    // A freed or unknown handle reports the same as a stopped one; State() tells them apart.
    if (it == R().states.end() || it->second == "stopped")
        return BASS_ACTIVE_STOPPED;
    return it->second == "paused" ? BASS_ACTIVE_PAUSED : BASS_ACTIVE_PLAYING;
}

std::uint32_t BASS_ChannelGetLevel(StreamHandle) {
    std::lock_guard lock(R().mutex);
    ++R().queries;
    return 0;
}

// Streams of this engine carry no audio, so no title either.
std::string engine::StreamTitle(StreamHandle) {
    return {};
}
