#include "MediaInput.h"

#include "PlaylistFormat.h"
#include "TitleText.h"
#include "UrlPolicy.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/dict.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

namespace engine {
namespace {

// FFmpeg checks no certificate unless asked, which would let anyone on the way pose as an
// https station; with tls_verify the peer must prove the URL's host name against the trusted
// authorities (the system's, unless a test names its own).
void AddTlsVerification(AVDictionary** options) {
    av_dict_set(options, "tls_verify", "1", 0);
    const std::string authorities = TrustedCertificates();
    if (!authorities.empty())
        av_dict_set(options, "ca_file", authorities.c_str(), 0);
}

using IoOpen = int (*)(AVFormatContext*, AVIOContext**, const char*, int, AVDictionary**);

// Connections a demuxer opens by itself (HLS playlists and segments) get the options it was
// given, which do not carry the TLS ones: they are added on the way.
int IoOpenVerified(AVFormatContext* s, AVIOContext** pb, const char* url, int flags,
                   AVDictionary** options) {
    static const IoOpen defaultOpen = [] {
        AVFormatContext* probe = avformat_alloc_context();
        const IoOpen open = probe ? probe->io_open : nullptr;
        avformat_free_context(probe);
        return open;
    }();
    if (!defaultOpen)
        return AVERROR(ENOMEM);
    AVDictionary* local = nullptr;
    AVDictionary** opts = options ? options : &local;
    AddTlsVerification(opts);
    const int result = defaultOpen(s, pb, url, flags, opts);
    av_dict_free(&local);
    return result;
}

std::int64_t ToNs(MediaInput::Clock::time_point t) {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch()).count();
}

// Live streams: the first 32 KiB (about 2 s of 128 kbps audio) are plenty to recognise a
// format; FFmpeg's default of up to 5 MB would wait many seconds on a live stream.
constexpr std::int64_t kLiveProbeBytes = 32 * 1024;
constexpr std::int64_t kLiveAnalyzeMicros = 500'000;
// A read that gets no byte for this long ends the stream instead of hanging in it.
constexpr const char* kLiveReadTimeoutMicros = "5000000";
// How long the demuxer the Content-Type names may try before the content is probed instead,
// and the time that must be left for that probe to be worth a second connection.
constexpr std::chrono::milliseconds kGuessBudget{2500};
constexpr std::chrono::milliseconds kProbeReserve{1000};
// Packets read while looking for the first decodable audio before giving up on the content.
constexpr int kMaxPacketsBeforeAudio = 2000;
// A live stream that yields no audio for this long has stalled, also when a trickle of bytes
// keeps the read timeout from firing.
constexpr std::chrono::seconds kStallBound{5};
// Playlists: how much of one is read, and how deep playlists may point to playlists.
constexpr std::size_t kMaxPlaylistBytes = 64 * 1024;
constexpr int kMaxPlaylistDepth = 2;
// How often the ICY title is looked at: titles change between songs, minutes apart.
constexpr std::chrono::milliseconds kTitlePollInterval{250};

std::string TitleFromMetadata(const AVDictionary* metadata) {
    const AVDictionaryEntry* title = av_dict_get(metadata, "title", nullptr, 0);
    if (!title || !*title->value)
        return {};
    const AVDictionaryEntry* artist = av_dict_get(metadata, "artist", nullptr, 0);
    if (artist && *artist->value)
        return TitleToUtf8(std::string(artist->value) + " - " + title->value);
    return TitleToUtf8(title->value);
}

} // namespace

MediaInput::MediaInput(const std::atomic<bool>& abort) : abort_(abort) {}

MediaInput::~MediaInput() {
    close();
}

int MediaInput::InterruptCallback(void* opaque) {
    auto* self = static_cast<MediaInput*>(opaque);
    if (self->abort_.load(std::memory_order_acquire))
        return 1;
    const std::int64_t deadline = self->deadlineNs_.load(std::memory_order_relaxed);
    const std::int64_t watchdog = self->watchdogNs_.load(std::memory_order_relaxed);
    if (deadline == 0 && watchdog == 0)
        return 0;
    const std::int64_t now = ToNs(Clock::now());
    return (deadline != 0 && now > deadline) || (watchdog != 0 && now > watchdog) ? 1 : 0;
}

