#pragma once
// An engine for tests that are about the order of the player's operations, not about sound:
// it implements every call of Engine.h and records each one. Link `tarvolo_engine_recording`
// instead of `tarvolo_engine`.
//
//   testsupport::RecordingEngine::Reset();
//   ... click things ...
//   EXPECT_EQ(testsupport::RecordingEngine::OpenedUrls(), (std::vector<std::string>{"http://a"}));
//   EXPECT_EQ(testsupport::RecordingEngine::CallNames(),
//             (std::vector<std::string>{"StreamFree", "StreamCreateURL", "ChannelPlay"}));
//
// URL opens: a non-empty URL gets a new handle (1, 2, 3, ... never reused), an empty URL or one
// marked with FailUrl gets 0. File opens likewise by path. Calls on handle 0 or on a freed
// handle fail and are recorded all the same. Thread-safe: the visualiser thread's calls
// (ChannelGetData, ChannelIsActive, ChannelGetLevel) are counted but not recorded, so the log
// holds only what the UI thread did.

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace testsupport {

struct EngineCall {
    std::string name;         // "StreamCreateURL", "ChannelPlay", ... (the part after BASS_)
    std::string text;         // URL or file path, when the call takes one
    std::uint32_t handle = 0; // the handle passed, or the handle returned by an open
    double value = 0;         // the volume of SetVolume, the position of SetPosition
    bool flag = false;        // restart of ChannelPlay
    bool operator==(const EngineCall&) const = default;
};

class RecordingEngine {
  public:
    // Forgets every call, handle, option and failure mark; the next handle is 1.
    static void Reset();
    static std::vector<EngineCall> Calls();
    static std::vector<std::string> CallNames();
    static std::vector<std::string> OpenedUrls();
    // Calls of the visualiser's three query calls since Reset.
    static int QueryCalls();

    static void FailUrl(const std::string& url);
    // Every URL open blocks this long first (a slow station), on whatever thread calls it.
    static void SetOpenDelay(std::chrono::milliseconds delay);

    // State of a handle: "none" (never opened or freed), "playing", "paused", "stopped".
    static std::string State(std::uint32_t handle);
    static float Volume();
};

} // namespace testsupport
