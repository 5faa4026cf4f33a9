// The two lock-free buffers between the decoding thread, the output callback and the
// visualiser calls: first their single-thread contract, then seeded producer/consumer runs
// whose readers validate every frame (run under ThreadSanitizer too).

#include "FrameRing.h"
#include "OutputHistory.h"

#include <gtest/gtest.h>

#include <atomic>
#include <random>
#include <thread>
#include <vector>

namespace {

using engine::FrameRing;
using engine::OutputHistory;

// Frame n carries (n, -n); values stay below 2^22, exact in a float.
constexpr std::uint32_t kWrap = 1u << 22;
// Frame numbers wrap at kWrap, and because 2^22 divides 2^32 a caller's std::uint32_t counter may
// itself overflow without breaking the sequence. The vector is resized to exactly the frames asked
// for, two samples each.
void FillFrames(std::vector<float>& out, std::uint32_t first, std::size_t frames) {
    out.resize(frames * 2);
    for (std::size_t i = 0; i < frames; ++i) {
        const auto n = static_cast<float>((first + i) % kWrap);
        out[2 * i] = n;
        out[2 * i + 1] = -n;
    }
}

// After six frames in and four out, two remain and six slots are free, so the second write takes
// frames 6 to 11 of the eight offered. The ring then holds 4 to 11, which is why the loop expects
// 4 + i.
TEST(FrameRing, WritesReadsAndWrapsAround) {
    FrameRing ring(8);
    std::vector<float> in;
    std::vector<float> out(16);
    FillFrames(in, 0, 6);
    EXPECT_EQ(ring.write(in.data(), 6), 6u);
    EXPECT_EQ(ring.writable(), 2u);
    EXPECT_EQ(ring.read(out.data(), 4), 4u);
    // Index 6 is the left sample of the fourth frame, number 3.
    EXPECT_EQ(out[6], 3.0f);
    FillFrames(in, 6, 8);
    EXPECT_EQ(ring.write(in.data(), 8), 6u) << "only what fits";
    EXPECT_EQ(ring.readable(), 8u);
    EXPECT_EQ(ring.read(out.data(), 8), 8u);
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(out[2 * i], static_cast<float>(4 + i));
        EXPECT_EQ(out[2 * i + 1], -static_cast<float>(4 + i));
    }
    EXPECT_EQ(ring.read(out.data(), 1), 0u);
}

// Frames 0 to 9 are dropped and 100 to 102 survive, so a read asking for 16 gets three. Skipping
// five frames on the drained ring must leave it empty, not push the read position past the written
// data.
TEST(FrameRing, DiscardDropsOnlyWhatWasWrittenBefore) {
    FrameRing ring(16);
    std::vector<float> in;
    std::vector<float> out(32);
    FillFrames(in, 0, 10);
    ring.write(in.data(), 10);
    ring.discardWritten();
    FillFrames(in, 100, 3);
    ring.write(in.data(), 3);
    EXPECT_EQ(ring.readable(), 3u);
    EXPECT_EQ(ring.read(out.data(), 16), 3u);
    EXPECT_EQ(out[0], 100.0f);
    ring.skip(5);
    EXPECT_EQ(ring.readable(), 0u);
}

