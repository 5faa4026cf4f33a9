#pragma once
// One stream: its decoding thread (open, decode, resample, fill the ring), the state the
// public calls change, and the side the output callback reads (ring in, history out).
//
// Threads: the decoding thread owns `input_`; the output callback calls render() only; every
// other member function is for the engine's public calls and may run on any thread.

#include "FrameRing.h"
#include "MediaInput.h"
#include "OutputHistory.h"
#include "ReconnectBackoff.h"
#include "SeamMatcher.h"
#include "Spectrum.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace engine {

class Stream {
  public:
    using Clock = std::chrono::steady_clock;
    enum class Kind { File, Url };
    enum State : int { Stopped, Playing, Paused, Ended, Freed };

    Stream(Kind kind, std::string location);
    ~Stream();
    Stream(const Stream&) = delete;
    Stream& operator=(const Stream&) = delete;

    // Starts the decoding thread, which opens the source. Then waitOpened() blocks until the
    // source is open and decodes (true), fails, or the deadline passes (false; the thread is
    // told to give up and ends by itself).
    void start(Clock::time_point deadline);
    bool waitOpened(Clock::time_point deadline);

    bool play(bool restart);
    bool pause();
    bool stop();
    bool rewind();
    // Marks the stream freed and tells its thread to end; true when the thread ended within
    // `wait` and was joined. A false leaves the join to joinThread().
    bool release(std::chrono::milliseconds wait);
    void joinThread();
    bool threadFinished() const { return finished_.load(std::memory_order_acquire); }

    State state() const { return static_cast<State>(state_.load(std::memory_order_acquire)); }
    bool stalled() const { return stalled_.load(std::memory_order_relaxed); }
    bool live() const { return kind_ == Kind::Url; }
    // Frames of decoded audio output so far (not the silence of a stall).
    std::uint64_t framesOutput() const { return audioFramesOut_.load(std::memory_order_relaxed); }
    // The source's current title as UTF-8, "" when it has none.
    std::string title() const;
    // Connections to the live source after the first (reconnects and jumps to the live edge).
    std::uint64_t reconnects() const { return reconnects_.load(std::memory_order_relaxed); }
    // Frames of audio dropped at the last reconnect seam as a repeat of what already played.
    std::uint64_t lastSeamRepeat() const { return lastSeamRepeat_.load(std::memory_order_relaxed); }

    // Visualiser side: false (and nothing written) unless playing, stalled or paused.
    bool spectrum(float* magnitudes);
    bool level(std::uint32_t& packed) const;

    // Output callback: adds up to OutputHistory::kMaxBlock frames of this stream, times
    // `volume`, to `mix`. Wait-free: no lock, no allocation, no library call.
    void render(float* mix, std::size_t frames, float volume);

  private:
    void run(Clock::time_point deadline);
    void decodeLoop();
    // Blocks the decoding thread for at most `d`, waking early for a reset or abort.
    void idle(std::chrono::milliseconds d, std::uint64_t handled);
    // Asks the decoding thread to drop what is buffered and (files) go back to the start;
    // returns the request's generation.
    std::uint64_t requestReset();
    bool waitReset(std::uint64_t generation, std::chrono::milliseconds wait);
    // A live stream whose connection was lost while it plays: the next try of the backoff
    // schedule. True once connected again.
    bool reconnect(ReconnectBackoff& backoff, std::uint64_t handled);
    void updateTitle();

    const Kind kind_;
    const std::string location_;

    std::atomic<int> state_{Stopped};
    std::atomic<bool> stalled_{false};
    std::atomic<bool> abort_{false};
    std::atomic<bool> finished_{false};
    // Reset requests and the decoder's end marker carry a generation, so that an end reached
    // before a rewind or reconnect is not taken for the end of what follows it.
    std::atomic<std::uint64_t> resetRequested_{0};
    std::uint64_t resetDone_ = 0;           // guarded by mutex_
    std::atomic<std::uint64_t> endedAt_{0}; // generation + 1 at which the decoder ended
    // Set with a reset: a live stream paused for longer than its buffer drops its connection
    // and starts again at the live edge, rather than play what it buffered long ago.
    std::atomic<bool> jumpToLiveEdge_{false};
    // A URL of known length (an HLS playlist with an end, a plain file over http): a pause
    // resumes where it paused, however long.
    std::atomic<bool> finiteSource_{false};
    std::atomic<Clock::rep> pausedAt_{0};
    std::atomic<std::uint64_t> reconnects_{0};
    std::atomic<std::uint64_t> lastSeamRepeat_{0};

    std::mutex controlMutex_; // serialises the public calls that change the state
    std::mutex mutex_;        // control calls and the decoder's hand-shakes, never the callback
    std::condition_variable wake_;
    enum class Open { Pending, Ready, Failed } open_ = Open::Pending; // guarded by mutex_

    std::mutex threadMutex_;
    std::thread thread_;

    // Ring of about 3 s ahead of the output.
    FrameRing ring_{131072};
    OutputHistory history_;
    std::atomic<std::uint64_t> audioFramesOut_{0}; // written by the callback only
    float scratch_[OutputHistory::kMaxBlock * 2] = {};

    std::mutex spectrumMutex_;
    Spectrum analyser_;
    float fftInput_[Spectrum::kSize * 2] = {};

    MediaInput input_{abort_};
    std::unique_ptr<SeamMatcher> seam_; // live streams only; the decoding thread's

    mutable std::mutex titleMutex_;
    std::string title_;
};

} // namespace engine
