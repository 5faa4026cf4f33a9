/*
 * Plays generated audio into a SeamMatcher, marks a break with beginSeam, plays more audio and
 * checks exactly which samples come out. Audio is interleaved stereo, so frame counts are doubled
 * wherever a vector is sized or indexed. The main test is driven by a table: the second run starts
 * at a chosen frame of the same source, or comes from another seed, and the part already heard
 * must vanish. The remaining tests cover silence, a forgotten history and a run too short to be
 * decided.
 */
#include "SeamMatcher.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

namespace {

using engine::SeamMatcher;

constexpr std::size_t kRate = 44100;

// Music-like test audio: a seeded random walk of tones, never periodic, different per seed.
std::vector<float> Signal(std::size_t frames, std::uint32_t seed) {
    // A new frequency between 200 and 3199 Hz is drawn every 512 frames, the first at frame 0, so
    // 440 is never heard. Phase accumulates across the changes, which keeps the wave free of
    // jumps, and the unsigned state wraps by design of its type.
    std::vector<float> out(frames * 2);
    std::uint32_t state = seed;
    double phase = 0.0;
    double frequency = 440.0;
    for (std::size_t i = 0; i < frames; ++i) {
        if (i % 512 == 0) {
            state = state * 1664525u + 1013904223u;
            frequency = 200.0 + (state >> 8) % 3000;
        }
        phase += 2.0 * M_PI * frequency / kRate;
        out[2 * i] = static_cast<float>(0.5 * std::sin(phase));
        out[2 * i + 1] = static_cast<float>(0.4 * std::cos(phase * 1.01));
    }
    return out;
}

std::vector<float> Frames(const std::vector<float>& s, std::size_t from, std::size_t to) {
    return std::vector<float>(s.begin() + static_cast<std::ptrdiff_t>(from * 2),
                              s.begin() + static_cast<std::ptrdiff_t>(to * 2));
}

// Passes `audio` through in decoder-sized chunks and returns what comes out.
std::vector<float> PassInChunks(SeamMatcher& seam, const std::vector<float>& audio,
                                std::size_t chunkFrames) {
    std::vector<float> out;
    for (std::size_t at = 0; at < audio.size() / 2; at += chunkFrames) {
        // The last chunk is cut to what is left. pass edits the chunk in place and may change its
        // size, even to empty, so the output is collected from the chunk afterwards.
        std::vector<float> chunk = Frames(audio, at, std::min(at + chunkFrames, audio.size() / 2));
        seam.pass(chunk);
        out.insert(out.end(), chunk.begin(), chunk.end());
    }
    return out;
}

struct SeamCase {
    const char* name;
    std::size_t heardFrames;  // passed on before the connection was lost
    std::size_t newFromFrame; // where in the source the new connection's audio starts
    std::uint32_t newSeed;    // 1: the same source
    float noise;              // added to the new audio (a decoder rounding differently)
    std::size_t chunkFrames;
    std::size_t expectDropped; // frames of the new audio dropped
};

// Where a repeat is expected, the drop is heardFrames minus newFromFrame: 9 s heard and a restart
// at 1 s give 8 s. Zero is expected for a different seed, for a gap (5 s heard, restart at 6 s)
// and for a restart 18 s back.
const SeamCase kCases[] = {
    {"4 s burst replayed", 8 * kRate, 4 * kRate, 1, 0.0f, 1152, 4 * kRate},
    {"repeat longer than what is held back", 9 * kRate, 1 * kRate, 1, 0.0f, 1152, 8 * kRate},
    {"rounding differences still match", 6 * kRate, 3 * kRate, 1, 5e-5f, 1024, 3 * kRate},
    {"big chunks", 6 * kRate, 2 * kRate, 1, 0.0f, 20000, 4 * kRate},
    {"new source after a restart", 6 * kRate, 0, 2, 0.0f, 1152, 0},
    {"data lost in between is not a repeat", 5 * kRate, 6 * kRate, 1, 0.0f, 1152, 0},
    {"repeat older than the history", 20 * kRate, 2 * kRate, 1, 0.0f, 1152, 0},
};

TEST(SeamMatcher, DropsExactlyWhatRepeats) {
    const std::vector<float> source = Signal(30 * kRate, 1);
    for (const SeamCase& c : kCases) {
        SeamMatcher seam;
        PassInChunks(seam, Frames(source, 0, c.heardFrames), 1152);
        seam.beginSeam();
        std::vector<float> fresh = c.newSeed == 1
                                       ? Frames(source, c.newFromFrame, c.newFromFrame + 10 * kRate)
                                       : Signal(10 * kRate, c.newSeed);
        // The offset is negative on the left channel and positive on the right. It goes in before
        // fresh is passed, so the later comparison demands the new samples themselves, not the
        // earlier copies they matched.
        for (std::size_t i = 0; i < fresh.size(); ++i)
            fresh[i] += (i % 2 ? c.noise : -c.noise);
        const std::vector<float> out = PassInChunks(seam, fresh, c.chunkFrames);
        // This has to stop the test on a mismatch, since std::equal below would read past the end
        // of fresh if out were too long.
        ASSERT_EQ(out.size(), fresh.size() - c.expectDropped * 2) << c.name;
        EXPECT_TRUE(std::equal(out.begin(), out.end(),
                               fresh.begin() + static_cast<std::ptrdiff_t>(c.expectDropped * 2)))
            << c.name;
        EXPECT_EQ(seam.lastRepeatFrames(), c.expectDropped) << c.name;
        EXPECT_FALSE(seam.seamOpen()) << c.name;
    }
}

TEST(SeamMatcher, SilenceIsNeverTakenForARepeat) {
    SeamMatcher seam;
    // Equal zeros would match at every offset, so a match here says nothing about position. All 4
    // s must come out again.
    std::vector<float> silence(4 * kRate * 2, 0.0f);
    PassInChunks(seam, silence, 1152);
    seam.beginSeam();
    EXPECT_EQ(PassInChunks(seam, silence, 1152).size(), silence.size());
}

TEST(SeamMatcher, OutsideASeamAndAfterForgetAudioPassesUnchanged) {
    const std::vector<float> source = Signal(6 * kRate, 3);
    SeamMatcher seam;
    EXPECT_EQ(PassInChunks(seam, Frames(source, 0, 3 * kRate), 1152), Frames(source, 0, 3 * kRate));
    seam.forget();
    seam.beginSeam(); // nothing to match against
    EXPECT_FALSE(seam.seamOpen());
    EXPECT_EQ(PassInChunks(seam, Frames(source, 0, 3 * kRate), 1152), Frames(source, 0, 3 * kRate));
}

TEST(SeamMatcher, ReleaseGivesBackWhatWasHeldWhenTheConnectionEndsEarly) {
    const std::vector<float> source = Signal(6 * kRate, 4);
    SeamMatcher seam;
    PassInChunks(seam, Frames(source, 0, 3 * kRate), 1152);
    seam.beginSeam();
    // This starts a second after the heard audio ended, so it repeats nothing. Its 2000 frames go
    // in as two chunks and both come back empty, being held until release hands them over in order
    // and closes the seam.
    const std::vector<float> shortLived = Frames(source, 4 * kRate, 4 * kRate + 2000);
    EXPECT_TRUE(PassInChunks(seam, shortLived, 1000).empty());
    std::vector<float> rest;
    seam.release(rest);
    EXPECT_EQ(rest, shortLived);
    EXPECT_FALSE(seam.seamOpen());
}

} // namespace