void MediaInput::close() {
    av_frame_free(&frame_);
    av_packet_free(&packet_);
    swr_free(&swr_);
    avcodec_free_context(&codec_);
    avformat_close_input(&format_);
    // With custom I/O the format context leaves our context to us.
    if (wrapper_)
        av_freep(&wrapper_->buffer);
    avio_context_free(&wrapper_);
    avio_closep(&io_);
    streamIndex_ = -1;
    swrRate_ = 0;
    swrFormat_ = -1;
    swrLayoutKey_ = 0;
    swrChannels_ = 0;
    firstAudio_.clear();
    draining_ = false;
    ended_ = false;
    watchdogNs_.store(0, std::memory_order_relaxed);
    icyPacket_.clear();
    metadataRead_ = false;
}

bool MediaInput::openFile(const std::string& path, Clock::time_point deadline) {
    close();
    deadlineNs_.store(ToNs(deadline), std::memory_order_relaxed);
    format_ = avformat_alloc_context();
    if (!format_)
        return false;
    location_ = "file:" + path;
    live_ = false;
    return openCommon(location_, nullptr, false, deadline);
}

bool MediaInput::openUrl(const std::string& url, Clock::time_point deadline) {
    return openUrlAt(url, deadline, 0, true);
}

int MediaInput::ReadThrough(void* opaque, std::uint8_t* buffer, int size) {
    auto* self = static_cast<MediaInput*>(opaque);
    // Partial reads: whatever has arrived goes on at once instead of waiting for a full buffer.
    const int got = avio_read_partial(self->io_, buffer, size);
    return got == 0 ? AVERROR_EOF : got;
}

bool MediaInput::openUrlAt(const std::string& url, Clock::time_point deadline, int depth,
                           bool trustType) {
    close();
    if (!IsAllowedStreamUrl(url))
        return false;
    deadlineNs_.store(ToNs(deadline), std::memory_order_relaxed);
    location_ = url;
    live_ = true;
    AVDictionary* options = nullptr;
    av_dict_set(&options, "protocol_whitelist", kUrlProtocolWhitelist, 0);
    av_dict_set(&options, "user_agent", kUserAgent, 0);
    av_dict_set(&options, "rw_timeout", kLiveReadTimeoutMicros, 0);
    AddTlsVerification(&options);
    // A stream is read front to back: no Range header, which some station servers mishandle.
    av_dict_set(&options, "seekable", "0", 0);
    const AVIOInterruptCB interrupt{&MediaInput::InterruptCallback, this};
    AVDictionary* retry = nullptr;
    av_dict_copy(&retry, options, 0);
    const int opened = avio_open2(&io_, url.c_str(), AVIO_FLAG_READ, &interrupt, &options);
    av_dict_free(&options);
    if (opened < 0) {
        av_dict_free(&retry);
        close();
        return false;
    }
    std::uint8_t* mime = nullptr;
    std::string contentType;
    if (av_opt_get(io_, "mime_type", AV_OPT_SEARCH_CHILDREN, &mime) >= 0 && mime)
        contentType = reinterpret_cast<const char*>(mime);
    av_free(mime);
    const char* demuxer = trustType ? DemuxerForContentType(contentType) : nullptr;
    const bool guessedFromType = demuxer != nullptr;
    if (!demuxer) {
        // Not a known audio type: the link may be a playlist. One read's worth is looked at,
        // which the I/O buffer can still seek back over.
        std::uint8_t head[4096];
        const int got = avio_read_partial(io_, head, sizeof head);
        const PlaylistKind kind =
            got > 0
                ? DetectPlaylist(contentType, std::string_view(reinterpret_cast<const char*>(head),
                                                               static_cast<std::size_t>(got)))
                : PlaylistKind::None;
        if (kind == PlaylistKind::Pls || kind == PlaylistKind::M3u) {
            av_dict_free(&retry);
            std::string text(reinterpret_cast<const char*>(head), static_cast<std::size_t>(got));
            while (text.size() < kMaxPlaylistBytes) {
                const int more = avio_read(io_, head, sizeof head);
                if (more <= 0)
                    break;
                text.append(reinterpret_cast<const char*>(head), static_cast<std::size_t>(more));
            }
            close();
            if (depth >= kMaxPlaylistDepth)
                return false;
            // The first entry that plays, within the one deadline of the whole open.
            for (const std::string& entry : PlaylistEntries(kind, text, url)) {
                if (abort_.load(std::memory_order_acquire) || Clock::now() >= deadline)
                    return false;
                if (openUrlAt(entry, deadline, depth + 1, true))
                    return true;
            }
            return false;
        }
        if (kind == PlaylistKind::Hls)
            demuxer = "hls";
        if (avio_seek(io_, 0, SEEK_SET) < 0) {
            // The head came in several reads: ask again from the start.
            avio_closep(&io_);
            const int reopened = avio_open2(&io_, url.c_str(), AVIO_FLAG_READ, &interrupt, &retry);
            if (reopened < 0) {
                av_dict_free(&retry);
                close();
                return false;
            }
        }
    }
    av_dict_free(&retry);
    format_ = avformat_alloc_context();
    if (!format_) {
        close();
        return false;
    }
    if (demuxer && std::string_view(demuxer) == "hls") {
        // HLS takes the playlist's final location and the request options from the
        // connection itself.
        format_->pb = io_;
    } else {
        // Everything else reads through a plain pass-through context: FFmpeg's probe would
        // otherwise rank the Content-Type above the content, and a mislabelled stream would
        // never play.
        constexpr int kWrapperBuffer = 16 * 1024;
        auto* buffer = static_cast<unsigned char*>(av_malloc(kWrapperBuffer));
        if (buffer)
            wrapper_ = avio_alloc_context(buffer, kWrapperBuffer, 0, this, &MediaInput::ReadThrough,
                                          nullptr, nullptr);
        if (!wrapper_) {
            av_free(buffer);
            close();
            return false;
        }
        format_->pb = wrapper_;
    }
    format_->flags |= AVFMT_FLAG_CUSTOM_IO;
    if (!guessedFromType)
        return openCommon(url, demuxer, true, deadline);
    // The type's demuxer first, as it starts fastest; content that does not match it gets a
    // second connection and a probe of the content itself.
    if (openCommon(url, demuxer, true, std::min(deadline, Clock::now() + kGuessBudget)))
        return true;
    if (abort_.load(std::memory_order_acquire) || Clock::now() + kProbeReserve > deadline)
        return false;
    return openUrlAt(url, deadline, depth, false);
}

