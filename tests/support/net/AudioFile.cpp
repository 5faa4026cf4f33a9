/*
 * Turns a description of a stereo sine into ffmpeg arguments and runs ffmpeg to write it as an
 * encoded file. GenerateAudioFile joins the pieces in the order ffmpeg needs: the lavfi input,
 * then the output options for length, codec and tags, then the path. The argument builders start
 * no process, so other code can reuse the same tone and encoder settings in a command of its own.
 * MIME types and extensions come from one constant table.
 */
#include "AudioFile.h"

#include "Process.h"

#include <charconv>
#include <stdexcept>

namespace testsupport {

// Rounds to six decimals, so 0.0000001 becomes "0". std::to_chars ignores the locale; a decimal
// comma would break the filter expression. A value too long for the 64-byte buffer throws.
std::string FormatNumber(double value) {
    char buf[64];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, 6);
    if (ec != std::errc{}) {
        throw std::runtime_error("FormatNumber: out of range");
    }
    std::string s(buf, end);
    // Trailing zeros go first, then a bare point: "430.700000" becomes "430.7", and "20.000000"
    // becomes "20." and then "20". The fixed six decimals guarantee a point in finite numbers, so
    // zeros of the whole part survive.
    while (s.size() > 1 && s.back() == '0') {
        s.pop_back();
    }
    if (s.back() == '.') {
        s.pop_back();
    }
    return s;
}

namespace {

struct FormatInfo {
    AudioFormat format;
    const char* contentType;
    const char* extension;
};

constexpr FormatInfo kFormats[] = {
    {AudioFormat::Mp3, "audio/mpeg", ".mp3"},
    {AudioFormat::OggVorbis, "application/ogg", ".ogg"},
    {AudioFormat::OggOpus, "audio/ogg", ".opus"},
    {AudioFormat::AacAdts, "audio/aac", ".aac"},
    {AudioFormat::M4a, "audio/mp4", ".m4a"},
    {AudioFormat::Flac, "audio/flac", ".flac"},
    {AudioFormat::Wav, "audio/wav", ".wav"},
};

// A linear search of kFormats. A new AudioFormat needs a row there, or this throws
// std::invalid_argument at run time.
const FormatInfo& InfoOf(AudioFormat format) {
    for (const auto& info : kFormats) {
        if (info.format == format) {
            return info;
        }
    }
    throw std::invalid_argument("unknown AudioFormat");
}

} // namespace

bool HasMp3FrameSync(std::string_view bytes) {
    // Looks for 0xFF followed by a byte whose top three bits are set: FF FB matches, FF 1B does
    // not. Writing the bound as i + 1 keeps empty input from wrapping below zero.
    for (std::size_t i = 0; i + 1 < bytes.size(); ++i) {
        if (static_cast<unsigned char>(bytes[i]) == 0xFF &&
            (static_cast<unsigned char>(bytes[i + 1]) & 0xE0) == 0xE0) {
            return true;
        }
    }
    return false;
}

std::string ContentTypeOf(AudioFormat format) {
    return InfoOf(format).contentType;
}

std::string ExtensionOf(AudioFormat format) {
    return InfoOf(format).extension;
}

std::vector<std::string> ToneInputArgs(const Tone& tone) {
    // Only a negative value means "same as left"; 0 is kept and gives a silent right channel.
    double right = tone.rightAmplitude < 0 ? tone.amplitude : tone.rightAmplitude;
    std::string wave = "sin(2*PI*" + FormatNumber(tone.frequency) + "*t)";
    // aevalsrc takes one expression per channel, separated by "|". The default tone gives
    // 0.5*sin(2*PI*430.7*t) twice. The source has no end of its own, so the caller must limit the
    // duration.
    std::string expr = "aevalsrc=" + FormatNumber(tone.amplitude) + "*" + wave + "|" +
                       FormatNumber(right) + "*" + wave + ":s=44100:c=stereo";
    return {"-f", "lavfi", "-i", expr};
}

