#pragma once
// Mixes the playing streams for an output backend. The callback finds streams through fixed
// slots of atomic pointers, so it never locks; removing a stream clears its slot and then
// waits until no callback pass that might still hold the old pointer is running.

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>

namespace engine {

class Stream;

class Mixer {
  public:
    static constexpr std::size_t kSlots = 64;

    // Control side (any thread but the callback): false when all slots are taken.
    bool add(Stream* stream);
    // After this returns the callback no longer touches `stream`.
    void remove(Stream* stream);
    void setVolume(float volume) { volume_.store(volume, std::memory_order_relaxed); }
    float volume() const { return volume_.load(std::memory_order_relaxed); }

    // Output callback: writes `frames` interleaved stereo frames to out. Wait-free.
    void render(float* out, std::size_t frames);

  private:
    std::array<std::atomic<Stream*>, kSlots> slots_{};
    // Odd while a callback pass runs; each pass adds 2.
    std::atomic<std::uint64_t> passes_{0};
    std::atomic<float> volume_{1.0f};
};

} // namespace engine
