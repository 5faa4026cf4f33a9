#include "ApplicationFont.h"

#include <QApplication>
#include <QFont>
#include <QString>

namespace app {
namespace {

// The layout was drawn for a narrow default font of about 11 pixels: at this size the widest
// texts ("Открыть MP3" in 70 px, "Плейлист" and "Загрузка" in 55 px) show whole.
constexpr const char* FontFamily = "Liberation Sans";
constexpr int FontPixels = 11;

} // namespace

void SetApplicationFont() {
    QFont font(QString::fromLatin1(FontFamily));
    font.setPixelSize(FontPixels);
    font.setStyleHint(QFont::SansSerif);
    QApplication::setFont(font);
}

} // namespace app
