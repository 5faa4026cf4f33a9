// The settings format as pure functions: bytes in, lines and bytes out.

#include "SettingsFormat.h"
#include "NumberText.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

using namespace std::string_literals;

using namespace playback;

namespace {

// "Громкость" in Windows-1251.
const std::string kKey = "\xC3\xF0\xEE\xEC\xEA\xEE\xF1\xF2\xFC";

// One row gives the bytes of a file, an optional new value for kKey, and the exact bytes expected
// back. The table below relies on this field order, because its rows are plain aggregate
// initialisers.
struct RewriteCase {
    const char* name;
    std::string file;
    // std::nullopt: parse and write back only.
    std::optional<std::string> put;
    std::string written;
};

// GoogleTest finds this overload by argument-dependent lookup, so it has to stay in the same
// namespace as RewriteCase. Failures then show the row's name instead of a dump of the struct.
void PrintTo(const RewriteCase& c, std::ostream* os) {
    *os << c.name;
}

class RewriteTest : public testing::TestWithParam<RewriteCase> {};

TEST_P(RewriteTest, WritesExactBytes) {
    const RewriteCase& c = GetParam();
    SettingsDocument document = ParseSettings(c.file);
    if (c.put)
        PutSetting(document, kKey, *c.put);
    // Kept in a variable because it is checked twice: against the expected bytes, and as input to
    // a second parse. That second parse catches output that looks right but would be read
    // differently at the next start.
    const std::string written = WriteSettings(document);
    EXPECT_EQ(written, c.written);
    // What is written reads back as the same lines.
    EXPECT_EQ(ParseSettings(written), document);
}

// Entries are split at the first '='. Blanks around the key and before the value go, blanks after
// the value stay: "  a \t=\t 1 = 2 \t" becomes "a = 1 = 2 \t". A comment loses at most one space
// after ';' and gets one back, so ";x" becomes "; x" while ";  two" is unchanged. Each written
// line ends in CR LF, whatever ended it in the input. The rows use kKey in their initialisers, so
// the table must stay below its definition.
const RewriteCase kRewriteCases[] = {
    {"Empty", "", std::nullopt, ""},
    {"EmptyGetsKey", "", "62"s, kKey + " = 62\r\n"},
    {"OnlyLineEnds", "\r\n\n\r\r", std::nullopt, ""},
    {"KeyWithoutLineEnd", kKey + "=75", "73"s, kKey + " = 73\r\n"},
    {"EntrySpacingNormalised", "  a \t=\t 1 = 2 \t\n", std::nullopt, "a = 1 = 2 \t\r\n"},
    {"LineWithoutEquals", "foo  \nbar=1\n", std::nullopt, "foo = \r\nbar = 1\r\n"},
    {"EmptyKey", "=x\n=\n", std::nullopt, " = x\r\n = \r\n"},
    {"CommentLosesOneSpace", ";x\n;  two\n\t; \n;\n", std::nullopt,
     "; x\r\n;  two\r\n; \r\n; \r\n"},
    {"HeaderCutAtBracket", "[a]more]x\n[ b c \n[]\n", std::nullopt, "[a]\r\n[ b c ]\r\n[]\r\n"},
    {"BlankLinesDropped", "a=1\r\n \t \r\n\r\n\n\nb=2\r\n   ", std::nullopt, "a = 1\r\nb = 2\r\n"},
    {"MixedRewrite", kKey + "=20\n\n  \t\n;x\r\n[a]more\r\nb=2", std::nullopt,
     kKey + " = 20\r\n; x\r\n[a]\r\nb = 2\r\n"},
    {"FirstOccurrenceTakesValue", kKey + "=10\n" + kKey + "=20\n", "12"s,
     kKey + " = 12\r\n" + kKey + " = 20\r\n"},
    {"CyrillicNotFolded", "\xE3\xF0\xEE\xEC\xEA\xEE\xF1\xF2\xFC=30\n", "\xCD\xE5\xF2 "s,
     "\xE3\xF0\xEE\xEC\xEA\xEE\xF1\xF2\xFC = 30\r\n" + kKey + " = \xCD\xE5\xF2 \r\n"},
    {"AddedBeforeFirstHeader", "a=1\r\n[s]\r\n" + kKey + "=30\r\n", "7"s,
     "a = 1\r\n" + kKey + " = 7\r\n[s]\r\n" + kKey + " = 30\r\n"},
    {"AddedFirstWithoutLeadingSection", "[s]\n" + kKey + "=30\n", "7"s,
     kKey + " = 7\r\n[s]\r\n" + kKey + " = 30\r\n"},
    {"NulAndAnyByteKept", "a=\x98"s + '\0' + "\xFF\n", std::nullopt,
     "a = \x98"s + '\0' + "\xFF\r\n"},
    // Windows-1251 "Громкость" typed as UTF-8 is another key in UTF-8 mode.
    {"Utf8ModeKeyConverted",
     "\xEF\xBB\xBF\xD0\x93\xD1\x80\xD0\xBE\xD0\xBC\xD0\xBA\xD0\xBE\xD1\x81\xD1\x82\xD1\x8C=30\r\n",
     "\xCD\xE5\xF2 "s,
     "\xEF\xBB\xBF\r\n\xD0\x93\xD1\x80\xD0\xBE\xD0\xBC\xD0\xBA\xD0\xBE\xD1\x81\xD1\x82\xD1\x8C = "
     "30\r\n"
     "\xC3\x83\xC3\xB0\xC3\xAE\xC3\xAC\xC3\xAA\xC3\xAE\xC3\xB1\xC3\xB2\xC3\xBC = "
     "\xC3\x8D\xC3\xA5\xC3\xB2 \r\n"},
    {"Utf8ModeEmptyFile", "\xEF\xBB\xBF", std::nullopt, "\xEF\xBB\xBF\r\n"},
    {"Utf8ModeOtherLinesUnconverted", "\xEF\xBB\xBF;\xFF\n[\xC3]\nk=\xE9\n", std::nullopt,
     "\xEF\xBB\xBF\r\n; \xFF\r\n[\xC3]\r\nk = \xE9\r\n"},
    {"TwoBytesOfMarkAreContent", "\xEF\xBB", std::nullopt, "\xEF\xBB = \r\n"},
    // A key that begins with the mark's bytes must not turn the file into UTF-8 mode.
    {"NoMarkGained", "\n\xEF\xBB\xBFk=1\n", std::nullopt, "\r\n\xEF\xBB\xBFk = 1\r\n"},
};

// The generator turns the row's name into part of the test name, so names must be unique and hold
// only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Settings, RewriteTest, testing::ValuesIn(kRewriteCases),
                         [](const auto& info) { return info.param.name; });

