#include "SpectrumPictures.h"

#include <algorithm>
#include <cmath>

namespace visual {
namespace {

constexpr double BarHeightScale = 180.0;
constexpr int LevelFullScale = 32768;
constexpr QRgb Black = 0xFF000000;

// Format_RGB32 stores every colour exactly, which the pixel-for-pixel pictures rely on.
constexpr QImage::Format PictureFormat = QImage::Format_RGB32;

QRgb ToRgb(ui::Colour colour) {
    return ui::ToQColor(colour).rgb();
}

QImage BlackImage(int width, int height) {
    QImage image(width, height, PictureFormat);
    image.fill(Black);
    return image;
}

// Fills columns 0 .. width - 1 of rows first .. last; the caller has clipped both. The rows
// are found from bits(): scanLine() checks for sharing at every call.
void FillRows(uchar* bits, qsizetype stride, int first, int last, int width, QRgb rgb) {
    for (int y = first; y <= last; ++y) {
        auto* line = reinterpret_cast<QRgb*>(bits + y * stride);
        std::fill(line, line + width, rgb);
    }
}

} // namespace

QImage BlankBarPicture() {
    return BlackImage(BarWidth, BarRows);
}
QImage BlankLevelMeterPicture() {
    return BlackImage(MeterWidth, MeterRows);
}

int BarHeight(float bin) {
    const double height = std::sqrt(static_cast<double>(bin)) * BarHeightScale;
    // NaN fails both comparisons; clipping before the conversion keeps it defined.
    if (!(height > 0.0))
        return 0;
    if (height >= BarRows)
        return BarRows;
    // The default rounding mode rounds a half to the even neighbour: 22.5 -> 22, 67.5 -> 68.
    return static_cast<int>(std::nearbyint(height));
}

int LevelMeterWidth(std::uint16_t half) {
    return std::min(static_cast<int>(half) * MeterWidth / LevelFullScale, MeterWidth);
}

void DrawBarOver(QImage& image, float bin, ui::Colour colour) {
    uchar* bits = image.bits();
    const qsizetype stride = image.bytesPerLine();
    const int height = BarHeight(bin);
    FillRows(bits, stride, 0, BarRows - 1, BarWidth, ToRgb(PictureBackground));
    if (height > 0)
        FillRows(bits, stride, BarRows - height, BarRows - 1, BarWidth, ToRgb(colour));
    for (int y = 66; y >= 2; y -= 4)
        FillRows(bits, stride, y, y, BarWidth, Black);
}

void DrawLevelMeterOver(QImage& image, std::uint32_t level, ui::Colour colour) {
    uchar* bits = image.bits();
    const qsizetype stride = image.bytesPerLine();
    const int top = LevelMeterWidth(static_cast<std::uint16_t>(level >> 16));
    const int bottom = LevelMeterWidth(static_cast<std::uint16_t>(level & 0xFFFF));
    const QRgb rgb = ToRgb(colour);
    FillRows(bits, stride, 0, 2, MeterWidth, ToRgb(PictureBackground));
    FillRows(bits, stride, 0, 2, top, rgb);
    FillRows(bits, stride, 6, 8, MeterWidth, ToRgb(PictureBackground));
    FillRows(bits, stride, 6, 8, bottom, rgb);
    for (int y = 0; y < MeterRows; ++y) {
        auto* line = reinterpret_cast<QRgb*>(bits + y * stride);
        for (int x = 377; x >= 1; x -= 8)
            line[x] = Black;
    }
}

QImage DrawBar(float bin, ui::Colour colour) {
    QImage image = BlankBarPicture();
    DrawBarOver(image, bin, colour);
    return image;
}

QImage DrawLevelMeter(std::uint32_t level, ui::Colour colour) {
    QImage image = BlankLevelMeterPicture();
    DrawLevelMeterOver(image, level, colour);
    return image;
}

} // namespace visual
