#include "Mixer.h"

#include "OutputHistory.h"
#include "Stream.h"

#include <algorithm>
#include <thread>

namespace engine {

bool Mixer::add(Stream* stream) {
    for (auto& slot : slots_) {
        Stream* empty = nullptr;
        if (slot.compare_exchange_strong(empty, stream, std::memory_order_seq_cst))
            return true;
    }
    return false;
}

void Mixer::remove(Stream* stream) {
    for (auto& slot : slots_) {
        Stream* expected = stream;
        slot.compare_exchange_strong(expected, nullptr, std::memory_order_seq_cst);
    }
    // A pass that began before the slot was cleared may still use the pointer: wait for it to
    // end. A pass that begins later sees the empty slot (all seq_cst).
    const std::uint64_t seen = passes_.load(std::memory_order_seq_cst);
    if (seen & 1) {
        while (passes_.load(std::memory_order_seq_cst) == seen)
            std::this_thread::yield();
    }
}

void Mixer::render(float* out, std::size_t frames) {
    const float volume = volume_.load(std::memory_order_relaxed);
    while (frames > 0) {
        const std::size_t block = std::min(frames, OutputHistory::kMaxBlock);
        std::fill(out, out + block * 2, 0.0f);
        passes_.fetch_add(1, std::memory_order_seq_cst);
        for (auto& slot : slots_)
            if (Stream* stream = slot.load(std::memory_order_seq_cst))
                stream->render(out, block, volume);
        passes_.fetch_add(1, std::memory_order_seq_cst);
        for (std::size_t i = 0; i < block * 2; ++i)
            out[i] = std::clamp(out[i], -1.0f, 1.0f);
        out += block * 2;
        frames -= block;
    }
}

} // namespace engine
