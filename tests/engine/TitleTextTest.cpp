/*
 * Checks the two steps that turn stream metadata into a readable title: cutting StreamTitle out of
 * a packet, and converting its bytes to UTF-8. Both run from tables of input and expected text,
 * and the Windows-1251 conversion is also compared with iconv.
 */
#include "TitleText.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <optional>
#include <string>

namespace {

using engine::IcyStreamTitle;
using engine::TitleToUtf8;

struct IcyCase {
    const char* name;
    std::string packet;
    std::optional<std::string> title;
};

// An empty title and a missing one are different results: "" against nullopt. Packets with zero
// bytes need an explicit length, or the string would stop at the first: 19 characters plus 5 zeros
// make 24.
const IcyCase kIcyCases[] = {
    {"plain", "StreamTitle='Artist - Song';", "Artist - Song"},
    {"with url", "StreamTitle='A - B';StreamUrl='http://x/';", "A - B"},
    {"nul padded", std::string("StreamTitle='Song';\0\0\0\0\0", 24), "Song"},
    {"empty title", "StreamTitle='';StreamUrl='';", ""},
    {"quote and semicolon inside", "StreamTitle='Rock';n'Roll - X';StreamUrl='';",
     "Rock';n'Roll - X"},
    {"apostrophe inside", "StreamTitle='Don't Stop';", "Don't Stop"},
    {"url first", "StreamUrl='u';StreamTitle='T';", "T"},
    {"cut short", "StreamTitle='Half a ti", "Half a ti"},
    {"bare quote end", std::string("StreamTitle='End'\0\0", 19), "End"},
    {"no title", "StreamUrl='http://x/';", std::nullopt},
    {"key inside another value", "StreamUrl='aStreamTitle='x';", std::nullopt},
    {"empty block", "", std::nullopt},
};

TEST(IcyStreamTitle, CutsTheTitleFromAMetadataBlock) {
    for (const IcyCase& c : kIcyCases)
        EXPECT_EQ(IcyStreamTitle(c.packet), c.title) << c.name;
}

struct TextCase {
    const char* name;
    std::string bytes;
    std::string utf8;
};

// Bytes that are not valid UTF-8 are expected to be read as Windows-1251 throughout, so a lone
// trailing D0 becomes a Cyrillic letter. Some literals are split because a hex escape swallows
// following hex digits: "\xB9" and "1" written together would be one escape.
const TextCase kTextCases[] = {
    {"ascii", "Artist - Song", "Artist - Song"},
    {"utf-8 cyrillic",
     "\xD0\x9A\xD0\xB8\xD0\xBD\xD0\xBE - \xD0\x93\xD1\x80\xD1\x83\xD0\xBF\xD0\xBF\xD0\xB0",
     "Кино - Группа"},
    {"cp1251 cyrillic", "\xCA\xE8\xED\xEE - \xC3\xF0\xF3\xEF\xEF\xE0", "Кино - Группа"},
    {"cp1251 yo and quotes",
     "\xA8\xEB\xEA\xE0 \xAB\xF5\xE8\xF2\xBB \xB9"
     "1",
     "Ёлка «хит» №1"},
    {"utf-8 emoji", "\xF0\x9F\x8E\xB5 Song", "\xF0\x9F\x8E\xB5 Song"},
    {"overlong utf-8 is not utf-8", "\xC0\xAF", "АЇ"},
    {"surrogate is not utf-8", "\xED\xA0\x80", "н\u00A0Ђ"},
    {"truncated utf-8 sequence", "Song \xD0", "Song Р"},
    {"undefined 0x98", "\x98", "\xC2\x98"},
    {"blanks trimmed", std::string("  Song \0", 8), "Song"},
    {"controls become spaces",
     "A\tB\x01"
     "C",
     "A B C"},
};

TEST(TitleToUtf8, KeepsUtf8AndConvertsWindows1251) {
    for (const TextCase& c : kTextCases)
        EXPECT_EQ(TitleToUtf8(c.bytes), c.utf8) << c.name;
}

// The table against the C library's own converter, byte by byte.
TEST(Cp1251ToUtf8, MatchesIconvForEveryDefinedByte) {
    iconv_t cd = iconv_open("UTF-8", "CP1251");
    if (cd == reinterpret_cast<iconv_t>(-1))
        GTEST_SKIP() << "no CP1251 converter in this C library";
    for (int b = 0x20; b < 0x100; ++b) {
        // 0x98 has no character in Windows-1251, so iconv may refuse it and the assertion below
        // would end the test.
        if (b == 0x98 || b == 0x7F)
            continue;
        char in[1] = {static_cast<char>(b)};
        char out[8] = {};
        // iconv advances both pointers and lowers both counts, so they are set afresh for each
        // byte. What it wrote is the buffer size less outLeft: for 0xCA that is 8 - 6 = 2 bytes.
        char* inp = in;
        char* outp = out;
        std::size_t inLeft = 1;
        std::size_t outLeft = sizeof out;
        ASSERT_NE(iconv(cd, &inp, &inLeft, &outp, &outLeft), static_cast<std::size_t>(-1)) << b;
        EXPECT_EQ(engine::Cp1251ToUtf8(std::string(1, static_cast<char>(b))),
                  std::string(out, sizeof out - outLeft))
            << "byte " << b;
    }
    iconv_close(cd);
}

} // namespace
