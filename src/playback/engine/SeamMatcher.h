#pragma once
// Cuts the repeat at a reconnect seam. A station's server greets every new listener with a
// burst of audio it already sent (Icecast: 64 KiB, about 4 s at 128 kbit/s), so a player that
// reconnects would play those seconds twice. The same packets decode to the same samples once
// the decoder has warmed up, so the new connection's audio is matched against the newest
// audio already passed on, and what repeats is dropped.
//
// Used by the decoding thread only; allocates when constructed and at a seam, never per chunk.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace engine {

class SeamMatcher {
  public:
    // Frames of interleaved stereo audio kept to match against: 10 s at 44100 Hz, since a
    // 64 KiB burst of a 64 kbit/s station lasts 8 s.
    explicit SeamMatcher(std::size_t historyFrames = 441000);

    // Passes one decoded chunk on: while a seam is open it holds the chunk back (the vector
    // comes back empty) until enough new audio arrived to find the seam; then it returns what
    // does not repeat. Outside a seam the chunk comes back unchanged. Everything returned is
    // remembered as passed on.
    void pass(std::vector<float>& audio);
    // The next chunks come from a new connection to the same live source.
    void beginSeam();
    // What was passed on before no longer continues into what follows (a jump to the live
    // edge, a different source): nothing is matched against it.
    void forget();
    // Releases audio held at an open seam as is (the new connection ended before the seam was
    // found), closing the seam.
    void release(std::vector<float>& audio);

    bool seamOpen() const { return seeking_; }
    // Frames dropped at the last seam found (0: none repeated or none found).
    std::size_t lastRepeatFrames() const { return lastRepeat_; }

    // New audio skipped before matching: a decoder that starts mid-stream needs a few frames
    // (MP3: its bit reservoir and filter bank) before its output equals an earlier decode.
    static constexpr std::size_t kWarmupFrames = 4608;
    static constexpr std::size_t kWindowFrames = 2048;

  private:
    void remember(const float* audio, std::size_t frames);
    // Frames of the held audio that repeat what was passed on; 0 when no match.
    std::size_t findRepeat() const;
    float historyAt(std::size_t frameFromOldest, int channel) const;

    std::size_t capacity_;
    std::vector<float> history_; // ring of the newest passed-on frames
    std::size_t historyWritten_ = 0;
    std::vector<float> held_;
    bool seeking_ = false;
    std::size_t skipLeft_ = 0; // repeat frames still to drop from chunks to come
    std::size_t lastRepeat_ = 0;
};

} // namespace engine
