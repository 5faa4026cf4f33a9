/*
 * Provides the steps that the picture code shares: blank canvases, blurring, text outlines fitted
 * to a box, and the reduction to a palette. A picture is usually drawn on a canvas, then
 * BuildPalette chooses its colours and ToIndexed maps each pixel to one of them. Both read the
 * pixels unpremultiplied, and both put the limit between transparent and opaque at alpha 128.
 * Nothing is kept between calls, so the result depends only on the arguments.
 */
#include "ArtCommon.h"

#include <QHash>
#include <QPainter>
#include <QTransform>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace artgen {

QImage MakeCanvas(int width, int height, QColor fill) {
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(fill);
    return image;
}

namespace {

// One horizontal box-blur pass over premultiplied ARGB, source to destination.
void BoxBlurRows(const QImage& src, QImage& dst, int radius) {
    const int w = src.width();
    // Odd by construction, so the window is centred on its pixel: radius 3 averages 7 pixels.
    const int window = 2 * radius + 1;
    for (int y = 0; y < src.height(); ++y) {
        // The two images must be distinct and equal in size, because the sliding window still
        // reads source pixels to the left of those already written.
        const auto* in = reinterpret_cast<const QRgb*>(src.constScanLine(y));
        auto* out = reinterpret_cast<QRgb*>(dst.scanLine(y));
        int sum[4] = {0, 0, 0, 0};
        auto add = [&](int x, int sign) {
            // Clamping repeats the edge pixel beyond the row, so the divisor stays right and the
            // picture does not fade at its borders.
            const QRgb p = in[std::clamp(x, 0, w - 1)];
            sum[0] += sign * qAlpha(p);
            sum[1] += sign * qRed(p);
            sum[2] += sign * qGreen(p);
            sum[3] += sign * qBlue(p);
        };
        // Fills the window for x = 0. After that each step adds one pixel and drops one, so the
        // cost does not grow with the radius.
        for (int x = -radius; x <= radius; ++x)
            add(x, 1);
        for (int x = 0; x < w; ++x) {
            // Adding half the window rounds to nearest: a sum of 11 over 7 pixels gives (11 + 3) /
            // 7 = 2 instead of 1. All four channels round alike, so no colour exceeds its alpha
            // and the result stays valid premultiplied data.
            out[x] = qRgba((sum[1] + window / 2) / window, (sum[2] + window / 2) / window,
                           (sum[3] + window / 2) / window, (sum[0] + window / 2) / window);
            add(x - radius, -1);
            add(x + radius + 1, 1);
        }
    }
}

} // namespace

void BlurInPlace(QImage& image, int radius) {
    if (radius <= 0)
        return;
    // Averaging unpremultiplied pixels would let the hidden colour of transparent ones bleed into
    // the edges.
    image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QImage tmp(image.size(), image.format());
    const QTransform turn = QTransform().rotate(90);
    for (int pass = 0; pass < 3; ++pass) {
        BoxBlurRows(image, tmp, radius);
        // A quarter turn makes columns into rows, so the same row pass blurs vertically. A 450 x
        // 100 image is 100 x 450 here, which is why the second pass needs a buffer of its own
        // size.
        image = tmp.transformed(turn);
        QImage turned(image.size(), image.format());
        BoxBlurRows(image, turned, radius);
        image = turned.transformed(turn.inverted());
        tmp = QImage(image.size(), image.format());
    }
}

QFont OutlineFont(const QString& family, bool bold, bool italic, int stretch) {
    QFont font(family);
    // The size cancels out when TextPathInBox scales the ink to its box. A large one without
    // hinting keeps the curves close to the font's design.
    font.setPixelSize(200);
    font.setBold(bold);
    font.setItalic(italic);
    font.setStretch(stretch);
    font.setHintingPreference(QFont::PreferNoHinting);
    font.setKerning(true);
    return font;
}

