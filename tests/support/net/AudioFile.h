// Real encoded audio made by the ffmpeg command-line tool: files for the file-stream tests and
// for the fault server, and the encoder arguments the live sources share.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace testsupport {

// 430.66 Hz is the centre of bin 20 of a 2048-point FFT at 44100 Hz (20 * 44100 / 2048).
inline constexpr double kBin20Frequency = 430.7;
inline constexpr double kDefaultAmplitude = 0.5;

enum class AudioFormat {
    Mp3,       // libmp3lame, 128 kbit/s, audio/mpeg
    OggVorbis, // libvorbis, application/ogg
    OggOpus,   // libopus at 48 kHz (Opus has no 44.1 kHz mode), audio/ogg
    AacAdts,   // native aac in ADTS, audio/aac
    M4a,       // native aac in an MP4 container, audio/mp4
    Flac,      // audio/flac
    Wav,       // PCM s16le, audio/wav
};

// The MIME type a server would send for the format.
std::string ContentTypeOf(AudioFormat format);
// A usual file name extension, with the dot (".mp3", ".ogg", ".opus", ".aac", ".m4a", ...).
std::string ExtensionOf(AudioFormat format);

// A stereo sine at 44100 Hz (Opus: encoded at 48 kHz). rightAmplitude < 0: same as left.
struct Tone {
    double frequency = kBin20Frequency;
    double amplitude = kDefaultAmplitude; // 0..1 of full scale; the left channel
    double rightAmplitude = -1;
};

struct AudioTags {
    std::string title{};
    std::string artist{};
    std::string album{};
    std::string year{};
    std::string comment{};
    // MP3 only: true writes the tags as ID3v1 only (the 128-byte block at the end, no ID3v2);
    // false as ID3v2 only. An MP3 without tags gets neither.
    bool id3v1 = true;
    bool empty() const {
        return title.empty() && artist.empty() && album.empty() && year.empty() && comment.empty();
    }
};

// The lavfi input arguments ("-f lavfi -i aevalsrc=...") for a tone.
std::vector<std::string> ToneInputArgs(const Tone& tone);
// The codec and muxer arguments for a format ("-c:a libmp3lame -b:a 128k -f mp3").
std::vector<std::string> EncoderArgs(AudioFormat format);
// "-metadata key=value" arguments for the tags (and the ID3 switches for MP3).
std::vector<std::string> TagArgs(AudioFormat format, const AudioTags& tags);

// Writes `seconds` of the tone, encoded, to `path` (overwritten). Throws std::runtime_error
// with ffmpeg's messages if ffmpeg fails.
void GenerateAudioFile(const std::filesystem::path& path, AudioFormat format, double seconds,
                       const Tone& tone = {}, const AudioTags& tags = {});

// Same, with frequency and amplitude given directly.
void GenerateAudioFile(const std::filesystem::path& path, AudioFormat format, double seconds,
                       double frequency, double amplitude, const AudioTags& tags = {});

// Whether the bytes contain an MPEG audio frame sync (11 set bits), a cheap check that audio
// and not an error page arrived.
bool HasMp3FrameSync(std::string_view bytes);

// Formats a number the way ffmpeg's option parser reads it, independent of the C locale.
std::string FormatNumber(double value);

} // namespace testsupport
