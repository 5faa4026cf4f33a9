// "Открыть MP3" in the built program on a headless display, as a user meets it: the link is
// clicked, a path typed into the dialog, and the level meter and the station's server show
// whether anything plays.

#include "AudioFile.h"
#include "ControlNumbers.h"
#include "Desktop.h"
#include "IcecastServer.h"
#include "LiveSource.h"
#include "MainControls.h"
#include "MainWindowLayout.h"
#include "Process.h"
#include "WaitUntil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

namespace {

using namespace testsupport;

// Qt's own dialog titles itself so when given no title.
constexpr const char* DialogTitle = "Open";
const QRgb MeterColour = qRgb(53, 246, 12);

class OpenLocalFileOnDisplay : public testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(display.ok()) << "Xvfb did not start";
        run.emplace(display, workDir.path());
        client.emplace(display);
        window = client->WaitForVisibleWindow(std::string(app::MainTitle), 15s);
        ASSERT_TRUE(window) << "no visible main window";
    }

    QImage Pixels(int control) {
        return client->Screenshot(*window).copy(MainControlRect(control));
    }

    // Meter columns drawn in the level colour: 0 when nothing sounds.
    int LitMeterPixels() {
        const QImage meter = Pixels(ids::LevelMeterView);
        int lit = 0;
        for (int y = 0; y < meter.height(); ++y)
            for (int x = 0; x < meter.width(); ++x)
                lit += meter.pixel(x, y) == MeterColour;
        return lit;
    }
    bool MeterLitWithin(std::chrono::milliseconds timeout) {
        return WaitUntil([&] { return LitMeterPixels() > 0; }, timeout);
    }
    bool MeterDarkWithin(std::chrono::milliseconds timeout) {
        return WaitUntil([&] { return LitMeterPixels() == 0; }, timeout);
    }

    // Clicks the link and returns the dialog once it is shown.
    std::optional<XWindowId> OpenDialog() {
        client->Click(*window, MainControlRect(ids::OpenFileLink).center());
        return client->WaitForVisibleWindow(DialogTitle, 10s);
    }
    // Types into the dialog (it has the keyboard focus when it opens) and confirms.
    void Choose(XWindowId dialog, const std::string& path) {
        client->TypeText(path);
        client->Key("Return");
        EXPECT_TRUE(WaitUntil([&] { return !client->IsVisible(dialog); }, 5s))
            << "the dialog did not close";
    }

    XvfbDisplay display;
    TempDir workDir;
    TempDir files;
    std::optional<ProgramRun> run;
    std::optional<DesktopClient> client;
    std::optional<XWindowId> window;
};

TEST_F(OpenLocalFileOnDisplay, CancelWhileAStationPlaysStopsTheSoundAndKeepsTheLine) {
    IcecastServer icecast;
    LiveSource source(icecast, "/live.mp3");
    client->Click(*window, MainControlRect(ids::UrlField).center());
    client->Key("ctrl+a");
    client->TypeText(source.url());
    client->Click(*window, MainControlRect(ids::LoadLink).center());
    ASSERT_TRUE(MeterLitWithin(10s)) << "the station does not play";
    ASSERT_EQ(icecast.listenerCount("/live.mp3"), std::optional<int>(1));
    const QImage line = Pixels(ids::StatusLine);

    const std::optional<XWindowId> dialog = OpenDialog();
    ASSERT_TRUE(dialog) << "no file dialog";
    // The player hangs up on the station while the dialog is still open.
    EXPECT_TRUE(WaitUntil([&] { return icecast.listenerCount("/live.mp3") == 0; }, 5s));
    client->Key("Escape");
    ASSERT_TRUE(WaitUntil([&] { return !client->IsVisible(*dialog); }, 5s));

    // The window repaints what the dialog covered a moment after it closes.
    EXPECT_TRUE(WaitUntil([&] { return Pixels(ids::StatusLine) == line; }, 3s))
        << "the status line changed";
    // The counter goes on counting while nothing plays.
    const QImage time = Pixels(ids::TimeField);
    EXPECT_TRUE(WaitUntil([&] { return Pixels(ids::TimeField) != time; }, 3s));
    EXPECT_EQ(icecast.listenerCount("/live.mp3"), std::optional<int>(0));
}

TEST_F(OpenLocalFileOnDisplay, ChosenMp3PlaysAndTheMeterFollowsIt) {
    // Two seconds of a loud tone, then four of silence: the meter is redrawn all the while the
    // file plays, so it must rise with the tone and fall with the silence.
    const auto song = files.path() / "tone.mp3";
    ProcessOptions ffmpeg;
    ffmpeg.argv = {"ffmpeg", "-hide_banner", "-nostdin", "-loglevel", "error", "-y"};
    for (const auto& part :
         {ToneInputArgs({.amplitude = 0.9}),
          std::vector<std::string>{"-af", "volume=0:enable='gte(t,2)'", "-t", "6"},
          EncoderArgs(AudioFormat::Mp3),
          TagArgs(AudioFormat::Mp3, {.artist = "Some Band", .year = "1999"})})
        ffmpeg.argv.insert(ffmpeg.argv.end(), part.begin(), part.end());
    ffmpeg.argv.push_back(song.string());
    const RunResult made = RunToCompletion(std::move(ffmpeg));
    ASSERT_TRUE(made.ok()) << made.stderrText;
    const QImage startLine = Pixels(ids::StatusLine);

    const std::optional<XWindowId> dialog = OpenDialog();
    ASSERT_TRUE(dialog) << "no file dialog";
    Choose(*dialog, song.string());

    EXPECT_TRUE(MeterLitWithin(5s)) << "the file does not play";
    EXPECT_TRUE(WaitUntil([&] { return Pixels(ids::StatusLine) != startLine; }, 3s))
        << "no tag line";
    EXPECT_TRUE(MeterDarkWithin(5s)) << "the meter does not follow the silence";
}

TEST_F(OpenLocalFileOnDisplay, MissingFileStaysSilent) {
    const QImage startLine = Pixels(ids::StatusLine);
    const std::optional<XWindowId> dialog = OpenDialog();
    ASSERT_TRUE(dialog) << "no file dialog";
    Choose(*dialog, (files.path() / "ghost.mp3").string());

    // The line of the name alone replaces the start-up text.
    EXPECT_TRUE(WaitUntil([&] { return Pixels(ids::StatusLine) != startLine; }, 3s));
    EXPECT_FALSE(MeterLitWithin(1500ms));
}

} // namespace
