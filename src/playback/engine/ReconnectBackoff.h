#pragma once
// When to try again after a live stream's connection is lost: at once, then after 1 s, 2 s,
// 4 s, ... doubling up to 30 s between tries, for as long as the stream lives. A connection
// that delivers audio again resets the schedule.

#include <algorithm>
#include <chrono>

namespace engine {

class ReconnectBackoff {
  public:
    static constexpr std::chrono::milliseconds kFirstPause{1000};
    static constexpr std::chrono::milliseconds kLongestPause{30000};

    // The pause before the next try; each call is one try.
    std::chrono::milliseconds next() {
        const std::chrono::milliseconds pause = pause_;
        pause_ = pause_ == std::chrono::milliseconds(0) ? kFirstPause
                                                        : std::min(pause_ * 2, kLongestPause);
        return pause;
    }
    void reset() { pause_ = std::chrono::milliseconds(0); }
    bool fresh() const { return pause_ == std::chrono::milliseconds(0); }

  private:
    std::chrono::milliseconds pause_{0};
};

} // namespace engine
