/*
 * Parses a settings file's bytes into a list of comment, header and entry lines, looks up or
 * changes entries in that list, and writes the list back as bytes. ParseSettings builds the
 * document, FindSetting and PutSetting work on it through the shared search in FindEntry, and
 * WriteSettings turns it into file text. The search stops at the first header, so entries below
 * one are carried through a rewrite but are neither read nor changed. No state is kept between
 * calls; all of it lives in the document passed in.
 */
#include "SettingsFormat.h"

#include <algorithm>
#include <cstddef>

namespace playback {

namespace {

bool IsSpaceOrTab(char c) {
    return c == ' ' || c == '\t';
}
bool IsLineEnd(char c) {
    return c == '\r' || c == '\n';
}

std::string_view TrimLeading(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size() && IsSpaceOrTab(s[i]))
        ++i;
    return s.substr(i);
}

std::string_view TrimTrailing(std::string_view s) {
    std::size_t n = s.size();
    while (n > 0 && IsSpaceOrTab(s[n - 1]))
        --n;
    return s.substr(0, n);
}

// Bytes from 0x80 up pass unchanged, so letters outside ASCII match only in the same case, and the
// bytes of a multi-byte UTF-8 character are never altered.
char FoldAscii(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

// The sizes are compared first because std::equal is given no end for b and would read past a
// shorter one.
bool KeysMatch(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return FoldAscii(x) == FoldAscii(y);
           });
}

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
constexpr std::string_view kLineEnd = "\r\n";
constexpr std::string_view kCommentStart = "; ";
constexpr std::string_view kEntrySeparator = " = ";

// The line must not be empty, since front() is undefined then; ParseSettings passes only non-empty
// lines with their leading blanks already gone.
SettingsLine ParseLine(std::string_view line) {
    SettingsLine parsed;
    if (line.front() == ';') {
        parsed.kind = SettingsLine::Kind::Comment;
        std::string_view text = line.substr(1);
        // Just one space is dropped, the one WriteSettings puts back after the semicolon, so
        // further indentation of a comment survives a rewrite.
        if (!text.empty() && text.front() == ' ')
            text.remove_prefix(1);
        parsed.text = text;
    } else if (line.front() == '[') {
        parsed.kind = SettingsLine::Kind::Header;
        std::string_view name = line.substr(1);
        // Text after the bracket is dropped. With no closing bracket, find gives npos and the rest
        // of the line is the name: "[abc" is later written as "[abc]".
        parsed.text = name.substr(0, name.find(']'));
    } else {
        parsed.kind = SettingsLine::Kind::Entry;
        // The first equals sign splits the line: "a = b = c" has the key "a" and the value "b =
        // c". A line without one is all key, with an empty value.
        const std::size_t equals = line.find('=');
        parsed.text = TrimTrailing(line.substr(0, equals));
        // Without this test npos + 1 would wrap to 0 and the whole line would also become the
        // value.
        if (equals != std::string_view::npos)
            parsed.value = TrimLeading(line.substr(equals + 1));
    }
    return parsed;
}

// One past the last entry of the leading section: the first header, or the end.
std::size_t LeadingSectionEnd(const SettingsDocument& document) {
    const auto& lines = document.lines;
    return static_cast<std::size_t>(
        std::find_if(lines.begin(), lines.end(),
                     [](const SettingsLine& l) { return l.kind == SettingsLine::Kind::Header; }) -
        lines.begin());
}

std::optional<std::size_t> FindEntry(const SettingsDocument& document, std::string_view key) {
    // The key is brought into the file's encoding once, so the stored bytes are compared as they
    // are and need no decoding.
    const std::string fileKey = document.utf8 ? BytesToUtf8(key) : std::string(key);
    const std::size_t end = LeadingSectionEnd(document);
    for (std::size_t i = 0; i < end; ++i) {
        const SettingsLine& line = document.lines[i];
        if (line.kind == SettingsLine::Kind::Entry && KeysMatch(line.text, fileKey))
            return i;
    }
    return std::nullopt;
}

bool IsContinuation(unsigned char c) {
    return c >= 0x80 && c <= 0xBF;
}

} // namespace

SettingsDocument ParseSettings(std::string_view file) {
    SettingsDocument document;
    if (file.starts_with(kByteOrderMark)) {
        // The mark is removed before lines are cut; left in, it would hide a ';' or '[' at the
        // start of the first line or become part of its key.
        document.utf8 = true;
        file.remove_prefix(kByteOrderMark.size());
    }
    std::size_t pos = 0;
    while (pos < file.size()) {
        std::size_t end = pos;
        while (end < file.size() && !IsLineEnd(file[end]))
            ++end;
        // Indentation goes before the kind is decided, so an indented ';' or '[' still counts.
        // Trailing blanks of a value stay until FindSetting trims them.
        const std::string_view line = TrimLeading(file.substr(pos, end - pos));
        if (!line.empty())
            document.lines.push_back(ParseLine(line));
        pos = end;
        // Any run of CR and LF counts as one break, which accepts all three line-end styles and
        // drops empty lines.
        while (pos < file.size() && IsLineEnd(file[pos]))
            ++pos;
    }
    return document;
}

