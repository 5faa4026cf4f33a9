// The pure parts: cutting fields out of a block shorter than 128 bytes, and the file part.

#include "TagLine.h"

#include <gtest/gtest.h>

#include <string_view>
#include <vector>

namespace {

using namespace playback;

std::vector<std::uint8_t> Bytes(std::string_view s) {
    return {s.begin(), s.end()};
}

TEST(CutTagFields, ShortBlockReadsAsZeroFilled) {
    // 40 bytes: the artist field is cut off by the block's end, the year lies beyond it.
    const auto block = Bytes(std::string(33, 'x') + " Tail  ");
    const TagFields fields = CutTagFields(block);
    EXPECT_EQ(fields.artist, "Tail");
    EXPECT_EQ(fields.year, "");
}

TEST(CutTagFields, EmptyBlock) {
    const TagFields fields = CutTagFields({});
    EXPECT_EQ(fields.artist, "");
    EXPECT_EQ(fields.year, "");
}

TEST(CutTagFields, OnlyTheFirst128BytesCount) {
    // A longer span (a fuzzer's input) must not shift the fields.
    auto block = Bytes(std::string(93, ' ') + "2001" + std::string(31, ' ') + "9999");
    ASSERT_EQ(block.size(), 132u);
    EXPECT_EQ(CutTagFields(block).year, "2001");
}

struct FilePartCase {
    const char* path;
    const char* filePart;
};

class FilePartTest : public testing::TestWithParam<FilePartCase> {};

TEST_P(FilePartTest, TextAfterTheLastSeparator) {
    EXPECT_EQ(FilePart(QString::fromUtf8(GetParam().path)), QString::fromUtf8(GetParam().filePart));
}

INSTANTIATE_TEST_SUITE_P(Paths, FilePartTest,
                         testing::Values(FilePartCase{R"(D:\Music\track.mp3)", "track.mp3"},
                                         FilePartCase{"/home/user/music/track.mp3", "track.mp3"},
                                         FilePartCase{R"(/music/a\b.mp3)", "b.mp3"},
                                         FilePartCase{R"(C:\dir/mixed\name.ogg)", "name.ogg"},
                                         FilePartCase{"track.mp3", "track.mp3"},
                                         FilePartCase{"/music/", ""},
                                         FilePartCase{"/музыка/Песня.mp3", "Песня.mp3"},
                                         FilePartCase{"", ""}));

TEST(TagLine, SpacesStandAroundEmptyFields) {
    EXPECT_EQ(TagLine({}, QStringLiteral("a.mp3")), QStringLiteral("     a.mp3    "));
    EXPECT_EQ(TagLine({"Some Band", "1999"}, QStringLiteral("track.mp3")),
              QStringLiteral("Some Band     track.mp3    1999"));
}

} // namespace
