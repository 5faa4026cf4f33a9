// The About window of the real program in-process, over the recording engine: its controls,
// its font, its inert links, and its replacement.

#include "AboutWindow.h"
#include "ControlNumbers.h"
#include "ProgramInProcess.h"

#include <QApplication>
#include <QFontInfo>
#include <QFontMetrics>
#include <QPointer>
#include <QScreen>
#include <QTest>
#include <gtest/gtest.h>

namespace {

using testsupport::RecordingEngine;

// A point is 1/72 inch, so the expected pixels are points times dpi divided by 72, rounded to
// nearest: 20 * 96 / 72 = 26.67 gives 27. Cutting off the fraction would fail the 26.67 row, and
// rounding up throughout would fail the 33.33 row.
TEST(AboutFont, PointsBecomeRoundedPixelsAtTheDisplaysDpi) {
    const struct {
        int points;
        double dpi;
        int pixels;
    } cases[] = {
        {20, 96, 27},  // 26.67
        {20, 72, 20},  // exact
        {20, 120, 33}, // 33.33
        {20, 144, 40}, // exact
        {20, 110, 31}, // 30.56
        {20, 99, 28},  // 27.5 rounds up
        {10, 96, 13},  // 13.33
    };
    for (const auto& c : cases)
        EXPECT_EQ(stations::PointsToPixels(c.points, c.dpi), c.pixels)
            << c.points << " pt at " << c.dpi << " dpi";
}

TEST(AboutFont, IsArialOrItsSubstituteUprightAndPlain) {
    const QFont font = stations::AboutEnvironmentFont(96);
    EXPECT_EQ(font.family(), "Arial");
    // The 20 points at 96 dpi from the table above. QFont reports -1 here for a font set in
    // points, so this also proves that the size was set in pixels.
    EXPECT_EQ(font.pixelSize(), 27);
    EXPECT_EQ(font.weight(), QFont::Normal);
    EXPECT_FALSE(font.italic());
    EXPECT_FALSE(font.underline());
    EXPECT_FALSE(font.strikeOut());
    // Without Arial installed the font system substitutes its metric-compatible face.
    const QFontInfo info(font);
    // QFont holds what was asked for, while QFontInfo tells which face and size the font system
    // really matched, so both are checked.
    EXPECT_TRUE(info.family() == "Arial" || info.family() == "Liberation Sans")
        << info.family().toStdString();
    EXPECT_EQ(info.pixelSize(), 27);
}

TEST(AboutFont, TheEnvironmentTextFitsItsLink) {
    const QFontMetrics metrics(stations::AboutEnvironmentFont(96));
    const QRect bounds = metrics.boundingRect(stations::AboutEnvironmentText());
    // 130 by 30 is the size of control 77 in the table of controls below. A longer text or a
    // larger font would be cut off there.
    EXPECT_LE(metrics.horizontalAdvance(stations::AboutEnvironmentText()), 130);
    EXPECT_LE(bounds.width(), 130);
    EXPECT_LE(metrics.height(), 30);
    EXPECT_FALSE(stations::AboutEnvironmentText().isEmpty());
    EXPECT_TRUE(stations::AboutSiteText().startsWith("https://"));
}

class AboutWindow : public ProgramInProcess {
  protected:
    void SetUp() override {
        ProgramInProcess::SetUp();
        // A fatal failure inside a helper returns from that helper alone. This wrapper passes it
        // on, so that a window that did not open ends the set-up and the test body is not run.
        ASSERT_NO_FATAL_FAILURE(Open());
    }
    // Kept apart from SetUp because the replacement test calls it a second time while the first
    // window is still open.
    void Open() { OpenWithLink(ids::AboutLink, ids::AboutWindow); }
};

struct Expected {
    int number;
    bool link;
    QRect rect;
    const char* text; // nullptr: the program's own text
    QColor colour;
};

TEST_F(AboutWindow, PlacesItsControlsWithTheirTextsAndColours) {
    EXPECT_EQ(window->windowTitle(), "Информация о программе");
    EXPECT_EQ(window->size(), QSize(320, 320));
    const QColor grey(129, 129, 129);
    const Expected controls[] = {
        {70, false, QRect(20, 295, 95, 15), "Сайт программы :", grey},
        {71, true, QRect(140, 295, 150, 15), nullptr, grey},
        {72, false, QRect(120, 124, 65, 15), "Версия : 1.0", grey},
        {73, false, QRect(30, 250, 165, 15), "Автор :    Sarkan", grey},
        {74, false, QRect(30, 144, 265, 15), "Онлайн проигрыватель FM радио", grey},
        {75, false, QRect(30, 160, 265, 15), "Бесплатная версия", grey},
        {76, false, QRect(30, 176, 265, 15), "Сделано в программной среде : ", grey},
        {77, true, QRect(50, 200, 130, 30), nullptr, QColor(255, 81, 78)},
    };
    for (const Expected& e : controls) {
        SCOPED_TRACE(e.number);
        QWidget* w = ui::FindControl(e.number);
        // Fatal, because the checks below dereference the pointer.
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(w->window(), window);
        EXPECT_EQ(w->geometry(), e.rect);
        // Compares in both directions: a plain label that became a link fails just as a link that
        // became a plain label does.
        EXPECT_EQ(qobject_cast<ui::Link*>(w) != nullptr, e.link);
        if (e.text) {
            EXPECT_EQ(ui::ControlText(e.number), QString::fromUtf8(e.text));
        }
        EXPECT_EQ(w->palette().color(QPalette::WindowText), e.colour);
        EXPECT_EQ(w->palette().color(QPalette::Window), QColor(0, 0, 0));
        // A plain child widget paints its Window colour only with this flag set. Without it the
        // picture would show through behind the text, whatever the black in the palette says.
        EXPECT_TRUE(w->autoFillBackground());
    }
    EXPECT_EQ(ui::ControlText(71), stations::AboutSiteText());
    EXPECT_EQ(ui::ControlText(77), stations::AboutEnvironmentText());
    // The picture is the window's background.
    const QBrush background = window->palette().brush(QPalette::Window);
    // A brush made from a pixmap reports a texture pattern. Its texture has the window's own 320
    // by 320, so the picture fills the window once and is not tiled.
    EXPECT_EQ(background.style(), Qt::TexturePattern);
    EXPECT_EQ(background.texture().size(), QSize(320, 320));
}

TEST_F(AboutWindow, TheEnvironmentLinkUsesTheLargeFontAtTheDisplaysDpi) {
    QWidget* link = ui::FindControl(ids::AboutEnvironmentLink);
    ASSERT_NE(link, nullptr);
    // The size follows the screen the window is on, so the expected pixels are computed from its
    // dpi and not fixed at 27, which holds at 96 dpi.
    const double dpi = window->screen()->logicalDotsPerInchY();
    EXPECT_EQ(link->font().pixelSize(), stations::PointsToPixels(20, dpi));
    EXPECT_EQ(QFontInfo(link->font()).pixelSize(), stations::PointsToPixels(20, dpi));
    // The other controls keep the default font.
    EXPECT_EQ(ui::FindControl(ids::AboutSiteLink)->font(), QApplication::font());
}

TEST_F(AboutWindow, LinksChangeColourUnderThePointerAndClickingThemDoesNothing) {
    // Both counts are taken before the clicks and compared afterwards: a link that reached the
    // engine or opened another top-level window would change one of them.
    const auto calls = RecordingEngine::Calls().size();
    const auto windows = QApplication::topLevelWidgets().size();
    for (int number : {ids::AboutSiteLink, ids::AboutEnvironmentLink}) {
        SCOPED_TRACE(number);
        QWidget* link = ui::FindControl(number);
        // The colour at rest differs between the two links, so it is read from each one and must
        // return after the leave event.
        const QColor before = link->palette().color(QPalette::WindowText);
        QTest::mouseMove(link, QPoint(3, 3));
        // Enter and leave are sent to the link directly, so the colour checks do not depend on the
        // simulated move producing them.
        QEnterEvent enter(QPointF(3, 3), QPointF(3, 3), link->mapToGlobal(QPointF(3, 3)));
        QApplication::sendEvent(link, &enter);
        EXPECT_EQ(link->palette().color(QPalette::WindowText), QColor(255, 4, 0));
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(link, &leave);
        EXPECT_EQ(link->palette().color(QPalette::WindowText), before);
        EXPECT_EQ(link->cursor().shape(), Qt::PointingHandCursor);
        EXPECT_FALSE(link->font().underline());
        QTest::mouseClick(link, Qt::LeftButton, {}, QPoint(3, 3));
        QTest::mouseDClick(link, Qt::LeftButton, {}, QPoint(3, 3));
    }
    // Gives reactions that were queued by the clicks a chance to run before the counts are
    // compared.
    QCoreApplication::processEvents();
    EXPECT_EQ(RecordingEngine::Calls().size(), calls);
    EXPECT_EQ(QApplication::topLevelWidgets().size(), windows);
    EXPECT_FALSE(window.isNull());
}

TEST_F(AboutWindow, OpeningAgainReplacesItCentred) {
    // A QPointer turns null when its object is destroyed, which tells a window that was replaced
    // from one that was merely hidden.
    const QPointer<ui::Window> first = window;
    const QPointer<QWidget> firstLink = ui::FindControl(ids::AboutEnvironmentLink);
    const QPoint centre = first->screen()->availableGeometry().center();
    // Moved to the corner, so that a window which took over the old position would fail the centre
    // check.
    first->move(0, 0);
    ASSERT_NO_FATAL_FAILURE(Open());
    EXPECT_TRUE(first.isNull());
    EXPECT_TRUE(firstLink.isNull());
    // The centre of a rectangle is rounded to whole pixels, hence the small tolerance, summed over
    // x and y.
    EXPECT_LE((window->geometry().center() - centre).manhattanLength(), 2);
    EXPECT_EQ(ui::FindControl(ids::AboutEnvironmentLink)->window(), window);
}

} // namespace
