// The real MainWindow with the real engine in-process (offscreen platform), playing streams of
// a local Icecast server.

#include "ControlNumbers.h"
#include "ControlRegistry.h"
#include "Engine.h"
#include "FaultServer.h"
#include "FreePort.h"
#include "IcecastServer.h"
#include "LiveSource.h"
#include "PaintCounter.h"
#include "StartUp.h"
#include "StreamControl.h"

#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>
#include <memory>

namespace {

using playback::CurrentStream;

QString Text(int control) {
    return ui::ControlText(control);
}

// A missing control ends only this helper: ASSERT_NE records the failure and returns here, and the
// calling test goes on.
void Click(int control) {
    QWidget* w = ui::FindControl(control);
    ASSERT_NE(w, nullptr) << control;
    QTest::mouseClick(w, Qt::LeftButton, {}, QPoint(2, 2));
}

// Goes through the widgets as a user would. The click is delivered synchronously, so the open has
// succeeded or failed by the time this returns, and tests may read CurrentStream straight after
// it.
void LoadUrl(const std::string& url) {
    auto* field = qobject_cast<QLineEdit*>(ui::FindControl(ids::UrlField));
    ASSERT_NE(field, nullptr);
    field->setFocus();
    field->selectAll();
    // Deleting the selection empties the field, so a second LoadUrl in the same test replaces the
    // first address instead of adding to it.
    QTest::keyClick(field, Qt::Key_Delete);
    QTest::keyClicks(field, QString::fromStdString(url));
    Click(ids::LoadLink);
}

// Runs the event loop until the counter shows something other than `from`, and returns at once if
// it already does. A timeout is not reported here: the unchanged text comes back and the caller's
// comparison fails.
QString NextTimeText(const QString& from, int timeoutMs = 3000) {
    (void)QTest::qWaitFor([&] { return Text(ids::TimeField) != from; }, timeoutMs);
    return Text(ids::TimeField);
}

std::uint32_t Activity() {
    return BASS_ChannelIsActive(CurrentStream.load());
}

// The Icecast server and its source are shared by the whole suite, while the program is started
// and shut down around each test, so no stream or counter carries over.
class StreamsWithEngine : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        icecast = std::make_unique<testsupport::IcecastServer>();
        source = std::make_unique<testsupport::LiveSource>(*icecast, "/live.mp3");
    }
    static void TearDownTestSuite() {
        // The source was built on the server, so it goes first.
        source.reset();
        icecast.reset();
    }
    void SetUp() override { app::StartUp(); }
    void TearDown() override {
        app::ShutDown();
        // Runs what is still queued after the shutdown now, not in the middle of the next test.
        QCoreApplication::processEvents();
    }

    static std::unique_ptr<testsupport::IcecastServer> icecast;
    static std::unique_ptr<testsupport::LiveSource> source;
};
std::unique_ptr<testsupport::IcecastServer> StreamsWithEngine::icecast;
std::unique_ptr<testsupport::LiveSource> StreamsWithEngine::source;

TEST_F(StreamsWithEngine, LoadPlaysTheTypedStationAndTheCounterRuns) {
    LoadUrl(source->url());
    EXPECT_NE(CurrentStream.load(), 0u);
    EXPECT_EQ(Text(ids::StatusLine), QStringLiteral("Станция :    Загрузка    128 kbps"));
    EXPECT_TRUE(QTest::qWaitFor([] { return Activity() == BASS_ACTIVE_PLAYING; }, 5000));
    // The source's sine has amplitude 0.5: about 16384 of 32768 in the output's level.
    EXPECT_TRUE(QTest::qWaitFor(
        [] { return (BASS_ChannelGetLevel(CurrentStream.load()) & 0xffff) > 8000; }, 5000));
    // The last digit counts tenths of a second: 00:00:1 is the first tick, and 00:01:0 is one full
    // second.
    EXPECT_EQ(NextTimeText("00:00:0"), "00:00:1");
    EXPECT_TRUE(QTest::qWaitFor([] { return Text(ids::TimeField) == "00:01:0"; }, 5000));
    EXPECT_EQ(icecast->listenerCount("/live.mp3"), 1);
}

TEST_F(StreamsWithEngine, PauseFreezesSoundAndCounterAndPlayRestartsTheCounter) {
    LoadUrl(source->url());
    ASSERT_TRUE(QTest::qWaitFor([] { return Text(ids::TimeField) == "00:00:5"; }, 5000));
    Click(ids::PauseLink);
    EXPECT_EQ(Activity(), BASS_ACTIVE_PAUSED);
    // A tick already due may still land just after the click, so the reference text is taken 50 ms
    // later. The 400 ms that follow would show about four ticks if the counter still ran.
    QTest::qWait(50);
    const QString frozen = Text(ids::TimeField);
    QTest::qWait(400);
    EXPECT_EQ(Text(ids::TimeField), frozen);
    EXPECT_EQ(Activity(), BASS_ACTIVE_PAUSED);

    Click(ids::PlayLink);
    // Right after Play the stream may still be waiting for data, so only the end of the pause is
    // checked here; actual playing is awaited at the end.
    EXPECT_NE(Activity(), BASS_ACTIVE_PAUSED);
    // Play leaves the old text standing until the next tick. From 00:00:5, say, the counter then
    // jumps to 00:00:1 and not to 00:00:6, because the count began again at zero.
    EXPECT_EQ(Text(ids::TimeField), frozen);
    EXPECT_EQ(NextTimeText(frozen), "00:00:1");
    EXPECT_TRUE(QTest::qWaitFor([] { return Activity() == BASS_ACTIVE_PLAYING; }, 5000));
}

