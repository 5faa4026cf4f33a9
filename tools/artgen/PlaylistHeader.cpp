/*
 * Draws the playlist header: a glowing bar, the title on it and a globe over its left end. Each
 * part paints its glow on a separate transparent layer, blurs that, lays it on the canvas and then
 * draws the sharp shape on top. The globe must come last, because it spans x 15 to 81 while the
 * bar starts at 44.5. Its coastlines and grid both go through Project, so they stay aligned when
 * the view point changes.
 */
#include "PlaylistHeader.h"

#include "ArtCommon.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <cmath>
#include <numbers>

namespace artgen {

namespace {

const QColor kGround(13, 13, 13);
const QPointF kGlobeCentre(48.0, 48.0);
const double kGlobeRadius = 33.0;
// The globe faces the Atlantic, so the Americas sit at the left and Africa at the right.
const double kViewLongitude = -32.0;
const double kViewLatitude = 14.0;

// Degrees, with east and north positive. Each coast table is a ring that does not repeat its first
// point, because Outline wraps around to it.
struct LonLat {
    double lon;
    double lat;
};

// Coarse coastlines in degrees, enough for a 66-pixel globe.
const LonLat kNorthAmerica[] = {
    {-165, 64}, {-158, 71}, {-140, 70}, {-125, 71}, {-95, 72},  {-82, 68},  {-78, 62},  {-65, 60},
    {-58, 52},  {-66, 45},  {-70, 42},  {-76, 35},  {-81, 31},  {-80, 26},  {-82, 28},  {-85, 30},
    {-90, 29},  {-97, 27},  {-97, 21},  {-91, 19},  {-87, 21},  {-88, 16},  {-83, 11},  {-79, 9},
    {-83, 8},   {-86, 12},  {-92, 15},  {-105, 20}, {-110, 24}, {-115, 30}, {-118, 34}, {-124, 40},
    {-124, 48}, {-132, 55}, {-140, 60}, {-150, 60}, {-158, 57}, {-165, 60},
};
const LonLat kSouthAmerica[] = {
    {-79, 9},   {-72, 12},  {-62, 10},  {-52, 5},   {-50, 0},   {-40, -3},  {-35, -7},
    {-37, -12}, {-39, -17}, {-41, -22}, {-48, -26}, {-53, -33}, {-58, -38}, {-63, -41},
    {-65, -46}, {-68, -52}, {-70, -55}, {-73, -50}, {-75, -42}, {-73, -35}, {-71, -28},
    {-70, -18}, {-76, -14}, {-81, -5},  {-80, 0},
};
const LonLat kAfrica[] = {
    {-17, 21}, {-17, 15}, {-15, 11}, {-10, 6},  {-5, 5},   {5, 5},    {9, 4},    {9, 0},
    {12, -5},  {13, -12}, {12, -17}, {15, -27}, {18, -34}, {25, -34}, {32, -29}, {35, -23},
    {40, -16}, {40, -10}, {43, -3},  {51, 11},  {43, 12},  {38, 18},  {33, 29},  {25, 32},
    {20, 31},  {10, 37},  {0, 36},   {-6, 35},  {-10, 30}, {-13, 27},
};
const LonLat kGreenland[] = {
    {-50, 60}, {-43, 60}, {-38, 65}, {-22, 70}, {-19, 78},
    {-35, 83}, {-60, 82}, {-70, 78}, {-56, 72}, {-53, 66},
};
const LonLat kEurope[] = {
    {-10, 36}, {-9, 43}, {-2, 44}, {-5, 48}, {2, 51},  {8, 54},  {10, 57},
    {5, 60},   {8, 63},  {15, 68}, {25, 71}, {40, 67}, {40, 45}, {28, 41},
    {22, 37},  {15, 38}, {12, 44}, {8, 44},  {3, 43},  {-5, 36},
};

double Radians(double degrees) {
    return degrees * std::numbers::pi / 180.0;
}

// Orthographic projection; `visible` is false for points on the far side.
QPointF Project(LonLat p, bool* visible) {
    // Measured from the view's meridian, so the point at kViewLongitude and kViewLatitude lands
    // exactly on the globe's centre.
    const double lon = Radians(p.lon - kViewLongitude);
    const double lat = Radians(p.lat);
    const double lat0 = Radians(kViewLatitude);
    const double x = std::cos(lat) * std::sin(lon);
    const double y =
        std::cos(lat0) * std::sin(lat) - std::sin(lat0) * std::cos(lat) * std::cos(lon);
    // The cosine of the angle between the point and the view centre: 1 at the centre, 0 on the
    // limb, negative behind it.
    const double depth =
        std::sin(lat0) * std::sin(lat) + std::cos(lat0) * std::cos(lat) * std::cos(lon);
    if (visible)
        *visible = depth > 0;
    // Screen y grows downwards, hence the minus. On the equator 90 degrees east of the view, x is
    // 1 and y is 0, which gives (81, 48) on the right edge.
    return kGlobeCentre + QPointF(x * kGlobeRadius, -y * kGlobeRadius);
}

template <std::size_t N> QPainterPath Outline(const LonLat (&coast)[N]) {
    // Each edge is subdivided so long edges follow the sphere's curvature.
    QPainterPath path;
    // Runs to N inclusive: the last round wraps to the first point, so the closing edge is
    // subdivided like the others.
    for (std::size_t i = 0; i <= N; ++i) {
        const LonLat a = coast[i % N];
        if (i == 0) {
            // Visibility is not asked for. A point just past the limb still projects inside the
            // disc, so the ring stays whole and can be filled.
            path.moveTo(Project(a, nullptr));
            continue;
        }
        const LonLat prev = coast[i - 1];
        for (int s = 1; s <= 4; ++s) {
            // Interpolates in degrees before projecting; interpolating projected points would only
            // put more points on the same straight line.
            const double t = s / 4.0;
            path.lineTo(Project(
                {prev.lon + (a.lon - prev.lon) * t, prev.lat + (a.lat - prev.lat) * t}, nullptr));
        }
    }
    path.closeSubpath();
    return path;
}

QPainterPath Graticule() {
    QPainterPath lines;
    auto addCurve = [&](auto pointAt) {
        bool drawing = false;
        for (int i = 0; i <= 180; ++i) {
            bool visible = false;
            const QPointF pt = Project(pointAt(i), &visible);
            // A line is drawn only between two visible neighbours. After a hidden stretch the path
            // restarts with moveTo, or a straight stroke would cut across the globe.
            if (visible && drawing)
                lines.lineTo(pt);
            else if (visible)
                lines.moveTo(pt);
            drawing = visible;
        }
    };
    // Twelve meridians, each from pole to pole in 1-degree steps.
    for (int lon = -180; lon < 180; lon += 30)
        addCurve([lon](int i) { return LonLat{double(lon), -90.0 + i}; });
    // Five parallels; the same 181 steps cover the full circle at 2 degrees each.
    for (int lat = -60; lat <= 60; lat += 30)
        addCurve([lat](int i) { return LonLat{-180.0 + 2.0 * i, double(lat)}; });
    return lines;
}

void DrawBar(QImage& canvas) {
    // The half-pixel edges let the one-pixel outline fill whole pixels: the top edge at 26.5
    // covers 26 to 27.
    const QRectF bar(QPointF(44.5, 26.5), QPointF(427.5, 70.5));
    // Half the height, 22, makes both ends semicircles.
    const double radius = bar.height() / 2;

    QImage halo = MakeCanvas(canvas.width(), canvas.height(), Qt::transparent);
    {
        QPainter h(&halo);
        h.setRenderHint(QPainter::Antialiasing);
        h.setPen(Qt::NoPen);
        h.setBrush(QColor(150, 150, 155));
        // The radius grows with the rectangle, so the halo keeps an even width around the ends.
        h.drawRoundedRect(bar.adjusted(-2, -2, 2, 2), radius + 2, radius + 2);
    }
    BlurInPlace(halo, 3);

    QPainter p(&canvas);
    p.setRenderHint(QPainter::Antialiasing);
    p.setOpacity(0.8);
    p.drawImage(0, 0, halo);
    // Only the halo is meant to be faint; without the reset the bar would let it show through.
    p.setOpacity(1.0);

    QLinearGradient fill(0, bar.top(), 0, bar.bottom());
    fill.setStops({{0.0, QColor(1, 86, 140)}, {1.0, QColor(1, 30, 60)}});
    p.setPen(QPen(Qt::black, 1.0));
    p.setBrush(fill);
    p.drawRoundedRect(bar, radius, radius);

    // A faint gloss on the upper half of the bar.
    QLinearGradient gloss(0, bar.top(), 0, bar.center().y());
    gloss.setStops({{0.0, QColor(255, 255, 255, 46)}, {1.0, QColor(255, 255, 255, 0)}});
    p.setPen(Qt::NoPen);
    p.setBrush(gloss);
    // Ends at the bar's middle, y = 48.5, where the gradient has faded to nothing, so no lower
    // edge shows.
    p.drawRoundedRect(bar.adjusted(3, 1.5, -3, -bar.height() / 2), radius - 3, radius - 3);
}

void DrawTitle(QImage& canvas) {
    const QPainterPath words = TextPathInBox(
        QStringLiteral("Список - FM"), OutlineFont(QStringLiteral("Liberation Serif"), false, true),
        QRectF(QPointF(111, 30), QPointF(386, 61)));

    QImage glow = MakeCanvas(canvas.width(), canvas.height(), Qt::transparent);
    {
        QPainter g(&glow);
        g.setRenderHint(QPainter::Antialiasing);
        // The stroke thickens the letters by 1.25 pixels on each side, so that after the blur
        // enough glow shows around the black text.
        g.setPen(QPen(QColor(140, 210, 255), 2.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        g.setBrush(QColor(140, 210, 255));
        g.drawPath(words);
    }
    BlurInPlace(glow, 2);

    QPainter p(&canvas);
    p.setRenderHint(QPainter::Antialiasing);
    p.drawImage(0, 0, glow);
    // The second copy strengthens the glow without widening it: half-opaque spots reach 75
    // percent.
    p.drawImage(0, 0, glow);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::black);
    p.drawPath(words);
}

void DrawGlobe(QImage& canvas) {
    QImage glow = MakeCanvas(canvas.width(), canvas.height(), Qt::transparent);
    {
        QPainter g(&glow);
        g.setRenderHint(QPainter::Antialiasing);
        g.setPen(Qt::NoPen);
        g.setBrush(QColor(40, 140, 255));
        g.drawEllipse(kGlobeCentre, kGlobeRadius + 2.5, kGlobeRadius + 2.5);
    }
    BlurInPlace(glow, 2);

    QPainter p(&canvas);
    p.setRenderHint(QPainter::Antialiasing);
    p.drawImage(0, 0, glow);

    QPainterPath sphere;
    sphere.addEllipse(kGlobeCentre, kGlobeRadius, kGlobeRadius);
    // Centred up and to the left of the globe, so the light seems to come from there. The shade
    // and highlight below are offset the same way.
    QRadialGradient ocean(kGlobeCentre + QPointF(-10, -12), kGlobeRadius * 1.35);
    ocean.setStops(
        {{0.0, QColor(70, 160, 250)}, {0.55, QColor(20, 90, 200)}, {1.0, QColor(4, 28, 96)}});
    p.setPen(Qt::NoPen);
    p.setBrush(ocean);
    p.drawPath(sphere);

    // The clip keeps grid strokes and land inside the sphere; restore() lifts it before the rim is
    // drawn, which reaches slightly outside.
    p.save();
    p.setClipPath(sphere);
    p.setPen(QPen(QColor(170, 215, 255, 70), 0.7));
    p.setBrush(Qt::NoBrush);
    // Drawn before the land, which covers it, so the grid shows only over the ocean.
    p.drawPath(Graticule());

    p.setPen(Qt::NoPen);
    p.setBrush(QColor(250, 252, 255));
    for (const QPainterPath& land : {Outline(kNorthAmerica), Outline(kSouthAmerica),
                                     Outline(kAfrica), Outline(kGreenland), Outline(kEurope)})
        p.drawPath(land);

    // Shade towards the limb so the flat shapes read as lying on a sphere.
    QRadialGradient limb(kGlobeCentre + QPointF(-6, -7), kGlobeRadius * 1.25);
    limb.setStops(
        {{0.0, QColor(0, 20, 80, 0)}, {0.6, QColor(0, 20, 80, 40)}, {1.0, QColor(0, 16, 64, 190)}});
    // Shade and highlight come after the land so that they tint land and ocean alike.
    p.setBrush(limb);
    p.drawPath(sphere);

    QRadialGradient highlight(kGlobeCentre + QPointF(-13, -15), kGlobeRadius * 0.6);
    highlight.setStops({{0.0, QColor(255, 255, 255, 190)},
                        {0.35, QColor(255, 255, 255, 80)},
                        {1.0, QColor(255, 255, 255, 0)}});
    p.setBrush(highlight);
    p.drawPath(sphere);
    p.restore();

    p.setPen(QPen(QColor(120, 200, 255, 150), 1.2));
    p.setBrush(Qt::NoBrush);
    // A 1.2-pixel line at radius 32.5 covers 31.9 to 33.1, hiding the edge left by the clip.
    p.drawEllipse(kGlobeCentre, kGlobeRadius - 0.5, kGlobeRadius - 0.5);
}

} // namespace

QImage DrawPlaylistHeader() {
    QImage canvas = MakeCanvas(450, 100, kGround);
    DrawBar(canvas);
    DrawTitle(canvas);
    DrawGlobe(canvas);
    // The canvas is opaque from its first fill, so dropping the alpha channel loses nothing.
    return canvas.convertToFormat(QImage::Format_RGB888);
}

} // namespace artgen