std::vector<std::string> EncoderArgs(AudioFormat format) {
    switch (format) {
    case AudioFormat::Mp3:
        return {"-c:a", "libmp3lame", "-b:a", "128k", "-f", "mp3"};
    case AudioFormat::OggVorbis:
        return {"-c:a", "libvorbis", "-b:a", "128k", "-f", "ogg"};
    case AudioFormat::OggOpus:
        return {"-c:a", "libopus", "-b:a", "128k", "-ar", "48000", "-f", "ogg"};
    case AudioFormat::AacAdts:
        return {"-c:a", "aac", "-b:a", "128k", "-f", "adts"};
    case AudioFormat::M4a:
        return {"-c:a", "aac", "-b:a", "128k", "-f", "ipod"};
    case AudioFormat::Flac:
        return {"-c:a", "flac", "-f", "flac"};
    case AudioFormat::Wav:
        return {"-c:a", "pcm_s16le", "-f", "wav"};
    }
    // Reached only for a value outside the enumerators; the empty list then leaves the choice of
    // codec to ffmpeg.
    return {};
}

std::vector<std::string> TagArgs(AudioFormat format, const AudioTags& tags) {
    std::vector<std::string> args;
    if (format == AudioFormat::Mp3) {
        // No Xing/LAME info frame either: the file then starts with a plain audio frame, as a
        // stream cut out of a live broadcast does.
        bool v1 = !tags.empty() && tags.id3v1;
        // At most one of v1 and v2 is true, and without tags both are false, which turns both ID3
        // writers off explicitly.
        bool v2 = !tags.empty() && !tags.id3v1;
        args.insert(args.end(), {"-write_xing", "0", "-id3v2_version", v2 ? "3" : "0",
                                 "-write_id3v1", v1 ? "1" : "0"});
    }
    // Empty fields are left out, so they produce no -metadata argument.
    auto add = [&](const char* key, const std::string& value) {
        if (!value.empty()) {
            args.insert(args.end(), {"-metadata", std::string(key) + "=" + value});
        }
    };
    // Without an ID3v2 tag the muxer skips its key conversion, and the ID3v1 writer reads
    // only the ID3v2 frame names: generic keys like "artist" would silently be dropped.
    const bool frameNames = format == AudioFormat::Mp3 && tags.id3v1;
    add(frameNames ? "TIT2" : "title", tags.title);
    add(frameNames ? "TPE1" : "artist", tags.artist);
    add(frameNames ? "TALB" : "album", tags.album);
    add(frameNames ? "TDRC" : "date", tags.year);
    add("comment", tags.comment);
    return args;
}

void GenerateAudioFile(const std::filesystem::path& path, AudioFormat format, double seconds,
                       const Tone& tone, const AudioTags& tags) {
    ProcessOptions options;
    options.argv = {"ffmpeg", "-hide_banner", "-nostdin", "-loglevel", "error", "-y"};
    auto append = [&](const std::vector<std::string>& more) {
        options.argv.insert(options.argv.end(), more.begin(), more.end());
    };
    append(ToneInputArgs(tone));
    // Placed after the input, -t limits the output. -map_metadata -1 stops metadata being copied
    // from the input, so the tags come from TagArgs.
    append({"-t", FormatNumber(seconds), "-map_metadata", "-1"});
    append(EncoderArgs(format));
    append(TagArgs(format, tags));
    options.argv.push_back(path.string());
    RunResult result = RunToCompletion(std::move(options), 120s);
    if (!result.ok()) {
        throw std::runtime_error("GenerateAudioFile: ffmpeg failed for " + path.string() + ": " +
                                 result.stderrText);
    }
}

void GenerateAudioFile(const std::filesystem::path& path, AudioFormat format, double seconds,
                       double frequency, double amplitude, const AudioTags& tags) {
    // The -1 gives the right channel the same amplitude as the left.
    GenerateAudioFile(path, format, seconds, Tone{frequency, amplitude, -1}, tags);
}

} // namespace testsupport
