// The real program on a headless display, playing a 430.7 Hz sine (FFT bin 20, amplitude 0.5)
// from a local Icecast server: what the spectrum and the meter show, and what the bar toggle
// and Stop do to them.

#include "ControlNumbers.h"
#include "Desktop.h"
#include "MainControls.h"
#include "MainWindowLayout.h"

#include <QColor>
#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <functional>
#include <thread>

namespace {

using namespace std::chrono_literals;
using testsupport::MainControlCentre;

constexpr QRgb Background = 0xFF111111;
const QRgb InitialBarColour = qRgb(1, 72, 187);
const QRgb ToggledBarColour = qRgb(53, 246, 12);
const QRgb LevelColour = qRgb(53, 246, 12);
// The sine's bin; bars from here on lie far enough from it to see only the encoder's noise.
constexpr int SineBar = 20;
constexpr int FarBars[] = {0, 1, 2, 3, 36, 37, 38, 39, 40, 41, 42};

// Bar k's height as the screenshot shows it: coloured rows counted up from the bottom,
// the black separator rows skipped; -1 if a pixel is neither bar colour, background nor black.
// Row 0 is left out: StatusLine (y 8 ... 22) lies over it.
int ShownBarHeight(const QImage& shot, int k, QRgb colour) {
    const int x = 10 + 9 * k;
    int height = 0;
    for (int row = 69; row >= 1; --row) {
        if (row >= 2 && row <= 66 && (row - 2) % 4 == 0)
            continue;
        const QRgb p = shot.pixel(x, 22 + row);
        if (p == colour)
            height = 70 - row;
        else if (p != Background)
            return -1;
    }
    return height;
}

// Columns coloured in meter row `row` (0: top bar, 6: bottom bar), separators counted in.
int ShownMeterWidth(const QImage& shot, int row) {
    int width = 0;
    for (int x = 0; x < 385; ++x) {
        const QRgb p = shot.pixel(10 + x, 97 + row);
        if (p == LevelColour)
            width = x + 1;
    }
    return width;
}

// The sine station helper's URL, once it has printed it.
std::string WaitForStationUrl(const std::filesystem::path& output) {
    const auto end = std::chrono::steady_clock::now() + 60s;
    while (std::chrono::steady_clock::now() < end) {
        std::ifstream in(output);
        std::string line;
        while (std::getline(in, line))
            if (line.rfind("http://", 0) == 0)
                return line;
        std::this_thread::sleep_for(100ms);
    }
    return {};
}

class VisualiserOnDisplay : public testing::Test {
  protected:
    void SetUp() override {
        station.emplace(std::vector<std::string>{VISUAL_SINE_STATION}, stationDir.path(),
                        testsupport::ChildProcess::Env{}, -1, stationDir.path() / "station.log");
        url = WaitForStationUrl(stationDir.path() / "station.log");
        ASSERT_FALSE(url.empty()) << "the sine station did not start";
        ASSERT_TRUE(display.ok()) << "Xvfb did not start";
        run.emplace(display, workDir.path());
        client.emplace(display);
        window = client->WaitForVisibleWindow(std::string(app::MainTitle), 15s);
        ASSERT_TRUE(window) << "no visible window";
    }

    void TearDown() override {
        if (station && station->Running()) {
            station->Kill(SIGTERM);
            station->WaitForExit(20s);
        }
    }

    void PlaySine() {
        client->Click(*window, MainControlCentre(ids::UrlField));
        client->Key("ctrl+a");
        client->TypeText(url);
        client->Click(*window, MainControlCentre(ids::LoadLink));
    }

    // Screenshots until `done` holds for one, at most `timeout`; the last one is kept.
    bool WaitForShot(const std::function<bool(const QImage&)>& done,
                     std::chrono::milliseconds timeout = 20s) {
        const auto end = std::chrono::steady_clock::now() + timeout;
        do {
            shot = client->Screenshot(*window);
            if (done(shot))
                return true;
            std::this_thread::sleep_for(50ms);
        } while (std::chrono::steady_clock::now() < end);
        return false;
    }

    testsupport::TempDir stationDir;
    std::optional<testsupport::ChildProcess> station;
    std::string url;
    testsupport::XvfbDisplay display;
    testsupport::TempDir workDir;
    std::optional<testsupport::ProgramRun> run;
    std::optional<testsupport::DesktopClient> client;
    std::optional<testsupport::XWindowId> window;
    QImage shot;
};

TEST_F(VisualiserOnDisplay, SineStandsAtBarTwentyAndTheMeterAtHalfScale) {
    PlaySine();
    ASSERT_TRUE(WaitForShot([](const QImage& s) {
        return ShownBarHeight(s, SineBar, InitialBarColour) >= 60 && ShownMeterWidth(s, 0) > 0;
    })) << "bar 20 never stood high";
    // The first FFT windows hold the stream's start, a click that lights every bar.
    std::this_thread::sleep_for(1s);
    shot = client->Screenshot(*window);
    EXPECT_GE(ShownBarHeight(shot, SineBar, InitialBarColour), 60);
    for (int k : FarBars)
        EXPECT_LE(ShownBarHeight(shot, k, InitialBarColour), 12) << "bar " << k;
    // The MP3 round trip brings the sine's 0.5 down to about 0.474 of full scale (ffmpeg's
    // astats: RMS -9.5 dBFS), level 15530: 182 columns rather than the 192 of 16384.
    for (int row : {0, 6}) {
        EXPECT_GE(ShownMeterWidth(shot, row), 172) << "meter row " << row;
        EXPECT_LE(ShownMeterWidth(shot, row), 200) << "meter row " << row;
    }
    for (int row = 3; row <= 5; ++row)
        EXPECT_EQ(shot.pixel(10, 97 + row), qRgb(0, 0, 0));
}

TEST_F(VisualiserOnDisplay, BarToggleTurnsTheBarsGreenAndStopFreezesTheMeter) {
    PlaySine();
    ASSERT_TRUE(WaitForShot(
        [](const QImage& s) { return ShownBarHeight(s, SineBar, InitialBarColour) >= 60; }));

    client->Click(*window, MainControlCentre(ids::BarColourLink));
    ASSERT_TRUE(WaitForShot(
        [](const QImage& s) { return ShownBarHeight(s, SineBar, ToggledBarColour) >= 60; }, 5s))
        << "the bars did not turn green";
    for (int k = 0; k < 43; ++k)
        EXPECT_GE(ShownBarHeight(shot, k, ToggledBarColour), 0) << "bar " << k << " not green";

    client->Click(*window, MainControlCentre(ids::StopLink));
    // Passes go on every 50 ms or so; a second later the stream has long been inactive.
    std::this_thread::sleep_for(1s);
    const QImage stopped = client->Screenshot(*window);
    const QImage meter = stopped.copy(10, 97, 385, 9);
    EXPECT_GE(ShownMeterWidth(stopped, 0), 100) << "the meter lost its picture";
    std::this_thread::sleep_for(1s);
    EXPECT_EQ(client->Screenshot(*window).copy(10, 97, 385, 9), meter);
}

} // namespace
