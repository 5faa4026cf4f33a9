#include "AudioOutput.h"
#include "MediaInput.h"
#include "Mixer.h"

#include <atomic>
#include <chrono>
#include <thread>

namespace engine {
namespace {

// Consumes the mix in blocks of the same size as the device output, on a steady clock.
class SilentOutput final : public AudioOutput {
  public:
    static constexpr std::size_t kBlockFrames = 2048;

    explicit SilentOutput(Mixer& mixer) : mixer_(mixer), thread_([this] { run(); }) {}
    ~SilentOutput() override { stop(); }
    void stop() override {
        running_.store(false, std::memory_order_relaxed);
        if (thread_.joinable())
            thread_.join();
    }
    bool isDevice() const override { return false; }

  private:
    void run() {
        using Clock = std::chrono::steady_clock;
        // A device plays on after a hiccup instead of catching up: after a stall of the
        // machine longer than this the clock starts afresh.
        constexpr auto kMaxLag = std::chrono::milliseconds(200);
        Clock::time_point start = Clock::now();
        std::uint64_t blocks = 0;
        while (running_.load(std::memory_order_relaxed)) {
            mixer_.render(buffer_, kBlockFrames);
            ++blocks;
            // Deadlines from the start, not from the last wake-up, so the pace does not drift.
            const auto due =
                start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(
                            static_cast<double>(blocks * kBlockFrames) / kOutputRate));
            const auto now = Clock::now();
            if (now - due > kMaxLag) {
                start = now;
                blocks = 0;
                continue;
            }
            std::this_thread::sleep_until(due);
        }
    }

    Mixer& mixer_;
    std::atomic<bool> running_{true};
    float buffer_[kBlockFrames * 2] = {};
    std::thread thread_; // last: starts once the members above exist
};

} // namespace

std::unique_ptr<AudioOutput> OpenSilentOutput(Mixer& mixer) {
    return std::make_unique<SilentOutput>(mixer);
}

} // namespace engine
