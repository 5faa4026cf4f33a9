// The control kinds as real widgets on the offscreen platform.

#include "ControlEvents.h"
#include "ControlRegistry.h"
#include "Controls.h"

#include <QApplication>
#include <QBackingStore>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

namespace {

constexpr ui::Colour Ground = ui::Rgb(29, 26, 26);
constexpr ui::Colour Blue = ui::Rgb(1, 161, 254);
constexpr ui::Colour Red = ui::Rgb(255, 0, 0);

QColor TextColourOf(const QWidget* w) {
    return w->palette().color(QPalette::WindowText);
}

class ControlKinds : public ::testing::Test {
  protected:
    void SetUp() override {
        window = std::make_unique<ui::Window>(500, QSize(200, 100), "test");
        window->setBackgroundColour(Ground);
        window->show();
    }
    std::unique_ptr<ui::Window> window;
    QSignalSpy events{&ui::ControlEvents::instance(), &ui::ControlEvents::controlEvent};
};

TEST_F(ControlKinds, WindowIsFixedSizeWithoutMaximiseBox) {
    EXPECT_EQ(window->size(), QSize(200, 100));
    EXPECT_EQ(window->minimumSize(), window->maximumSize());
    const Qt::WindowFlags flags = window->windowFlags();
    EXPECT_FALSE(flags & Qt::WindowMaximizeButtonHint);
    EXPECT_TRUE(flags & Qt::WindowMinimizeButtonHint);
    EXPECT_TRUE(flags & Qt::WindowCloseButtonHint);
    EXPECT_EQ(ui::FindWindow(500), window.get());
    window.reset();
    EXPECT_EQ(ui::FindWindow(500), nullptr);
}

TEST_F(ControlKinds, CloseRequestGoesToTheHandlerAndLeavesTheWindow) {
    static int closedWindow = -1;
    ui::SetCloseHandler([](int number) { closedWindow = number; });
    window->close();
    ui::SetCloseHandler(nullptr);
    EXPECT_EQ(closedWindow, 500);
    EXPECT_TRUE(window->isVisible()); // only the handler decides
}

TEST_F(ControlKinds, LinkRaisesItsNumberAtEveryLeftReleaseOverIt) {
    auto* link = new ui::Link(window.get(), 601, QRect(10, 10, 40, 15), "Play");
    struct Case {
        Qt::MouseButton button;
        QPoint at;
        int events;
    };
    for (const Case& c : {Case{Qt::LeftButton, {2, 2}, 1}, Case{Qt::LeftButton, {39, 14}, 1},
                          Case{Qt::RightButton, {2, 2}, 0}, Case{Qt::MiddleButton, {2, 2}, 0},
                          Case{Qt::LeftButton, {45, 5}, 0}, // released beside the link
                          Case{Qt::LeftButton, {5, 20}, 0}}) {
        SCOPED_TRACE(c.at.x() * 100 + c.at.y());
        events.clear();
        QTest::mousePress(link, c.button, {}, QPoint(2, 2));
        QTest::mouseRelease(link, c.button, {}, c.at);
        ASSERT_EQ(events.size(), c.events);
        if (c.events) {
            EXPECT_EQ(events.at(0).at(0).toInt(), 601);
        }
    }
    // Press elsewhere, release over the link: the release counts.
    events.clear();
    QTest::mouseRelease(link, Qt::LeftButton, {}, QPoint(3, 3));
    EXPECT_EQ(events.size(), 1);
}

TEST_F(ControlKinds, LinkShowsAHandAndItsHoverColourAndIsNeverUnderlined) {
    auto* link = new ui::Link(window.get(), 602, QRect(10, 10, 40, 15), "Stop");
    link->setTextColour(Blue);
    link->setHoverColour(Red);
    EXPECT_EQ(link->cursor().shape(), Qt::PointingHandCursor);
    EXPECT_FALSE(link->font().underline());
    EXPECT_EQ(TextColourOf(link), ui::ToQColor(Blue));

    QEnterEvent enter(QPointF(2, 2), QPointF(12, 12), QPointF(12, 12));
    QApplication::sendEvent(link, &enter);
    EXPECT_EQ(TextColourOf(link), ui::ToQColor(Red));
    link->setTextColour(Blue); // a colour change while hovered keeps the hover colour showing
    EXPECT_EQ(TextColourOf(link), ui::ToQColor(Red));
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(link, &leave);
    EXPECT_EQ(TextColourOf(link), ui::ToQColor(Blue));
    EXPECT_FALSE(link->font().underline());
}

TEST_F(ControlKinds, TransparentLinkShowsTheWindowBehindItsText) {
    auto* link = new ui::Link(window.get(), 603, QRect(10, 10, 60, 15), "Vol -");
    link->setTextColour(Blue);
    link->setBackgroundColour(std::nullopt);
    const QImage shot = window->grab().toImage();
    EXPECT_EQ(shot.pixelColor(10 + 59, 10 + 14), ui::ToQColor(Ground));

    link->setBackgroundColour(ui::Rgb(0, 0, 0));
    const QImage filled = window->grab().toImage();
    EXPECT_EQ(filled.pixelColor(10 + 59, 10 + 14), QColor(0, 0, 0));
}

TEST_F(ControlKinds, LinkTextStaysOnOneLineClippedToItsRectangle) {
    auto* link = new ui::Link(window.get(), 604, QRect(10, 10, 30, 15), "Luga Radio Luga Radio");
    link->setBackgroundColour(ui::Rgb(0, 0, 0));
    link->setTextColour(ui::Rgb(255, 255, 255));
    EXPECT_FALSE(link->wordWrap());
    const QImage shot = window->grab().toImage();
    // Nothing is drawn outside the rectangle: right of it and below it lies the window colour.
    for (int y = 5; y < 40; ++y)
        EXPECT_EQ(shot.pixelColor(41, y), ui::ToQColor(Ground)) << y;
    for (int x = 5; x < 60; ++x)
        EXPECT_EQ(shot.pixelColor(x, 26), ui::ToQColor(Ground)) << x;
    // The text starts at the top-left corner: some glyph pixel lies in the first columns.
    bool inkNearCorner = false;
    for (int y = 10; y < 22; ++y)
        for (int x = 10; x < 14; ++x)
            inkNearCorner = inkNearCorner || shot.pixelColor(x, y) != QColor(0, 0, 0);
    EXPECT_TRUE(inkNearCorner);
}

TEST_F(ControlKinds, TextLabelWrapsAtWordsAndShowsOnlyWhatFits) {
    const QString text = "Станция :    Загрузка    128 kbps";
    auto* tall = new ui::TextLabel(window.get(), 605, QRect(0, 0, 80, 60), text);
    auto* oneLine = new ui::TextLabel(window.get(), 606, QRect(100, 0, 80, 15), text);
    for (auto* label : {tall, oneLine}) {
        label->setTextColour(Blue);
        label->setBackgroundColour(ui::Rgb(0, 0, 0));
    }
    EXPECT_TRUE(tall->wordWrap());
    const QImage shot = window->grab().toImage();
    // The 15-pixel label shows exactly the first line of the tall one.
    for (int y = 0; y < 15; ++y)
        for (int x = 0; x < 80; ++x)
            ASSERT_EQ(shot.pixel(x, y), shot.pixel(100 + x, y)) << x << "," << y;
    // The tall one has a second line below the first.
    bool secondLine = false;
    for (int y = 16; y < 40; ++y)
        for (int x = 0; x < 80; ++x)
            secondLine = secondLine || shot.pixelColor(x, y) != QColor(0, 0, 0);
    EXPECT_TRUE(secondLine);
    EXPECT_EQ(ui::ControlText(606), text);
}

TEST_F(ControlKinds, TextFieldHasNoBorderAndScrollsHorizontally) {
    auto* field = new ui::TextField(window.get(), 607, QRect(10, 10, 60, 15),
                                    "http://streams.example.org:8000/a-very-long-mount");
    field->setTextColour(ui::Rgb(129, 129, 129));
    field->setBackgroundColour(Ground);
    EXPECT_FALSE(field->hasFrame());
    EXPECT_EQ(field->cursorPosition(), 0); // the start of a long URL shows
    const QImage start = field->grab().toImage();
    field->setFocus();
    field->end(false);
    const QImage end = field->grab().toImage();
    EXPECT_NE(start, end); // the view scrolled to the end of the text
    EXPECT_EQ(start.pixelColor(59, 0), ui::ToQColor(Ground)); // no frame line at the edge
    events.clear();
    QTest::keyClicks(field, "x");
    EXPECT_EQ(events.size(), 1); // edits are control events too
    EXPECT_TRUE(ui::ControlText(607).endsWith("x"));
}

TEST_F(ControlKinds, ImageViewTakesItsImagesSize) {
    QImage black(8, 70, QImage::Format_RGB32);
    black.fill(Qt::black);
    auto* view = new ui::ImageView(window.get(), 608, QRect(10, 5, 0, 0), black);
    EXPECT_EQ(view->geometry(), QRect(10, 5, 8, 70));
    QImage red(12, 20, QImage::Format_RGB32);
    red.fill(Qt::red);
    view->setImage(red);
    EXPECT_EQ(view->size(), QSize(12, 20));
    const QImage shot = window->grab().toImage();
    EXPECT_EQ(shot.pixelColor(10, 5), QColor(Qt::red));
    EXPECT_EQ(shot.pixelColor(21, 24), QColor(Qt::red));
    EXPECT_EQ(shot.pixelColor(22, 24), ui::ToQColor(Ground));
}

// The view copies its rows straight into an image target of the same pixel layout and paints
// through a painter otherwise; either way each pixel lands where it belongs, clipped to what
// is asked for.
TEST_F(ControlKinds, ImageViewPaintsEveryPixelInPlaceIntoAnyTarget) {
    QImage picture(8, 70, QImage::Format_RGB32);
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            picture.setPixel(x, y, qRgb(x * 30, y * 3, 200 - y));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    window->repaint();
    auto* view = new ui::ImageView(window.get(), 610, QRect(37, 22, 0, 0), QImage());
    view->setImage(picture);
    // The window's own backing store, where a repaint goes.
    QPaintDevice* store = window->backingStore() ? window->backingStore()->paintDevice() : nullptr;
    ASSERT_TRUE(store && store->devType() == QInternal::Image);
    const QImage painted = static_cast<QImage*>(store)->copy();
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            ASSERT_EQ(painted.pixel(37 + x, 22 + y), picture.pixel(x, y)) << x << "," << y;
    EXPECT_EQ(painted.pixelColor(36, 22), ui::ToQColor(Ground));
    EXPECT_EQ(painted.pixelColor(45, 22), ui::ToQColor(Ground));
    EXPECT_EQ(painted.pixelColor(37, 92), ui::ToQColor(Ground));
    struct Case {
        QImage::Format format;
        QPoint targetOffset;
        QRegion source; // window coordinates; empty: the whole window
    };
    const Case cases[] = {
        {QImage::Format_ARGB32_Premultiplied, {0, 0}, {}},
        {QImage::Format_RGB32, {0, 0}, {}},
        {QImage::Format_RGB888, {0, 0}, {}},
        {QImage::Format_ARGB32_Premultiplied, {5, 3}, QRegion(39, 30, 4, 20)},
        {QImage::Format_RGB32, {-2, 7}, QRegion(30, 20, 20, 10) + QRegion(40, 80, 3, 5)},
    };
    constexpr QRgb Untouched = qRgb(1, 2, 3);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "format " << c.format << " offset " << c.targetOffset.x()
                                        << "," << c.targetOffset.y());
        QImage target(window->size() + QSize(10, 10), c.format);
        target.fill(Untouched);
        window->render(&target, c.targetOffset, c.source);
        const QRegion asked = c.source.isEmpty() ? QRegion(window->rect()) : c.source;
        // render() puts the source region's top-left corner at the target offset.
        const QPoint shift = c.targetOffset - asked.boundingRect().topLeft();
        for (int y = 0; y < picture.height(); ++y)
            for (int x = 0; x < picture.width(); ++x) {
                const QPoint onWindow(37 + x, 22 + y);
                const QPoint onTarget = onWindow + shift;
                if (!target.rect().contains(onTarget))
                    continue;
                const QRgb seen = target.pixel(onTarget);
                if (asked.contains(onWindow))
                    ASSERT_EQ(seen, picture.pixel(x, y)) << x << "," << y;
                else
                    ASSERT_NE(seen, picture.pixel(x, y)) << x << "," << y;
            }
    }
}

