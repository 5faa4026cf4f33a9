#pragma once
// The settings-file facility: one key/value text file open at a time, read whole when opened
// and, after a change, written back whole in place when closed. It never creates a file.
// Keys and texts are the program's single-byte text. UI thread only.

#include <cstddef>
#include <string>
#include <string_view>

namespace playback {

// Files above this size are not opened; a settings file holds a few short lines.
inline constexpr std::size_t kMaxSettingsFileSize = 4 * 1024 * 1024;

// Opens an existing regular file, for reading and writing or, when writing is refused, for
// reading alone, and reads it. First closes a file still open.
bool OpenSettings(const std::string& fileName);
// The value in the leading section, trimmed; the default as passed when the key is missing
// or no file is open.
std::string ReadSetting(std::string_view key, std::string_view defaultText);
// Marks the file changed even when the value is the same. Does nothing with no file open.
void WriteSetting(std::string_view key, std::string_view text);
// Writes a changed file back, then releases it. A rewrite that fails part-way puts the old
// content back; a file opened for reading alone is left as it was.
void CloseSettings();

} // namespace playback
