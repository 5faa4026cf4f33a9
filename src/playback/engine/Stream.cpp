#include "Stream.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace engine {
namespace {

// A reconnect gets the same bound as the first connection.
constexpr std::chrono::seconds kConnectBound{5};
// Frames of the 20 ms level window at 44100 Hz.
constexpr std::size_t kLevelFrames = 882;
// A stopped live stream keeps decoding and holds its newest second, so that a later play
// starts close to the live edge yet with enough buffered to ride out network jitter.
constexpr std::size_t kLiveKeepFrames = 44100;
// After running dry, a live stream waits for a quarter of a second of audio before it goes on,
// instead of stuttering packet by packet at the pace the data arrives.
constexpr std::size_t kLiveResumeFrames = 11025;
// A reconnected stream that has delivered this much audio counts as healthy again: the next
// loss is retried at once.
constexpr std::size_t kSteadyFrames = 5 * 44100;
// A live stream paused for longer than its buffer lasts (the ring's 3 s) resumes at the live
// edge; a shorter pause resumes where it paused.
constexpr std::chrono::milliseconds kLivePauseKeep{131072 * 1000 / 44100};

} // namespace

Stream::Stream(Kind kind, std::string location) : kind_(kind), location_(std::move(location)) {}

Stream::~Stream() {
    abort_.store(true, std::memory_order_release);
    joinThread();
}

void Stream::start(Clock::time_point deadline) {
    std::lock_guard lock(threadMutex_);
    thread_ = std::thread([this, deadline] { run(deadline); });
}

bool Stream::waitOpened(Clock::time_point deadline) {
    std::unique_lock lock(mutex_);
    wake_.wait_until(lock, deadline, [this] { return open_ != Open::Pending; });
    if (open_ == Open::Ready)
        return true;
    abort_.store(true, std::memory_order_release);
    return false;
}

void Stream::run(Clock::time_point deadline) {
    const bool opened = kind_ == Kind::File ? input_.openFile(location_, deadline)
                                            : input_.openUrl(location_, deadline);
    finiteSource_.store(opened && input_.finite(), std::memory_order_relaxed);
    {
        std::lock_guard lock(mutex_);
        open_ = opened && !abort_.load() ? Open::Ready : Open::Failed;
    }
    wake_.notify_all();
    if (opened && live())
        seam_ = std::make_unique<SeamMatcher>();
    if (opened)
        decodeLoop();
    input_.close();
    {
        std::lock_guard lock(mutex_);
        finished_.store(true, std::memory_order_release);
    }
    wake_.notify_all();
}

void Stream::idle(std::chrono::milliseconds d, std::uint64_t handled) {
    std::unique_lock lock(mutex_);
    wake_.wait_for(lock, d, [&] {
        return abort_.load(std::memory_order_acquire) ||
               resetRequested_.load(std::memory_order_acquire) != handled;
    });
}

void Stream::decodeLoop() {
    std::vector<float> pending;
    std::size_t pendingAt = 0; // samples of `pending` already in the ring
    std::uint64_t handled = 0;
    ReconnectBackoff backoff;
    std::size_t framesSinceConnect = 0;
    while (!abort_.load(std::memory_order_acquire)) {
        const std::uint64_t request = resetRequested_.load(std::memory_order_acquire);
        if (request != handled) {
            pending.clear();
            pendingAt = 0;
            if (!live()) {
                if (!input_.rewind())
                    endedAt_.store(request + 1, std::memory_order_release);
            } else {
                backoff.reset();
                if (jumpToLiveEdge_.exchange(false, std::memory_order_acq_rel)) {
                    input_.close();
                    seam_->forget();
                }
            }
            ring_.discardWritten();
            handled = request;
            {
                std::lock_guard lock(mutex_);
                resetDone_ = request;
            }
            wake_.notify_all();
            continue;
        }
        if (endedAt_.load(std::memory_order_relaxed) == handled + 1) {
            idle(std::chrono::milliseconds(100), handled);
            continue;
        }
        if (live() && input_.ended() && pendingAt == pending.size()) {
            // The connection is gone (what it delivered is passed on): while the stream
            // plays, connect again on the backoff schedule; stopped or paused, when played.
            pending.clear();
            pendingAt = 0;
            if (state() != Playing)
                idle(std::chrono::milliseconds(100), handled);
            else if (reconnect(backoff, handled))
                framesSinceConnect = 0;
            continue;
        }
        if (pendingAt == pending.size()) {
            pending.clear();
            pendingAt = 0;
            if (input_.decode(pending) == MediaInput::Result::End) {
                if (live() && !input_.finite()) {
                    // Lost or stalled, not ended: what the seam still holds plays first.
                    seam_->release(pending);
                    input_.close();
                    continue;
                }
                endedAt_.store(handled + 1, std::memory_order_release);
                continue;
            }
            if (live()) {
                const bool seamWasOpen = seam_->seamOpen();
                seam_->pass(pending);
                if (seamWasOpen && !seam_->seamOpen())
                    lastSeamRepeat_.store(seam_->lastRepeatFrames(), std::memory_order_relaxed);
                framesSinceConnect += pending.size() / 2;
                if (framesSinceConnect > kSteadyFrames)
                    backoff.reset();
                updateTitle();
            }
        }
        pendingAt += ring_.write(pending.data() + pendingAt, (pending.size() - pendingAt) / 2) * 2;
        if (pendingAt < pending.size()) // the ring is full: the output has a few seconds
            idle(std::chrono::milliseconds(10), handled);
    }
}