// The reader accepts gaps in the numbering, but no more of them than there were discards. Fewer
// are fine, since several discards can merge into one gap.
TEST(FrameRing, SeededProducerConsumerKeepsEveryFrameInOrder) {
    FrameRing ring(4096);
    std::atomic<bool> producerDone{false};
    std::atomic<std::uint32_t> discards{0};
    std::thread producer([&] {
        std::mt19937 random(1234);
        std::vector<float> chunk;
        std::uint32_t next = 0;
        for (int i = 0; i < 20000; ++i) {
            const std::size_t frames = 1 + random() % 700;
            FillFrames(chunk, next, frames);
            std::size_t at = 0;
            while (at < frames) {
                // A full ring takes only part of the chunk, so the rest is retried. The position
                // counts frames, hence the doubling for the sample offset.
                at += ring.write(chunk.data() + at * 2, frames - at);
                if (at < frames)
                    std::this_thread::yield();
            }
            next += static_cast<std::uint32_t>(frames);
            if (random() % 500 == 0) {
                discards.fetch_add(1);
                ring.discardWritten();
            }
        }
        producerDone.store(true);
    });
    std::mt19937 random(99);
    std::vector<float> out(2048 * 2);
    long expected = -1;
    std::uint32_t jumps = 0;
    bool valid = true;
    for (;;) {
        // The flag is loaded before the read: once it is true nothing more will be written, so an
        // empty ring means the end.
        const bool done = producerDone.load();
        const std::size_t got = ring.read(out.data(), 1 + random() % 2048);
        for (std::size_t i = 0; i < got && valid; ++i) {
            const float left = out[2 * i];
            valid = left == -out[2 * i + 1];
            const long n = static_cast<long>(left);
            // The starting -1 accepts any first frame. After frame 4194303 expected is 4194304,
            // and the modulo turns it into 0 just as FillFrames does.
            if (expected >= 0 && n != expected % kWrap)
                ++jumps; // only a discard may skip frames
            expected = n + 1;
        }
        if (!valid || (done && got == 0 && ring.readable() == 0))
            break;
    }
    producer.join();
    EXPECT_TRUE(valid) << "a frame came out torn";
    EXPECT_LE(jumps, discards.load());
}

// Numbering starts at 1 so that real frames differ from silence. With 100 frames in a window of
// 2048, the first 1948 are padding and frame 1 lands at index 3896.
TEST(OutputHistory, LatestFramesPadWithSilenceUntilEnoughWereWritten) {
    auto history = std::make_unique<OutputHistory>();
    std::vector<float> in;
    FillFrames(in, 1, 100);
    history->append(in.data(), 100);
    // Prefilled with 7 so that padding which was never written would show.
    std::vector<float> out(2048 * 2, 7.0f);
    ASSERT_TRUE(history->latest(out.data(), 2048));
    EXPECT_EQ(out[0], 0.0f);
    EXPECT_EQ(out[(2048 - 100) * 2 - 2], 0.0f);
    EXPECT_EQ(out[(2048 - 100) * 2], 1.0f);
    EXPECT_EQ(out[2047 * 2], 100.0f);
    EXPECT_EQ(history->written(), 100u);
}

TEST(OutputHistory, ReadersNeverSeeATornWindowWhileTheCallbackWrites) {
    auto history = std::make_unique<OutputHistory>();
    std::atomic<bool> stop{false};
    std::thread writer([&] {
        std::mt19937 random(5);
        std::vector<float> block;
        std::uint32_t next = 0;
        while (!stop.load()) {
            const std::size_t frames = 1 + random() % OutputHistory::kMaxBlock;
            FillFrames(block, next, frames);
            history->append(block.data(), frames);
            next += static_cast<std::uint32_t>(frames);
        }
    });
    std::vector<float> out(2048 * 2);
    int consistent = 0;
    int torn = 0;
    // Shorter histories are padded with zeros, which the check below would count as torn.
    while (history->written() < 2048)
        std::this_thread::yield();
    while (consistent < 3000) {
        if (!history->latest(out.data(), 2048))
            continue; // lapped 64 times in a row: allowed, the caller shows the last picture
        // The first frame fixes what the whole window must hold: if it is 4194000, frame 304 must
        // be 0 again.
        const auto first = static_cast<std::uint32_t>(out[0]);
        for (std::size_t i = 0; i < 2048; ++i)
            if (out[2 * i] != static_cast<float>((first + i) % kWrap) ||
                out[2 * i + 1] != -out[2 * i]) {
                ++torn;
                break;
            }
        // Counts each window that was delivered, torn or not, so the loop needs 3000 successful
        // reads; refused ones do not count.
        ++consistent;
    }
    // Must come before the join, as the writer loops until it sees the flag.
    stop.store(true);
    writer.join();
    EXPECT_EQ(torn, 0);
}

} // namespace
