#include "AboutWindow.h"

#include "Assets.h"
#include "ControlNumbers.h"
#include "ControlRegistry.h"
#include "Controls.h"

#include <QGuiApplication>
#include <QImage>
#include <QScreen>
#include <cmath>

namespace stations {
namespace {

constexpr QSize ClientSize(320, 320);
constexpr ui::Colour Grey = ui::Rgb(129, 129, 129);
constexpr ui::Colour Hover = ui::Rgb(255, 4, 0);
constexpr ui::Colour EnvironmentColour = ui::Rgb(255, 81, 78);
constexpr ui::Colour Black = ui::Rgb(0, 0, 0);

constexpr const char* SiteText = "https://tarvolo.example.org";
constexpr const char* EnvironmentText = "Qt 6 / C++";
constexpr const char* FontFace = "Arial";
constexpr int FontPoints = 20;

enum class Kind { Label, Link };

struct AboutControl {
    int number;
    Kind kind;
    QRect rect;
    const char* text; // UTF-8; nullptr: filled in by the program
};

// In creation order.
constexpr AboutControl Controls[] = {
    {ids::AboutSiteCaption, Kind::Label, QRect(20, 295, 95, 15), "Сайт программы :"},
    {ids::AboutSiteLink, Kind::Link, QRect(140, 295, 150, 15), SiteText},
    {ids::AboutVersion, Kind::Label, QRect(120, 124, 65, 15), "Версия : 1.0"},
    {ids::AboutAuthor, Kind::Label, QRect(30, 250, 165, 15), "Автор :    Sarkan"},
    {ids::AboutDescription, Kind::Label, QRect(30, 144, 265, 15), "Онлайн проигрыватель FM радио"},
    {ids::AboutEdition, Kind::Label, QRect(30, 160, 265, 15), "Бесплатная версия"},
    {ids::AboutMadeWith, Kind::Label, QRect(30, 176, 265, 15), "Сделано в программной среде : "},
    {ids::AboutEnvironmentLink, Kind::Link, QRect(50, 200, 130, 30), EnvironmentText},
};

// Image 69 and font 77: made at each opening, kept until the next one replaces them.
QImage& AboutPicture() {
    static QImage picture;
    return picture;
}
QFont& EnvironmentFont() {
    static QFont font;
    return font;
}

void SetColours(int number, ui::Colour text, ui::Colour background) {
    QWidget* control = ui::FindControl(number);
    if (auto* link = qobject_cast<ui::Link*>(control)) {
        link->setTextColour(text);
        link->setBackgroundColour(background);
    } else if (auto* label = qobject_cast<ui::TextLabel*>(control)) {
        label->setTextColour(text);
        label->setBackgroundColour(background);
    }
}

double VerticalDpi(const QWidget* window) {
    const QScreen* screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    return screen ? screen->logicalDotsPerInchY() : 96.0;
}

} // namespace

QString AboutSiteText() {
    return QString::fromUtf8(SiteText);
}
QString AboutEnvironmentText() {
    return QString::fromUtf8(EnvironmentText);
}

int PointsToPixels(int points, double dpi) {
    return static_cast<int>(std::lround(points * dpi / 72.0));
}

QFont AboutEnvironmentFont(double dpi) {
    // Where the face is missing, the font system's metric-compatible substitute is used
    // (Liberation Sans through fontconfig).
    QFont font(QString::fromLatin1(FontFace));
    font.setStyleHint(QFont::SansSerif, QFont::PreferQuality);
    font.setPixelSize(PointsToPixels(FontPoints, dpi));
    font.setWeight(QFont::Normal);
    font.setItalic(false);
    font.setUnderline(false);
    font.setStrikeOut(false);
    return font;
}

void OpenAboutWindow() {
    tarvolo::InitAssets();
    AboutPicture() = QImage(QStringLiteral(":/assets/about.png"));

    // A window under the same number is closed with its controls by the new one. Owned by the
    // window registry: destroyed by the close handling or at shutdown.
    auto* window =
        new ui::Window(ids::AboutWindow, ClientSize, QStringLiteral("Информация о программе"));
    // A picture that failed to decode leaves the default background.
    window->setBackgroundImage(AboutPicture());

    for (const AboutControl& c : Controls) {
        const QString text = QString::fromUtf8(c.text);
        if (c.kind == Kind::Link) {
            auto* link = new ui::Link(window, c.number, c.rect, text);
            link->setHoverColour(Hover);
        } else {
            new ui::TextLabel(window, c.number, c.rect, text);
        }
    }

    EnvironmentFont() = AboutEnvironmentFont(VerticalDpi(window));
    ui::FindControl(ids::AboutEnvironmentLink)->setFont(EnvironmentFont());
    SetColours(ids::AboutEnvironmentLink, EnvironmentColour, Black);
    for (const AboutControl& c : Controls)
        if (c.number != ids::AboutEnvironmentLink)
            SetColours(c.number, Grey, Black);

    window->show();
}

} // namespace stations
