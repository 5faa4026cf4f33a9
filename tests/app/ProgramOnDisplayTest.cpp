// The built program on a headless X display: what a user sees and what closing it does.

#include "ControlNumbers.h"
#include "Desktop.h"
#include "FaultServer.h"
#include "IcecastServer.h"
#include "LiveSource.h"
#include "MainControls.h"
#include "MainWindowLayout.h"
#include "WaitUntil.h"

#include <QColor>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <thread>

namespace {

using namespace testsupport;

QRgb ToRgb(ui::Colour c) {
    return ui::ToQColor(c).rgb();
}

// Smallest sum of component differences between `colour` and a pixel of `rect`.
int ClosestDistance(const QImage& image, QRect rect, ui::Colour colour) {
    const QRgb want = ToRgb(colour);
    int best = 3 * 255;
    for (int y = rect.top(); y <= rect.bottom(); ++y)
        for (int x = rect.left(); x <= rect.right(); ++x) {
            const QRgb p = image.pixel(x, y);
            best =
                std::min(best, std::abs(qRed(p) - qRed(want)) + std::abs(qGreen(p) - qGreen(want)) +
                                   std::abs(qBlue(p) - qBlue(want)));
        }
    return best;
}

class ProgramOnDisplay : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(display.ok()) << "Xvfb did not start";
        run.emplace(display, workDir.path());
        client.emplace(display);
        window = client->WaitForVisibleWindow("Tarvolo", 15s);
        ASSERT_TRUE(window) << "no visible window titled Tarvolo";
    }

    XvfbDisplay display;
    TempDir workDir;
    std::optional<ProgramRun> run;
    std::optional<DesktopClient> client;
    std::optional<XWindowId> window;
};

TEST_F(ProgramOnDisplay, ShowsItsWindowAndExitsWithZeroOnCloseRequest) {
    const QRect geometry = client->ClientGeometry(*window);
    EXPECT_EQ(geometry.size(), QSize(app::MainClientWidth, app::MainClientHeight));
    // Centred on the 1280 x 800 screen.
    EXPECT_LE(std::abs(geometry.center().x() - 640), 3);
    EXPECT_LE(std::abs(geometry.center().y() - 400), 3);

    ASSERT_TRUE(client->SendCloseRequest(*window));
    EXPECT_EQ(run->WaitForExit(10s), std::optional<int>(0));
}

TEST_F(ProgramOnDisplay, ScreenshotMatchesTheLayout) {
    // Pointer away from every link so no hover colour shows.
    client->Hover(*window, {405, 215});
    std::this_thread::sleep_for(300ms);
    const QImage shot = client->Screenshot(*window);
    ASSERT_EQ(shot.size(), QSize(app::MainClientWidth, app::MainClientHeight));
    if (const char* out = std::getenv("TARVOLO_SCREENSHOT_OUT"))
        shot.save(QString::fromLocal8Bit(out));

    // The artwork: ground, the panel's frame corners and edges, the URL field's sunken frame.
    const QRgb ground = ToRgb(app::GroundColour), frame = qRgb(128, 127, 127);
    for (QPoint p : {QPoint(1, 1), QPoint(2, 150), QPoint(408, 215), QPoint(110, 180)})
        EXPECT_EQ(shot.pixel(p), ground) << p.x() << "," << p.y();
    for (QPoint p : {QPoint(3, 4), QPoint(405, 4), QPoint(3, 130), QPoint(405, 130), QPoint(200, 4),
                     QPoint(3, 60), QPoint(200, 130), QPoint(405, 60)})
        EXPECT_EQ(shot.pixel(p), frame) << p.x() << "," << p.y();
    EXPECT_EQ(shot.pixel(126, 186), qRgb(0, 0, 0));
    EXPECT_EQ(shot.pixel(126, 195), qRgb(0, 0, 0));
    EXPECT_EQ(shot.pixel(403, 204), qRgb(51, 51, 51));
    EXPECT_EQ(shot.pixel(264, 204), qRgb(51, 51, 51));

    // Every control with a background colour fills its rectangle with it where no text is:
    // its bottom row (texts of 11 px leave the 15th row of a 15 px control empty).
    for (const app::ControlRow& row : app::MainControls) {
        if (!row.background || row.kind == app::ControlKind::ImageView)
            continue;
        SCOPED_TRACE(row.number);
        const int y = row.y + row.h - 1;
        EXPECT_EQ(shot.pixel(row.x + row.w - 1, y), ToRgb(*row.background));
        EXPECT_EQ(shot.pixel(row.x, y), ToRgb(*row.background));
    }
    // Each text is drawn in its text colour. Glyphs are antialiased, so the test asks for a
    // pixel close to that colour inside the control's rectangle (the backgrounds are at least
    // 300 away from every text colour).
    for (const app::ControlRow& row : app::MainControls) {
        if (!row.textColour || row.kind == app::ControlKind::ImageView)
            continue;
        SCOPED_TRACE(row.number);
        EXPECT_LE(ClosestDistance(shot, QRect(row.x, row.y, row.w, row.h), *row.textColour), 100);
    }
    // Nothing plays: the meter keeps its black start-up picture, and the visualiser draws
    // every bar at height 0, background with black separator rows.
    EXPECT_EQ(shot.pixel(10, 97), qRgb(0, 0, 0));
    EXPECT_EQ(shot.pixel(394, 105), qRgb(0, 0, 0));
    EXPECT_EQ(shot.pixel(10 + 9 * 42 + 7, 22 + 69), qRgb(17, 17, 17));
    EXPECT_EQ(shot.pixel(10 + 9 * 42 + 7, 22 + 66), qRgb(0, 0, 0));
}