TEST_F(StreamsWithEngine, ANewStationReplacesTheOldStream) {
    LoadUrl(source->url());
    const std::uint32_t first = CurrentStream.load();
    ASSERT_NE(first, 0u);
    // The same address on purpose: a different handle then shows that a new stream was opened, not
    // that the old one was kept.
    LoadUrl(source->url());
    const std::uint32_t second = CurrentStream.load();
    EXPECT_NE(second, 0u);
    EXPECT_NE(second, first);
    EXPECT_EQ(BASS_ChannelIsActive(first), BASS_ACTIVE_STOPPED); // freed
    // Icecast drops the first listener once the engine has closed its connection.
    EXPECT_TRUE(QTest::qWaitFor([] { return icecast->listenerCount("/live.mp3") == 1; }, 5000));
}

TEST_F(StreamsWithEngine, AnUnreachableStationLeavesSilenceButUpdatesStatusAndCounter) {
    LoadUrl(source->url());
    // Something must be playing first, or the zero handle below would not show that a failed load
    // also drops the old stream.
    ASSERT_NE(CurrentStream.load(), 0u);
    // A port nobody listens on: the connection is refused at once.
    LoadUrl("http://127.0.0.1:" + std::to_string(testsupport::FreeLoopbackPort()) + "/none");
    EXPECT_EQ(CurrentStream.load(), 0u);
    EXPECT_EQ(Activity(), BASS_ACTIVE_STOPPED);
    EXPECT_EQ(Text(ids::StatusLine), QStringLiteral("Станция :    Загрузка    128 kbps"));
    const QString now = Text(ids::TimeField);
    // The counter moves without any stream, so it follows the load and not the engine's playback.
    EXPECT_NE(NextTimeText(now), now);
    // Transport on the empty handle changes nothing audible.
    Click(ids::PlayLink);
    Click(ids::StopLink);
    EXPECT_EQ(CurrentStream.load(), 0u);
}

TEST_F(StreamsWithEngine, WhileAStationStallsTheWindowRepaintsAndTheCounterGoesOn) {
    testsupport::FaultServer stall; // answers nothing: the open waits for the engine's bound
    Click(ids::PlayLink);           // a running counter from before the slow connection
    // Waits for the first tick, so the counter is known to be running before the load blocks.
    NextTimeText("00:00:0");

    QStringList seen;
    QWidget* timeField = ui::FindControl(ids::TimeField);
    PaintCounter paints(timeField);
    bool busyCursor = false;
    // This timer can fire during LoadUrl only if events are processed while the open waits, so the
    // samples themselves prove that the window stays alive.
    QTimer sampler;
    QObject::connect(&sampler, &QTimer::timeout, [&] {
        seen << Text(ids::TimeField);
        busyCursor = busyCursor || (QGuiApplication::overrideCursor() &&
                                    QGuiApplication::overrideCursor()->shape() == Qt::WaitCursor);
    });
    // At one sample every 100 ms, an open that waits 5 s gives about 50 samples, well above the 10
    // asked for below.
    sampler.start(100);
    LoadUrl(stall.url("/stall-before-headers")); // returns after the engine gives up
    sampler.stop();
    timeField->removeEventFilter(&paints);

    EXPECT_EQ(stall.requests().size(), 1u);
    EXPECT_EQ(CurrentStream.load(), 0u);
    EXPECT_EQ(Text(ids::StatusLine), QStringLiteral("Станция :    Загрузка    128 kbps"));
    // Drops every repeat, so the size is the number of different counter texts. A frozen counter
    // would leave one, however many samples were taken.
    seen.removeDuplicates();
    EXPECT_GE(seen.size(), 10) << seen.join(' ').toStdString();
    EXPECT_GE(paints.count(), 10);
    EXPECT_TRUE(busyCursor);
    // Override cursors form a stack; null means that each one set during the load was restored.
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

// The station's own title shows as the status line's tooltip; the line keeps its text.
TEST_F(StreamsWithEngine, TheStationsTitleIsTheStatusLinesTooltip) {
    LoadUrl(source->url());
    // Cyrillic letters and a long dash check that UTF-8 metadata arrives undamaged.
    const QString title = QStringLiteral("Новая песня — New Song");
    icecast->updateMetadata("/live.mp3", title.toStdString());
    QWidget* status = ui::FindControl(ids::StatusLine);
    ASSERT_NE(status, nullptr);
    EXPECT_TRUE(QTest::qWaitFor([&] { return status->toolTip() == title; }, 15000))
        << status->toolTip().toStdString();
    EXPECT_EQ(Text(ids::StatusLine), QStringLiteral("Станция :    Загрузка    128 kbps"));

    Click(ids::StopLink);
    // Stop must also clear the title, or the tooltip would go on naming a song that no longer
    // plays.
    EXPECT_TRUE(QTest::qWaitFor([&] { return status->toolTip().isEmpty(); }, 3000));
}

} // namespace
