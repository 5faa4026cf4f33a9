#pragma once

#include <QColor>
#include <QFont>
#include <QImage>
#include <QPainterPath>
#include <QRectF>
#include <QVector>

namespace artgen {

// A premultiplied ARGB canvas filled with one colour; every picture starts from one.
QImage MakeCanvas(int width, int height, QColor fill);

// Three box-blur passes approximate a Gaussian well enough for glows and halos, and stay
// deterministic (integer arithmetic only).
void BlurInPlace(QImage& image, int radius);

// The outline of a text, moved and scaled so that its ink box fills `box` exactly.
// Drawing glyph outlines instead of rasterised text keeps the pictures independent of
// the font engine's hinting.
QPainterPath TextPathInBox(const QString& text, const QFont& font, const QRectF& box);

// A font by family name at a large pixel size, for outline extraction.
QFont OutlineFont(const QString& family, bool bold, bool italic, int stretch = 100);

// Picks at most `count` colours for `image` by median cut. `reserved` colours come first
// and are kept exact; transparent pixels are ignored.
QVector<QRgb> BuildPalette(const QImage& image, int count, const QVector<QRgb>& reserved);

// Maps every pixel to its nearest palette entry without dithering, so that flat areas in
// a reserved colour stay exactly that colour. Pixels with alpha below 128 map to index
// `transparentIndex` when it is not negative.
QImage ToIndexed(const QImage& image, const QVector<QRgb>& palette, int transparentIndex = -1);

} // namespace artgen