struct LookupCase {
    const char* name;
    std::string file;
    std::string key;
    // std::nullopt means that the key is absent, while an empty string means that it was found
    // with an empty or unreadable value. The two must not be merged.
    std::optional<std::string> found;
};

void PrintTo(const LookupCase& c, std::ostream* os) {
    *os << c.name;
}

class LookupTest : public testing::TestWithParam<LookupCase> {};

TEST_P(LookupTest, FindsInLeadingSection) {
    const LookupCase& c = GetParam();
    // Only entries before the first [header] are searched. The value comes back trimmed at both
    // ends, although the parsed document keeps its trailing blanks.
    EXPECT_EQ(FindSetting(ParseSettings(c.file), c.key), c.found);
}

// In UTF-8 mode each code point up to U+00FF stands for one byte, so C3 83 in the file matches the
// key byte C3. A value with a bad sequence or a higher code point reads as empty as a whole: "7"
// followed by C4 80 gives "", not "7". A sequence merely cut off by the end of the value is
// dropped instead, so "75" followed by C3 gives "75".
const LookupCase kLookupCases[] = {
    {"Missing", "a=1\n", kKey, std::nullopt},
    {"ValueTrimmedBothEnds", kKey + "= \t\xCD\xE5\xF2 \t\r\n", kKey, "\xCD\xE5\xF2"s},
    {"EmptyValueIsFound", kKey + "\n", kKey, ""s},
    {"FirstOccurrence", "A=1\na=2\n", "a", "1"s},
    {"AsciiFolded", "Volume=1\n", "vOLUME", "1"s},
    {"CyrillicCaseMatters", "\xE3=1\n", "\xC3", std::nullopt},
    {"KeyTrailingBlanksIgnored", "k \t =2\n", "k", "2"s},
    {"NotAfterHeader", "a=1\n[s]\nk=2\n", "k", std::nullopt},
    {"NoLeadingSection", "[s]\nk=2\n", "k", std::nullopt},
    {"CommentIsNoEntry", ";k=1\n", "k", std::nullopt},
    {"Utf8Converted", "\xEF\xBB\xBF\xC3\x83=\xC3\x8D\xC3\xA5 \n", "\xC3", "\xCD\xE5"s},
    {"Utf8RawKeyNotMatched", "\xEF\xBB\xBF\xC3=1\n", "\xC3", std::nullopt},
    {"Utf8InvalidValueEmpty", "\xEF\xBB\xBFk=7\xFF\n", "k", ""s},
    {"Utf8AboveFFEmpty", "\xEF\xBB\xBFk=7\xC4\x80\n", "k", ""s},
    {"Utf8ThreeByteEmpty", "\xEF\xBB\xBFk=7\xE2\x82\xAC\n", "k", ""s},
    {"Utf8OverlongEmpty", "\xEF\xBB\xBFk=7\xC1\xBF\n", "k", ""s},
    {"Utf8LoneContinuationEmpty", "\xEF\xBB\xBFk=7\x80\n", "k", ""s},
    {"Utf8CutOffEndsValue", "\xEF\xBB\xBFk=75\xC3\n", "k", "75"s},
    {"Utf8CutOffLongerEndsValue", "\xEF\xBB\xBFk=7 \xE2\x82\n", "k", "7"s},
    {"Utf8BadByteInCutOffEmpty", "\xEF\xBB\xBFk=7\xE2\x41\n", "k", ""s},
};

