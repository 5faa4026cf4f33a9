/*
 * Cuts the title out of a station's metadata block and turns raw title bytes into one line of
 * UTF-8. The two halves are independent: IcyStreamTitle returns the value's bytes undecoded, while
 * TitleToUtf8 trims, picks the encoding and replaces control characters. UTF-8 is tested first
 * because the Windows-1251 conversion accepts any input and so could not reject a wrong guess.
 * Nothing here keeps state between calls.
 */
#include "TitleText.h"

#include <cstdint>

namespace engine {
namespace {

// Windows-1251 0x80..0xFF as Unicode code points.
constexpr std::uint16_t kCp1251High[128] = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021, 0x20AC, 0x2030, 0x0409, 0x2039,
    0x040A, 0x040C, 0x040B, 0x040F, 0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x0098, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F, 0x00A0, 0x040E, 0x045E, 0x0408,
    0x00A4, 0x0490, 0x00A6, 0x00A7, 0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407,
    0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6, 0x00B7, 0x0451, 0x2116, 0x0454, 0x00BB,
    0x0458, 0x0405, 0x0455, 0x0457, 0x0410, 0x0411, 0x0412, 0x0413, 0x0414, 0x0415, 0x0416, 0x0417,
    0x0418, 0x0419, 0x041A, 0x041B, 0x041C, 0x041D, 0x041E, 0x041F, 0x0420, 0x0421, 0x0422, 0x0423,
    0x0424, 0x0425, 0x0426, 0x0427, 0x0428, 0x0429, 0x042A, 0x042B, 0x042C, 0x042D, 0x042E, 0x042F,
    0x0430, 0x0431, 0x0432, 0x0433, 0x0434, 0x0435, 0x0436, 0x0437, 0x0438, 0x0439, 0x043A, 0x043B,
    0x043C, 0x043D, 0x043E, 0x043F, 0x0440, 0x0441, 0x0442, 0x0443, 0x0444, 0x0445, 0x0446, 0x0447,
    0x0448, 0x0449, 0x044A, 0x044B, 0x044C, 0x044D, 0x044E, 0x044F,
};

// Covers code points up to U+FFFF, enough for the table above. For example, 0x0410 takes the
// two-byte branch and gives 0xD0 0x90.
void AppendUtf8(std::string& out, std::uint32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

bool IsBlank(char c) {
    return c == '\0' || c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// True when `rest` (what follows a closing quote) ends the value: the block's end, its NUL
// padding, or the next "Key=" field. A title may itself contain "';".
bool EndsValue(std::string_view rest) {
    std::size_t i = 0;
    while (i < rest.size() && IsBlank(rest[i]))
        ++i;
    if (i == rest.size())
        return true;
    // The name must run unbroken from the first non-blank to '='. An '=' at i itself would mean an
    // empty name.
    const std::size_t eq = rest.find('=', i);
    if (eq == std::string_view::npos || eq == i)
        return false;
    for (std::size_t k = i; k < eq; ++k) {
        const unsigned char c = static_cast<unsigned char>(rest[k]);
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
              c == '_'))
            return false;
    }
    // The opening quote is required as well, so in "Rock';n=1';" the first "';" stays part of the
    // title.
    return eq + 1 < rest.size() && rest[eq + 1] == '\'';
}

} // namespace

std::optional<std::string> IcyStreamTitle(std::string_view packet) {
    constexpr std::string_view kKey = "StreamTitle='";
    std::size_t start = packet.find(kKey);
    // The key must open a field: at the start or after the previous field's ';'.
    while (start != std::string_view::npos && start != 0 && packet[start - 1] != ';')
        start = packet.find(kKey, start + 1);
    if (start == std::string_view::npos)
        return std::nullopt;
    start += kKey.size();
    // Takes the first "';" that really ends the value. In "StreamTitle='A';B';StreamUrl='x';" the
    // first one is followed by "B';StreamUrl", which is no field name, so the search goes on and
    // the result is "A';B".
    for (std::size_t at = packet.find("';", start); at != std::string_view::npos;
         at = packet.find("';", at + 1)) {
        if (EndsValue(packet.substr(at + 2)))
            return std::string(packet.substr(start, at - start));
    }
    // No closing "';": a block cut short, or one that ends in a bare quote.
    std::string_view value = packet.substr(start);
    // NUL padding has to go first, or it would hide a closing quote behind it.
    while (!value.empty() && IsBlank(value.back()))
        value.remove_suffix(1);
    if (!value.empty() && value.back() == '\'')
        value.remove_suffix(1);
    return std::string(value);
}

bool IsValidUtf8(std::string_view bytes) {
    std::size_t i = 0;
    while (i < bytes.size()) {
        const unsigned char c = static_cast<unsigned char>(bytes[i]);
        std::size_t length = 0;
        std::uint32_t cp = 0;
        if (c < 0x80) {
            ++i;
            // 0xC0 and 0xC1 are left out because they could only start overlong forms, which is
            // why the check below has no two-byte case.
            continue;
        } else if (c >= 0xC2 && c <= 0xDF) {
            length = 2;
            cp = c & 0x1F;
        } else if (c >= 0xE0 && c <= 0xEF) {
            length = 3;
            cp = c & 0x0F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            length = 4;
            cp = c & 0x07;
        } else {
            return false;
        }
        // Must come before the continuation bytes are read. Text cut off inside a character
        // therefore counts as invalid.
        if (i + length > bytes.size())
            return false;
        for (std::size_t k = 1; k < length; ++k) {
            const unsigned char next = static_cast<unsigned char>(bytes[i + k]);
            if ((next & 0xC0) != 0x80)
                return false;
            cp = (cp << 6) | (next & 0x3F);
        }
        // Overlong forms, surrogates and code points beyond U+10FFFF.
        if ((length == 3 && cp < 0x800) || (length == 4 && cp < 0x10000) || cp > 0x10FFFF ||
            (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        i += length;
    }
    return true;
}

std::string Cp1251ToUtf8(std::string_view bytes) {
    std::string out;
    // Only an estimate: Cyrillic letters take two bytes, but a few signs such as U+20AC take
    // three, and then the string grows.
    out.reserve(bytes.size() * 2);
    for (const char ch : bytes) {
        // Where char is signed, bytes from 0x80 up are negative and would spoil both the
        // comparison and the index. Byte 0xC0 reads entry 64, U+0410.
        const unsigned char c = static_cast<unsigned char>(ch);
        AppendUtf8(out, c < 0x80 ? c : kCp1251High[c - 0x80]);
    }
    return out;
}

std::string TitleToUtf8(std::string_view bytes) {
    while (!bytes.empty() && IsBlank(bytes.front()))
        bytes.remove_prefix(1);
    while (!bytes.empty() && IsBlank(bytes.back()))
        bytes.remove_suffix(1);
    std::string out = IsValidUtf8(bytes) ? std::string(bytes) : Cp1251ToUtf8(bytes);
    // Working byte by byte cannot damage a multi-byte character, since all of its bytes are 0x80
    // or above.
    for (char& c : out)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            c = ' ';
    return out;
}

} // namespace engine
