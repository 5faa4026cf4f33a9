/*
 * Lines up the start of a new connection's audio with a ring of frames already handed out, and
 * cuts what overlaps. While seeking_ is set, pass() collects chunks in held_, then asks
 * findRepeat() once for the repeat's length; what reaches beyond held_ is carried in skipLeft_ and
 * cut from later chunks. Audio leaving through pass() or release() also goes through remember(),
 * so the next seam can be matched against it.
 */
#include "SeamMatcher.h"

#include <algorithm>
#include <cmath>

namespace engine {
namespace {

// Two decodes of the same packets agree to rounding; other audio, even the same sine a
// fraction of a sample later, differs by far more.
constexpr float kSampleTolerance = 2e-4f;
// A window this quiet matches silence anywhere: no seam can be told from it.
constexpr float kMinWindowPeak = 1e-3f;

} // namespace

SeamMatcher::SeamMatcher(std::size_t historyFrames)
    : capacity_(std::max(historyFrames, kWindowFrames)), history_(capacity_ * 2) {}

float SeamMatcher::historyAt(std::size_t frameFromOldest, int channel) const {
    // Before the ring has filled, only historyWritten_ frames are valid and the oldest is frame 0.
    const std::size_t stored = std::min(historyWritten_, capacity_);
    const std::size_t oldest = historyWritten_ - stored;
    return history_[((oldest + frameFromOldest) % capacity_) * 2 + channel];
}

void SeamMatcher::remember(const float* audio, std::size_t frames) {
    // Only the newest capacity_ frames can survive, yet the count advances by the skipped ones
    // too, since it also determines the write position.
    if (frames > capacity_) {
        audio += (frames - capacity_) * 2;
        historyWritten_ += frames - capacity_;
        frames = capacity_;
    }
    for (std::size_t i = 0; i < frames; ++i) {
        const std::size_t at = ((historyWritten_ + i) % capacity_) * 2;
        history_[at] = audio[2 * i];
        history_[at + 1] = audio[2 * i + 1];
    }
    historyWritten_ += frames;
}

void SeamMatcher::beginSeam() {
    // With no history there is nothing to match, so the seam stays closed and audio is not held
    // back.
    seeking_ = historyWritten_ > 0;
    held_.clear();
    skipLeft_ = 0;
    lastRepeat_ = 0;
}

void SeamMatcher::forget() {
    // Zeroing the count is enough: the old samples stay in the ring but are no longer reachable.
    historyWritten_ = 0;
    seeking_ = false;
    held_.clear();
    skipLeft_ = 0;
}

void SeamMatcher::release(std::vector<float>& audio) {
    audio.insert(audio.begin(), held_.begin(), held_.end());
    held_.clear();
    seeking_ = false;
    remember(audio.data(), audio.size() / 2);
}

std::size_t SeamMatcher::findRepeat() const {
    const float* window = held_.data() + kWarmupFrames * 2;
    float peak = 0.0f;
    for (std::size_t i = 0; i < kWindowFrames * 2; ++i)
        peak = std::max(peak, std::fabs(window[i]));
    const std::size_t stored = std::min(historyWritten_, capacity_);
    // The second test also keeps the unsigned loop bound below from wrapping around.
    if (peak < kMinWindowPeak || stored < kWindowFrames)
        return 0;
    const auto close = [](float a, float b) { return std::fabs(a - b) <= kSampleTolerance; };
    // Newest first: of several matches the one that drops the least.
    for (std::size_t start = stored - kWindowFrames + 1; start-- > 0;) {
        if (!close(historyAt(start, 0), window[0]) || !close(historyAt(start, 1), window[1]))
            continue;
        bool same = true;
        for (std::size_t i = 1; same && i < kWindowFrames; ++i)
            same = close(historyAt(start + i, 0), window[2 * i]) &&
                   close(historyAt(start + i, 1), window[2 * i + 1]);
        // With stored = 441000 and start = 400000 the repeat is 4608 + 41000 = 45608 frames. If
        // 6656 are held, pass() drops them all and leaves 38952 in skipLeft_.
        if (same) // held frame kWarmupFrames is history frame `start`
            return kWarmupFrames + (stored - start);
    }
    return 0;
}

void SeamMatcher::pass(std::vector<float>& audio) {
    if (skipLeft_ > 0) {
        const std::size_t drop = std::min(skipLeft_, audio.size() / 2);
        audio.erase(audio.begin(), audio.begin() + static_cast<std::ptrdiff_t>(drop * 2));
        skipLeft_ -= drop;
    }
    if (seeking_) {
        held_.insert(held_.end(), audio.begin(), audio.end());
        audio.clear();
        if (held_.size() < (kWarmupFrames + kWindowFrames) * 2)
            return;
        seeking_ = false;
        const std::size_t repeat = findRepeat();
        lastRepeat_ = repeat;
        const std::size_t heldFrames = held_.size() / 2;
        const std::size_t drop = std::min(repeat, heldFrames);
        skipLeft_ = repeat - drop;
        audio.assign(held_.begin() + static_cast<std::ptrdiff_t>(drop * 2), held_.end());
        held_.clear();
    }
    remember(audio.data(), audio.size() / 2);
}

} // namespace engine
