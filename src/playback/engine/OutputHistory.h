#pragma once
// The last few thousand stereo frames a stream sent to the output (before the master volume),
// written by the output callback and read by BASS_ChannelGetData/GetLevel on other threads.
// The writer never waits: readers copy, then check that the writer did not lap the part they
// copied, and retry if it did. Samples are atomics so that a lapped read is a retry, not a
// data race (plain moves on x86).

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace engine {

class OutputHistory {
  public:
    static constexpr std::size_t kFrames = 8192; // power of two, 4x the 2048-frame FFT
    // The callback writes at most this many frames per block; readers rely on it.
    static constexpr std::size_t kMaxBlock = 1024;

    // Writer (the output callback): appends `frames` <= kMaxBlock interleaved stereo frames.
    void append(const float* data, std::size_t frames) {
        const std::uint64_t w = written_.load(std::memory_order_relaxed);
        // Release stores: a reader that sees an overwritten sample also sees the count
        // published before it, which tells it the copy was lapped.
        for (std::size_t i = 0; i < frames * 2; ++i)
            samples_[((w * 2) + i) & (kFrames * 2 - 1)].store(data[i], std::memory_order_release);
        written_.store(w + frames, std::memory_order_release);
    }

    // Reader: copies the last `frames` frames (<= 2048) into out (interleaved stereo); frames
    // never written read as silence. False only when the writer kept lapping the reader.
    bool latest(float* out, std::size_t frames) const {
        for (int attempt = 0; attempt < 64; ++attempt) {
            const std::uint64_t w1 = written_.load(std::memory_order_acquire);
            const std::uint64_t have = w1 < frames ? w1 : frames;
            const std::uint64_t from = w1 - have;
            const std::size_t pad = frames - have;
            for (std::size_t i = 0; i < pad * 2; ++i)
                out[i] = 0.0f;
            for (std::size_t i = 0; i < have * 2; ++i)
                out[pad * 2 + i] =
                    samples_[(from * 2 + i) & (kFrames * 2 - 1)].load(std::memory_order_acquire);
            const std::uint64_t w2 = written_.load(std::memory_order_acquire);
            // Positions below w2 + kMaxBlock - kFrames may have been overwritten meanwhile.
            if (from + kFrames >= w2 + kMaxBlock)
                return true;
        }
        return false;
    }

    std::uint64_t written() const { return written_.load(std::memory_order_acquire); }

  private:
    std::atomic<float> samples_[kFrames * 2]{};
    std::atomic<std::uint64_t> written_{0};
};

} // namespace engine