bool Stream::reconnect(ReconnectBackoff& backoff, std::uint64_t handled) {
    const std::chrono::milliseconds pause = backoff.next();
    if (pause.count() > 0)
        idle(pause, handled);
    if (abort_.load(std::memory_order_acquire) ||
        resetRequested_.load(std::memory_order_acquire) != handled || state() != Playing)
        return false;
    if (!input_.openUrl(location_, Clock::now() + kConnectBound))
        return false;
    reconnects_.fetch_add(1, std::memory_order_relaxed);
    seam_->beginSeam();
    return true;
}

void Stream::updateTitle() {
    std::string title;
    if (!input_.pollTitle(title))
        return;
    std::lock_guard lock(titleMutex_);
    title_ = std::move(title);
}

std::string Stream::title() const {
    std::lock_guard lock(titleMutex_);
    return title_;
}

std::uint64_t Stream::requestReset() {
    std::uint64_t generation = 0;
    {
        std::lock_guard lock(mutex_);
        generation = resetRequested_.load(std::memory_order_relaxed) + 1;
        resetRequested_.store(generation, std::memory_order_release);
    }
    wake_.notify_all();
    return generation;
}

bool Stream::waitReset(std::uint64_t generation, std::chrono::milliseconds wait) {
    std::unique_lock lock(mutex_);
    return wake_.wait_for(lock, wait, [&] {
        return resetDone_ >= generation || finished_.load(std::memory_order_acquire);
    }) && resetDone_ >= generation;
}

bool Stream::play(bool restart) {
    std::lock_guard control(controlMutex_);
    State current = state();
    if (current == Freed)
        return false;
    if (restart && !live() && current != Stopped && current != Ended) {
        state_.store(Stopped, std::memory_order_release);
        current = Stopped;
        requestReset();
    }
    const bool decoderEnded = endedAt_.load(std::memory_order_acquire) ==
                              resetRequested_.load(std::memory_order_acquire) + 1;
    if (live() && current == Paused && !finiteSource_.load(std::memory_order_relaxed) &&
        Clock::now().time_since_epoch().count() - pausedAt_.load(std::memory_order_relaxed) >
            std::chrono::duration_cast<Clock::duration>(kLivePauseKeep).count()) {
        // What the buffer holds is older than its own length: start again from now.
        jumpToLiveEdge_.store(true, std::memory_order_release);
        waitReset(requestReset(), std::chrono::milliseconds(100));
    }
    if (current == Ended || (live() && current == Stopped && decoderEnded)) {
        // Files start again from the beginning, a live stream reconnects.
        requestReset();
    }
    if (current == Stopped || current == Ended) {
        // A file waits for its rewind so that no stale audio plays first; a live stream
        // waits only briefly, since its decoder may sit in a network read.
        const std::uint64_t generation = resetRequested_.load(std::memory_order_acquire);
        waitReset(generation, live() ? std::chrono::milliseconds(100) : std::chrono::seconds(2));
    }
    stalled_.store(false, std::memory_order_relaxed);
    int expected = current;
    return state_.compare_exchange_strong(expected, Playing, std::memory_order_acq_rel) ||
           expected == Playing;
}

