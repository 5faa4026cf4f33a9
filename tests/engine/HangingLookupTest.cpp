// A name lookup that hangs, which FFmpeg cannot interrupt: the open must still give up within
// its bound, and BASS_Free must still join the thread once the lookup returns. The lookup is
// made to hang by this executable's own getaddrinfo, which takes precedence over the C
// library's for one reserved name and hands every other name on.

#include "EngineFixture.h"
#include "TestAudio.h"

#include <chrono>
#include <cstring>
#include <dlfcn.h>
#include <netdb.h>
#include <thread>

namespace {

constexpr const char* kHangingHost = "hanging-lookup.test";
constexpr const char* kUnknownHost = "no-such-host.test";
constexpr auto kLookupHang = std::chrono::seconds(9);

} // namespace

extern "C" int getaddrinfo(const char* node, const char* service, const addrinfo* hints,
                           addrinfo** result) {
    using Real = int (*)(const char*, const char*, const addrinfo*, addrinfo**);
    static const auto real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "getaddrinfo"));
    // Numeric-only lookups (FFmpeg asks them to spot address literals) never wait on a
    // name server, so only a real lookup hangs.
    const bool numericOnly = hints && (hints->ai_flags & AI_NUMERICHOST);
    if (node && std::strcmp(node, kHangingHost) == 0 && !numericOnly) {
        std::this_thread::sleep_for(kLookupHang);
        return EAI_AGAIN;
    }
    if (node && std::strcmp(node, kUnknownHost) == 0)
        return EAI_NONAME;
    return real ? real(node, service, hints, result) : EAI_FAIL;
}

namespace enginetest {
namespace {

using Clock = std::chrono::steady_clock;

TEST(HangingLookup, OpenGivesUpInTimeAndBassFreeJoinsTheThreadLater) {
    ASSERT_TRUE(BASS_Init(0, 44100, 0, nullptr, nullptr));
    const int threadsBefore = ThreadCount();
    const std::string url = std::string("http://") + kHangingHost + ":8000/live.mp3";
    const auto start = Clock::now();
    EXPECT_EQ(BASS_StreamCreateURL(url.c_str(), 0, 0, nullptr, nullptr), 0u);
    // The engine's 5 s bound, well short of the lookup's 9 s (not a speed measure).
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(7));
    EXPECT_EQ(ThreadCount(), threadsBefore + 1) << "the lookup's thread still waits";

    // Other streams are not held up by it.
    const std::string path = StereoTone("wav", "-c:a pcm_s16le");
    const StreamHandle file = BASS_StreamCreateFile(false, path.c_str(), 0, 0, 0);
    EXPECT_NE(file, 0u);

    EXPECT_TRUE(BASS_Free());
    EXPECT_GE(Clock::now() - start, kLookupHang) << "BASS_Free waited for the lookup";
    EXPECT_EQ(ThreadCount(), threadsBefore - 1) << "all joined, the output clock too";
}

TEST(HangingLookup, UnknownHostIsRefused) {
    ASSERT_TRUE(BASS_Init(0, 44100, 0, nullptr, nullptr));
    const int threadsBefore = ThreadCount();
    const std::string url = std::string("http://") + kUnknownHost + "/live.mp3";
    EXPECT_EQ(BASS_StreamCreateURL(url.c_str(), 0, 0, nullptr, nullptr), 0u);
    EXPECT_TRUE(WaitFor([&] { return ThreadCount() == threadsBefore; }));
    EXPECT_TRUE(BASS_Free());
}

} // namespace
} // namespace enginetest
