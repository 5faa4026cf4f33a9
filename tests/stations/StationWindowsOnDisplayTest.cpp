// The playlist and About windows of the real program on a headless display: where they open,
// what they show, how a second click replaces them, and what closing them leaves; and, while a
// live stream from a local Icecast server plays, that none of it touches the stream.

#include "ControlNumbers.h"
#include "Desktop.h"
#include "IcecastServer.h"
#include "LiveSource.h"
#include "MainControls.h"
#include "MainWindowLayout.h"
#include "WaitUntil.h"

#include <QColor>
#include <QImage>
#include <algorithm>
#include <cstdlib>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace testsupport;

constexpr QSize Screen(1280, 800);
const std::string PlaylistTitle = "Плейлист";
const std::string AboutTitle = "Информация о программе";

// A point inside a link, on its text's first letters.
QPoint OnLink(QRect rect) {
    return rect.topLeft() + QPoint(std::min(8, rect.width() / 2), 7);
}

int Distance(QRgb p, QColor want) {
    return std::abs(qRed(p) - want.red()) + std::abs(qGreen(p) - want.green()) +
           std::abs(qBlue(p) - want.blue());
}

// Smallest distance between `want` and any pixel of `rect`.
int ClosestDistance(const QImage& image, QRect rect, QColor want) {
    int best = 3 * 255;
    for (int y = rect.top(); y <= rect.bottom(); ++y)
        for (int x = rect.left(); x <= rect.right(); ++x)
            best = std::min(best, Distance(image.pixel(x, y), want));
    return best;
}

bool IsCentred(QRect geometry) {
    const QPoint c = geometry.center();
    return std::abs(c.x() - Screen.width() / 2) <= 3 && std::abs(c.y() - Screen.height() / 2) <= 3;
}

class StationWindowsOnDisplay : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(display.ok()) << "Xvfb did not start";
        run.emplace(display, workDir.path());
        client.emplace(display);
        main = client->WaitForVisibleWindow(std::string(app::MainTitle), 15s);
        ASSERT_TRUE(main) << "no visible main window";
    }

    void MoveWindow(XWindowId window, QPoint to) {
        ChildProcess tool({"/usr/bin/xdotool", "windowmove", std::to_string(window),
                           std::to_string(to.x()), std::to_string(to.y())},
                          workDir.path(), {{"DISPLAY", display.name()}});
        ASSERT_EQ(tool.WaitForExit(10s), std::optional<int>(0));
        ASSERT_TRUE(WaitUntil([&] { return client->ClientGeometry(window).topLeft() == to; }, 5s));
    }

    std::optional<XWindowId> OpenFromMain(int link, const std::string& title) {
        client->Click(*main, OnLink(MainControlRect(link)));
        return client->WaitForVisibleWindow(title, 10s);
    }

    // Clicks `link` of the main window while `open` (titled `title`) is open, moved out of the
    // way, and returns the window that replaced it.
    std::optional<XWindowId> ReopenFromMain(XWindowId open, int link, const std::string& title) {
        MoveWindow(open, {0, 0}); // off the main window and away from the centre
        // Beside the first click's point: the harness waits for the pointer to move.
        client->Click(*main, OnLink(MainControlRect(link)) + QPoint(2, 0));
        std::optional<XWindowId> next;
        WaitUntil(
            [&] {
                next = client->FindVisibleWindow(title);
                return next && *next != open;
            },
            10s);
        EXPECT_FALSE(client->IsVisible(open)) << "the first window is still there";
        return next && *next != open ? next : std::nullopt;
    }

    void CloseAndExpectMainLeft(XWindowId window) {
        ASSERT_TRUE(client->SendCloseRequest(window));
        EXPECT_TRUE(WaitUntil([&] { return !client->IsVisible(window); }, 10s));
        std::this_thread::sleep_for(300ms);
        EXPECT_TRUE(run->process().Running());
        EXPECT_TRUE(client->IsVisible(*main));
    }

    XvfbDisplay display{Screen.width(), Screen.height()};
    TempDir workDir;
    std::optional<ProgramRun> run;
    std::optional<DesktopClient> client;
    std::optional<XWindowId> main;
};