// Views painted together: each shows its new picture, except where a control stacked above it
// covers it; under a transparent link the view still shows through.
TEST_F(ControlKinds, ImageViewsPaintedTogetherKeepWhatLiesAboveThem) {
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    QImage blank(8, 70, QImage::Format_RGB32);
    blank.fill(Qt::black);
    std::vector<ui::ImageView*> views;
    for (int k = 0; k < 4; ++k)
        views.push_back(
            new ui::ImageView(window.get(), 620 + k, QRect(10 + 9 * k, 22, 0, 0), blank));
    // Opaque, over part of the first view's top row.
    auto* label = new ui::TextLabel(window.get(), 626, QRect(5, 8, 10, 15), "");
    label->setBackgroundColour(Blue);
    // Opaque, over the fourth view's whole top row, as the status line lies over the bars.
    auto* line = new ui::TextLabel(window.get(), 625, QRect(37, 10, 14, 13), "");
    line->setBackgroundColour(Blue);
    auto* link = new ui::Link(window.get(), 624, QRect(28, 40, 8, 10), "");
    link->setBackgroundColour(std::nullopt);
    window->repaint();
    QImage picture(8, 70, QImage::Format_RGB32);
    picture.fill(qRgb(53, 246, 12));
    for (ui::ImageView* view : views)
        view->takeImage(picture);
    ui::PaintImageViewsNow(views);
    QPaintDevice* store = window->backingStore()->paintDevice();
    ASSERT_EQ(store->devType(), QInternal::Image);
    const QImage painted = static_cast<QImage*>(store)->copy();
    const QColor green(53, 246, 12);
    EXPECT_EQ(painted.pixelColor(10, 22), ui::ToQColor(Blue));   // under the label
    EXPECT_EQ(painted.pixelColor(15, 22), green);                // beside it
    EXPECT_EQ(painted.pixelColor(10, 23), green);                // below it
    EXPECT_EQ(painted.pixelColor(19, 22), green);                // the second view
    EXPECT_EQ(painted.pixelColor(30, 45), green);                // under the transparent link
    EXPECT_EQ(painted.pixelColor(35, 91), green);                // the third view's corner
    EXPECT_EQ(painted.pixelColor(40, 22), ui::ToQColor(Blue));   // under the status line
    EXPECT_EQ(painted.pixelColor(40, 23), green);                // below it
    EXPECT_EQ(painted.pixelColor(44, 91), green);                // the fourth view's corner
    EXPECT_EQ(painted.pixelColor(18, 50), ui::ToQColor(Ground)); // the gap between views
}

TEST_F(ControlKinds, ANumberNamesOneControlAtATime) {
    QPointer<ui::Link> first = new ui::Link(window.get(), 609, QRect(0, 0, 10, 10), "a");
    auto* second = new ui::TextLabel(window.get(), 609, QRect(0, 0, 10, 10), "b");
    EXPECT_TRUE(first.isNull());
    EXPECT_EQ(ui::FindControl(609), second);
    delete second;
    EXPECT_EQ(ui::FindControl(609), nullptr);
}

} // namespace
