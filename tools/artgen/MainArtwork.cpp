/*
 * Paints the window background at fixed pixel positions and reduces it to a palette of at most 256
 * colours. The panel, name, pads and sunken frame are drawn through one shared painter, so each
 * helper sets the antialiasing it needs instead of relying on the one before.
 */
#include "MainArtwork.h"

#include "ArtCommon.h"

#include <QLinearGradient>
#include <QPainter>

namespace artgen {

namespace {

const QColor kGround(29, 26, 26);
const QColor kPanel(0, 0, 0);
const QColor kPanelFrame(128, 127, 127);
const QColor kSunkenDark(0, 0, 0);
const QColor kSunkenLight(51, 51, 51);

void DrawPanel(QPainter& p) {
    // Corners (3,4) and (405,130) are both on the frame line.
    p.setRenderHint(QPainter::Antialiasing, false);
    // A QRect built from two points includes both, so this one is 403 pixels wide. The black fill,
    // inset by one on each side, leaves a one-pixel frame.
    p.fillRect(QRect(QPoint(3, 4), QPoint(405, 130)), kPanelFrame);
    p.fillRect(QRect(QPoint(4, 5), QPoint(404, 129)), kPanel);
}

void DrawProductName(QPainter& p) {
    QFont font = OutlineFont(QStringLiteral("Liberation Sans"), true, true);
    // Measured at the font's 200-pixel size, so the gap shrinks with the outline when it is fitted
    // to the box.
    font.setLetterSpacing(QFont::AbsoluteSpacing, 8);
    const QRectF box(QPointF(10, 159), QPointF(255, 175));
    const QPainterPath name = TextPathInBox(QStringLiteral("Tarvolo"), font, box);

    p.setRenderHint(QPainter::Antialiasing, true);
    p.setPen(Qt::NoPen);
    // A dark drop shadow one pixel down-right lifts the letters off the ground.
    p.setBrush(QColor(8, 7, 7));
    p.drawPath(name.translated(1.0, 1.0));

    QLinearGradient face(0, box.top(), 0, box.bottom());
    face.setStops({{0.0, QColor(178, 176, 176)},
                   {0.45, QColor(140, 138, 138)},
                   {0.55, QColor(112, 110, 110)},
                   {1.0, QColor(92, 90, 90)}});
    p.setBrush(face);
    p.drawPath(name);
}

void DrawPad(QPainter& p, const QRectF& r) {
    p.setRenderHint(QPainter::Antialiasing, true);
    QLinearGradient fill(0, r.top(), 0, r.bottom());
    fill.setStops({{0.0, QColor(6, 5, 5)}, {1.0, QColor(16, 14, 14)}});
    p.setPen(Qt::NoPen);
    // The lighter rim under the pad reads as a pad pressed into the surface.
    p.setBrush(QColor(52, 48, 48));
    // The same shape one pixel lower; the pad then covers all but a thin line along the bottom.
    p.drawRoundedRect(r.adjusted(0, 1, 0, 1), 6, 6);
    p.setBrush(fill);
    p.drawRoundedRect(r, 6, 6);
}

void DrawSunkenFrame(QPainter& p) {
    p.setRenderHint(QPainter::Antialiasing, false);
    const QPoint topLeft(126, 186);
    const QPoint bottomRight(403, 204);
    p.fillRect(QRect(QPoint(topLeft.x(), bottomRight.y()), bottomRight), kSunkenLight);
    p.fillRect(QRect(QPoint(bottomRight.x(), topLeft.y()), bottomRight), kSunkenLight);
    // The dark edges stop one pixel short, so the top-right and bottom-left corners stay light.
    p.fillRect(QRect(topLeft, QPoint(bottomRight.x() - 1, topLeft.y())), kSunkenDark);
    p.fillRect(QRect(topLeft, QPoint(topLeft.x(), bottomRight.y() - 1)), kSunkenDark);
}

} // namespace

QImage DrawMainArtwork() {
    QImage canvas = MakeCanvas(410, 250, kGround);
    {
        // The inner scope ends the painter before the canvas is read for the palette.
        QPainter p(&canvas);
        DrawPanel(p);
        DrawProductName(p);
        DrawPad(p, QRectF(17, 188, 34, 17));
        DrawPad(p, QRectF(55, 188, 34, 17));
        DrawSunkenFrame(p);
    }
    // These four leave 252 entries for gradients and soft edges. kSunkenDark needs no place, being
    // the same black as kPanel.
    const QVector<QRgb> reserved{kGround.rgb(), kPanel.rgb(), kPanelFrame.rgb(),
                                 kSunkenLight.rgb()};
    return ToIndexed(canvas, BuildPalette(canvas, 256, reserved));
}

} // namespace artgen
