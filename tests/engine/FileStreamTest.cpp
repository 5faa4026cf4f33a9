// Local files through the public calls, on the clocked silent output.

#include "EngineFixture.h"
#include "TestAudio.h"

#include <array>
#include <cmath>
#include <sstream>
#include <thread>

namespace enginetest {

namespace {

using namespace std::chrono_literals;

// One row of the codec table. The name becomes the test's suffix, so it must be unique and made of
// letters, digits or underscores; it can differ from the extension, as with aac in an m4a
// container.
struct Format {
    const char* name;
    const char* extension;
    const char* codecArgs;
};

const Format kFormats[] = {
    {"mp3", "mp3", "-c:a libmp3lame -b:a 192k"},
    {"ogg", "ogg", "-c:a libvorbis -q:a 6"},
    {"opus", "opus", "-c:a libopus -b:a 160k"},
    {"aac", "m4a", "-c:a aac -b:a 192k"},
    {"flac", "flac", "-c:a flac"},
    {"wav", "wav", "-c:a pcm_s16le"},
};

// SilentEngine is already a test fixture, so the parameter comes from WithParamInterface;
// TestWithParam would bring in a second Test base.
class FileFormat : public SilentEngine, public ::testing::WithParamInterface<Format> {};

// Both channels of the tone average to a sine of 0.375 on bin 20.
TEST_P(FileFormat, SpectrumPeaksOnTheToneAndLevelsFollowEachChannel) {
    // The extension and the codec arguments must agree, since the encoder's output has to fit the
    // container.
    const std::string path = StereoTone(GetParam().extension, GetParam().codecArgs);
    const StreamHandle stream = BASS_StreamCreateFile(false, path.c_str(), 0, 0, 0);
    ASSERT_NE(stream, 0u);
    // Creating a stream does not start it; it reports stopped until the first play.
    EXPECT_EQ(BASS_ChannelIsActive(stream), BASS_ACTIVE_STOPPED);
    ASSERT_TRUE(BASS_ChannelPlay(stream, false));
    // Past the encoders' start-up delay and the first full FFT window.
    ASSERT_TRUE(WaitFrames(stream, 44100 / 2));
    EXPECT_EQ(BASS_ChannelIsActive(stream), BASS_ACTIVE_PLAYING);

    // The array has one float more than the 1024 magnitudes of a 2048-point FFT. The extra element
    // holds a marker that no magnitude can equal, so a write past the end shows up below.
    std::array<float, 1025> fft{};
    fft[1024] = -7.0f;
    // The return value counts bytes, not magnitudes: 1024 floats of 4 bytes make 4096.
    ASSERT_EQ(BASS_ChannelGetData(stream, fft.data(), BASS_DATA_FFT2048), 4096);
    EXPECT_EQ(PeakBin(fft.data()), 20);
    EXPECT_NEAR(fft[20], 0.375f, 0.04f);
    // Ten bins away from the tone little energy may be left, so a smeared or noisy spectrum fails
    // here even when its peak is right.
    EXPECT_LT(fft[30], 0.01f);
    EXPECT_EQ(fft[1024], -7.0f) << "only 1024 magnitudes are written";
    for (std::size_t k = 0; k < 1024; ++k)
        EXPECT_GE(fft[k], 0.0f) << k;

    const std::uint32_t level = BASS_ChannelGetLevel(stream);
    // Levels run to 32768 at full scale. The left tone of 0.5 should read 16384, give or take 1638
    // for what lossy codecs change; the right one, at 0.25, should read 8192.
    EXPECT_NEAR(LeftLevel(level), 0.5 * 32768, 0.05 * 32768);
    EXPECT_NEAR(RightLevel(level), 0.25 * 32768, 0.05 * 32768);
    EXPECT_TRUE(BASS_StreamFree(stream));
}

// ValuesIn makes one test per table row, and the lambda names it after the row instead of its
// index, so a failure shows the codec.
INSTANTIATE_TEST_SUITE_P(Codecs, FileFormat, ::testing::ValuesIn(kFormats),
                         [](const auto& info) { return std::string(info.param.name); });

using FileStream = SilentEngine;

// Takes two readings 300 ms apart while paused and expects them to be identical, then checks that
// play gets the output moving again.
TEST_F(FileStream, PauseFreezesSpectrumAndLevelAndPlayResumes) {
    const std::string path = StereoTone("mp3", "-c:a libmp3lame -b:a 192k");
    const StreamHandle stream = BASS_StreamCreateFile(false, path.c_str(), 0, 0, 0);
    ASSERT_NE(stream, 0u);
    ASSERT_TRUE(BASS_ChannelPlay(stream, false));
    ASSERT_TRUE(WaitFrames(stream, 44100 / 2));
    ASSERT_TRUE(BASS_ChannelPause(stream));
    EXPECT_EQ(BASS_ChannelIsActive(stream), BASS_ACTIVE_PAUSED);
    // An output pass under way when Pause returned may still add its block: wait until the
    // output count stands still.
    ASSERT_TRUE(WaitFor([&] {
        // Two equal counts 60 ms apart mean the output has settled. At 44100 Hz a running stream
        // would add about 2646 frames in that time.
        const std::uint64_t before = engine::OutputFrames(stream);
        std::this_thread::sleep_for(60ms);
        return engine::OutputFrames(stream) == before;
    }));
    std::array<float, 1025> first{};
    std::array<float, 1025> later{};
    ASSERT_EQ(BASS_ChannelGetData(stream, first.data(), BASS_DATA_FFT2048), 4096);
    const std::uint32_t level = BASS_ChannelGetLevel(stream);
    const std::uint64_t frames = engine::OutputFrames(stream);
    std::this_thread::sleep_for(300ms);
    ASSERT_EQ(BASS_ChannelGetData(stream, later.data(), BASS_DATA_FFT2048), 4096);
    // Exact float equality is intended: both transforms must see the very same frozen samples, so
    // not even rounding may differ.
    EXPECT_EQ(first, later);
    EXPECT_EQ(BASS_ChannelGetLevel(stream), level);
    // Equal readings alone would also pass for silence, so the frozen level must still be that of
    // the tone; the peak check below does the same for the spectrum.
    EXPECT_NEAR(LeftLevel(level), 0.5 * 32768, 0.05 * 32768);
    EXPECT_EQ(engine::OutputFrames(stream), frames);
    EXPECT_EQ(PeakBin(later.data()), 20);

    ASSERT_TRUE(BASS_ChannelPlay(stream, false));
    EXPECT_EQ(BASS_ChannelIsActive(stream), BASS_ACTIVE_PLAYING);
    EXPECT_TRUE(WaitFrames(stream, 4410));
    EXPECT_TRUE(BASS_ChannelPause(stream));
    EXPECT_TRUE(BASS_ChannelPause(stream)) << "pausing a paused stream is harmless";
    EXPECT_TRUE(BASS_StreamFree(stream));
}

// One second on bin 20, then three on bin 40: the peak tells where in the file playback is.
std::string TwoToneFile() {
    // Builds the expression for one channel; t is the time in seconds, and the if() switches tones
    // at t = 1.
    std::ostringstream tone;
    // The default of six significant digits would round a frequency such as 430.6640625 to 430.664
    // and move the tone off its bin centre.
    tone.precision(12);
    // Commas inside a filter argument are escaped for the filtergraph parser.
    tone << "0.5*if(lt(t\\,1)\\,sin(2*PI*" << kBin20Hz << "*t)\\,sin(2*PI*" << kBin40Hz << "*t))";
    // The bar separates channels, so both carry the same signal. Four seconds leave plenty of the
    // second tone after the change.
    return EncodedAudio("two_tone.mp3", tone.str() + "|" + tone.str(), 4.0,
                        "-c:a libmp3lame -b:a 192k");
}

// Gives the strongest bin of the current spectrum, or -1 if the stream has no data, which no
// expected bin can match.
int CurrentPeak(StreamHandle stream) {
    std::array<float, 1025> fft{};
    if (BASS_ChannelGetData(stream, fft.data(), BASS_DATA_FFT2048) < 0)
        return -1;
    return PeakBin(fft.data());
}

// Each step first lets playback reach a known tone and then checks the peak, so bin 20 means the
// first second and bin 40 anything later.
TEST_F(FileStream, StopThenPlayAndRewindStartFromTheBeginning) {
    const std::string path = TwoToneFile();
    const StreamHandle stream = BASS_StreamCreateFile(false, path.c_str(), 0, 0, 0);
    ASSERT_NE(stream, 0u);
    ASSERT_TRUE(BASS_ChannelPlay(stream, false));
    // A quarter of a second lies well inside the first tone. The further 44100 frames below lead
    // to about 1.25 s, where the 2048-frame window (46 ms) holds only the second tone.
    ASSERT_TRUE(WaitFrames(stream, 44100 / 4));
    EXPECT_EQ(CurrentPeak(stream), 20);
    ASSERT_TRUE(WaitFrames(stream, 44100));
    EXPECT_EQ(CurrentPeak(stream), 40);

    ASSERT_TRUE(BASS_ChannelStop(stream));
    EXPECT_EQ(BASS_ChannelIsActive(stream), BASS_ACTIVE_STOPPED);
    std::array<float, 1025> fft{};
    // The fill value shows that a failed call leaves the buffer alone.
    fft.fill(3.0f);
    EXPECT_EQ(BASS_ChannelGetData(stream, fft.data(), BASS_DATA_FFT2048), -1);
    EXPECT_EQ(fft[0], 3.0f);
    EXPECT_EQ(BASS_ChannelGetLevel(stream), 0u);

    ASSERT_TRUE(BASS_ChannelPlay(stream, false));
    ASSERT_TRUE(WaitFrames(stream, 44100 / 4));
    EXPECT_EQ(CurrentPeak(stream), 20) << "play after stop starts at the beginning";

    // Moves on to the second tone again, so that bin 20 after the rewind can only come from the
    // new position.
    ASSERT_TRUE(WaitFrames(stream, 44100));
    EXPECT_EQ(CurrentPeak(stream), 40);
    ASSERT_TRUE(BASS_ChannelSetPosition(stream, 0, BASS_POS_BYTE));
    EXPECT_EQ(BASS_ChannelIsActive(stream), BASS_ACTIVE_PLAYING);
    ASSERT_TRUE(WaitFrames(stream, 44100 / 4));
    EXPECT_EQ(CurrentPeak(stream), 20) << "rewinding while playing goes on from the start";

    ASSERT_TRUE(BASS_ChannelPause(stream));
    ASSERT_TRUE(BASS_ChannelSetPosition(stream, 0, BASS_POS_BYTE));
    ASSERT_TRUE(BASS_ChannelPlay(stream, false));
    ASSERT_TRUE(WaitFrames(stream, 44100 / 4));
    EXPECT_EQ(CurrentPeak(stream), 20);
    EXPECT_TRUE(BASS_StreamFree(stream));
}

// Reaching the end must look like a stop to the caller: no data, no level, nothing to pause. The
// handle stays valid until it is freed.
TEST_F(FileStream, EndOfFileStopsSoundingWithoutFreeingTheStream) {
    const std::string path = StereoTone("ogg", "-c:a libvorbis", 0.5);
    const StreamHandle stream = BASS_StreamCreateFile(false, path.c_str(), 0, 0, 0);
    ASSERT_NE(stream, 0u);
    ASSERT_TRUE(BASS_ChannelPlay(stream, false));
    ASSERT_TRUE(WaitFor([&] { return BASS_ChannelIsActive(stream) == BASS_ACTIVE_STOPPED; }));
    std::array<float, 1025> fft{};
    EXPECT_EQ(BASS_ChannelGetData(stream, fft.data(), BASS_DATA_FFT2048), -1);
    EXPECT_EQ(BASS_ChannelGetLevel(stream), 0u);
    EXPECT_FALSE(BASS_ChannelPause(stream));

    // Still a stream: it plays again from the start, and ends again.
    ASSERT_TRUE(BASS_ChannelPlay(stream, false));
    // Asked right after the play, before any sound is known to be out, so every state but stopped
    // passes.
    EXPECT_NE(BASS_ChannelIsActive(stream), BASS_ACTIVE_STOPPED);
    // A tenth of a second leaves most of the 0.5 s file to play, so the level is read before the
    // end comes.
    ASSERT_TRUE(WaitFrames(stream, 4410));
    EXPECT_NEAR(LeftLevel(BASS_ChannelGetLevel(stream)), 0.5 * 32768, 0.05 * 32768);
    EXPECT_TRUE(WaitFor([&] { return BASS_ChannelIsActive(stream) == BASS_ACTIVE_STOPPED; }));
    EXPECT_TRUE(BASS_StreamFree(stream));
}

TEST_F(FileStream, PlaysAtRealTimePaceOnTheSilentOutput) {
    EXPECT_FALSE(engine::UsingDeviceOutput());
    const std::string path = StereoTone("flac", "-c:a flac", 2.0);
    const StreamHandle stream = BASS_StreamCreateFile(false, path.c_str(), 0, 0, 0);
    ASSERT_NE(stream, 0u);
    // Taken before the play call, so that no playing time is missed.
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(BASS_ChannelPlay(stream, false));
    ASSERT_TRUE(WaitFor([&] { return BASS_ChannelIsActive(stream) == BASS_ACTIVE_STOPPED; }));
    // A lower bound only: the clock must not run ahead of real time.
    EXPECT_GE(std::chrono::steady_clock::now() - start, 1900ms);
    // Nearly the whole file must have been output: 88200 frames less an allowance of 2048 gives
    // 86152. The count can still be read after the end.
    EXPECT_GE(engine::OutputFrames(stream), 2u * 44100 - 2048);
}

TEST_F(FileStream, FilesThatAreNotAudioAreRefused) {
    const std::string text = AudioFolder() + "/not-audio.mp3";
    {
        std::FILE* f = std::fopen(text.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fputs("this is not an mp3 file at all, only some text\n", f);
        // Closing flushes the buffered text to disk; before that the engine might find an empty
        // file.
        std::fclose(f);
    }
    // An empty path, a missing file, a directory, and a file whose extension promises audio that
    // its content does not hold.
    const char* paths[] = {"", "/nonexistent/file.mp3", "/tmp", text.c_str()};
    for (const char* path : paths)
        EXPECT_EQ(BASS_StreamCreateFile(false, path, 0, 0, 0), 0u) << path;
    EXPECT_EQ(BASS_StreamCreateFile(false, nullptr, 0, 0, 0), 0u);
    // The path is a playable file, so only the first argument, which asks for a memory stream, can
    // cause the refusal.
    const std::string tone = StereoTone("wav", "-c:a pcm_s16le");
    EXPECT_EQ(BASS_StreamCreateFile(true, tone.c_str(), 0, 0, 0), 0u) << "memory streams";
}

TEST_F(FileStream, HandlesAreNeverReusedAndDeadHandlesFailHarmlessly) {
    const std::string path = StereoTone("wav", "-c:a pcm_s16le");
    const StreamHandle first = BASS_StreamCreateFile(false, path.c_str(), 0, 0, 0);
    ASSERT_NE(first, 0u);
    // Playing first means that the free has to take down a running stream.
    ASSERT_TRUE(BASS_ChannelPlay(first, false));
    ASSERT_TRUE(BASS_StreamFree(first));
    const StreamHandle second = BASS_StreamCreateFile(false, path.c_str(), 0, 0, 0);
    ASSERT_NE(second, 0u);
    EXPECT_NE(second, first);

    // Three kinds of dead handle: zero, one already freed, and one far above the latest handed
    // out.
    for (const StreamHandle dead : {StreamHandle{0}, first, second + 1000}) {
        std::array<float, 1025> fft{};
        fft.fill(5.0f);
        EXPECT_EQ(BASS_ChannelGetData(dead, fft.data(), BASS_DATA_FFT2048), -1);
        std::array<float, 1025> untouched{};
        untouched.fill(5.0f);
        // Compares the whole buffer, so a partial write by a failed call is caught too.
        EXPECT_EQ(fft, untouched);
        EXPECT_EQ(BASS_ChannelIsActive(dead), BASS_ACTIVE_STOPPED);
        EXPECT_EQ(BASS_ChannelGetLevel(dead), 0u);
        EXPECT_FALSE(BASS_ChannelPlay(dead, false));
        EXPECT_FALSE(BASS_ChannelPause(dead));
        EXPECT_FALSE(BASS_ChannelStop(dead));
        EXPECT_FALSE(BASS_ChannelSetPosition(dead, 0, BASS_POS_BYTE));
        EXPECT_FALSE(BASS_StreamFree(dead));
    }
    std::array<float, 1025> fft{};
    // The handle is live here, so these two failures come from the arguments alone: the length,
    // then the null buffer.
    EXPECT_EQ(BASS_ChannelGetData(second, fft.data(), 0x80000002), -1) << "other lengths";
    EXPECT_EQ(BASS_ChannelGetData(second, nullptr, BASS_DATA_FFT2048), -1);
    EXPECT_TRUE(BASS_StreamFree(second));
}

// Uses no fixture, because the first checks need an engine that has not been initialised.
TEST(EngineLifecycle, InitOnceFreeOnceAndNoStreamsWithoutInit) {
    const std::string path = StereoTone("wav", "-c:a pcm_s16le");
    EXPECT_EQ(BASS_StreamCreateFile(false, path.c_str(), 0, 0, 0), 0u);
    EXPECT_FALSE(BASS_Free());
    StreamHandle last = 0;
    int threadsAfterFirstRun = 0;
    // Two runs in one process: the second counts threads, after whatever the first run let
    // the runtime start once (a sanitizer's helper thread, for one).
    for (int run = 0; run < 2; ++run) {
        const int threadsBefore = ThreadCount();
        ASSERT_TRUE(BASS_Init(0, 44100, 0, nullptr, nullptr));
        // A second init is refused and must leave the running engine usable, as the stream created
        // next shows.
        EXPECT_FALSE(BASS_Init(0, 44100, 0, nullptr, nullptr));
        const StreamHandle stream = BASS_StreamCreateFile(false, path.c_str(), 0, 0, 0);
        ASSERT_NE(stream, 0u);
        EXPECT_GT(stream, last) << "handles stay unique across runs";
        last = stream;
        // The stream is left playing and is never freed by hand, so BASS_Free has to end it along
        // with its threads.
        ASSERT_TRUE(BASS_ChannelPlay(stream, false));
        EXPECT_TRUE(BASS_SetVolume(0.3f));
        // Volumes outside 0 to 1 are accepted, not refused.
        EXPECT_TRUE(BASS_SetVolume(-1.0f));
        EXPECT_TRUE(BASS_SetVolume(7.0f));
        // A lower bound, since the runtime may start threads of its own.
        EXPECT_GE(ThreadCount(), threadsBefore + 2) << "the output clock and the decoder";
        EXPECT_TRUE(BASS_Free());
        EXPECT_FALSE(BASS_Free());
        EXPECT_EQ(BASS_ChannelIsActive(stream), BASS_ACTIVE_STOPPED);
        EXPECT_FALSE(BASS_StreamFree(stream));
        if (run == 0)
            threadsAfterFirstRun = ThreadCount();
        else
            EXPECT_EQ(ThreadCount(), threadsAfterFirstRun) << "BASS_Free joins every thread";
    }
}

} // namespace
} // namespace enginetest
