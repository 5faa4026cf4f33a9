/*
 * Paints the About window's background in layers on a single canvas. The haze is written straight
 * into the pixels, then the bars, the arc, the name, the frame and the headphones are painted over
 * it with QPainter. Later layers cover earlier ones, so the order of calls is part of the picture.
 * Coordinates are fixed for 320 x 320, and the label rectangles have to be kept in step with them
 * by hand.
 */
#include "AboutPicture.h"

#include "ArtCommon.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace artgen {

namespace {

const QColor kGround(1, 0, 0);
const QColor kFrame(82, 81, 81);
const QColor kNameBlue(12, 116, 182);
// The haze, the arc and the bars stay above this row so the name below stands on black.
const int kTopBandEnd = 68;

// Replaces whole rows rather than blending, so it must run before anything else is drawn in the
// band. Where vy is 0 the sums come to (1, 0, 0), which equals kGround, so the haze ends without a
// visible edge.
void DrawHaze(QImage& canvas) {
    for (int y = 0; y < kTopBandEnd; ++y) {
        // The cast holds only for a canvas with 32 bits per pixel.
        auto* line = reinterpret_cast<QRgb*>(canvas.scanLine(y));
        // Brightest a little above the middle of the band, gone by its lower edge.
        const double vy = std::exp(-std::pow((y - 30.0) / 22.0, 2.0)) *
                          std::clamp((kTopBandEnd - 2.0 - y) / 14.0, 0.0, 1.0);
        for (int x = 0; x < canvas.width(); ++x) {
            const double vx = std::exp(-std::pow((x - 175.0) / 120.0, 2.0));
            const double grey = 0.6 * vy; // blue-grey at the sides
            const double blue = vy * vx;  // turning blue towards the middle
            // At x 175, y 30 both vx and vy are 1, so grey is 0.6 and blue 1, and the pixel
            // becomes (21, 68, 142).
            const int r = std::clamp(int(1 + 24 * grey + 6 * blue), 0, 255);
            const int g = std::clamp(int(28 * grey + 52 * blue), 0, 255);
            const int b = std::clamp(int(38 * grey + 120 * blue), 0, 255);
            line[x] = qRgb(r, g, b);
        }
    }
}

void DrawSpectrum(QPainter& p) {
    // A fixed linear congruential sequence gives the bars their ragged tops reproducibly.
    std::uint32_t state = 20261222u;
    // The sequence relies on unsigned arithmetic wrapping at 2^32. The upper 24 bits divided by
    // 2^24 give a value from 0 up to, but not including, 1.
    auto next = [&state] {
        state = state * 1664525u + 1013904223u;
        return (state >> 8) / double(1 << 24);
    };
    const int baseline = 64;
    for (int x = 55; x <= 303; x += 4) {
        const double peak = std::exp(-std::pow((x - 197.0) / 70.0, 2.0));
        // With steps of 4 from 55 this holds for x 191, 195, 199 and 203, which get the full 64
        // rows. These bars do not call next(), so changing the range also changes the heights of
        // the bars to their right.
        const bool summit = x >= 190 && x <= 205;
        double height = summit ? baseline : (8 + 48 * peak) * (0.65 + 0.45 * next());
        // The formula peaks below (8 + 48) * 1.1 = 61.6, so this limit only takes effect if the
        // factors are raised; it keeps bars from leaving the top of the picture.
        height = std::min<double>(height, baseline);
        const QRectF bar(x, baseline - height, 2, height);
        // The gradient is set up per bar from its own top, so short bars run through the whole
        // fade as well.
        QLinearGradient fill(0, bar.top(), 0, baseline);
        fill.setStops({{0.0, QColor(90, 170, 240, 220)},
                       {0.5, QColor(30, 110, 210, 170)},
                       {1.0, QColor(10, 60, 150, 40)}});
        p.setPen(Qt::NoPen);
        p.setBrush(fill);
        p.drawRect(bar);
    }
}

void DrawArc(QImage& canvas) {
    QPainterPath arc;
    arc.moveTo(0, 44);
    arc.quadTo(80, 46, 160, 59);
    // The glow gets a transparent layer of its own, so that the blur softens only the arc and not
    // the haze and bars already on the canvas.
    QImage glow = MakeCanvas(canvas.width(), canvas.height(), Qt::transparent);
    {
        QPainter g(&glow);
        g.setRenderHint(QPainter::Antialiasing);
        // Spans the same x range as the arc, which therefore fades to nothing exactly at its right
        // end.
        QLinearGradient fade(0, 0, 160, 0);
        fade.setStops({{0.0, QColor(80, 170, 255, 255)},
                       {0.7, QColor(60, 150, 255, 200)},
                       {1.0, QColor(40, 120, 255, 0)}});
        g.setPen(QPen(QBrush(fade), 5.0, Qt::SolidLine, Qt::FlatCap));
        g.drawPath(arc);
    }
    // The painter on the glow has ended with the block above, before the pixels are changed
    // directly.
    BlurInPlace(glow, 2);
    QPainter p(&canvas);
    p.setRenderHint(QPainter::Antialiasing);
    p.drawImage(0, 0, glow);
    QLinearGradient core(0, 0, 160, 0);
    core.setStops({{0.0, QColor(200, 235, 255, 255)},
                   {0.6, QColor(120, 200, 255, 200)},
                   {1.0, QColor(80, 160, 255, 0)}});
    p.setPen(QPen(QBrush(core), 1.6, Qt::SolidLine, Qt::FlatCap));
    p.drawPath(arc);
}

void DrawName(QPainter& p) {
    // The name is kept as a path rather than drawn as text because the rim is cut out of the same
    // outline.
    const QPainterPath name =
        TextPathInBox(QStringLiteral("Tarvolo"),
                      OutlineFont(QStringLiteral("DejaVu Sans"), true, false, QFont::Condensed),
                      QRectF(QPointF(117, 68), QPointF(201, 98)));
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(kNameBlue);
    p.drawPath(name);
    // The light rim along the upper edges: the glyphs minus themselves shifted down.
    const QPainterPath rim = name.subtracted(name.translated(0, 2.0));
    p.setBrush(QColor(190, 230, 255, 210));
    p.drawPath(rim);
}

void DrawFrame(QPainter& p) {
    p.setRenderHint(QPainter::Antialiasing);
    // A pen one pixel wide centred on half coordinates fills whole pixels, so the straight edges
    // stay sharp. The opaque brush wipes the inside, hence the headphones come afterwards.
    p.setPen(QPen(kFrame, 1.0));
    p.setBrush(kGround);
    p.drawRoundedRect(QRectF(QPointF(18.5, 116.5), QPointF(301.5, 281.5)), 4, 4);
}

void DrawHeadphones(QPainter& p) {
    p.setRenderHint(QPainter::Antialiasing);
    // Headband: a silver arch from cup to cup.
    QPainterPath band;
    band.moveTo(226, 240);
    band.cubicTo(222, 195, 284, 195, 280, 240);
    QLinearGradient silver(0, 200, 0, 240);
    silver.setStops(
        {{0.0, QColor(236, 238, 242)}, {0.5, QColor(168, 172, 180)}, {1.0, QColor(112, 116, 124)}});
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor(60, 62, 68), 7.0, Qt::SolidLine, Qt::RoundCap));
    p.drawPath(band);
    // Five pixels over the seven drawn before leave a dark edge one pixel wide on both sides of
    // the silver.
    p.setPen(QPen(QBrush(silver), 5.0, Qt::SolidLine, Qt::RoundCap));
    p.drawPath(band);
    p.setPen(QPen(QColor(250, 252, 255, 160), 1.0, Qt::SolidLine, Qt::RoundCap));
    p.drawPath(band.translated(0, -1.5));
    // The leather padding under the arch.
    QPainterPath padding;
    padding.moveTo(236, 214);
    padding.cubicTo(244, 206, 262, 206, 270, 214);
    p.setPen(QPen(QColor(34, 34, 38), 3.0, Qt::SolidLine, Qt::RoundCap));
    p.drawPath(padding);
    p.setPen(QPen(QColor(70, 70, 76), 1.0, Qt::SolidLine, Qt::RoundCap));
    p.drawPath(padding.translated(0, 1.2));

    // Ear cups: black shells with a grey rim catching the light.
    for (const double cx : {229.0, 277.0}) {
        // Covers the end of the headband. The cup starts at y 240 and hides the yoke's last four
        // rows.
        const QRectF yoke(cx - 2.5, 232, 5, 12);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(150, 154, 160));
        p.drawRect(yoke);
        const QRectF cup(cx - 12, 240, 24, 29);
        // The centre is shifted up and to the left on both cups, matching the side of the glint
        // below.
        QRadialGradient shell(cup.center() + QPointF(-4, -6), 16);
        shell.setStops(
            {{0.0, QColor(48, 48, 52)}, {0.5, QColor(16, 16, 18)}, {1.0, QColor(4, 4, 5)}});
        p.setPen(QPen(QColor(96, 98, 104), 1.2));
        p.setBrush(shell);
        p.drawRoundedRect(cup.adjusted(0.5, 0.5, -0.5, -0.5), 10, 12);
        // The cushion faces inwards, towards the other cup.
        const double inner = cx < 253 ? cup.right() - 5 : cup.left() + 1;
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(26, 26, 28));
        // 253 is midway between the cup centres. The left cup spans x 217 to 241 and has its
        // cushion at 236 to 240; the right one has it at 266 to 270.
        p.drawRoundedRect(QRectF(inner, cup.top() + 3, 4, cup.height() - 6), 2, 2);
        // A round cap on the outside of the shell with a glint at its upper left.
        const QPointF capCentre(cx < 253 ? cx - 2 : cx + 2, cup.center().y());
        p.setPen(QPen(QColor(70, 72, 78), 1.0));
        p.setBrush(QColor(12, 12, 14));
        p.drawEllipse(capCentre, 6.5, 8.5);
        p.setPen(QPen(QColor(200, 204, 212, 150), 1.0, Qt::SolidLine, Qt::RoundCap));
        p.setBrush(Qt::NoBrush);
        // Qt counts arcs in sixteenths of a degree, anticlockwise from three o'clock: this one
        // runs from 100 to 170 degrees, the upper left.
        p.drawArc(QRectF(capCentre - QPointF(5, 7), QSizeF(10, 14)), 100 * 16, 70 * 16);
    }
}

} // namespace

// Given as x, y, width, height. The headphones start at about x 217 and y 202, so a label moved or
// widened into that corner would run over them.
QVector<QRect> AboutLabelRects() {
    return {{20, 295, 95, 15},  {140, 295, 150, 15}, {120, 124, 65, 15}, {30, 250, 165, 15},
            {30, 144, 265, 15}, {30, 160, 265, 15},  {30, 176, 265, 15}, {50, 200, 130, 30}};
}

QImage DrawAboutPicture() {
    QImage canvas = MakeCanvas(320, 320, kGround);
    DrawHaze(canvas);
    {
        QPainter p(&canvas);
        DrawSpectrum(p);
    }
    // DrawArc opens its own painter on the canvas, and a QImage takes only one at a time, so the
    // painters before and after it are confined to blocks.
    DrawArc(canvas);
    {
        QPainter p(&canvas);
        DrawName(p);
        DrawFrame(p);
        DrawHeadphones(p);
    }
    return canvas.convertToFormat(QImage::Format_RGB888);
}

} // namespace artgen