bool Stream::pause() {
    std::lock_guard control(controlMutex_);
    int expected = Playing;
    if (state_.compare_exchange_strong(expected, Paused, std::memory_order_acq_rel)) {
        pausedAt_.store(Clock::now().time_since_epoch().count(), std::memory_order_relaxed);
        return true;
    }
    return expected == Paused;
}

bool Stream::stop() {
    std::lock_guard control(controlMutex_);
    int current = state_.load(std::memory_order_acquire);
    while (current != Freed) {
        if (state_.compare_exchange_weak(current, Stopped, std::memory_order_acq_rel)) {
            requestReset();
            return true;
        }
    }
    return false;
}

bool Stream::rewind() {
    std::lock_guard control(controlMutex_);
    if (live())
        return false;
    int current = state_.load(std::memory_order_acquire);
    if (current == Freed)
        return false;
    if (current == Ended && !state_.compare_exchange_strong(current, Stopped))
        return false;
    return waitReset(requestReset(), std::chrono::seconds(2));
}

bool Stream::release(std::chrono::milliseconds wait) {
    {
        std::lock_guard control(controlMutex_);
        state_.store(Freed, std::memory_order_release);
    }
    abort_.store(true, std::memory_order_release);
    {
        std::unique_lock lock(mutex_);
        wake_.notify_all();
        if (!wake_.wait_for(lock, wait, [this] { return finished_.load(); }))
            return false;
    }
    joinThread();
    return true;
}

void Stream::joinThread() {
    wake_.notify_all();
    std::lock_guard lock(threadMutex_);
    if (thread_.joinable())
        thread_.join();
}

bool Stream::spectrum(float* magnitudes) {
    const State now = state();
    if ((now != Playing && now != Paused) || !analyser_.valid())
        return false;
    std::lock_guard lock(spectrumMutex_);
    history_.latest(fftInput_, Spectrum::kSize);
    analyser_.compute(fftInput_, magnitudes);
    return true;
}

bool Stream::level(std::uint32_t& packed) const {
    const State now = state();
    if (now != Playing && now != Paused)
        return false;
    float frames[kLevelFrames * 2];
    history_.latest(frames, kLevelFrames);
    float left = 0.0f;
    float right = 0.0f;
    for (std::size_t i = 0; i < kLevelFrames; ++i) {
        left = std::max(left, std::fabs(frames[2 * i]));
        right = std::max(right, std::fabs(frames[2 * i + 1]));
    }
    const auto scale = [](float peak) {
        return static_cast<std::uint32_t>(std::lround(std::min(peak, 1.0f) * 32768.0f));
    };
    packed = scale(left) | (scale(right) << 16);
    return true;
}

void Stream::render(float* mix, std::size_t frames, float volume) {
    // Applies a pending discard even while nothing plays, so the decoder can refill.
    const std::size_t available = ring_.readable();
    const int now = state_.load(std::memory_order_acquire);
    if (now == Stopped && live() && available > kLiveKeepFrames)
        ring_.skip(available - kLiveKeepFrames);
    if (now != Playing)
        return;
    const std::uint64_t generation = resetRequested_.load(std::memory_order_acquire);
    const bool decoderEnded = endedAt_.load(std::memory_order_acquire) == generation + 1;
    const bool refilling = live() && stalled_.load(std::memory_order_relaxed) && !decoderEnded &&
                           available < kLiveResumeFrames;
    const std::size_t got = refilling ? 0 : ring_.read(scratch_, frames);
    std::fill(scratch_ + got * 2, scratch_ + frames * 2, 0.0f);
    if (got < frames && decoderEnded && ring_.readable() == 0) {
        int expected = Playing;
        state_.compare_exchange_strong(expected, Ended, std::memory_order_acq_rel);
        stalled_.store(false, std::memory_order_relaxed);
        if (got == 0)
            return;
    } else {
        stalled_.store(got < frames, std::memory_order_relaxed);
    }
    history_.append(scratch_, frames);
    audioFramesOut_.store(audioFramesOut_.load(std::memory_order_relaxed) + got,
                          std::memory_order_relaxed);
    for (std::size_t i = 0; i < frames * 2; ++i)
        mix[i] += scratch_[i] * volume;
}

} // namespace engine
