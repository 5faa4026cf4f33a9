// URL streams against servers that misbehave: each case either refuses (handle 0) within the
// open bound, or opens and then plays or ends, and never leaves a thread behind.

#include "EngineFixture.h"
#include "FaultServer.h"
#include "FreePort.h"
#include "IcecastServer.h"
#include "LiveSource.h"
#include "TempDir.h"
#include "TestAudio.h"

#include <array>
#include <functional>
#include <memory>
#include <thread>

namespace enginetest {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// The open bound is the engine's contract (5 s); the slack is for a loaded machine's
// scheduling, so this is no measure of speed.
constexpr auto kOpenBoundWithSlack = 7s;

enum class Outcome {
    Refused,         // handle 0
    PlaysTone,       // opens; the FFT peak is on bin 20
    RefusedOrEnds,   // 0, or it opens and soon stops by itself
    RefusedOrStalls, // 0, or it opens and then starves (never a full, steady play)
};

// The address is a function because the server's port is known only once the fixture has started
// it.
struct Case {
    const char* name;
    std::function<std::string(testsupport::FaultServer&)> url;
    Outcome outcome;
};

// An Icecast mount with a live sine, for the cases that lead to a real stream.
struct RealMount {
    // Declared before the source, which is built on it and must be destroyed first.
    testsupport::IcecastServer icecast;
    testsupport::LiveSource source{icecast, "/live.mp3"};
};
std::unique_ptr<RealMount> realMount;

// Starts Icecast on first use, so only the redirect cases that need a real station pay for it. The
// fixture's TearDown drops it again, and the next such case gets a fresh one.
std::string RealMountUrl() {
    if (!realMount)
        realMount = std::make_unique<RealMount>();
    return realMount->source.url();
}

const Case kCases[] = {
    {"StallAfterHeaders", [](auto& s) { return s.url("/stall"); }, Outcome::Refused},
    {"StallBeforeHeaders", [](auto& s) { return s.url("/stall-before-headers"); },
     Outcome::Refused},
    {"CloseWithoutAnswer", [](auto& s) { return s.url("/close"); }, Outcome::Refused},
    {"DropBeforeAudio", [](auto& s) { return s.dropUrl(100); }, Outcome::Refused},
    // A live stream that drops stalls while it reconnects, and drops again.
    {"DropAfterSomeAudio", [](auto& s) { return s.dropUrl(48000); }, Outcome::RefusedOrStalls},
    {"GarbageAsMpeg", [](auto& s) { return s.url("/garbage"); }, Outcome::Refused},
    {"FastGarbageAsMpeg", [](auto& s) { return s.url("/garbage?rate=1000000"); }, Outcome::Refused},
    {"Trickle", [](auto& s) { return s.url("/trickle"); }, Outcome::RefusedOrStalls},
    {"NotFound", [](auto& s) { return s.url("/404"); }, Outcome::Refused},
    {"ServerError", [](auto& s) { return s.url("/status?code=500"); }, Outcome::Refused},
    {"Forbidden", [](auto& s) { return s.url("/status?code=403"); }, Outcome::Refused},
    {"HtmlPage", [](auto& s) { return s.url("/html"); }, Outcome::Refused},
    {"RedirectLoop", [](auto& s) { return s.url("/redirect-loop"); }, Outcome::Refused},
    {"RedirectToFile", [](auto& s) { return s.redirectUrl("file:///etc/passwd"); },
     Outcome::Refused},
    {"RedirectToPipe", [](auto& s) { return s.redirectUrl("pipe:0"); }, Outcome::Refused},
    {"RedirectToRealMount", [](auto& s) { return s.redirectUrl(RealMountUrl()); },
     Outcome::PlaysTone},
    {"PermanentRedirectToRealMount", [](auto& s) { return s.redirectUrl(RealMountUrl(), 301); },
     Outcome::PlaysTone},
    {"IcyStatusLine", [](auto& s) { return s.icyUrl("Artist - Title"); }, Outcome::PlaysTone},
    {"FaultServerMp3", [](auto& s) { return s.url("/mp3"); }, Outcome::PlaysTone},
    {"RefusedPort",
     [](auto&) {
         return "http://127.0.0.1:" + std::to_string(testsupport::FreeLoopbackPort()) + "/x";
     },
     Outcome::Refused},
};

// GoogleTest finds this by argument lookup and prints the case's name in messages instead of the
// raw bytes of the struct.
void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name;
}