const QRect SiteLink(140, 295, 150, 15);
const QRect EnvironmentLink(50, 200, 130, 30);
const QRect AboutControls[] = {
    QRect(20, 295, 95, 15),  SiteLink,
    QRect(120, 124, 65, 15), QRect(30, 250, 165, 15),
    QRect(30, 144, 265, 15), QRect(30, 160, 265, 15),
    QRect(30, 176, 265, 15), EnvironmentLink,
};

TEST_F(StationWindowsOnDisplay, PlaylistOpensCentredOverItsColourAndIsReplaced) {
    const auto playlist = OpenFromMain(ids::PlaylistLink, PlaylistTitle);
    ASSERT_TRUE(playlist);
    EXPECT_EQ(client->Title(*playlist), PlaylistTitle);
    const QRect geometry = client->ClientGeometry(*playlist);
    EXPECT_EQ(geometry.size(), QSize(450, 480));
    EXPECT_TRUE(IsCentred(geometry)) << geometry.x() << "," << geometry.y();

    client->Hover(*playlist, {2, 470});
    std::this_thread::sleep_for(300ms);
    const QImage shot = client->Screenshot(*playlist);
    ASSERT_EQ(shot.size(), QSize(450, 480));
    const QColor windowColour(13, 13, 13);
    // The window colour around the list: 5 px left and right, 30 px below.
    for (QRect strip : {QRect(0, 100, 5, 350), QRect(445, 100, 5, 350), QRect(0, 450, 450, 30)})
        for (int y = strip.top(); y <= strip.bottom(); ++y)
            for (int x = strip.left(); x <= strip.right(); ++x)
                ASSERT_EQ(QColor(shot.pixel(x, y)), windowColour) << x << "," << y;
    // The header picture above it: its glossy blue globe at the left.
    EXPECT_LE(ClosestDistance(shot, QRect(17, 11, 62, 75), QColor(30, 110, 200)), 120);
    // The list's rows in the platform's list colours, not the dark window colour.
    EXPECT_GT(Distance(shot.pixel(200, 300), windowColour), 300);

    const auto second = ReopenFromMain(*playlist, ids::PlaylistLink, PlaylistTitle);
    ASSERT_TRUE(second) << "no new playlist window";
    EXPECT_TRUE(IsCentred(client->ClientGeometry(*second)));
    CloseAndExpectMainLeft(*second);
    EXPECT_FALSE(client->FindVisibleWindow(PlaylistTitle));
}

TEST_F(StationWindowsOnDisplay, AboutShowsItsPictureBehindTheControlsAndInertLinks) {
    const auto about = OpenFromMain(ids::AboutLink, AboutTitle);
    ASSERT_TRUE(about);
    const QRect geometry = client->ClientGeometry(*about);
    EXPECT_EQ(geometry.size(), QSize(320, 320));
    EXPECT_TRUE(IsCentred(geometry)) << geometry.x() << "," << geometry.y();

    // Pointer inside the window but off both links.
    client->Hover(*about, {300, 100});
    std::this_thread::sleep_for(300ms);
    const QImage shot = client->Screenshot(*about);
    ASSERT_EQ(shot.size(), QSize(320, 320));
    if (const char* out = std::getenv("TARVOLO_SCREENSHOT_OUT"))
        shot.save(QString::fromLocal8Bit(out));

    // Outside the controls the window shows the About picture, pixel for pixel.
    const QImage picture = QImage(QStringLiteral(TARVOLO_SOURCE_DIR "/assets/about.png"));
    ASSERT_EQ(picture.size(), QSize(320, 320));
    int outside = 0, differing = 0;
    for (int y = 0; y < 320; ++y)
        for (int x = 0; x < 320; ++x) {
            if (std::any_of(std::begin(AboutControls), std::end(AboutControls),
                            [&](QRect r) { return r.contains(x, y); }))
                continue;
            ++outside;
            differing += (shot.pixel(x, y) & 0xFFFFFF) != (picture.pixel(x, y) & 0xFFFFFF);
        }
    EXPECT_EQ(differing, 0) << "of " << outside << " pixels outside the controls";
    // The product name in the picture is blue, not the black of a default background.
    EXPECT_LE(ClosestDistance(shot, QRect(100, 68, 120, 31), QColor(12, 116, 182)), 60);

    const QColor environment(255, 81, 78), hover(255, 4, 0), grey(129, 129, 129);
    EXPECT_LE(ClosestDistance(shot, EnvironmentLink, environment), 20);
    EXPECT_GT(ClosestDistance(shot, EnvironmentLink, hover), 60);
    EXPECT_LE(ClosestDistance(shot, SiteLink, grey), 20);
    EXPECT_GT(ClosestDistance(shot, SiteLink, hover), 60);
    // Every control fills its rectangle with black: its last pixel row is text-free.
    for (QRect r : AboutControls)
        EXPECT_EQ(shot.pixel(r.right(), r.bottom()) & 0xFFFFFF, 0u) << r.x() << "," << r.y();

    // Under the pointer both links turn red; clicking them opens nothing.
    for (QRect link : {EnvironmentLink, SiteLink}) {
        SCOPED_TRACE(link.x());
        // Each pointer move goes to a new point: the harness waits for the pointer to move.
        client->Hover(*about, OnLink(link));
        std::this_thread::sleep_for(300ms);
        EXPECT_LE(ClosestDistance(client->Screenshot(*about), link, hover), 20);
        client->Click(*about, OnLink(link) + QPoint(1, 0));
        client->Click(*about, OnLink(link) + QPoint(2, 0));
    }
    std::this_thread::sleep_for(500ms);
    EXPECT_TRUE(run->process().Running());
    EXPECT_EQ(client->FindVisibleWindow(AboutTitle), about);
    EXPECT_FALSE(client->FindVisibleWindow(PlaylistTitle));

    const auto second = ReopenFromMain(*about, ids::AboutLink, AboutTitle);
    ASSERT_TRUE(second) << "no new About window";
    EXPECT_TRUE(IsCentred(client->ClientGeometry(*second)));
    CloseAndExpectMainLeft(*second);
    EXPECT_FALSE(client->FindVisibleWindow(AboutTitle));
}