bool MediaInput::openCommon(const std::string& location, const char* demuxer, bool live,
                            Clock::time_point deadline) {
    deadlineNs_.store(ToNs(deadline), std::memory_order_relaxed);
    format_->interrupt_callback = AVIOInterruptCB{&MediaInput::InterruptCallback, this};
    if (live)
        format_->io_open = &IoOpenVerified;
    // Whatever the demuxer opens itself (playlist entries, segments) obeys the same list.
    const bool hls = demuxer && std::string_view(demuxer) == "hls";
    format_->protocol_whitelist = av_strdup(!live ? "file"
                                            : hls ? kHlsProtocolWhitelist
                                                  : kUrlProtocolWhitelist);
    if (live) {
        format_->probesize = kLiveProbeBytes;
        format_->format_probesize = static_cast<int>(kLiveProbeBytes);
        format_->max_analyze_duration = kLiveAnalyzeMicros;
    }
    const AVInputFormat* input = demuxer ? av_find_input_format(demuxer) : nullptr;
    AVDictionary* options = nullptr;
    if (!live)
        av_dict_set(&options, "protocol_whitelist", "file", 0);
    const int opened = avformat_open_input(&format_, location.c_str(), input, &options);
    av_dict_free(&options);
    if (opened < 0) { // format_ is freed and null now
        close();
        return false;
    }
    bool needInfo = !live;
    for (unsigned i = 0; i < format_->nb_streams; ++i)
        if (format_->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_UNKNOWN ||
            format_->streams[i]->codecpar->codec_id == AV_CODEC_ID_NONE)
            needInfo = true;
    if (format_->nb_streams == 0)
        needInfo = true;
    if (needInfo && avformat_find_stream_info(format_, nullptr) < 0) {
        close();
        return false;
    }
    const AVCodec* decoder = nullptr;
    streamIndex_ = av_find_best_stream(format_, AVMEDIA_TYPE_AUDIO, -1, -1, &decoder, 0);
    // Without the stream-info pass a live stream's sample rate is not known yet, which
    // av_find_best_stream holds against it: take the first audio stream that has a decoder.
    for (unsigned i = 0; streamIndex_ < 0 && i < format_->nb_streams; ++i) {
        const AVCodecParameters* par = format_->streams[i]->codecpar;
        if (par->codec_type == AVMEDIA_TYPE_AUDIO &&
            (decoder = avcodec_find_decoder(par->codec_id)))
            streamIndex_ = static_cast<int>(i);
    }
    if (streamIndex_ < 0 || !decoder) {
        close();
        return false;
    }
    for (unsigned i = 0; i < format_->nb_streams; ++i)
        if (static_cast<int>(i) != streamIndex_)
            format_->streams[i]->discard = AVDISCARD_ALL;
    const AVStream* stream = format_->streams[streamIndex_];
    codec_ = avcodec_alloc_context3(decoder);
    packet_ = av_packet_alloc();
    frame_ = av_frame_alloc();
    if (!codec_ || !packet_ || !frame_ ||
        avcodec_parameters_to_context(codec_, stream->codecpar) < 0) {
        close();
        return false;
    }
    codec_->pkt_timebase = stream->time_base;
    if (avcodec_open2(codec_, decoder, nullptr) < 0) {
        close();
        return false;
    }
    // The format is known only once something decodes: garbage can probe as MP3 with a
    // sample rate of 0, and a stream may carry nothing playable at all.
    std::vector<float> first;
    if (decode(first) != Result::Audio || first.empty()) {
        close();
        return false;
    }
    firstAudio_ = std::move(first);
    deadlineNs_.store(0, std::memory_order_relaxed);
    return true;
}

