/*
 * Compares the drawn spectrum bar and level meter, pixel by pixel, with pictures worked out here
 * from a height or width. Tables of named cases feed the parameterised tests, and the separator
 * helpers say which rows or columns stay black whatever the value. The remaining tests pin single
 * rows, the scaling of the meter and the blank pictures. The tests share only constants, so they
 * can run in any order.
 */
#include "SpectrumPictures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <set>

namespace {

constexpr ui::Colour Blue = ui::Rgb(1, 72, 187);
constexpr ui::Colour Green = ui::Rgb(53, 246, 12);
const QRgb Black = qRgb(0, 0, 0);
const QRgb Background = qRgb(17, 17, 17);

// Takes red from the lowest byte of a Colour, where QRgb holds blue, so the two cannot be compared
// without this conversion.
QRgb Rgb(ui::Colour c) {
    return qRgb(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
}

// Rows 2, 6, 10 ... 66 counted from the top, so the grid does not move with the bar's height.
bool IsBarSeparatorRow(int y) {
    return y >= 2 && y <= 66 && (y - 2) % 4 == 0;
}
// Columns 1, 9, 17 ... 377. Column 0 is not among them, which lets a meter of width 1 show a
// coloured pixel.
bool IsMeterSeparatorColumn(int x) {
    return x >= 1 && x <= 377 && (x - 1) % 8 == 0;
}

// The height counts rows up from the bottom, separator rows included.
struct BarCase {
    const char* name;
    float bin;
    int height;
};

class BarPicture : public testing::TestWithParam<BarCase> {};

TEST_P(BarPicture, MatchesItsHeightPixelByPixel) {
    const BarCase& c = GetParam();
    EXPECT_EQ(visual::BarHeight(c.bin), c.height);
    const QImage image = visual::DrawBar(c.bin, Blue);
    ASSERT_EQ(image.size(), QSize(8, 70));
    for (int y = 0; y < 70; ++y) {
        // The separator is tested first because it stays black inside the coloured part too. A
        // height of 22 colours the other rows from 70 - 22 = 48 downwards.
        const QRgb want = IsBarSeparatorRow(y) ? Black
                          : y >= 70 - c.height ? Rgb(Blue)
                                               : Background;
        // ASSERT ends the case at the first wrong pixel; EXPECT could report all 560.
        for (int x = 0; x < 8; ++x)
            ASSERT_EQ(image.pixel(x, y), want) << "x " << x << " y " << y;
    }
}

// (69.5 / 180)^2 is where the height reaches 70; the float nearest to it lies just above, and
// the next float below it still gives 69.4999...
const float FullFrom = static_cast<float>((69.5 / 180.0) * (69.5 / 180.0));

// The heights follow 180 * sqrt(bin), rounded half to even and held within 0 to 70: 1/64 gives
// 22.5 and so 22, 9/64 gives 67.5 and so 68, 0.25 gives 90 and so 70. The names become part of the
// test names, so they must be unique and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Bins, BarPicture,
    testing::Values(BarCase{"zero", 0.0f, 0},
                    BarCase{"oneSixtyFourthIsHalfwayToEven", 1.0f / 64, 22},
                    BarCase{"sixtySevenAndAHalfIsRoundedUpToEven", 9.0f / 64, 68},
                    BarCase{"quarterOfQuarter", 0.0625f, 45},
                    BarCase{"quarterOverflows", 0.25f, 70}, BarCase{"fullFrom", FullFrom, 70},
                    BarCase{"justBelowFull", std::nextafter(FullFrom, 0.0f), 69},
                    BarCase{"one", 1.0f, 70}, BarCase{"negative", -0.5f, 0},
                    BarCase{"nan", std::numeric_limits<float>::quiet_NaN(), 0},
                    BarCase{"infinity", std::numeric_limits<float>::infinity(), 70}),
    [](const testing::TestParamInfo<BarCase>& info) { return std::string(info.param.name); });

// Names the rows outright instead of using the helper, so an error in the helper's grid cannot
// hide here.
TEST(BarPicture, SixtyFourthShowsRowsFortyEightToSixtyNine) {
    const QImage image = visual::DrawBar(1.0f / 64, Green);
    EXPECT_EQ(image.pixel(0, 47), Background);
    EXPECT_EQ(image.pixel(0, 48), Rgb(Green));
    EXPECT_EQ(image.pixel(7, 69), Rgb(Green));
    for (int y : {50, 54, 58, 62, 66})
        EXPECT_EQ(image.pixel(3, y), Black) << y;
}

// The high 16 bits of the level set the top bar's width, the low 16 bits the bottom one's.
struct MeterCase {
    const char* name;
    std::uint32_t level;
    int topWidth;
    int bottomWidth;
};

class MeterPicture : public testing::TestWithParam<MeterCase> {};

TEST_P(MeterPicture, MatchesItsWidthsPixelByPixel) {
    const MeterCase& c = GetParam();
    const QImage image = visual::DrawLevelMeter(c.level, Green);
    ASSERT_EQ(image.size(), QSize(385, 9));
    for (int y = 0; y < 9; ++y) {
        for (int x = 0; x < 385; ++x) {
            // Black remains for the gap in rows 3 to 5 and for the separator columns, which still
            // count towards the width.
            QRgb want = Black;
            if (y <= 2 && !IsMeterSeparatorColumn(x))
                want = x < c.topWidth ? Rgb(Green) : Background;
            else if (y >= 6 && !IsMeterSeparatorColumn(x))
                want = x < c.bottomWidth ? Rgb(Green) : Background;
            ASSERT_EQ(image.pixel(x, y), want) << "x " << x << " y " << y;
        }
    }
}

// Each half scales as half * 385 / 32768, truncated: 85 gives 0.998 and so 0, 86 gives 1.01 and so
// 1. The u suffix matters at 32768, which shifted by 16 no longer fits a signed int.
INSTANTIATE_TEST_SUITE_P(
    Levels, MeterPicture,
    testing::Values(MeterCase{"silence", 0, 0, 0},
                    MeterCase{"eightyFiveIsBelowOneColumn", 85 << 16 | 85, 0, 0},
                    MeterCase{"eightySixTopOnly", 86u << 16, 1, 0},
                    MeterCase{"eightySixBottomOnly", 86, 0, 1},
                    MeterCase{"halfScale", 16384u << 16 | 16384, 192, 192},
                    MeterCase{"justBelowFull", 32767u << 16 | 32767, 384, 384},
                    MeterCase{"fullScale", 32768u << 16 | 32768, 385, 385},
                    MeterCase{"overFullIsClipped", 65535u << 16 | 16384, 385, 192},
                    MeterCase{"allBitsSet", 0xFFFFFFFFu, 385, 385}),
    [](const testing::TestParamInfo<MeterCase>& info) { return std::string(info.param.name); });

// Without the clip, 65535 would come to 769 columns.
TEST(LevelMeterWidth, TruncatesAndClips) {
    const std::set<std::pair<int, int>> cases = {
        {0, 0}, {85, 0}, {86, 1}, {16384, 192}, {32767, 384}, {32768, 385}, {65535, 385}};
    for (auto [half, width] : cases)
        EXPECT_EQ(visual::LevelMeterWidth(static_cast<std::uint16_t>(half)), width) << half;
}

// Blank is not the same as zero: a bar of height 0 shows Background between its separators, a
// blank one is black throughout.
TEST(BlankPictures, AreBlackAtTheirSizes) {
    for (const QImage& image : {visual::BlankBarPicture(), visual::BlankLevelMeterPicture()})
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                ASSERT_EQ(image.pixel(x, y), Black);
    EXPECT_EQ(visual::BlankBarPicture().size(), QSize(8, 70));
    EXPECT_EQ(visual::BlankLevelMeterPicture().size(), QSize(385, 9));
}

} // namespace
