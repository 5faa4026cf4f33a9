/*
 * Decides which stream URLs are accepted, maps a Content-Type to a demuxer name and holds the path
 * of the certificate file. The URL and type checks keep no state and both lower the case first.
 * The path is the only shared state, and one mutex covers its reads and writes.
 */
#include "UrlPolicy.h"

#include "EngineExtras.h"

#include <algorithm>
#include <cctype>
#include <mutex>
#include <string>

namespace engine {
namespace {

std::mutex TrustMutex;
std::string TrustFile; // guarded by TrustMutex

} // namespace

std::string AsciiLower(std::string_view s) {
    std::string out(s);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

void SetTrustedCertificates(const std::string& pemFile) {
    std::lock_guard lock(TrustMutex);
    TrustFile = pemFile;
}

std::string TrustedCertificates() {
    // The returned copy is made before the lock is released, so a concurrent set cannot change it
    // midway.
    std::lock_guard lock(TrustMutex);
    return TrustFile;
}

bool IsAllowedStreamUrl(std::string_view url) {
    const std::string lower = AsciiLower(url.substr(0, 8));
    std::size_t rest = 0;
    if (lower.rfind("http://", 0) == 0)
        rest = 7;
    else if (lower.rfind("https://", 0) == 0)
        rest = 8;
    else
        return false;
    // Rejects a bare scheme and keeps url[rest] below within bounds.
    if (url.size() <= rest)
        return false;
    const char first = url[rest];
    if (first == '/' || first == '?' || first == '#')
        return false;
    // Control characters would end up in the request line or headers.
    return std::none_of(url.begin(), url.end(),
                        [](unsigned char c) { return c < 0x20 || c == 0x7f; });
}

const char* DemuxerForContentType(std::string_view contentType) {
    // Parameters are dropped: "Audio/MPEG; charset=x" becomes "audio/mpeg" and gives "mp3".
    // Without a ';', find returns npos and the whole text is kept.
    std::string type = AsciiLower(contentType.substr(0, contentType.find(';')));
    type.erase(
        std::remove_if(type.begin(), type.end(), [](unsigned char c) { return std::isspace(c); }),
        type.end());
    struct Row {
        const char* type;
        const char* demuxer;
    };
    static constexpr Row kRows[] = {
        {"audio/mpeg", "mp3"},      {"audio/mp3", "mp3"},   {"audio/x-mpeg", "mp3"},
        {"audio/mpeg3", "mp3"},     {"audio/x-mp3", "mp3"}, {"audio/aac", "aac"},
        {"audio/aacp", "aac"},      {"audio/x-aac", "aac"}, {"audio/ogg", "ogg"},
        {"application/ogg", "ogg"}, {"audio/x-ogg", "ogg"}, {"audio/vorbis", "ogg"},
        {"audio/opus", "ogg"},      {"audio/flac", "flac"}, {"audio/x-flac", "flac"},
    };
    for (const Row& row : kRows)
        if (type == row.type)
            return row.demuxer;
    return nullptr;
}

} // namespace engine
