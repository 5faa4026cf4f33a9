/*
 * Sorts a server's reply into playlist kinds and turns playlist text into a list of URLs to open.
 * Detection cleans the Content-Type, lets a type with a known demuxer end the matter, and
 * otherwise weighs the type against the first bytes. Extraction splits the text with the same line
 * splitter, resolves each reference against the playlist's own URL and only then applies the URL
 * filter, so relative entries are judged in their final form. No state is kept between calls.
 */
#include "PlaylistFormat.h"

#include "UrlPolicy.h"

#include <algorithm>
#include <cctype>
#include <map>

namespace engine {
namespace {

std::string_view Trim(std::string_view s) {
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!s.empty() && blank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && blank(s.back()))
        s.remove_suffix(1);
    return s;
}

// `prefix` must be given in lower case: only the start of `s` is lowered before comparing.
bool StartsWithNoCase(std::string_view s, std::string_view prefix) {
    return s.size() >= prefix.size() && AsciiLower(s.substr(0, prefix.size())) == prefix;
}

// The views point into `text`, which must outlive them. No returned line is empty, so callers may
// use front() unchecked. A UTF-8 byte order mark is dropped first, or it would hide a header such
// as "[playlist]".
std::vector<std::string_view> Lines(std::string_view text) {
    if (text.substr(0, 3) == "\xEF\xBB\xBF")
        text.remove_prefix(3);
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        // Either character ends a line, so CR, LF and CRLF all work: CRLF yields an extra empty
        // piece, which is skipped.
        const std::size_t end = text.find_first_of("\r\n");
        const std::string_view line = Trim(text.substr(0, end));
        if (!line.empty())
            lines.push_back(line);
        if (end == std::string_view::npos)
            break;
        text.remove_prefix(end + 1);
    }
    return lines;
}

bool IsHlsTag(std::string_view line) {
    // Tags only a media or master playlist of HLS carries.
    static constexpr std::string_view kTags[] = {"#ext-x-targetduration", "#ext-x-stream-inf",
                                                 "#ext-x-media-sequence", "#ext-x-version",
                                                 "#ext-x-playlist-type",  "#ext-x-key"};
    return std::any_of(std::begin(kTags), std::end(kTags),
                       [&](std::string_view tag) { return StartsWithNoCase(line, tag); });
}

PlaylistKind FromContent(std::string_view head, bool typeSaysM3u) {
    const std::vector<std::string_view> lines = Lines(head);
    if (lines.empty())
        return PlaylistKind::None;
    if (StartsWithNoCase(lines.front(), "[playlist]"))
        return PlaylistKind::Pls;
    // HLS playlists open with #EXTM3U too, so their own tags must be looked for before settling on
    // plain M3u.
    const bool extended = StartsWithNoCase(lines.front(), "#extm3u");
    if (extended && std::any_of(lines.begin(), lines.end(), IsHlsTag))
        return PlaylistKind::Hls;
    if (extended || typeSaysM3u)
        return PlaylistKind::M3u;
    // A bare list of links: every line a URL or a comment, and text only.
    const bool text = std::all_of(head.begin(), head.end(), [](unsigned char c) {
        // Bytes from 0x80 up pass, which admits UTF-8 text; a NUL or other control byte rules the
        // list out.
        return c >= 0x20 || c == '\r' || c == '\n' || c == '\t';
    });
    const bool links = std::all_of(lines.begin(), lines.end(), [](std::string_view line) {
        return line.front() == '#' || StartsWithNoCase(line, "http://") ||
               StartsWithNoCase(line, "https://");
    });
    return text && links ? PlaylistKind::M3u : PlaylistKind::None;
}

} // namespace