INSTANTIATE_TEST_SUITE_P(Settings, LookupTest, testing::ValuesIn(kLookupCases),
                         [](const auto& info) { return info.param.name; });

// The match ignores ASCII case and stops at the first hit, vOlUmE, whose spelling is replaced by
// the one passed in. The later duplicate keeps both its spelling and its value.
TEST(PutSetting, RewritesKeyAsPassedAndMarksNothingElse) {
    SettingsDocument document = ParseSettings("x=0\nvOlUmE=1\nvolume=2\n");
    PutSetting(document, "VOLUME", "3");
    EXPECT_EQ(WriteSettings(document), "x = 0\r\nVOLUME = 3\r\nvolume = 2\r\n");
}

TEST(PutSetting, TakesTheTextExactlyAndReadsItBackTrimmed) {
    SettingsDocument document = ParseSettings(kKey + "=1\n");
    PutSetting(document, kKey, "  \t x  ");
    const std::string written = WriteSettings(document);
    // The blanks after '=' are the separator's one space followed by the two that belong to the
    // value.
    EXPECT_EQ(written, kKey + " =   \t x  \r\n");
    EXPECT_EQ(FindSetting(ParseSettings(written), kKey), "x");
}

TEST(Utf8Mapping, EveryByteRoundTrips) {
    std::string all;
    // The counter is an int because a char could not reach 256, and the loop would not end.
    for (int b = 0; b < 256; ++b)
        all += static_cast<char>(b);
    const std::string utf8 = BytesToUtf8(all);
    // Bytes below 0x80 stay single and the other 128 take two bytes each, 384 in total. The first
    // two-byte pair therefore starts at offset 128.
    EXPECT_EQ(utf8.size(), 128u + 2 * 128u);
    EXPECT_EQ(utf8.substr(128, 4), "\xC2\x80\xC2\x81");
    EXPECT_EQ(utf8.substr(utf8.size() - 2), "\xC3\xBF");
    EXPECT_EQ(Utf8ToBytes(utf8), all);
}

struct NumberCase {
    std::string text;
    std::int32_t number;
};

// Leading spaces and tabs are skipped, then come an optional sign and an optional '$' for
// hexadecimal or '%' for binary. Reading stops at the first character that is no digit of that
// base, so "%102" gives binary 10, which is 2. Without any digit the result is 0.
TEST(NumberText, TextToNumber) {
    // Numbers too large for 32 bits keep their low 32 bits: 4294967298 is 2^32 + 2 and gives 2.
    // The smallest value is spelled -2147483647 - 1 because the literal 2147483648 does not fit an
    // int before the minus is applied.
    const NumberCase cases[] = {
        {"50", 50},
        {"\xCD\xE5\xF2 ", 0},
        {"40 %", 40},
        {"-6", -6},
        {"$32", 50},
        {"7.9", 7},
        {"", 0},
        {" \t+12", 12},
        {"\t-$fF", -255},
        {"%1011", 11},
        {"%102", 2},
        {"$", 0},
        {"%", 0},
        {"-", 0},
        {"- 5", 0},
        {"$g", 0},
        {"12$3", 12},
        {"0050", 50},
        {"\n5", 0},
        {"2147483647", 2147483647},
        {"2147483648", -2147483647 - 1},
        {"-2147483648", -2147483647 - 1},
        {"4294967298", 2},
        {"$100000003", 3},
        // 2^64 + 7 wraps to 7 in the 64-bit accumulator.
        {"18446744073709551623", 7},
        {"$FFFFFFFFFFFFFFFFF", -1},
    };
    for (const NumberCase& c : cases)
        EXPECT_EQ(TextToNumber(c.text), c.number) << c.text;
}

TEST(NumberText, NumberToText) {
    EXPECT_EQ(NumberToText(0), "0");
    EXPECT_EQ(NumberToText(73), "73");
    EXPECT_EQ(NumberToText(-1), "-1");
    // The smallest value has no positive counterpart in 32 bits, so a conversion that simply
    // negates first would overflow here.
    EXPECT_EQ(NumberToText(-2147483647 - 1), "-2147483648");
}

} // namespace
