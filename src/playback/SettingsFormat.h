#pragma once
// The key/value text format of the settings file, as pure functions over bytes. Keys, values,
// header names and comment texts are held as the bytes found in the file; in UTF-8 mode the
// program's single-byte text is mapped to and from UTF-8 only at FindSetting and PutSetting.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace playback {

struct SettingsLine {
    enum class Kind { Comment, Header, Entry };
    Kind kind = Kind::Entry;
    // Comment: its text. Header: its name. Entry: its key.
    std::string text;
    // Entry only.
    std::string value;
    bool operator==(const SettingsLine&) const = default;
};

struct SettingsDocument {
    // The file began with EF BB BF.
    bool utf8 = false;
    // Blank lines are not kept.
    std::vector<SettingsLine> lines;
    bool operator==(const SettingsDocument&) const = default;
};

SettingsDocument ParseSettings(std::string_view file);
// Every line ends in CR LF. Throws std::bad_alloc when the buffer cannot be had.
std::string WriteSettings(const SettingsDocument& document);

// Looks the key up in the leading section (first occurrence, ASCII letters folded) and gives
// its value less leading and trailing spaces and tabs, as program text.
std::optional<std::string> FindSetting(const SettingsDocument& document, std::string_view key);
// Sets the key's value in the leading section, adding an entry before the first header when
// the key is missing.
void PutSetting(SettingsDocument& document, std::string_view key, std::string_view text);

// Each byte taken as the code point of the same value.
std::string BytesToUtf8(std::string_view bytes);
// The inverse; std::nullopt for invalid UTF-8 or a code point above U+00FF. A sequence cut
// off by the end of the input ends the text there.
std::optional<std::string> Utf8ToBytes(std::string_view utf8);

} // namespace playback
