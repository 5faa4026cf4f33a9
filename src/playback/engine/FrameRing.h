#pragma once
// Single-producer single-consumer ring of interleaved stereo float frames between a stream's
// decoding thread (producer) and the output callback (consumer). Wait-free on both sides.
// The producer can also ask the consumer to drop everything written so far (a rewind or a
// stop), which the consumer applies at its next read: only the consumer moves the read index.

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace engine {

class FrameRing {
  public:
    static constexpr int kChannels = 2;

    // capacityFrames must be a power of two.
    explicit FrameRing(std::size_t capacityFrames)
        : capacity_(capacityFrames), mask_(capacityFrames - 1),
          samples_(std::make_unique<float[]>(capacityFrames * kChannels)) {}

    std::size_t capacity() const { return capacity_; }

    // Producer: frames that can be written now.
    std::size_t writable() const {
        return capacity_ -
               (write_.load(std::memory_order_relaxed) - read_.load(std::memory_order_acquire));
    }
    // Producer: writes up to `frames` frames, returns how many were written.
    std::size_t write(const float* data, std::size_t frames) {
        const std::uint64_t w = write_.load(std::memory_order_relaxed);
        const std::uint64_t r = read_.load(std::memory_order_acquire);
        frames = std::min<std::size_t>(frames, capacity_ - (w - r));
        for (std::size_t i = 0; i < frames; ++i) {
            const std::size_t at = ((w + i) & mask_) * kChannels;
            samples_[at] = data[i * kChannels];
            samples_[at + 1] = data[i * kChannels + 1];
        }
        write_.store(w + frames, std::memory_order_release);
        return frames;
    }
    // Producer: everything written so far is to be dropped by the consumer.
    void discardWritten() {
        discardTo_.store(write_.load(std::memory_order_relaxed), std::memory_order_release);
    }

    // Consumer: applies a pending discard, then returns the frames ready to read.
    std::size_t readable() {
        applyDiscard();
        return write_.load(std::memory_order_acquire) - read_.load(std::memory_order_relaxed);
    }
    // Consumer: reads up to `frames` frames, returns how many were read.
    std::size_t read(float* out, std::size_t frames) {
        applyDiscard();
        const std::uint64_t r = read_.load(std::memory_order_relaxed);
        const std::uint64_t w = write_.load(std::memory_order_acquire);
        frames = std::min<std::size_t>(frames, w - r);
        for (std::size_t i = 0; i < frames; ++i) {
            const std::size_t at = ((r + i) & mask_) * kChannels;
            out[i * kChannels] = samples_[at];
            out[i * kChannels + 1] = samples_[at + 1];
        }
        read_.store(r + frames, std::memory_order_release);
        return frames;
    }

    // Consumer: drops up to `frames` of the oldest frames.
    void skip(std::size_t frames) {
        const std::uint64_t r = read_.load(std::memory_order_relaxed);
        const std::uint64_t w = write_.load(std::memory_order_acquire);
        read_.store(r + std::min<std::uint64_t>(frames, w - r), std::memory_order_release);
    }

  private:
    void applyDiscard() {
        const std::uint64_t d = discardTo_.load(std::memory_order_acquire);
        if (d > read_.load(std::memory_order_relaxed))
            read_.store(d, std::memory_order_release);
    }

    const std::size_t capacity_;
    const std::size_t mask_;
    std::unique_ptr<float[]> samples_;
    std::atomic<std::uint64_t> write_{0};
    std::atomic<std::uint64_t> read_{0};
    std::atomic<std::uint64_t> discardTo_{0};
};

} // namespace engine