bool MediaInput::setUpResampler(const AVFrame& frame) {
    const AVChannelLayout& layout = frame.ch_layout;
    const std::uint64_t key = layout.order == AV_CHANNEL_ORDER_NATIVE ? layout.u.mask : 0;
    if (swr_ && swrRate_ == frame.sample_rate && swrFormat_ == frame.format &&
        swrLayoutKey_ == key && swrChannels_ == layout.nb_channels)
        return true;
    swr_free(&swr_);
    AVChannelLayout in{};
    if (layout.order == AV_CHANNEL_ORDER_NATIVE || layout.order == AV_CHANNEL_ORDER_AMBISONIC)
        av_channel_layout_copy(&in, &layout);
    else
        av_channel_layout_default(&in, layout.nb_channels);
    AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
    const int made = swr_alloc_set_opts2(&swr_, &stereo, AV_SAMPLE_FMT_FLT, kOutputRate, &in,
                                         static_cast<AVSampleFormat>(frame.format),
                                         frame.sample_rate, 0, nullptr);
    av_channel_layout_uninit(&in);
    if (made < 0 || swr_init(swr_) < 0) {
        swr_free(&swr_);
        return false;
    }
    swrRate_ = frame.sample_rate;
    swrFormat_ = frame.format;
    swrLayoutKey_ = key;
    swrChannels_ = layout.nb_channels;
    return true;
}

bool MediaInput::receiveInto(std::vector<float>& out, bool& gotAudio) {
    for (;;) {
        const int received = avcodec_receive_frame(codec_, frame_);
        if (received == AVERROR(EAGAIN))
            return true;
        if (received == AVERROR_EOF) {
            ended_ = true;
            return true;
        }
        if (received < 0)
            return true; // a damaged frame: the next packet may decode
        if (frame_->sample_rate > 0 && frame_->ch_layout.nb_channels > 0 &&
            frame_->nb_samples > 0 && setUpResampler(*frame_)) {
            const int capacity = swr_get_out_samples(swr_, frame_->nb_samples);
            if (capacity > 0) {
                const std::size_t at = out.size();
                out.resize(at + static_cast<std::size_t>(capacity) * 2);
                std::uint8_t* dst = reinterpret_cast<std::uint8_t*>(out.data() + at);
                const int converted = swr_convert(
                    swr_, &dst, capacity, const_cast<const std::uint8_t**>(frame_->extended_data),
                    frame_->nb_samples);
                out.resize(at + static_cast<std::size_t>(converted > 0 ? converted : 0) * 2);
                if (converted > 0)
                    gotAudio = true;
            }
        }
        av_frame_unref(frame_);
    }
}

