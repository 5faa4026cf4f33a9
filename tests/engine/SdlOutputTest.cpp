// The SDL2 output path with SDL's own dummy and disk drivers, and the fall-back to the silent
// output when no device opens. SDL reads its driver choice from the environment at BASS_Init,
// so each test sets it first (CTest runs every test in a process of its own).

#include "EngineFixture.h"
#include "TestAudio.h"

#include <array>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <vector>

namespace enginetest {
namespace {

struct Peaks {
    float left = 0;
    float right = 0;
    std::size_t frames = 0;
};

Peaks ReadPeaks(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<float> samples;
    float pair[2];
    while (in.read(reinterpret_cast<char*>(pair), sizeof pair)) {
        samples.push_back(pair[0]);
        samples.push_back(pair[1]);
    }
    Peaks peaks;
    peaks.frames = samples.size() / 2;
    for (std::size_t i = 0; i + 1 < samples.size(); i += 2) {
        peaks.left = std::max(peaks.left, std::fabs(samples[i]));
        peaks.right = std::max(peaks.right, std::fabs(samples[i + 1]));
    }
    return peaks;
}

// Plays the 1 s stereo tone (0.5 left, 0.25 right) at `volume` into SDL's disk driver and
// returns the peaks of what was written.
Peaks PlayToDisk(float volume, const std::string& name) {
    const std::string out = AudioFolder() + "/" + name + std::to_string(getpid()) + ".raw";
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", out.c_str(), 1);
    const std::string path = StereoTone("wav", "-c:a pcm_s16le", 1.0);
    EXPECT_TRUE(BASS_Init(-1, 44100, 0, nullptr, nullptr));
    EXPECT_TRUE(engine::UsingDeviceOutput());
    BASS_SetVolume(volume);
    const StreamHandle stream = BASS_StreamCreateFile(false, path.c_str(), 0, 0, 0);
    EXPECT_NE(stream, 0u);
    EXPECT_TRUE(BASS_ChannelPlay(stream, false));
    EXPECT_TRUE(WaitFor([&] { return BASS_ChannelIsActive(stream) == BASS_ACTIVE_STOPPED; }));
    EXPECT_TRUE(BASS_Free());
    const Peaks peaks = ReadPeaks(out);
    std::filesystem::remove(out);
    return peaks;
}

TEST(SdlOutput, DiskDriverReceivesTheStreamAtTheMasterVolume) {
    const Peaks peaks = PlayToDisk(0.5f, "half");
    EXPECT_GE(peaks.frames, 44100u);
    EXPECT_NEAR(peaks.left, 0.25f, 0.01f);
    EXPECT_NEAR(peaks.right, 0.125f, 0.01f);
}

TEST(SdlOutput, VolumeAboveOneIsClampedToFull) {
    const Peaks peaks = PlayToDisk(4.0f, "loud");
    EXPECT_NEAR(peaks.left, 0.5f, 0.01f);
    EXPECT_NEAR(peaks.right, 0.25f, 0.01f);
}

TEST(SdlOutput, DummyDriverGivesTheSameSpectrumLevelsAndActivity) {
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    ASSERT_TRUE(BASS_Init(-1, 44100, 0, nullptr, nullptr));
    EXPECT_TRUE(engine::UsingDeviceOutput());
    BASS_SetVolume(0.1f); // levels and spectrum are taken before the master volume
    const std::string path = StereoTone("mp3", "-c:a libmp3lame -b:a 192k");
    const StreamHandle stream = BASS_StreamCreateFile(false, path.c_str(), 0, 0, 0);
    ASSERT_NE(stream, 0u);
    ASSERT_TRUE(BASS_ChannelPlay(stream, false));
    ASSERT_TRUE(WaitFrames(stream, 44100 / 2));
    EXPECT_EQ(BASS_ChannelIsActive(stream), BASS_ACTIVE_PLAYING);
    std::array<float, 1025> fft{};
    ASSERT_EQ(BASS_ChannelGetData(stream, fft.data(), BASS_DATA_FFT2048), 4096);
    EXPECT_EQ(PeakBin(fft.data()), 20);
    EXPECT_NEAR(fft[20], 0.375f, 0.04f);
    const std::uint32_t level = BASS_ChannelGetLevel(stream);
    EXPECT_NEAR(LeftLevel(level), 0.5 * 32768, 0.05 * 32768);
    EXPECT_NEAR(RightLevel(level), 0.25 * 32768, 0.05 * 32768);
    EXPECT_TRUE(BASS_Free());
}

TEST(SdlOutput, NoDeviceFallsBackToTheSilentOutput) {
    // A driver that does not exist: SDL opens nothing, as on a machine without a sound card.
    setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
    ASSERT_TRUE(BASS_Init(-1, 44100, 0, nullptr, nullptr));
    EXPECT_FALSE(engine::UsingDeviceOutput());
    const std::string path = StereoTone("wav", "-c:a pcm_s16le");
    const StreamHandle stream = BASS_StreamCreateFile(false, path.c_str(), 0, 0, 0);
    ASSERT_NE(stream, 0u);
    ASSERT_TRUE(BASS_ChannelPlay(stream, false));
    ASSERT_TRUE(WaitFrames(stream, 44100 / 4));
    EXPECT_NEAR(LeftLevel(BASS_ChannelGetLevel(stream)), 0.5 * 32768, 0.05 * 32768);
    EXPECT_TRUE(BASS_Free());
}

} // namespace
} // namespace enginetest
