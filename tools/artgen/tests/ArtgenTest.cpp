/*
 * Checks the committed pictures and icon against fixed sizes, colours and layout, then checks that
 * the generator still reproduces them and that the same bytes are embedded as resources. Facts
 * about the stored format come from the raw bytes, because decoding converts them away; facts
 * about the drawing come from decoded pixels. The tests share only the assets path, and none
 * relies on another's result. The one that runs the generator writes into a temporary folder, so
 * the committed files are never changed. The custom main must create the application object before
 * any test runs.
 */
#include "AboutPicture.h"
#include "ArtOutputs.h"
#include "Assets.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QImageReader>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <set>
#include <tuple>

namespace {

const QString kAssets = QStringLiteral(TARVOLO_ASSETS_DIR);

// Returns an empty array when the file can't be opened, so a missing file shows up as a failed
// size or header check in the caller. Resource paths starting with ":/" work too.
QByteArray ReadBytes(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

// Converting to ARGB32 gives every picture the same layout whatever its file format, but loses the
// palette and bit depth. Tests that care about those read the file themselves.
QImage Load(const QString& name) {
    QImage image(QDir(kAssets).filePath(name));
    return image.convertToFormat(QImage::Format_ARGB32);
}

// The uchar casts matter: a plain char may be signed, and a byte such as 0x9A would then spread
// ones over the higher bits. Bytes 00 00 01 9A give 256 + 154 = 410. The caller must make sure
// that four bytes exist at the offset.
std::uint32_t Be32(const QByteArray& b, int at) {
    return (std::uint32_t(uchar(b[at])) << 24) | (std::uint32_t(uchar(b[at + 1])) << 16) |
           (std::uint32_t(uchar(b[at + 2])) << 8) | std::uint32_t(uchar(b[at + 3]));
}
int Le16(const QByteArray& b, int at) {
    return uchar(b[at]) | (uchar(b[at + 1]) << 8);
}
// Joins two 16-bit halves, low half first: 28 00 00 00 gives 40.
std::uint32_t Le32(const QByteArray& b, int at) {
    return std::uint32_t(Le16(b, at)) | (std::uint32_t(Le16(b, at + 2)) << 16);
}

// What the PNG header says: width, height, bit depth and colour type (2 RGB, 3 palette,
// 6 RGBA).
struct PngHeader {
    std::uint32_t width = 0, height = 0;
    int depth = 0, colourType = -1;
};

// Anything that isn't a PNG, or is too short, gives the default header, whose colour type of -1
// matches no real file. The 29 bytes are the 8-byte signature, 4 of chunk length, 4 of chunk name
// and 13 of IHDR data, so the fixed offsets below stay in range.
PngHeader ReadPngHeader(const QByteArray& bytes) {
    PngHeader h;
    if (bytes.size() < 29 || !bytes.startsWith("\x89PNG\r\n\x1a\n") || bytes.mid(12, 4) != "IHDR")
        return h;
    h.width = Be32(bytes, 16);
    h.height = Be32(bytes, 20);
    h.depth = uchar(bytes[24]);
    h.colourType = uchar(bytes[25]);
    return h;
}

::testing::AssertionResult AllPixels(const QImage& image, const QRect& rect, QRgb expected) {
    // QRect's right() and bottom() are the last pixels inside, hence the <= tests. A rectangle 3
    // wide at x 0 covers columns 0 to 2.
    for (int y = rect.top(); y <= rect.bottom(); ++y) {
        for (int x = rect.left(); x <= rect.right(); ++x) {
            const QRgb got = image.pixel(x, y);
            // The mask drops alpha, so only the colour is compared. The first mismatch ends the
            // scan and is reported with its position.
            if ((got & 0xffffff) != (expected & 0xffffff)) {
                return ::testing::AssertionFailure()
                       << "pixel (" << x << "," << y << ") is " << qRed(got) << "," << qGreen(got)
                       << "," << qBlue(got);
            }
        }
    }
    return ::testing::AssertionSuccess();
}

// Integer brightness from 0 to 255 with weights 3, 6 and 1. The artwork's ground (29, 26, 26)
// gives 269 / 10 = 26.
int Luma(QRgb c) {
    return (qRed(c) * 3 + qGreen(c) * 6 + qBlue(c)) / 10;
}

// ---- Main artwork ----------------------------------------------------------------------

TEST(MainArtwork, IsAPalettePng) {
    const PngHeader h = ReadPngHeader(ReadBytes(kAssets + "/main-artwork.png"));
    EXPECT_EQ(h.width, 410u);
    EXPECT_EQ(h.height, 250u);
    EXPECT_EQ(h.colourType, 3);
    EXPECT_EQ(h.depth, 8);
    // Opened directly rather than through Load, whose conversion would remove the palette being
    // checked.
    QImage raw(kAssets + "/main-artwork.png");
    EXPECT_EQ(raw.format(), QImage::Format_Indexed8);
    EXPECT_LE(raw.colorCount(), 256);
}

// Controls paint their background colour over the artwork; where they do, the artwork
// must have exactly that colour or their rectangles would show.
TEST(MainArtwork, GroundAndPanelAreExactUnderControls) {
    const QImage art = Load(QStringLiteral("main-artwork.png"));
    const QRgb ground = qRgb(29, 26, 26);
    const QRgb black = qRgb(0, 0, 0);
    // Four plain numbers mean x, y, width and height, while two points mean inclusive corners.
    // UrlField's {132, 189, 270, 15} covers x 132 to 401 and y 189 to 203, ending just above the
    // light frame edge in row 204.
    const struct {
        const char* what;
        QRect rect;
        QRgb colour;
    } cases[] = {
        {"VolumeField", {100, 190, 20, 15}, ground},
        {"quick stations", {20, 140, 380, 15}, ground},
        {"Плейлист and Загрузка", {270, 163, 125, 15}, ground},
        {"UrlField", {132, 189, 270, 15}, ground},
        {"inside the sunken frame", QRect(QPoint(127, 187), QPoint(402, 203)), ground},
        {"left margin", {0, 0, 3, 220}, ground},
        {"between panel and links", QRect(QPoint(0, 131), QPoint(409, 139)), ground},
        {"bottom rows", QRect(QPoint(0, 207), QPoint(409, 249)), ground},
        {"StatusLine", {20, 8, 350, 15}, black},
        {"spectrum bars", QRect(QPoint(10, 22), QPoint(395, 91)), black},
        {"level meter", {10, 97, 385, 9}, black},
        {"transport row and counters", {15, 110, 383, 15}, black},
        {"\"?\"", {388, 8, 10, 15}, black},
        {"whole panel inside", QRect(QPoint(4, 5), QPoint(404, 129)), black},
    };
    // The last case contains all the other black ones; the smaller rectangles are there so that a
    // failure names the control affected.
    for (const auto& c : cases)
        EXPECT_TRUE(AllPixels(art, c.rect, c.colour)) << c.what;
}

TEST(MainArtwork, PanelFrameAndSunkenFrameEdges) {
    const QImage art = Load(QStringLiteral("main-artwork.png"));
    const QRgb frame = qRgb(128, 127, 127);
    EXPECT_TRUE(AllPixels(art, QRect(QPoint(3, 4), QPoint(405, 4)), frame)) << "top";
    EXPECT_TRUE(AllPixels(art, QRect(QPoint(3, 130), QPoint(405, 130)), frame)) << "bottom";
    EXPECT_TRUE(AllPixels(art, QRect(QPoint(3, 4), QPoint(3, 130)), frame)) << "left";
    EXPECT_TRUE(AllPixels(art, QRect(QPoint(405, 4), QPoint(405, 130)), frame)) << "right";

    // Dark top and left edges with light bottom and right ones make the field look sunken. The
    // pixels (403, 186) and (126, 204), where dark meets light, belong to neither run and aren't
    // checked.
    const QRgb dark = qRgb(0, 0, 0);
    const QRgb light = qRgb(51, 51, 51);
    EXPECT_TRUE(AllPixels(art, QRect(QPoint(126, 186), QPoint(402, 186)), dark)) << "top edge";
    EXPECT_TRUE(AllPixels(art, QRect(QPoint(126, 186), QPoint(126, 203)), dark)) << "left edge";
    EXPECT_TRUE(AllPixels(art, QRect(QPoint(127, 204), QPoint(403, 204)), light)) << "bottom";
    EXPECT_TRUE(AllPixels(art, QRect(QPoint(403, 187), QPoint(403, 204)), light)) << "right";
}

TEST(MainArtwork, PadsAndProductNameAreDrawn) {
    const QImage art = Load(QStringLiteral("main-artwork.png"));
    // The pads must be darker than the ground around them, so their brightness has to be below 26.
    for (const QPoint centre : {QPoint(33, 196), QPoint(71, 196)})
        EXPECT_LT(Luma(art.pixel(centre)), Luma(qRgb(29, 26, 26))) << centre.x();
    int bright = 0;
    // Counts pixels brighter than 100 in the 246 x 17 area of the name. The ground's 26 never
    // counts, so only drawn letters can reach the total.
    for (int y = 159; y <= 175; ++y)
        for (int x = 10; x <= 255; ++x)
            bright += Luma(art.pixel(x, y)) > 100;
    EXPECT_GT(bright, 300) << "grey letters of the product name";
}

// ---- Application icon ------------------------------------------------------------------

TEST(AppIcon, PngsHaveAlphaAndShowABlueScreen) {
    for (const int size : artgen::kIconSizes) {
        const QString name = QStringLiteral("icon/tarvolo-%1.png").arg(size);
        const PngHeader h = ReadPngHeader(ReadBytes(kAssets + "/" + name));
        EXPECT_EQ(h.width, std::uint32_t(size)) << size;
        EXPECT_EQ(h.colourType, 6) << size;
        const QImage icon = Load(name);
        EXPECT_EQ(qAlpha(icon.pixel(0, 0)), 0) << size;
        EXPECT_EQ(qAlpha(icon.pixel(size - 1, size - 1)), 0) << size;
        // Just left of the middle, a little above the pulse line: screen blue.
        const QRgb screen = icon.pixel(size * 3 / 10, size * 11 / 32);
        // Integer division scales the sample point with the icon: size 16 gives (4, 5) and size
        // 256 gives (76, 88).
        EXPECT_EQ(qAlpha(screen), 255) << size;
        EXPECT_GT(qBlue(screen), qRed(screen) + 60) << size;
    }
}

// Works in two passes over the same bytes. The directory is parsed by hand to learn each entry's
// depth and storage, then Qt's reader decodes every entry to show that the images are usable.
TEST(AppIcon, IcoHoldsEverySizeAtEveryDepth) {
    const QByteArray ico = ReadBytes(kAssets + "/tarvolo.ico");
    ASSERT_GE(ico.size(), 6);
    EXPECT_EQ(Le16(ico, 0), 0);
    EXPECT_EQ(Le16(ico, 2), 1);
    const int count = Le16(ico, 4);
    // Ten entries are 16, 32 and 48 at three depths each, plus a single 256. The next check
    // guarantees that all ten 16-byte directory entries, 166 bytes with the header, can be read.
    ASSERT_EQ(count, 10);
    ASSERT_GE(ico.size(), 6 + 16 * count);

    std::set<std::tuple<int, int, bool>> seen; // size, bits, stored as PNG
    for (int i = 0; i < count; ++i) {
        const int at = 6 + 16 * i;
        // The size field is one byte, so 256 is stored as 0.
        const int size = uchar(ico[at]) == 0 ? 256 : uchar(ico[at]);
        const int bits = Le16(ico, at + 6);
        const std::uint32_t length = Le32(ico, at + 8);
        const std::uint32_t offset = Le32(ico, at + 12);
        // Added in 64 bits, since a 32-bit sum of a bad offset and length could wrap round and
        // pass.
        ASSERT_LE(std::uint64_t(offset) + length, std::uint64_t(ico.size())) << i;
        const QByteArray payload = ico.mid(int(offset), int(length));
        const bool png = payload.startsWith("\x89PNG");
        // An entry that isn't a PNG starts with a 40-byte bitmap header. Its height is doubled
        // because the colour rows and the transparency mask are stacked, so a 16-pixel icon says
        // 32.
        if (!png) {
            EXPECT_EQ(Le32(payload, 0), 40u) << i;
            EXPECT_EQ(Le32(payload, 8), std::uint32_t(2 * size)) << i;
            EXPECT_EQ(Le16(payload, 14), bits) << i;
            // The directory's colour count is a single byte: 16 for 4-bit images, and 0 where
            // there are 256 colours or more.
            EXPECT_EQ(uchar(ico[at + 2]), bits == 4 ? 16 : 0) << i;
        }
        seen.insert({size, bits, png});
    }
    const std::set<std::tuple<int, int, bool>> expected{
        {16, 4, false}, {32, 4, false},  {48, 4, false},  {16, 8, false},  {32, 8, false},
        {48, 8, false}, {16, 32, false}, {32, 32, false}, {48, 32, false}, {256, 32, true}};
    // A set hides duplicates, but with exactly ten entries and ten distinct expected values,
    // equality means that each occurs once.
    EXPECT_EQ(seen, expected);

    QBuffer buffer;
    buffer.setData(ico);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "ico");
    ASSERT_EQ(reader.imageCount(), count);
    // A multiset keeps the repeats, as each small size must come back three times, once for each
    // depth.
    std::multiset<int> sizes;
    for (int i = 0; i < count; ++i) {
        ASSERT_TRUE(reader.jumpToImage(i));
        const QImage image = reader.read();
        ASSERT_FALSE(image.isNull()) << i << ": " << reader.errorString().toStdString();
        EXPECT_EQ(image.width(), image.height());
        sizes.insert(image.width());
        // Transparent corner, opaque blue screen, whatever the depth.
        const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
        const int s = argb.width();
        EXPECT_EQ(qAlpha(argb.pixel(0, 0)), 0) << i;
        const QRgb screen = argb.pixel(s * 3 / 10, s * 11 / 32);
        EXPECT_EQ(qAlpha(screen), 255) << i;
        // The margin is 40 here against 60 for the PNGs. The 4-bit and 8-bit images can only show
        // palette colours, so their blue may lie further from the drawn one.
        EXPECT_GT(qBlue(screen), qRed(screen) + 40) << i;
    }
    EXPECT_EQ(sizes, (std::multiset<int>{16, 16, 16, 32, 32, 32, 48, 48, 48, 256}));
}

// ---- Playlist header -------------------------------------------------------------------

TEST(PlaylistHeader, IsA24BitJpegOnTheWindowColour) {
    const QByteArray bytes = ReadBytes(kAssets + "/playlist-header.jpg");
    ASSERT_TRUE(bytes.startsWith("\xff\xd8\xff"));
    QImageReader reader(kAssets + "/playlist-header.jpg");
    EXPECT_EQ(reader.format(), "jpeg");
    const QImage header = reader.read();
    // Stops the test on a wrong size, because the pixel positions below are valid only for 450 x
    // 100.
    ASSERT_EQ(header.size(), QSize(450, 100));
    EXPECT_FALSE(header.isGrayscale());

    // The ground merges into the window colour RGB(13, 13, 13).
    for (const QPoint pt : {QPoint(0, 0), QPoint(449, 0), QPoint(0, 99), QPoint(449, 99),
                            QPoint(440, 5), QPoint(250, 94), QPoint(5, 50)}) {
        // JPEG is lossy, so each channel may be off by 2: 11 to 15 passes for 13.
        const QRgb c = header.pixel(pt);
        EXPECT_LE(std::abs(qRed(c) - 13), 2) << pt.x() << "," << pt.y();
        EXPECT_LE(std::abs(qGreen(c) - 13), 2) << pt.x() << "," << pt.y();
        EXPECT_LE(std::abs(qBlue(c) - 13), 2) << pt.x() << "," << pt.y();
    }
    // The bar's gradient, sampled right of the words: blue at the top, darker below.
    const QRgb top = header.pixel(405, 29);
    const QRgb bottom = header.pixel(405, 67);
    EXPECT_GT(qBlue(top), qRed(top) + 80);
    EXPECT_GT(qBlue(top), qBlue(bottom) + 30);
    // The globe: blue ocean around white land.
    int white = 0, blue = 0;
    // No pixel is counted twice: white needs red above 200, and blue would then have to exceed
    // 280.
    for (int y = 15; y <= 81; ++y) {
        for (int x = 15; x <= 81; ++x) {
            const QRgb c = header.pixel(x, y);
            white += qRed(c) > 200 && qGreen(c) > 200 && qBlue(c) > 200;
            blue += qBlue(c) > qRed(c) + 80;
        }
    }
    EXPECT_GT(white, 200);
    EXPECT_GT(blue, 1500);
}

// ---- About picture ---------------------------------------------------------------------

TEST(AboutPicture, IsA24BitPngWithoutAlpha) {
    const PngHeader h = ReadPngHeader(ReadBytes(kAssets + "/about.png"));
    EXPECT_EQ(h.width, 320u);
    EXPECT_EQ(h.height, 320u);
    // Colour type 2 is RGB without alpha. It is read from the file because Load would add an alpha
    // channel.
    EXPECT_EQ(h.colourType, 2);
    EXPECT_EQ(h.depth, 8);
}

TEST(AboutPicture, LabelsSitOnGroundAndFrameIsGrey) {
    const QImage about = Load(QStringLiteral("about.png"));
    // The rectangles come from the generator's own code, so this check follows the labels if they
    // are moved there. The fixed rows below don't.
    for (const QRect& r : artgen::AboutLabelRects())
        EXPECT_TRUE(AllPixels(about, r, qRgb(1, 0, 0))) << r.x() << "," << r.y();
    EXPECT_TRUE(AllPixels(about, QRect(QPoint(0, 99), QPoint(319, 115)), qRgb(1, 0, 0)));
    EXPECT_TRUE(AllPixels(about, QRect(QPoint(0, 283), QPoint(319, 319)), qRgb(1, 0, 0)));

    const QRgb frame = qRgb(82, 81, 81);
    // The straight runs stop 6 pixels short of the frame's outer corners, for example x 24 against
    // the left edge at 18, which leaves the rounding out.
    EXPECT_TRUE(AllPixels(about, QRect(QPoint(24, 116), QPoint(295, 116)), frame)) << "top";
    EXPECT_TRUE(AllPixels(about, QRect(QPoint(24, 281), QPoint(295, 281)), frame)) << "bottom";
    EXPECT_TRUE(AllPixels(about, QRect(QPoint(18, 122), QPoint(18, 275)), frame)) << "left";
    EXPECT_TRUE(AllPixels(about, QRect(QPoint(301, 122), QPoint(301, 275)), frame)) << "right";
    // Rounded: the very corner pixel is not the full frame colour.
    EXPECT_NE(about.pixel(18, 116) & 0xffffff, frame & 0xffffff);
}

TEST(AboutPicture, HeadphonesStayInTheirCorner) {
    const QImage about = Load(QStringLiteral("about.png"));
    const QRect headphones(QPoint(216, 198), QPoint(290, 269));
    int silver = 0;
    for (int y = 117; y <= 280; ++y) {
        for (int x = 19; x <= 300; ++x) {
            // Skips a 5 x 5 square inside each corner of the frame, such as x 19 to 23 and y 117
            // to 121.
            const bool nearCorner = (x < 24 || x > 295) && (y < 122 || y > 275);
            if (nearCorner)
                continue; // the rounded corners blend into the ground
            const QRgb c = about.pixel(x, y);
            // Inside the headphones' rectangle near-grey bright pixels are counted; outside it
            // every pixel must be exactly the ground, so a drawing that strays fails at its first
            // pixel.
            if (headphones.contains(x, y))
                silver += qRed(c) > 150 && std::abs(qRed(c) - qBlue(c)) < 30;
            else
                ASSERT_EQ(c & 0xffffff, qRgb(1, 0, 0) & 0xffffff) << x << "," << y;
        }
    }
    EXPECT_GT(silver, 100);
}

TEST(AboutPicture, NameAndTopBandAreBlue) {
    const QImage about = Load(QStringLiteral("about.png"));
    int name = 0;
    for (int y = 68; y <= 98; ++y) {
        for (int x = 100; x <= 220; ++x) {
            const QRgb c = about.pixel(x, y);
            // Counts only pixels within 4 of RGB(12, 116, 182) in each channel. Blended letter
            // edges mostly fall outside that, so the total reflects solid strokes.
            name += std::abs(qRed(c) - 12) <= 4 && std::abs(qGreen(c) - 116) <= 4 &&
                    std::abs(qBlue(c) - 182) <= 4;
        }
    }
    EXPECT_GT(name, 400);
    // The tallest spectrum bars reach the top edge near x 190-205.
    int reaching = 0;
    // At least 3 of these 16 columns must be blue in the very first row.
    for (int x = 190; x <= 205; ++x)
        reaching += qBlue(about.pixel(x, 0)) > 120;
    EXPECT_GT(reaching, 2);
    // The arc starts at the left edge at y 44.
    EXPECT_GT(qBlue(about.pixel(0, 44)), 150);
}

// ---- Generator and resources -----------------------------------------------------------

TEST(Generator, ReproducesTheCommittedFiles) {
    // Letters are drawn from installed fonts, so without them the output would differ for reasons
    // unrelated to the code. The test stops here and names them.
    const QStringList missing = artgen::MissingFonts();
    ASSERT_TRUE(missing.isEmpty()) << missing.join(", ").toStdString();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    ASSERT_TRUE(artgen::WriteAllArt(dir.path()));
    for (const QString& name : artgen::ArtFileNames()) {
        SCOPED_TRACE(name.toStdString());
        const QByteArray fresh = ReadBytes(QDir(dir.path()).filePath(name));
        const QByteArray committed = ReadBytes(QDir(kAssets).filePath(name));
        ASSERT_FALSE(fresh.isEmpty());
        ASSERT_FALSE(committed.isEmpty());
        // The pixel comparison below converts both images to ARGB32, where a palette file and an
        // RGB file could look equal. Comparing the headers first catches a change of stored
        // format.
        if (name.endsWith(".png")) {
            const PngHeader a = ReadPngHeader(fresh);
            const PngHeader b = ReadPngHeader(committed);
            EXPECT_EQ(std::tie(a.width, a.height, a.depth, a.colourType),
                      std::tie(b.width, b.height, b.depth, b.colourType));
        }
        // The icon must match byte for byte, which also covers its directory and the order of its
        // entries. The other files are compared by decoded pixels, so a difference in compression
        // alone passes.
        if (name.endsWith(".ico")) {
            EXPECT_TRUE(fresh == committed) << "rerun tarvolo_artgen and commit its output";
            continue;
        }
        const QImage a = QImage::fromData(fresh).convertToFormat(QImage::Format_ARGB32);
        const QImage b = QImage::fromData(committed).convertToFormat(QImage::Format_ARGB32);
        EXPECT_EQ(a.size(), b.size());
        EXPECT_TRUE(a == b) << "rerun tarvolo_artgen and commit its output";
    }
}

// The resource objects are linked into every program that links tarvolo_assets, so their
// static registration runs without any call.
TEST(Resources, LinkingAloneRegistersThem) {
    // InitAssets must not be called here, as that would hide whether linking alone is enough.
    EXPECT_TRUE(QFile::exists(QStringLiteral(":/assets/main-artwork.png")));
}

TEST(Resources, EveryPictureIsEmbedded) {
    // Called twice to show that a repeated call does no harm.
    tarvolo::InitAssets();
    tarvolo::InitAssets();
    for (const QString& name : artgen::ArtFileNames()) {
        const QString path = QStringLiteral(":/assets/") + name;
        QImageReader reader(path);
        EXPECT_TRUE(reader.canRead()) << path.toStdString();
        // If a file were missing in both places, two empty arrays would compare equal; the canRead
        // check above catches that case.
        EXPECT_TRUE(ReadBytes(path) == ReadBytes(QDir(kAssets).filePath(name)))
            << path.toStdString();
    }
}

} // namespace

int main(int argc, char** argv) {
    // The platform is chosen when the application object is built, so the variable must be set
    // before that. A value already in the environment is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
