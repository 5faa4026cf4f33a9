#pragma once
// Station links that are playlists rather than audio: .pls and .m3u files listing stream
// URLs, and HLS (.m3u8 with segments), which FFmpeg plays itself. Recognised by Content-Type
// or, since servers often send text/plain or octet-stream, by the first bytes.

#include <string>
#include <string_view>
#include <vector>

namespace engine {

// What FFmpeg's HLS support may open: segments and keys over http(s); "crypto" only decrypts
// what one of those delivers. No file: or other local protocol, also not from a served list.
inline constexpr const char* kHlsProtocolWhitelist = "http,https,tcp,tls,crypto";

enum class PlaylistKind { None, Pls, M3u, Hls };

// What the response is, from its Content-Type and its first bytes (a few KiB are enough).
// An audio Content-Type is trusted as audio.
PlaylistKind DetectPlaylist(std::string_view contentType, std::string_view head);

// The entries of a .pls or plain .m3u playlist in order, relative ones resolved against
// `baseUrl`; only http and https URLs are kept (at most kMaxPlaylistEntries).
inline constexpr std::size_t kMaxPlaylistEntries = 16;
std::vector<std::string> PlaylistEntries(PlaylistKind kind, std::string_view text,
                                         std::string_view baseUrl);

// `reference` resolved against the absolute http(s) URL `base` (RFC 3986 in the cases
// playlists use: absolute, scheme-relative, host-relative, path-relative).
std::string ResolveUrl(std::string_view base, std::string_view reference);

} // namespace engine