// The centre of a control of the main window, in client coordinates.
// Replaces UrlField's text by typing, as a user would.
void TypeUrl(DesktopClient& client, XWindowId window, const std::string& url) {
    client.Click(window, MainControlCentre(ids::UrlField));
    client.Key("ctrl+a");
    client.Key("BackSpace");
    client.TypeText(url);
}

QImage Part(DesktopClient& client, XWindowId window, int control) {
    return client.Screenshot(window).copy(MainControlRect(control));
}

TEST_F(ProgramOnDisplay, ClosingWhileAStreamPlaysExitsWithZero) {
    testsupport::IcecastServer icecast;
    testsupport::LiveSource source(icecast, "/live.mp3");
    TypeUrl(*client, *window, source.url());
    client->Click(*window, MainControlCentre(ids::LoadLink));
    ASSERT_TRUE(
        testsupport::WaitUntil([&] { return icecast.listenerCount("/live.mp3") == 1; }, 10s))
        << "the program never connected";
    // A failed open would drop the connection again; a playing stream stays connected.
    std::this_thread::sleep_for(1s);
    ASSERT_EQ(icecast.listenerCount("/live.mp3"), 1);
    const QImage counter = Part(*client, *window, ids::TimeField);
    ASSERT_TRUE(testsupport::WaitUntil(
        [&] { return Part(*client, *window, ids::TimeField) != counter; }, 5s));
    if (const char* out = std::getenv("TARVOLO_PLAYING_SCREENSHOT_OUT")) {
        client->Hover(*window, {405, 215});
        std::this_thread::sleep_for(1500ms);
        client->Screenshot(*window).save(QString::fromLocal8Bit(out));
    }

    ASSERT_TRUE(client->SendCloseRequest(*window));
    EXPECT_EQ(run->WaitForExit(10s), std::optional<int>(0));
}

// While a station connects, the window goes on repainting, but clicks and close requests wait
// until the connection has been given up, and are then handled in order.
TEST_F(ProgramOnDisplay, InputDuringASlowConnectionIsHeldAndHandledAfterIt) {
    testsupport::FaultServer stall; // answers nothing: the open waits for the engine's bound
    client->Click(*window, MainControlCentre(ids::PlayLink)); // the counter runs from here on
    TypeUrl(*client, *window, stall.url("/stall-before-headers"));
    const QImage statusBefore = Part(*client, *window, ids::StatusLine);

    client->Click(*window, MainControlCentre(ids::LoadLink));
    ASSERT_TRUE(testsupport::WaitUntil([&] { return stall.requests().size() == 1; }, 5s));
    // Connecting: the counter still repaints every tenth.
    const QImage during = Part(*client, *window, ids::TimeField);
    ASSERT_TRUE(testsupport::WaitUntil(
        [&] { return Part(*client, *window, ids::TimeField) != during; }, 2s))
        << "the window stopped repainting";
    // A click on Pause now must not run before the connection attempt has ended.
    client->Click(*window, MainControlCentre(ids::PauseLink));
    EXPECT_EQ(Part(*client, *window, ids::StatusLine), statusBefore);

    // The engine gives up after its bound; then the status line names the source, the counter
    // restarts, and the held Pause freezes it.
    ASSERT_TRUE(testsupport::WaitUntil(
        [&] { return Part(*client, *window, ids::StatusLine) != statusBefore; }, 15s));
    std::this_thread::sleep_for(300ms);
    const QImage frozen = Part(*client, *window, ids::TimeField);
    std::this_thread::sleep_for(500ms);
    EXPECT_EQ(Part(*client, *window, ids::TimeField), frozen) << "the held Pause was lost";

    ASSERT_TRUE(client->SendCloseRequest(*window));
    EXPECT_EQ(run->WaitForExit(10s), std::optional<int>(0));
}

TEST_F(ProgramOnDisplay, ACloseRequestDuringASlowConnectionWaitsForIt) {
    testsupport::FaultServer stall; // answers nothing: the open waits for the engine's bound
    TypeUrl(*client, *window, stall.url("/stall-before-headers"));
    client->Click(*window, MainControlCentre(ids::LoadLink));
    ASSERT_TRUE(testsupport::WaitUntil([&] { return stall.requests().size() == 1; }, 5s));
    ASSERT_TRUE(client->SendCloseRequest(*window));
    std::this_thread::sleep_for(1s);
    EXPECT_TRUE(run->process().Running()) << "closed in the middle of the connection";
    EXPECT_TRUE(client->IsVisible(*window));
    // Once the engine has given up (about 5 s), the close request is handled.
    EXPECT_EQ(run->WaitForExit(15s), std::optional<int>(0));
}

// With a sound device open, a termination request or Ctrl+C still ends the program at once,
// as for any program: the audio library must not take these signals for its own event queue.
TEST(ProgramSignals, TerminateAndInterruptEndItWhileItsSoundDeviceIsOpen) {
    XvfbDisplay display;
    ASSERT_TRUE(display.ok()) << "Xvfb did not start";
    for (const int signal : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(signal);
        TempDir workDir;
        const std::filesystem::path played = workDir.path() / "played.raw";
        // SDL's disk driver is a device that opens everywhere and writes what it plays.
        ProgramRun run(display, workDir.path(),
                       {{"SDL_AUDIODRIVER", "disk"}, {"SDL_DISKAUDIOFILE", played.string()}});
        DesktopClient client(display);
        ASSERT_TRUE(client.WaitForVisibleWindow("Tarvolo", 15s));
        ASSERT_TRUE(WaitUntil(
            [&] {
                std::error_code error;
                return std::filesystem::file_size(played, error) > 0 && !error;
            },
            5s))
            << "the sound device was never opened";
        run.process().Kill(signal);
        EXPECT_EQ(run.WaitForExit(5s), std::optional<int>(128 + signal));
    }
}

} // namespace
