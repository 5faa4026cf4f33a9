// Draws the program's pictures and icon into an assets folder:
//   tarvolo_artgen <assets-dir>
#include "ArtOutputs.h"

#include <QGuiApplication>
#include <QStringList>

#include <cstdio>

int main(int argc, char** argv) {
    // Glyph outlines need the font database, which needs a GUI application but no display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: tarvolo_artgen <assets-dir>\n");
        return 2;
    }
    const QStringList missing = artgen::MissingFonts();
    if (!missing.isEmpty()) {
        std::fprintf(stderr, "tarvolo_artgen: fonts not installed: %s\n",
                     qPrintable(missing.join(QStringLiteral(", "))));
        return 1;
    }
    return artgen::WriteAllArt(QString::fromLocal8Bit(argv[1])) ? 0 : 1;
}
