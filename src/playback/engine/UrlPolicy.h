#pragma once
// What a URL stream may open. The URL is typed by the user or served by a station, so only
// http and https are accepted, and everything FFmpeg opens on the way (redirect targets,
// nested protocols) is limited to what those two need.

#include <string>
#include <string_view>

namespace engine {

// Protocols FFmpeg may open for a URL stream, including ones reached through redirects.
// tcp and tls carry http and https; nothing reaches files, pipes or other local sources.
inline constexpr const char* kUrlProtocolWhitelist = "http,https,tcp,tls";

inline constexpr const char* kUserAgent = "Tarvolo/1.0";

// The authorities file set by SetTrustedCertificates, "" for the system's.
std::string TrustedCertificates();

// ASCII letters to lower case, other bytes unchanged (schemes, header values).
std::string AsciiLower(std::string_view s);

// True for an absolute http:// or https:// URL with a host (scheme case-insensitive).
bool IsAllowedStreamUrl(std::string_view url);

// The FFmpeg demuxer to use for a stream's Content-Type, or nullptr to probe the content.
// Choosing from the type spares the probe, which on a stream joined mid-frame reads for
// seconds before it trusts an MP3 sync word.
const char* DemuxerForContentType(std::string_view contentType);

} // namespace engine
