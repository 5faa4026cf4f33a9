#pragma once
// The two pictures of the visualiser as pure functions: one spectrum bar from one FFT bin, and
// the two-channel level meter from one level value. Safe from any thread.

#include "Colour.h"

#include <QImage>
#include <QSize>
#include <cstdint>

namespace visual {

inline constexpr int BarWidth = 8;
inline constexpr int BarRows = 70;
inline constexpr int MeterWidth = 385;
inline constexpr int MeterRows = 9;

inline constexpr ui::Colour PictureBackground = ui::Rgb(17, 17, 17);

// Black, as the views show before the first pass.
QImage BlankBarPicture();
QImage BlankLevelMeterPicture();

// sqrt(bin) * 180 rounded half to even, clipped to 0..70; a NaN or negative bin gives 0.
int BarHeight(float bin);
// half * 385 / 32768 truncated, clipped to the meter's 385 columns.
int LevelMeterWidth(std::uint16_t half);

// 8 x 70: background above, colour from row 70 - height down, black rows 2, 6, ..., 66.
QImage DrawBar(float bin, ui::Colour colour);
// 385 x 9: the right channel (bits 16..31) in rows 0..2, the left (bits 0..15) in rows 6..8,
// rows 3..5 black, black columns 1, 9, ..., 377.
QImage DrawLevelMeter(std::uint32_t level, ui::Colour colour);

// The same pictures drawn over an image made by BlankBarPicture or BlankLevelMeterPicture (or
// a copy drawn by these), so that a loop can reuse its images instead of allocating new ones.
// Every pixel the picture fixes is written; rows 3..5 of the meter keep their black.
void DrawBarOver(QImage& image, float bin, ui::Colour colour);
void DrawLevelMeterOver(QImage& image, std::uint32_t level, ui::Colour colour);

} // namespace visual
