#pragma once
// The current title a station sends: the StreamTitle field of an ICY metadata block, or a
// Vorbis comment, turned into UTF-8. Stations send either UTF-8 or, in this player's part of
// the world, Windows-1251 without saying which; valid UTF-8 is taken as such, anything else as
// Windows-1251 (every byte sequence is valid there).

#include <optional>
#include <string>
#include <string_view>

namespace engine {

// The StreamTitle value of an ICY metadata block ("StreamTitle='...';StreamUrl='...';",
// possibly padded with NULs), as raw bytes; nullopt when the block has no StreamTitle.
std::optional<std::string> IcyStreamTitle(std::string_view packet);

bool IsValidUtf8(std::string_view bytes);

// Windows-1251 bytes as UTF-8. The one undefined byte, 0x98, becomes U+0098.
std::string Cp1251ToUtf8(std::string_view bytes);

// A title's bytes as UTF-8, trimmed of surrounding blanks and NULs; control characters
// become spaces, since the title ends up in one line of text.
std::string TitleToUtf8(std::string_view bytes);

} // namespace engine