MediaInput::Result MediaInput::decode(std::vector<float>& out) {
    if (live_)
        watchdogNs_.store(ToNs(Clock::now() + kStallBound), std::memory_order_relaxed);
    if (!firstAudio_.empty()) {
        out.insert(out.end(), firstAudio_.begin(), firstAudio_.end());
        firstAudio_.clear();
        return Result::Audio;
    }
    if (!codec_)
        return Result::End;
    int packets = 0;
    for (;;) {
        bool gotAudio = false;
        receiveInto(out, gotAudio);
        if (gotAudio)
            return Result::Audio;
        if (ended_) {
            // What the resampler still holds (its filter delay) ends the stream.
            if (swr_) {
                std::uint8_t buffer[4096 * 2 * sizeof(float)];
                std::uint8_t* dst = buffer;
                const int tail = swr_convert(swr_, &dst, 4096, nullptr, 0);
                swr_free(&swr_);
                swrRate_ = 0;
                if (tail > 0) {
                    const float* samples = reinterpret_cast<const float*>(buffer);
                    out.insert(out.end(), samples, samples + tail * 2);
                    return Result::Audio;
                }
            }
            return Result::End;
        }
        if (draining_) {
            ended_ = true;
            continue;
        }
        if (++packets > kMaxPacketsBeforeAudio && deadlineNs_.load() != 0) {
            ended_ = true;
            continue;
        }
        const int read = av_read_frame(format_, packet_);
        if (read == AVERROR(EAGAIN))
            continue;
        if (read < 0) {
            avcodec_send_packet(codec_, nullptr);
            draining_ = true;
            continue;
        }
        if (packet_->stream_index == streamIndex_)
            avcodec_send_packet(codec_, packet_); // damaged packets are skipped
        av_packet_unref(packet_);
    }
}

bool MediaInput::rewind() {
    if (!format_ || live_)
        return false;
    if (avformat_seek_file(format_, -1, INT64_MIN, 0, 0, 0) < 0 &&
        av_seek_frame(format_, streamIndex_, 0, AVSEEK_FLAG_BACKWARD | AVSEEK_FLAG_BYTE) < 0) {
        // Some raw formats cannot seek: reading the file again gives the same start.
        const std::string path = location_.substr(5);
        return openFile(path, Clock::now() + std::chrono::seconds(5));
    }
    avcodec_flush_buffers(codec_);
    swr_free(&swr_);
    swrRate_ = 0;
    firstAudio_.clear();
    draining_ = false;
    ended_ = false;
    return true;
}

bool MediaInput::skipPacket() {
    if (!format_ || ended_)
        return false;
    const int read = av_read_frame(format_, packet_);
    if (read < 0 && read != AVERROR(EAGAIN)) {
        ended_ = true;
        return false;
    }
    av_packet_unref(packet_);
    return true;
}

void MediaInput::flushDecoder() {
    if (codec_)
        avcodec_flush_buffers(codec_);
    swr_free(&swr_);
    swrRate_ = 0;
    firstAudio_.clear();
}

} // namespace engine

namespace engine {

bool MediaInput::finite() const {
    return format_ && format_->duration != AV_NOPTS_VALUE && format_->duration > 0;
}

bool MediaInput::pollTitle(std::string& title) {
    if (!format_)
        return false;
    bool changed = false;
    const Clock::time_point now = Clock::now();
    if (io_ && now >= nextIcyPoll_) {
        nextIcyPoll_ = now + kTitlePollInterval;
        std::uint8_t* packet = nullptr;
        if (av_opt_get(io_, "icy_metadata_packet", AV_OPT_SEARCH_CHILDREN, &packet) >= 0 &&
            packet && *packet && icyPacket_ != reinterpret_cast<const char*>(packet)) {
            icyPacket_ = reinterpret_cast<const char*>(packet);
            if (const auto raw = IcyStreamTitle(icyPacket_)) {
                title = TitleToUtf8(*raw);
                changed = true;
            }
        }
        av_free(packet);
    }
    // Ogg comments, read at the start and again at every chained song.
    if (streamIndex_ >= 0) {
        AVStream* stream = format_->streams[streamIndex_];
        const bool updated = (stream->event_flags & AVSTREAM_EVENT_FLAG_METADATA_UPDATED) ||
                             (format_->event_flags & AVFMT_EVENT_FLAG_METADATA_UPDATED);
        if (updated || !metadataRead_) {
            stream->event_flags &= ~AVSTREAM_EVENT_FLAG_METADATA_UPDATED;
            format_->event_flags &= ~AVFMT_EVENT_FLAG_METADATA_UPDATED;
            metadataRead_ = true;
            std::string fromTags = TitleFromMetadata(stream->metadata);
            if (fromTags.empty())
                fromTags = TitleFromMetadata(format_->metadata);
            if (!fromTags.empty()) {
                title = std::move(fromTags);
                changed = true;
            }
        }
    }
    return changed;
}

} // namespace engine