std::string WriteSettings(const SettingsDocument& document) {
    // A file without a byte order mark must not gain one: when the first key itself begins
    // with those three bytes, an empty first line keeps the file out of UTF-8 mode.
    const bool guardFirstLine = !document.utf8 && !document.lines.empty() &&
                                document.lines.front().kind == SettingsLine::Kind::Entry &&
                                document.lines.front().text.starts_with(kByteOrderMark);
    // The length is summed first so that the buffer is allocated once. The entry "a" with value
    // "1" takes 1 + 3 + 1 bytes plus 2 for the line end, 7 in all. A change to what the second
    // loop writes belongs here too.
    std::size_t size = 0;
    if (document.utf8)
        size += kByteOrderMark.size() + kLineEnd.size();
    if (guardFirstLine)
        size += kLineEnd.size();
    for (const SettingsLine& line : document.lines) {
        switch (line.kind) {
        case SettingsLine::Kind::Comment:
            size += kCommentStart.size() + line.text.size();
            break;
        case SettingsLine::Kind::Header:
            size += 2 + line.text.size();
            break;
        case SettingsLine::Kind::Entry:
            size += line.text.size() + kEntrySeparator.size() + line.value.size();
            break;
        }
        size += kLineEnd.size();
    }

    std::string out;
    out.reserve(size);
    // The line end after the mark makes an empty first line, which ParseSettings skips, so
    // rereading gives the same lines.
    if (document.utf8) {
        out += kByteOrderMark;
        out += kLineEnd;
    }
    if (guardFirstLine)
        out += kLineEnd;
    for (const SettingsLine& line : document.lines) {
        switch (line.kind) {
        case SettingsLine::Kind::Comment:
            out += kCommentStart;
            out += line.text;
            break;
        case SettingsLine::Kind::Header:
            out += '[';
            out += line.text;
            out += ']';
            break;
        case SettingsLine::Kind::Entry:
            out += line.text;
            out += kEntrySeparator;
            out += line.value;
            break;
        }
        out += kLineEnd;
    }
    return out;
}

std::optional<std::string> FindSetting(const SettingsDocument& document, std::string_view key) {
    const std::optional<std::size_t> index = FindEntry(document, key);
    if (!index)
        return std::nullopt;
    const std::string& stored = document.lines[*index].value;
    std::string text = stored;
    // A value that cannot be converted becomes an empty text, not nullopt: the key still counts as
    // present, and a caller's default for a missing key does not apply.
    if (document.utf8)
        text = Utf8ToBytes(stored).value_or(std::string());
    return std::string(TrimTrailing(TrimLeading(text)));
}

void PutSetting(SettingsDocument& document, std::string_view key, std::string_view text) {
    SettingsLine entry;
    entry.kind = SettingsLine::Kind::Entry;
    entry.text = document.utf8 ? BytesToUtf8(key) : std::string(key);
    entry.value = document.utf8 ? BytesToUtf8(text) : std::string(text);
    if (const std::optional<std::size_t> index = FindEntry(document, key)) {
        // The whole line is replaced, so the key takes the caller's spelling. Later duplicates
        // stay as they are, which does no harm to lookups because FindEntry also stops at the
        // first match.
        document.lines[*index] = std::move(entry);
        return;
    }
    // With no leading section (the first line is a header) the entry goes first, where the
    // next lookup finds it.
    const auto at =
        document.lines.begin() + static_cast<std::ptrdiff_t>(LeadingSectionEnd(document));
    document.lines.insert(at, std::move(entry));
}

std::string BytesToUtf8(std::string_view bytes) {
    std::string out;
    // Two bytes per input byte is the worst case, so the loop never reallocates.
    out.reserve(bytes.size() * 2);
    for (char ch : bytes) {
        const auto c = static_cast<unsigned char>(ch);
        if (c < 0x80) {
            out += ch;
        } else {
            // Here c >> 6 is 2 or 3, so the lead byte is 0xC2 or 0xC3. For 0xE9 the pair is 0xC3
            // 0xA9.
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

std::optional<std::string> Utf8ToBytes(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size());
    std::size_t i = 0;
    while (i < utf8.size()) {
        const auto lead = static_cast<unsigned char>(utf8[i]);
        if (lead < 0x80) {
            out += utf8[i];
            ++i;
            continue;
        }
        // Continuation count and the range of the first continuation byte, which rules out
        // overlong forms, surrogates and code points above U+10FFFF.
        std::size_t need = 0;
        unsigned char low = 0x80, high = 0xBF;
        if (lead >= 0xC2 && lead <= 0xDF) {
            need = 1;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            need = 2;
            if (lead == 0xE0)
                low = 0xA0;
            if (lead == 0xED)
                high = 0x9F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            need = 3;
            if (lead == 0xF0)
                low = 0x90;
            if (lead == 0xF4)
                high = 0x8F;
        } else {
            return std::nullopt;
        }
        // Since i is below the size, the subtraction cannot wrap. At the end of the input have may
        // be less than need.
        const std::size_t have = std::min(need, utf8.size() - i - 1);
        // The bytes that are present are checked even in a cut-off sequence, so a wrong one still
        // fails the whole text.
        for (std::size_t k = 1; k <= have; ++k) {
            const auto c = static_cast<unsigned char>(utf8[i + k]);
            const bool ok = k == 1 ? (c >= low && c <= high) : IsContinuation(c);
            if (!ok)
                return std::nullopt;
        }
        if (have < need)
            break;
        // Only the leads 0xC2 and 0xC3 stay within one byte; 0xC4 0x80 is already U+0100. The test
        // comes after the validation and the cut-off check, so a longer sequence cut short at the
        // end is dropped rather than refused.
        if (need != 1 || lead > 0xC3)
            return std::nullopt;
        const auto next = static_cast<unsigned char>(utf8[i + 1]);
        // Puts back the two top bits from the lead: 0xC3 0xA9 gives (3 << 6) | 0x29 = 0xE9.
        out += static_cast<char>(((lead & 0x03) << 6) | (next & 0x3F));
        i += 2;
    }
    return out;
}

} // namespace playback