// Order of teardown: the engine is freed first, then the real mount, and the fault server last, as
// a member. No server disappears under a stream that is still open.
class Fault : public SilentEngine, public ::testing::WithParamInterface<Case> {
  protected:
    void TearDown() override {
        SilentEngine::TearDown();
        realMount.reset();
    }
    testsupport::FaultServer server;
};

TEST_P(Fault, EndsWithinTheBoundWithoutLeakingAThread) {
    const Case& c = GetParam();
    // Must come before the thread count: building the address may start the real mount, and
    // threads started for it would otherwise look like a leak of the engine.
    const std::string url = c.url(server);
    const int threadsBefore = ThreadCount();
    const auto start = Clock::now();
    const StreamHandle stream = BASS_StreamCreateURL(url.c_str(), 0, 0, nullptr, nullptr);
    EXPECT_LT(Clock::now() - start, kOpenBoundWithSlack) << url;

    switch (c.outcome) {
    case Outcome::Refused:
        EXPECT_EQ(stream, 0u) << url;
        break;
    case Outcome::PlaysTone: {
        ASSERT_NE(stream, 0u) << url;
        ASSERT_TRUE(BASS_ChannelPlay(stream, false));
        // Half a second of output, 22050 frames, is more than ten times the 2048 samples the FFT
        // needs, so its window holds tone and not start-up silence.
        ASSERT_TRUE(WaitFrames(stream, 44100 / 2));
        std::array<float, 1025> fft{};
        // The result is in bytes: 1024 bins of 4 bytes each make 4096.
        ASSERT_EQ(BASS_ChannelGetData(stream, fft.data(), BASS_DATA_FFT2048), 4096);
        EXPECT_EQ(PeakBin(fft.data()), 20);
        // Half of full scale is 16384, and the tolerance is about 1966, so levels from roughly
        // 14418 to 18350 pass. Lossy coding makes an exact value impossible.
        EXPECT_NEAR(LeftLevel(BASS_ChannelGetLevel(stream)), 0.5 * 32768, 0.06 * 32768);
        break;
    }
    case Outcome::RefusedOrEnds:
        if (stream != 0) {
            ASSERT_TRUE(BASS_ChannelPlay(stream, false));
            EXPECT_TRUE(
                WaitFor([&] { return BASS_ChannelIsActive(stream) == BASS_ACTIVE_STOPPED; }, 15s));
        }
        break;
    case Outcome::RefusedOrStalls:
        if (stream != 0) {
            ASSERT_TRUE(BASS_ChannelPlay(stream, false));
            // Stalled and stopped both count: a connection that starves may first wait for data or
            // end outright. Only steady playing for the full 15 s fails.
            EXPECT_TRUE(
                WaitFor([&] { return BASS_ChannelIsActive(stream) != BASS_ACTIVE_PLAYING; }, 15s));
        }
        break;
    }
    if (stream != 0) {
        // The stream has to go before the thread check below, since its own decoding thread would
        // keep the count up.
        EXPECT_TRUE(BASS_StreamFree(stream));
    }
    // A refused open's thread ends by itself shortly after giving up.
    EXPECT_TRUE(WaitFor([&] { return ThreadCount() <= threadsBefore; }, 10s))
        << ThreadCount() << " threads, " << threadsBefore << " before";
}

