#include "AppIcon.h"

#include "ArtCommon.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <algorithm>
#include <cmath>

namespace artgen {

namespace {

// Layout on a 256-unit grid; every edge is snapped to whole pixels of the target size so
// that the small icons stay crisp.
struct Grid {
    double f;
    double Snap(double units) const { return std::round(units * f); }
    QRectF Rect(double l, double t, double r, double b) const {
        return QRectF(QPointF(Snap(l), Snap(t)), QPointF(Snap(r), Snap(b)));
    }
};

QPainterPath PulsePath(const QRectF& screen) {
    // Flat, a small wave, a sharp spike up and down, a recovery bump, flat again.
    static const double kShape[][2] = {
        {0.00, 0.55}, {0.22, 0.55}, {0.28, 0.45}, {0.34, 0.55}, {0.42, 0.55},
        {0.47, 0.12}, {0.54, 0.90}, {0.60, 0.42}, {0.64, 0.55}, {0.74, 0.55},
        {0.80, 0.47}, {0.86, 0.55}, {1.00, 0.55},
    };
    QPainterPath path;
    for (std::size_t i = 0; i < std::size(kShape); ++i) {
        const QPointF pt(screen.left() + kShape[i][0] * screen.width(),
                         screen.top() + kShape[i][1] * screen.height());
        if (i == 0)
            path.moveTo(pt);
        else
            path.lineTo(pt);
    }
    return path;
}

} // namespace

// Below 32 pixels gradients and anti-aliased edges turn to mush, so the small icons are
// laid out pixel by pixel with hard edges.
QImage DrawTinyIcon(int size) {
    QImage image = MakeCanvas(size, size, Qt::transparent);
    const int top = static_cast<int>(std::lround(size * 0.12));
    const int bottom = static_cast<int>(std::lround(size * 0.76));
    const QRect body(QPoint(0, top), QPoint(size - 1, bottom));
    const QRect screen = body.adjusted(2, 2, -2, -2);
    const int centre = size / 2;
    const int neckWidth = size >= 22 ? 4 : 2;

    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing, false);
    p.fillRect(QRect(QPoint(centre - neckWidth / 2, bottom + 1),
                     QPoint(centre + neckWidth / 2 - 1, size - 3)),
               QColor(96, 98, 104));
    const QRect base(QPoint(size / 4, size - 2), QPoint(size - 1 - size / 4, size - 2));
    p.fillRect(base, QColor(150, 152, 158));
    p.fillRect(base.translated(0, 1), QColor(62, 64, 70));

    p.fillRect(body, QColor(52, 54, 60));
    p.fillRect(body.adjusted(1, 1, -1, -1), QColor(178, 180, 186));
    p.fillRect(QRect(body.left() + 1, body.top() + 1, body.width() - 2, 1), QColor(226, 228, 232));
    for (int y = screen.top(); y <= screen.bottom(); ++y) {
        const double t = double(y - screen.top()) / std::max(1, screen.height() - 1);
        p.fillRect(QRect(screen.left(), y, screen.width(), 1),
                   QColor(int(48 - 34 * t), int(124 - 72 * t), int(232 - 82 * t)));
    }
    // Pixel by pixel: a flat trace, one column up to the top of the glass, two columns down
    // to its bottom, one back to the middle, so the spike keeps its slant.
    const int mid = screen.top() + screen.height() / 2;
    const int spike = screen.left() + screen.width() * 2 / 5;
    const QPolygon line{QPoint(screen.left(), mid),  QPoint(spike - 1, mid),
                        QPoint(spike, screen.top()), QPoint(spike + 2, screen.bottom()),
                        QPoint(spike + 3, mid),      QPoint(screen.right(), mid)};
    p.setPen(QPen(QColor(214, 250, 255), 1));
    p.drawPolyline(line);
    return image;
}

QImage DrawAppIcon(int size) {
    if (size <= 24)
        return DrawTinyIcon(size);
    QImage image = MakeCanvas(size, size, Qt::transparent);
    const Grid g{size / 256.0};

    const QRectF body = g.Rect(8, 30, 248, 192);
    const QRectF screen = g.Rect(28, 48, 228, 172);
    const QRectF neck = g.Rect(104, 192, 152, 218);
    const QRectF base = g.Rect(60, 214, 196, 236);
    const double radius = std::max(1.0, 16 * g.f);
    const double outline = std::max(1.0, 4 * g.f);

    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing, true);

    // Stand first, so the body overlaps the top of the neck.
    QLinearGradient standFill(0, neck.top(), 0, base.bottom());
    standFill.setStops({{0.0, QColor(120, 122, 128)}, {1.0, QColor(88, 90, 96)}});
    p.setPen(Qt::NoPen);
    p.setBrush(standFill);
    p.drawRect(neck);
    QLinearGradient baseFill(0, base.top(), 0, base.bottom());
    baseFill.setStops({{0.0, QColor(196, 198, 204)}, {1.0, QColor(110, 112, 118)}});
    p.setBrush(baseFill);
    p.setPen(QPen(QColor(52, 54, 60), outline));
    const double inset = outline / 2;
    p.drawRoundedRect(base.adjusted(inset, inset, -inset, -inset), radius / 2, radius / 2);

    QLinearGradient bodyFill(0, body.top(), 0, body.bottom());
    bodyFill.setStops(
        {{0.0, QColor(222, 224, 229)}, {0.5, QColor(176, 178, 184)}, {1.0, QColor(132, 134, 140)}});
    p.setBrush(bodyFill);
    p.drawRoundedRect(body.adjusted(inset, inset, -inset, -inset), radius, radius);

    QLinearGradient screenFill(0, screen.top(), 0, screen.bottom());
    screenFill.setStops({{0.0, QColor(52, 128, 232)}, {1.0, QColor(14, 52, 150)}});
    p.setBrush(screenFill);
    p.setPen(QPen(QColor(30, 36, 52), outline));
    p.drawRoundedRect(screen, radius / 3, radius / 3);

    p.save();
    p.setClipRect(screen.adjusted(outline, outline, -outline, -outline));
    // A soft sheen over the upper part of the glass.
    QRadialGradient sheen(screen.left() + screen.width() * 0.3, screen.top(),
                          screen.width() * 0.75);
    sheen.setStops({{0.0, QColor(255, 255, 255, 70)}, {1.0, QColor(255, 255, 255, 0)}});
    p.setPen(Qt::NoPen);
    p.setBrush(sheen);
    p.drawRect(screen);
    const QRectF trace = screen.adjusted(outline, outline, -outline, -outline);
    const QPainterPath pulse = PulsePath(trace);
    if (size >= 48) {
        // A wider translucent stroke under the line makes it glow.
        p.setPen(
            QPen(QColor(150, 230, 255, 90), 12 * g.f, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(Qt::NoBrush);
        p.drawPath(pulse);
    }
    p.setPen(QPen(QColor(210, 248, 255), std::max(1.0, 6 * g.f), Qt::SolidLine, Qt::RoundCap,
                  Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    p.drawPath(pulse);
    p.restore();
    return image;
}

} // namespace artgen
