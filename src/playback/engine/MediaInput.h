#pragma once
// One opened media source (a local file or an http(s) stream) with its decoder and a resampler
// to the engine's 44100 Hz interleaved stereo float. Used by one thread at a time (the
// stream's decoding thread). Every blocking FFmpeg call is interruptible through the abort
// flag and, while opening, a deadline.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct AVFormatContext;
struct AVCodecContext;
struct AVIOContext;
struct SwrContext;
struct AVPacket;
struct AVFrame;

namespace engine {

inline constexpr int kOutputRate = 44100;

class MediaInput {
  public:
    using Clock = std::chrono::steady_clock;

    explicit MediaInput(const std::atomic<bool>& abort);
    ~MediaInput();
    MediaInput(const MediaInput&) = delete;
    MediaInput& operator=(const MediaInput&) = delete;

    // Opens, finds the audio stream and decodes up to its first audio, which the next
    // decode() returns. False on any failure (the input is then closed).
    bool openFile(const std::string& path, Clock::time_point deadline);
    bool openUrl(const std::string& url, Clock::time_point deadline);
    void close();
    bool isOpen() const { return format_ != nullptr; }
    bool isLive() const { return live_; }
    // A live input whose connection ended (or that was never opened).
    bool ended() const { return ended_ || !format_; }

    enum class Result { Audio, End };
    // Appends at least one frame of output to `out`, or reports the end (or an error, which
    // for playback is the same thing).
    Result decode(std::vector<float>& out);
    // A source of known length (a file, an HLS playlist with an end), as opposed to a live
    // stream whose end means the connection was lost.
    bool finite() const;
    // Sets `title` (UTF-8) and returns true when the source's title changed: the ICY
    // StreamTitle of an http stream, or the title tags (Ogg comments) of the audio.
    bool pollTitle(std::string& title);
    // Back to the start of a file: false when the source cannot seek.
    bool rewind();
    // Reads and drops one packet, keeping a live connection at its live edge while nothing
    // plays. False at the end of the stream.
    bool skipPacket();
    // Forgets decoder state after skipped packets, so that decoding starts clean.
    void flushDecoder();

  private:
    static int InterruptCallback(void* self);
    static int ReadThrough(void* self, std::uint8_t* buffer, int size);
    // trustType: try the demuxer the Content-Type names before probing the content.
    bool openUrlAt(const std::string& url, Clock::time_point deadline, int depth, bool trustType);
    bool openCommon(const std::string& location, const char* demuxer, bool live,
                    Clock::time_point deadline);
    bool setUpResampler(const AVFrame& frame);
    bool receiveInto(std::vector<float>& out, bool& gotAudio);

    const std::atomic<bool>& abort_;
    std::atomic<std::int64_t> deadlineNs_{0}; // 0: no deadline
    std::atomic<std::int64_t> watchdogNs_{0}; // 0: none; a live decode that must yield audio
    AVFormatContext* format_ = nullptr;
    AVIOContext* io_ = nullptr;      // a URL's connection, opened by us to see its Content-Type
    AVIOContext* wrapper_ = nullptr; // what the demuxer reads io_ through (not for HLS)
    AVCodecContext* codec_ = nullptr;
    SwrContext* swr_ = nullptr;
    AVPacket* packet_ = nullptr;
    AVFrame* frame_ = nullptr;
    int streamIndex_ = -1;
    // The input layout the resampler was set up for; a change (a chained stream) rebuilds it.
    int swrRate_ = 0;
    int swrFormat_ = -1;
    std::uint64_t swrLayoutKey_ = 0;
    int swrChannels_ = 0;
    std::vector<float> firstAudio_;
    std::string location_;
    bool live_ = false;
    bool draining_ = false;
    bool ended_ = false;
    std::string icyPacket_; // the last ICY metadata block seen
    Clock::time_point nextIcyPoll_{};
    bool metadataRead_ = false;
};

} // namespace engine