QPainterPath TextPathInBox(const QString& text, const QFont& font, const QRectF& box) {
    QPainterPath path;
    path.addText(0, 0, font, text);
    // The text must have ink with some width and height, as both are divisors below. The two
    // scales are independent, so the letters stretch to the proportions of the box.
    const QRectF ink = path.boundingRect();
    QTransform t;
    // The calls act on a point in reverse order: the ink's corner moves to the origin, is scaled
    // there, then moves to the box.
    t.translate(box.left(), box.top());
    t.scale(box.width() / ink.width(), box.height() / ink.height());
    t.translate(-ink.left(), -ink.top());
    return t.map(path);
}

namespace {

struct ColourCount {
    QRgb colour;
    int count;
};

// A group of distinct colours that will become one palette entry. It must not be empty, since Mean
// divides by the pixel count; BuildPalette ensures this by leaving at least one colour on each
// side of a cut.
struct Box {
    std::vector<ColourCount> colours;
    int Channel(const ColourCount& c, int ch) const {
        return ch == 0 ? qRed(c.colour) : ch == 1 ? qGreen(c.colour) : qBlue(c.colour);
    }
    // The channel with the widest range, and that range weighted by population, decides
    // which box is split next.
    std::pair<int, long long> Widest() const {
        int best = 0;
        // Starting below zero lets red be chosen even when no channel varies. Ties go to the
        // earlier channel: ranges 10, 40, 40 pick green.
        int bestRange = -1;
        for (int ch = 0; ch < 3; ++ch) {
            int lo = 255, hi = 0;
            for (const auto& c : colours) {
                lo = std::min(lo, Channel(c, ch));
                hi = std::max(hi, Channel(c, ch));
            }
            if (hi - lo > bestRange) {
                bestRange = hi - lo;
                best = ch;
            }
        }
        // A crowded box can beat a wider one: range 30 over 100 pixels scores 3000, range 200 over
        // 10 pixels only 2000.
        long long population = 0;
        for (const auto& c : colours)
            population += c.count;
        return {best, static_cast<long long>(bestRange) * population};
    }
    QRgb Mean() const {
        // Weighted by pixel count and rounded: red 10 three times and red 20 once give (50 + 2) /
        // 4 = 13.
        long long r = 0, g = 0, b = 0, n = 0;
        for (const auto& c : colours) {
            r += static_cast<long long>(qRed(c.colour)) * c.count;
            g += static_cast<long long>(qGreen(c.colour)) * c.count;
            b += static_cast<long long>(qBlue(c.colour)) * c.count;
            n += c.count;
        }
        return qRgb(static_cast<int>((r + n / 2) / n), static_cast<int>((g + n / 2) / n),
                    static_cast<int>((b + n / 2) / n));
    }
};

// Squared distance is enough for comparing. Its largest value, black against white, is 9 * 255 *
// 255 = 585225 and fits an int.
int Distance(QRgb a, QRgb b) {
    const int dr = qRed(a) - qRed(b);
    const int dg = qGreen(a) - qGreen(b);
    const int db = qBlue(a) - qBlue(b);
    // Green weighs most for the eye; integer weights keep the choice reproducible.
    return 3 * dr * dr + 4 * dg * dg + 2 * db * db;
}

} // namespace