// The case name becomes the last part of the test name, as in
// Servers/Fault.EndsWithinTheBoundWithoutLeakingAThread/Trickle, so names must be unique and made
// of letters and digits only.
INSTANTIATE_TEST_SUITE_P(Servers, Fault, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// One thread sits in an open that gets no audio while this one shuts the engine down. The open
// must then give up with handle 0, and its connection must be closed.
TEST_F(SilentEngine, BassFreeJoinsAnOpenThatIsStillWaiting) {
    testsupport::FaultServer server;
    const int threadsBefore = ThreadCount();
    std::thread opener([&] {
        EXPECT_EQ(BASS_StreamCreateURL(server.url("/stall").c_str(), 0, 0, nullptr, nullptr), 0u);
    });
    // Once the server has seen the request, the open is known to be under way; freeing earlier
    // could miss it and test nothing.
    ASSERT_TRUE(server.waitForRequests(1, 5s));
    EXPECT_TRUE(BASS_Free());
    // If N threads ran before, the clock among them, then N - 1 plus the opener, if it has not
    // finished, gives at most N. An opening thread left behind by the engine would make it N + 1.
    EXPECT_LT(ThreadCount(), threadsBefore + 1) << "the opening thread is joined, the clock too";
    opener.join();
    EXPECT_EQ(server.openConnections(), 0u);
}

TEST_F(SilentEngine, RequestNamesThePlayerAndAsksForNoRange) {
    testsupport::FaultServer server;
    const StreamHandle stream =
        BASS_StreamCreateURL(server.url("/mp3").c_str(), 0, 0, nullptr, nullptr);
    ASSERT_NE(stream, 0u);
    const auto requests = server.requests();
    // Exactly one request: the engine must not probe the address first and then connect again to
    // play.
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "GET");
    EXPECT_EQ(requests[0].header("User-Agent").value_or(""), "Tarvolo/1.0");
    EXPECT_FALSE(requests[0].header("Range").has_value());
    EXPECT_TRUE(BASS_StreamFree(stream));
}

// Content the Content-Type misnames (stations do send AAC as audio/mpeg, or Ogg as
// audio/mpeg) still plays: the type is only a first guess.
TEST_F(SilentEngine, MislabelledContentStillPlays) {
    testsupport::FaultServer server;
    testsupport::TempDir dir;
    struct Served {
        testsupport::AudioFormat format;
        const char* file;
        const char* claimedType;
    };
    const Served served[] = {
        {testsupport::AudioFormat::AacAdts, "tone.aac", "audio/mpeg"},
        {testsupport::AudioFormat::OggVorbis, "tone.ogg", "audio/mpeg"},
        {testsupport::AudioFormat::Mp3, "tone.mp3", "application/ogg"},
    };
    // Each file goes through the whole path of opening, playing and finding the tone, since a
    // handle alone would not prove that the right decoder was chosen.
    for (const Served& s : served) {
        const auto path = dir.path() / s.file;
        testsupport::GenerateAudioFile(path, s.format, 20.0);
        const std::string url = server.addFile(std::string("/") + s.file,
                                               testsupport::ReadFile(path), s.claimedType, true);
        const auto start = Clock::now();
        const StreamHandle stream = BASS_StreamCreateURL(url.c_str(), 0, 0, nullptr, nullptr);
        EXPECT_LT(Clock::now() - start, kOpenBoundWithSlack);
        ASSERT_NE(stream, 0u) << s.file << " as " << s.claimedType;
        ASSERT_TRUE(BASS_ChannelPlay(stream, false));
        ASSERT_TRUE(WaitFrames(stream, 44100 / 2));
        std::array<float, 1025> fft{};
        ASSERT_EQ(BASS_ChannelGetData(stream, fft.data(), BASS_DATA_FFT2048), 4096);
        EXPECT_EQ(PeakBin(fft.data()), 20) << s.file;
        EXPECT_TRUE(BASS_StreamFree(stream));
    }
}

// A stalled open must not block or spoil another one beside it. Each thread writes only its own
// variable, and both are read after the joins, so no lock is needed.
TEST_F(SilentEngine, TwoOpensAtOnceFromTwoThreads) {
    testsupport::FaultServer server;
    StreamHandle a = 0;
    StreamHandle b = 0;
    std::thread first([&] { a = BASS_StreamCreateURL(server.url("/mp3").c_str(), 0, 0, 0, 0); });
    std::thread second([&] { b = BASS_StreamCreateURL(server.url("/stall").c_str(), 0, 0, 0, 0); });
    first.join();
    second.join();
    EXPECT_NE(a, 0u);
    EXPECT_EQ(b, 0u);
    EXPECT_TRUE(BASS_StreamFree(a));
}

} // namespace
} // namespace enginetest
