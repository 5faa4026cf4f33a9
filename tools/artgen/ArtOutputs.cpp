/*
 * Draws each picture through its own function and saves it under one folder. WriteAllArt checks
 * the fonts, creates the folders, then writes the files one by one. ArtFileNames spells out the
 * same paths separately, so a file added or renamed in one must be changed in the other; only the
 * icon sizes come from a shared list.
 */
#include "ArtOutputs.h"

#include "AboutPicture.h"
#include "AppIcon.h"
#include "IcoFile.h"
#include "MainArtwork.h"
#include "PlaylistHeader.h"

#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QImageWriter>

namespace artgen {

namespace {

bool Save(const QImage& image, const QString& path, const char* format, int quality = -1) {
    QImageWriter writer(path, format);
    // A negative quality leaves the writer's own default in place.
    if (quality >= 0)
        writer.setQuality(quality);
    return writer.write(image);
}

} // namespace

QStringList ArtFileNames() {
    QStringList names{QStringLiteral("main-artwork.png"), QStringLiteral("tarvolo.ico"),
                      QStringLiteral("playlist-header.jpg"), QStringLiteral("about.png")};
    for (const int size : kIconSizes)
        names << QStringLiteral("icon/tarvolo-%1.png").arg(size);
    return names;
}

QStringList MissingFonts() {
    QStringList missing;
    for (const char* family : {"Liberation Sans", "Liberation Serif", "DejaVu Sans"}) {
        if (!QFontDatabase::hasFamily(QString::fromLatin1(family)))
            missing << QString::fromLatin1(family);
    }
    return missing;
}

bool WriteAllArt(const QString& dir) {
    // Checked before anything is written, so a missing font leaves existing pictures untouched.
    if (!MissingFonts().isEmpty())
        return false;
    const QDir root(dir);
    // Also creates `dir` itself when needed.
    if (!root.mkpath(QStringLiteral("icon")))
        return false;
    bool ok = true;
    // `&=` does not short-circuit, so one failed file does not stop the rest, yet the result stays
    // false.
    ok &= Save(DrawMainArtwork(), root.filePath(QStringLiteral("main-artwork.png")), "png");
    for (const int size : kIconSizes) {
        ok &= Save(DrawAppIcon(size).convertToFormat(QImage::Format_ARGB32),
                   root.filePath(QStringLiteral("icon/tarvolo-%1.png").arg(size)), "png");
    }
    QFile ico(root.filePath(QStringLiteral("tarvolo.ico")));
    const QByteArray icoBytes = BuildIcoFile(ApplicationIconEntries());
    // A short write counts as a failure too.
    ok &= ico.open(QIODevice::WriteOnly) && ico.write(icoBytes) == icoBytes.size();
    ico.close();
    // High quality keeps the flat ground within a step of RGB(13, 13, 13), the window colour
    // it must merge into.
    ok &=
        Save(DrawPlaylistHeader(), root.filePath(QStringLiteral("playlist-header.jpg")), "jpg", 97);
    ok &= Save(DrawAboutPicture(), root.filePath(QStringLiteral("about.png")), "png");
    return ok;
}

} // namespace artgen
