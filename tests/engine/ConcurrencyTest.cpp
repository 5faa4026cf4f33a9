// Streams freed and changed on one thread while others make the visualiser's calls and the
// transport calls on the same handles; meant for ThreadSanitizer and AddressSanitizer.

#include "EngineFixture.h"
#include "TestAudio.h"

#include <array>
#include <atomic>
#include <random>
#include <thread>
#include <vector>

namespace enginetest {
namespace {

using Concurrency = SilentEngine;

// The main thread creates, publishes and frees 40 streams in turn, while the two others call the
// engine on whatever handle is current: 0 at first, later a playing or an already freed one.
TEST_F(Concurrency, FreeingWhileOtherThreadsHammerTheSameHandle) {
    const std::string mp3 = StereoTone("mp3", "-c:a libmp3lame -b:a 192k");
    const std::string ogg = StereoTone("ogg", "-c:a libvorbis -q:a 6");
    std::atomic<StreamHandle> current{0};
    std::atomic<bool> done{false};
    std::atomic<long> answered{0};

    std::thread visualiser([&] {
        std::array<float, 1025> fft{};
        while (!done.load()) {
            // Read once per round, so the three calls below meet the same handle even if the main
            // thread moves on between them.
            const StreamHandle h = current.load();
            if (BASS_ChannelGetData(h, fft.data(), BASS_DATA_FFT2048) > 0)
                answered.fetch_add(1);
            BASS_ChannelIsActive(h);
            // Holds for 0 and for freed handles too: the level must never come back as the
            // all-ones error value.
            EXPECT_NE(BASS_ChannelGetLevel(h), 0xFFFFFFFFu);
        }
    });
    std::thread transport([&] {
        // Fixed seeds repeat the sequence of calls and delays, though not how the threads
        // interleave.
        std::mt19937 random(7);
        while (!done.load()) {
            const StreamHandle h = current.load();
            switch (random() % 4) {
            case 0:
                BASS_ChannelPlay(h, false);
                break;
            case 1:
                BASS_ChannelPause(h);
                break;
            case 2:
                BASS_ChannelStop(h);
                break;
            default:
                BASS_ChannelSetPosition(h, 0, BASS_POS_BYTE);
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(random() % 5));
        }
    });

    std::mt19937 random(42);
    for (int i = 0; i < 40; ++i) {
        // Odd rounds play the MP3 and even rounds the Ogg, so both decoders are torn down under
        // load.
        const StreamHandle h = BASS_StreamCreateFile(false, (i % 2 ? mp3 : ogg).c_str(), 0, 0, 0);
        ASSERT_NE(h, 0u);
        BASS_ChannelPlay(h, false);
        current.store(h);
        // A wait of 0 to 59 ms: some streams are freed almost at once, others well into playback.
        std::this_thread::sleep_for(std::chrono::milliseconds(random() % 60));
        // `current` keeps this handle until the next round stores a new one, so the other threads
        // go on using it after the free.
        EXPECT_TRUE(BASS_StreamFree(h));
        // The other threads may still hold h for a moment: that must stay harmless.
        std::this_thread::sleep_for(std::chrono::milliseconds(random() % 3));
    }
    done.store(true);
    visualiser.join();
    transport.join();
    // Without this the test could pass with every call landing on a dead handle.
    EXPECT_GT(answered.load(), 0) << "the visualiser calls did meet playing streams";
}

TEST_F(Concurrency, ManyStreamsMixedAtOnceAndFreedByBassFree) {
    const std::string path = StereoTone("wav", "-c:a pcm_s16le");
    // Taken after BASS_Init, so it already includes the output's clock thread; that is why the
    // count after BASS_Free must be at least one lower.
    const int threadsBefore = ThreadCount();
    std::vector<StreamHandle> streams;
    for (int i = 0; i < 8; ++i) {
        streams.push_back(BASS_StreamCreateFile(false, path.c_str(), 0, 0, 0));
        ASSERT_NE(streams.back(), 0u);
        ASSERT_TRUE(BASS_ChannelPlay(streams.back(), false));
    }
    // 4410 frames are a tenth of a second at 44100 Hz; every stream must advance, which shows that
    // all eight are mixed together.
    for (StreamHandle h : streams)
        EXPECT_TRUE(WaitFrames(h, 4410));
    EXPECT_EQ(ThreadCount(), threadsBefore + 8) << "one decoding thread per stream";
    // Frees streams 0, 2, 4 and 6 and leaves four for BASS_Free. The count is read with no wait,
    // so BASS_StreamFree must have ended the decoding thread before it returns.
    for (std::size_t i = 0; i < streams.size(); i += 2)
        EXPECT_TRUE(BASS_StreamFree(streams[i]));
    EXPECT_EQ(ThreadCount(), threadsBefore + 4);
    EXPECT_TRUE(BASS_Free());
    EXPECT_LE(ThreadCount(), threadsBefore - 1) << "and the silent output's clock thread";
    for (StreamHandle h : streams)
        EXPECT_EQ(BASS_ChannelIsActive(h), BASS_ACTIVE_STOPPED);
}

} // namespace
} // namespace enginetest