QVector<QRgb> BuildPalette(const QImage& image, int count, const QVector<QRgb>& reserved) {
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    QHash<QRgb, int> histogram;
    for (int y = 0; y < argb.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(argb.constScanLine(y));
        for (int x = 0; x < argb.width(); ++x) {
            if (qAlpha(line[x]) < 128)
                continue;
            const QRgb c = qRgb(qRed(line[x]), qGreen(line[x]), qBlue(line[x]));
            // Reserved colours are already in the palette; counting them would pull the means
            // towards them and use up boxes.
            if (!reserved.contains(c))
                ++histogram[c];
        }
    }
    QVector<QRgb> palette = reserved;
    // With 16 colours and one reserved, 15 boxes are left to fill. If nothing is left, the
    // reserved list is returned whole.
    const int free = count - static_cast<int>(reserved.size());
    if (free <= 0 || histogram.isEmpty())
        return palette;

    Box all;
    for (auto it = histogram.cbegin(); it != histogram.cend(); ++it)
        all.colours.push_back({it.key(), it.value()});
    // Hash order is not stable between runs; sorting makes the cut reproducible.
    std::sort(all.colours.begin(), all.colours.end(),
              [](const ColourCount& a, const ColourCount& b) { return a.colour < b.colour; });

    std::vector<Box> boxes{all};
    while (static_cast<int>(boxes.size()) < free) {
        int pick = -1;
        long long bestScore = 0;
        int pickChannel = 0;
        for (int i = 0; i < static_cast<int>(boxes.size()); ++i) {
            // A box with a single colour cannot be cut. When no other kind remains, the loop ends
            // with fewer boxes than asked for.
            if (boxes[i].colours.size() < 2)
                continue;
            const auto [ch, score] = boxes[i].Widest();
            if (pick < 0 || score > bestScore) {
                pick = i;
                bestScore = score;
                pickChannel = ch;
            }
        }
        if (pick < 0)
            break;
        // This reference is valid only until push_back below, which may move the boxes, so both
        // halves are finished before that call.
        Box& box = boxes[pick];
        std::stable_sort(box.colours.begin(), box.colours.end(),
                         [&](const ColourCount& a, const ColourCount& b) {
                             return box.Channel(a, pickChannel) < box.Channel(b, pickChannel);
                         });
        long long total = 0;
        for (const auto& c : box.colours)
            total += c.count;
        long long running = 0;
        std::size_t cut = 1;
        // Cuts after the colour that brings the count to half the pixels. Counts 5, 1, 1, 1 cut
        // after the first; counts 1, 1, 6 never get there, and the loop bound still leaves the
        // last colour for the upper box.
        for (std::size_t i = 0; i + 1 < box.colours.size(); ++i) {
            running += box.colours[i].count;
            cut = i + 1;
            if (2 * running >= total)
                break;
        }
        Box upper;
        upper.colours.assign(box.colours.begin() + static_cast<std::ptrdiff_t>(cut),
                             box.colours.end());
        box.colours.resize(cut);
        boxes.push_back(std::move(upper));
    }
    for (const Box& box : boxes) {
        const QRgb mean = box.Mean();
        // Two boxes can average to the same colour, or to a reserved one, so the palette may be
        // shorter than `count`.
        if (!palette.contains(mean))
            palette.push_back(mean);
    }
    return palette;
}

QImage ToIndexed(const QImage& image, const QVector<QRgb>& palette, int transparentIndex) {
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    QImage out(argb.size(), QImage::Format_Indexed8);
    // Indices are stored as bytes, so the palette may hold at most 256 entries.
    out.setColorTable(palette);
    QHash<QRgb, int> cache;
    for (int y = 0; y < argb.height(); ++y) {
        const auto* in = reinterpret_cast<const QRgb*>(argb.constScanLine(y));
        uchar* line = out.scanLine(y);
        for (int x = 0; x < argb.width(); ++x) {
            if (transparentIndex >= 0 && qAlpha(in[x]) < 128) {
                line[x] = static_cast<uchar>(transparentIndex);
                continue;
            }
            const QRgb c = qRgb(qRed(in[x]), qGreen(in[x]), qBlue(in[x]));
            // Each distinct colour is searched for once; flat areas then cost one lookup per
            // pixel.
            auto it = cache.constFind(c);
            if (it == cache.constEnd()) {
                int best = -1;
                int bestDistance = 0;
                for (int i = 0; i < palette.size(); ++i) {
                    // Keeps opaque pixels off the transparent entry even when its colour matches,
                    // so at least one other entry is needed.
                    if (i == transparentIndex)
                        continue;
                    const int d = Distance(c, palette[i]);
                    // The strict comparison gives ties to the lowest index, which keeps the output
                    // reproducible.
                    if (best < 0 || d < bestDistance) {
                        best = i;
                        bestDistance = d;
                    }
                }
                it = cache.insert(c, best);
            }
            line[x] = static_cast<uchar>(*it);
        }
    }
    return out;
}

} // namespace artgen
