// URL streams from a real local Icecast server fed by ffmpeg live sources.

#include "EngineFixture.h"
#include "IcecastServer.h"
#include "LiveSource.h"
#include "TestAudio.h"

#include <array>
#include <thread>

namespace enginetest {
namespace {

using namespace std::chrono_literals;

// One row per stream format. The name becomes the test's suffix, and the format tells the live
// source how to encode what it sends to the mount.
struct Mount {
    const char* name;
    const char* mount;
    testsupport::AudioFormat format;
};

const Mount kMounts[] = {
    {"mp3", "/live.mp3", testsupport::AudioFormat::Mp3},
    {"ogg", "/live.ogg", testsupport::AudioFormat::OggVorbis},
    {"opus", "/live.opus", testsupport::AudioFormat::OggOpus},
    {"aac", "/live.aac", testsupport::AudioFormat::AacAdts},
};

// Each test gets a new fixture object and with it a server of its own, so no mount or listener
// carries over from one format to the next.
class IcecastMount : public SilentEngine, public ::testing::WithParamInterface<Mount> {
  protected:
    testsupport::IcecastServer icecast;
};

TEST_P(IcecastMount, SineGivesItsBinAndLevelPerChannel) {
    // Only the amplitudes are set; the frequency stays at the source's default, which the peak
    // check expects on bin 20.
    testsupport::LiveSourceOptions options;
    options.format = GetParam().format;
    options.tone.amplitude = 0.5;
    options.tone.rightAmplitude = 0.25;
    testsupport::LiveSource source(icecast, GetParam().mount, options);
    const StreamHandle stream = BASS_StreamCreateURL(source.url().c_str(), 0, 0, nullptr, nullptr);
    ASSERT_NE(stream, 0u);
    ASSERT_TRUE(BASS_ChannelPlay(stream, false));
    ASSERT_TRUE(WaitFrames(stream, 44100));
    EXPECT_EQ(BASS_ChannelIsActive(stream), BASS_ACTIVE_PLAYING);
    std::array<float, 1025> fft{};
    ASSERT_EQ(BASS_ChannelGetData(stream, fft.data(), BASS_DATA_FFT2048), 4096);
    EXPECT_EQ(PeakBin(fft.data()), 20);
    // The spectrum is taken from the average of both channels: (0.5 + 0.25) / 2 = 0.375.
    EXPECT_NEAR(fft[20], 0.375f, 0.05f);
    const std::uint32_t level = BASS_ChannelGetLevel(stream);
    // The tolerance of 0.06 allows about 1966 either side of 16384.
    EXPECT_NEAR(LeftLevel(level), 0.5 * 32768, 0.06 * 32768);
    EXPECT_NEAR(RightLevel(level), 0.25 * 32768, 0.06 * 32768);

    // Pause freezes; a live stream cannot be rewound.
    ASSERT_TRUE(BASS_ChannelPause(stream));
    EXPECT_EQ(BASS_ChannelIsActive(stream), BASS_ACTIVE_PAUSED);
    // The refused rewind must have no side effect: the stream stays paused and can be played on
    // afterwards.
    EXPECT_FALSE(BASS_ChannelSetPosition(stream, 0, BASS_POS_BYTE));
    EXPECT_EQ(BASS_ChannelIsActive(stream), BASS_ACTIVE_PAUSED);
    ASSERT_TRUE(BASS_ChannelPlay(stream, false));
    EXPECT_TRUE(WaitFrames(stream, 4410));
    EXPECT_TRUE(BASS_StreamFree(stream));
}

INSTANTIATE_TEST_SUITE_P(Formats, IcecastMount, ::testing::ValuesIn(kMounts),
                         [](const auto& info) { return std::string(info.param.name); });

// Holds the tests that need just one format. They use TEST_F and so run once, not once for each
// row of the mount table.
class Icecast : public SilentEngine {
  protected:
    testsupport::IcecastServer icecast;
};

TEST_F(Icecast, StopThenPlayPlaysTheLiveStreamAgain) {
    testsupport::LiveSource source(icecast, "/live.mp3");
    const StreamHandle stream = BASS_StreamCreateURL(source.url().c_str(), 0, 0, nullptr, nullptr);
    ASSERT_NE(stream, 0u);
    ASSERT_TRUE(BASS_ChannelPlay(stream, false));
    ASSERT_TRUE(WaitFrames(stream, 22050));
    ASSERT_TRUE(BASS_ChannelStop(stream));
    EXPECT_EQ(BASS_ChannelIsActive(stream), BASS_ACTIVE_STOPPED);
    EXPECT_EQ(BASS_ChannelGetLevel(stream), 0u);
    // The source keeps sending while the stream is stopped, so the play that follows joins a
    // broadcast that has moved on.
    std::this_thread::sleep_for(1500ms);
    ASSERT_TRUE(BASS_ChannelPlay(stream, false));
    ASSERT_TRUE(WaitFrames(stream, 22050));
    EXPECT_NEAR(LeftLevel(BASS_ChannelGetLevel(stream)), 0.5 * 32768, 0.06 * 32768);
    EXPECT_EQ(BASS_ChannelIsActive(stream), BASS_ACTIVE_PLAYING);
    EXPECT_TRUE(BASS_StreamFree(stream));
}

// The connection is lost while the stream is stopped, so it is the next play that has to bring the
// sound back.
TEST_F(Icecast, PlayAfterTheServerDroppedAStoppedStreamReconnects) {
    testsupport::LiveSource source(icecast, "/live.mp3");
    const StreamHandle stream = BASS_StreamCreateURL(source.url().c_str(), 0, 0, nullptr, nullptr);
    ASSERT_NE(stream, 0u);
    ASSERT_TRUE(BASS_ChannelPlay(stream, false));
    ASSERT_TRUE(WaitFrames(stream, 22050));
    ASSERT_TRUE(BASS_ChannelStop(stream));
    icecast.restart(); // every listener is dropped
    // The source comes second because it needs a running server to connect to.
    source.restart();
    ASSERT_TRUE(BASS_ChannelPlay(stream, false));
    // Waits for sound, not for a number of frames, as reconnecting takes an unknown time. The
    // threshold of 13107 is 80% of the expected 16384, which silence cannot reach.
    ASSERT_TRUE(WaitFor([&] { return LeftLevel(BASS_ChannelGetLevel(stream)) > 0.4 * 32768; }));
    EXPECT_EQ(BASS_ChannelIsActive(stream), BASS_ACTIVE_PLAYING);
    EXPECT_TRUE(BASS_StreamFree(stream));
}

// A live stream does not end when its source goes away: it stalls (silence) and keeps trying
// to reconnect until it is stopped or freed.
TEST_F(Icecast, AStreamWhoseSourceGoesAwayStallsAndIsNotFreed) {
    // Held by pointer so that the source can be destroyed in the middle of the test while the
    // server keeps running.
    auto source = std::make_unique<testsupport::LiveSource>(icecast, "/live.mp3");
    const StreamHandle stream = BASS_StreamCreateURL(source->url().c_str(), 0, 0, nullptr, nullptr);
    ASSERT_NE(stream, 0u);
    ASSERT_TRUE(BASS_ChannelPlay(stream, false));
    ASSERT_TRUE(WaitFrames(stream, 22050));
    source.reset();
    // Both conditions must hold in the same poll. The long limit leaves time for audio that is
    // already buffered to play out before the stall shows.
    ASSERT_TRUE(WaitFor(
        [&] {
            return BASS_ChannelIsActive(stream) == BASS_ACTIVE_STALLED &&
                   BASS_ChannelGetLevel(stream) == 0;
        },
        20s));
    // Stopping also works on a stalled stream, and from then on there is no data to read.
    ASSERT_TRUE(BASS_ChannelStop(stream));
    std::array<float, 1025> fft{};
    EXPECT_EQ(BASS_ChannelGetData(stream, fft.data(), BASS_DATA_FFT2048), -1);
    EXPECT_TRUE(BASS_StreamFree(stream));
}

TEST_F(Icecast, MissingMountIsRefused) {
    // Another mount is live on the same server, so the refusal is due to the missing mount and not
    // to a server that is down.
    testsupport::LiveSource source(icecast, "/live.mp3");
    EXPECT_EQ(BASS_StreamCreateURL(icecast.url("/nothing.mp3").c_str(), 0, 0, nullptr, nullptr),
              0u);
}

} // namespace
} // namespace enginetest