PlaylistKind DetectPlaylist(std::string_view contentType, std::string_view head) {
    // Parameters are cut off: "Audio/X-MpegURL; charset=utf-8" becomes "audio/x-mpegurl".
    std::string type = AsciiLower(Trim(contentType.substr(0, contentType.find(';'))));
    if (DemuxerForContentType(type))
        return PlaylistKind::None;
    if (type == "audio/x-scpls" || type == "application/pls+xml" || type == "audio/scpls") {
        // Trust the type only as far as the content does not contradict it.
        const PlaylistKind kind = FromContent(head, false);
        return kind == PlaylistKind::None ? PlaylistKind::Pls : kind;
    }
    const bool m3uType = type == "audio/x-mpegurl" || type == "audio/mpegurl" ||
                         type == "application/x-mpegurl" || type == "application/vnd.apple.mpegurl";
    return FromContent(head, m3uType);
}

std::string ResolveUrl(std::string_view base, std::string_view reference) {
    if (StartsWithNoCase(reference, "http://") || StartsWithNoCase(reference, "https://"))
        return std::string(reference);
    const std::size_t schemeEnd = base.find("://");
    if (schemeEnd == std::string_view::npos)
        return std::string(reference);
    if (reference.substr(0, 2) == "//")
        return std::string(base.substr(0, schemeEnd + 1)) + std::string(reference);
    // Anything else with a scheme ("file:", "pipe:") is not ours to resolve.
    const std::size_t colon = reference.find(':');
    const std::size_t slash = reference.find('/');
    // A colon after the first slash belongs to the path, so "a/b:c" is still resolved as relative.
    if (colon != std::string_view::npos && (slash == std::string_view::npos || colon < slash))
        return std::string(reference);
    const std::size_t hostEnd = base.find_first_of("/?#", schemeEnd + 3);
    const std::string_view origin = base.substr(0, hostEnd);
    if (reference.substr(0, 1) == "/")
        return std::string(origin) + std::string(reference);
    std::string_view path =
        hostEnd == std::string_view::npos ? std::string_view() : base.substr(hostEnd);
    path = path.substr(0, path.find_first_of("?#"));
    const std::size_t lastSlash = path.rfind('/');
    const std::string_view dir =
        lastSlash == std::string_view::npos ? "/" : path.substr(0, lastSlash + 1);
    return std::string(origin) + std::string(dir) + std::string(reference);
}

// Kinds other than Pls and M3u give an empty list.
std::vector<std::string> PlaylistEntries(PlaylistKind kind, std::string_view text,
                                         std::string_view baseUrl) {
    std::vector<std::string> references;
    if (kind == PlaylistKind::Pls) {
        // FileN= lines, in the order of N (not of the lines).
        std::map<long, std::string> files;
        for (const std::string_view line : Lines(text)) {
            if (!StartsWithNoCase(line, "file"))
                continue;
            const std::size_t eq = line.find('=');
            if (eq == std::string_view::npos)
                continue;
            // For "File10=..." `eq` is 6, so two characters from offset 4 give "10". At most six
            // digits are accepted, which keeps std::stol from throwing on overflow.
            const std::string_view number = Trim(line.substr(4, eq - 4));
            if (number.empty() || number.size() > 6 ||
                !std::all_of(number.begin(), number.end(),
                             [](unsigned char c) { return std::isdigit(c); }))
                continue;
            // emplace keeps the first entry when a number repeats; "File1" and "File01" count as
            // the same number.
            files.emplace(std::stol(std::string(number)), std::string(Trim(line.substr(eq + 1))));
        }
        for (auto& [n, url] : files)
            references.push_back(std::move(url));
    } else if (kind == PlaylistKind::M3u) {
        for (const std::string_view line : Lines(text))
            if (line.front() != '#')
                references.emplace_back(line);
    }
    std::vector<std::string> entries;
    for (const std::string& reference : references) {
        std::string url = ResolveUrl(baseUrl, reference);
        // Rejected URLs don't use up the limit; only accepted ones count.
        if (IsAllowedStreamUrl(url) && entries.size() < kMaxPlaylistEntries)
            entries.push_back(std::move(url));
    }
    return entries;
}

} // namespace engine