// The same windows while a live stream from a local Icecast server plays.
class StationWindowsWhilePlaying : public StationWindowsOnDisplay {
  protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(StationWindowsOnDisplay::SetUp());
        // Play the live stream the way a user does: type its URL, click "Загрузка".
        client->Click(*main, MainControlRect(ids::UrlField).center());
        client->Key("ctrl+a");
        client->TypeText(source.url());
        client->Click(*main, OnLink(MainControlRect(ids::LoadLink)));
        ASSERT_TRUE(WaitUntil([&] { return icecast.listenerCount("/live.mp3") == 1; }, 20s))
            << "the program did not start listening to " << source.url();
        listeners = icecast.listenerIds("/live.mp3");
        ASSERT_EQ(listeners.size(), 1u);
    }

    // Still one listener, on the same connection as before.
    void ExpectPlaybackUntouched() {
        std::this_thread::sleep_for(500ms);
        EXPECT_TRUE(run->process().Running());
        EXPECT_EQ(icecast.listenerCount("/live.mp3"), std::optional<int>(1));
        EXPECT_EQ(icecast.listenerIds("/live.mp3"), listeners) << "the stream was opened again";
    }

    IcecastServer icecast;
    LiveSource source{icecast, "/live.mp3"};
    std::vector<std::string> listeners;
};

TEST_F(StationWindowsWhilePlaying, PlaylistOpenedReplacedAndClosedLeavesTheStreamAlone) {
    const auto playlist = OpenFromMain(ids::PlaylistLink, PlaylistTitle);
    ASSERT_TRUE(playlist);
    ExpectPlaybackUntouched();
    const auto second = ReopenFromMain(*playlist, ids::PlaylistLink, PlaylistTitle);
    ASSERT_TRUE(second);
    ExpectPlaybackUntouched();
    CloseAndExpectMainLeft(*second);
    ExpectPlaybackUntouched();
}

TEST_F(StationWindowsWhilePlaying, AboutAndItsLinksLeaveTheStreamAlone) {
    const auto about = OpenFromMain(ids::AboutLink, AboutTitle);
    ASSERT_TRUE(about);
    for (QRect link : {EnvironmentLink, SiteLink})
        client->Click(*about, OnLink(link));
    ExpectPlaybackUntouched();
    const auto second = ReopenFromMain(*about, ids::AboutLink, AboutTitle);
    ASSERT_TRUE(second);
    ExpectPlaybackUntouched();
    CloseAndExpectMainLeft(*second);
    ExpectPlaybackUntouched();
}

} // namespace
