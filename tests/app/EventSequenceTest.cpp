// The real MainWindow and dispatch over a recording engine: which engine calls each click
// makes, in which order, and what the status line and TimeField show.

#include "ControlNumbers.h"
#include "ControlRegistry.h"
#include "Controls.h"
#include "Dispatch.h"
#include "ElapsedTime.h"
#include "MainWindowLayout.h"
#include "PaintCounter.h"
#include "RecordingEngine.h"
#include "StartUp.h"
#include "StationUrls.h"
#include "StreamControl.h"
#include "TimerSlots.h"

#include <QApplication>
#include <QFontInfo>
#include <QFontMetrics>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>
#include <set>

namespace {

using testsupport::EngineCall;
using testsupport::RecordingEngine;
using Names = std::vector<std::string>;

QString Text(int control) {
    return ui::ControlText(control);
}

// The click is delivered before this returns, so callers can read the engine log and the status
// line straight after it. The assertion leaves only this helper when the control is missing; the
// calling test is marked as failed but runs on.
void ClickLink(int control) {
    QWidget* w = ui::FindControl(control);
    ASSERT_NE(w, nullptr) << control;
    QTest::mouseClick(w, Qt::LeftButton, {}, QPoint(2, 2));
}

// Waits (turning the event loop) until TimeField shows something other than `from`.
QString NextTimeText(const QString& from, int timeoutMs = 3000) {
    (void)QTest::qWaitFor([&] { return Text(ids::TimeField) != from; }, timeoutMs);
    // The result of the wait is dropped on purpose: after a timeout the unchanged text is
    // returned, and the caller's comparison then fails and prints it.
    return Text(ids::TimeField);
}

// Names of the calls logged after the first `skip` ones.
Names NamesAfter(std::size_t skip) {
    Names all = RecordingEngine::CallNames();
    // The skip is capped at the length of the log, so a log shorter than expected gives an empty
    // list instead of an iterator past the end: skipping 5 of 3 calls leaves none.
    return Names(all.begin() + static_cast<std::ptrdiff_t>(std::min(skip, all.size())), all.end());
}

// Runs each test against a freshly started program and an engine log that begins with that
// start-up. The log must be reset before StartUp, or the engine's Init call would be lost and
// calls of the previous test would remain.
class EventSequence : public ::testing::Test {
  protected:
    void SetUp() override {
        RecordingEngine::Reset();
        app::StartUp();
        start = RecordingEngine::Calls().size();
    }
    void TearDown() override {
        app::ShutDown();
        // Queued texts of the last ticks go nowhere once the window is gone.
        QCoreApplication::processEvents();
    }
    // Length of the log once start-up is done, so the index of the first call a test causes
    // itself. Tests that click first and wait for ticks before measuring take a later length of
    // their own.
    std::size_t start = 0;
};

TEST_F(EventSequence, StartUpInitialisesTheEngineOnceWithTheDefaultDevice) {
    const auto calls = RecordingEngine::Calls();
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(std::count_if(calls.begin(), calls.end(),
                            [](const EngineCall& c) { return c.name == "Init"; }),
              1);
    // Init has to come before every other engine call. Device -1 selects the default output.
    EXPECT_EQ(calls.front().name, "Init");
    EXPECT_EQ(calls.front().value, -1);
    EXPECT_EQ(playback::CurrentStream.load(), 0u);
    ASSERT_NE(ui::FindWindow(ids::MainWindow), nullptr);
    EXPECT_TRUE(ui::FindWindow(ids::MainWindow)->isVisible());
}

TEST_F(EventSequence, EachQuickStationPlaysItsUrlAndNamesItsLink) {
    // The recording engine is expected to number its streams 1, 2, 3 and so on, one for each
    // successful open. In the second round, for example, the calls are StreamFree of 1,
    // StreamCreateURL giving 2 and ChannelPlay of 2. In the first round the previous handle is 0,
    // and StreamFree is still expected for it.
    std::uint32_t expectedHandle = 0;
    for (const stations::QuickStation& station : stations::QuickStations) {
        SCOPED_TRACE(station.control);
        const auto before = RecordingEngine::Calls().size();
        const std::uint32_t previous = playback::CurrentStream.load();
        ClickLink(station.control);
        ++expectedHandle;
        const auto calls = RecordingEngine::Calls();
        // Stops the test here when the count is off, since the lines below index three entries
        // from the old end of the log. It also rules out extra calls.
        ASSERT_EQ(calls.size(), before + 3);
        EXPECT_EQ(calls[before], (EngineCall{"StreamFree", {}, previous}));
        EXPECT_EQ(calls[before + 1], (EngineCall{"StreamCreateURL", station.url, expectedHandle}));
        EXPECT_EQ(calls[before + 2], (EngineCall{"ChannelPlay", {}, expectedHandle, 0, false}));
        EXPECT_EQ(playback::CurrentStream.load(), expectedHandle);
        EXPECT_EQ(RecordingEngine::State(expectedHandle), "playing");
        EXPECT_EQ(RecordingEngine::State(previous), "none"); // freed
        // The name is taken from the link's own text, so each station is checked against what the
        // window shows on it.
        EXPECT_EQ(Text(ids::StatusLine), QStringLiteral("Станция :    ") + Text(station.control) +
                                             QStringLiteral("    128 kbps"));
    }
    // The loop would accept whatever text the last link has; this literal fixes the name and the
    // spacing independently.
    EXPECT_EQ(Text(ids::StatusLine), QStringLiteral("Станция :    Luga Radio    128 kbps"));
}

TEST_F(EventSequence, LoadPlaysTheTypedUrlAndNamesTheLoadLink) {
    EXPECT_EQ(Text(ids::UrlField), QString::fromUtf8(stations::BluemarsUrl));
    auto* field = qobject_cast<QLineEdit*>(ui::FindControl(ids::UrlField));
    ASSERT_NE(field, nullptr);
    // The field already holds a URL. With all of it selected, the first key typed replaces it;
    // otherwise the typed text would be joined to the old URL.
    field->selectAll();
    QTest::keyClicks(field, "http://127.0.0.1:9/typed");
    ClickLink(ids::LoadLink);
    EXPECT_EQ(RecordingEngine::OpenedUrls(), Names{"http://127.0.0.1:9/typed"});
    EXPECT_EQ(Text(ids::StatusLine), QStringLiteral("Станция :    Загрузка    128 kbps"));
    // The last digit counts tenths of a second, so the first tick after a start from zero shows
    // 00:00:1.
    EXPECT_EQ(NextTimeText("00:00:0"), "00:00:1");
}

TEST_F(EventSequence, AnEmptyUrlGivesSilenceButTheStatusAndCounterChange) {
    qobject_cast<QLineEdit*>(ui::FindControl(ids::UrlField))->clear();
    ClickLink(ids::LoadLink);
    // A failed open does not cut the sequence short: ChannelPlay is still called, with the handle
    // 0 that the open left behind.
    EXPECT_EQ(NamesAfter(start), (Names{"StreamFree", "StreamCreateURL", "ChannelPlay"}));
    EXPECT_EQ(RecordingEngine::Calls().back().handle, 0u);
    EXPECT_EQ(playback::CurrentStream.load(), 0u);
    EXPECT_EQ(Text(ids::StatusLine), QStringLiteral("Станция :    Загрузка    128 kbps"));
    EXPECT_EQ(NextTimeText("00:00:0"), "00:00:1");
    EXPECT_EQ(NextTimeText("00:00:1"), "00:00:2");
}

// Pause has to be clicked last here: Play starts the counter's timer even without a stream, and
// Pause stops it, which is why no timer is left at the end.
TEST_F(EventSequence, TransportBeforeAnythingPlayedOnlyTouchesHandleZero) {
    ClickLink(ids::StopLink);
    ClickLink(ids::PlayLink);
    ClickLink(ids::PauseLink);
    const auto calls = RecordingEngine::Calls();
    for (std::size_t i = start; i < calls.size(); ++i)
        EXPECT_EQ(calls[i].handle, 0u) << calls[i].name;
    EXPECT_EQ(NamesAfter(start),
              (Names{"ChannelStop", "ChannelSetPosition", "ChannelPlay", "ChannelPause"}));
    EXPECT_EQ(playback::ProgramTimers().RunningTimers(), 0);
}

TEST_F(EventSequence, PauseFreezesTheCounterAndPlayRestartsItFromZero) {
    ClickLink(ids::QuickStationKissFm);
    const std::uint32_t handle = playback::CurrentStream.load();
    ASSERT_TRUE(QTest::qWaitFor([] { return Text(ids::TimeField) == "00:00:3"; }, 3000));
    ClickLink(ids::PauseLink);
    EXPECT_EQ(RecordingEngine::State(handle), "paused");
    // A slot without a running timer reports the id 0.
    EXPECT_EQ(playback::ProgramTimers().TimerId(playback::ElapsedSlot), 0u);
    QTest::qWait(50); // a text already queued by the last tick may still arrive
    const QString frozen = Text(ids::TimeField);
    // Long enough for about four ticks of a tenth, so a counter that was still running would be
    // seen to change.
    QTest::qWait(400);
    EXPECT_EQ(Text(ids::TimeField), frozen);

    ClickLink(ids::PlayLink);
    EXPECT_EQ(RecordingEngine::State(handle), "playing");
    // Resuming plays the same handle again; the last call would carry another handle if the
    // station had been opened anew.
    EXPECT_EQ(RecordingEngine::Calls().back(), (EngineCall{"ChannelPlay", {}, handle, 0, false}));
    // The old text stays until the first tick, which shows one tenth again.
    EXPECT_EQ(Text(ids::TimeField), frozen);
    // The frozen text is past 00:00:1, since the pause came only after 00:00:3 was seen. A counter
    // that went on from there could not produce this value.
    EXPECT_EQ(NextTimeText(frozen), "00:00:1");
}

TEST_F(EventSequence, StopRewindsAndKeepsTheCounterWhereItWas) {
    ClickLink(ids::QuickStationARock);
    const std::uint32_t handle = playback::CurrentStream.load();
    ASSERT_TRUE(QTest::qWaitFor([] { return Text(ids::TimeField) == "00:00:2"; }, 3000));
    // Taken after the station has started, so its three calls for opening and playing stay out of
    // the comparison.
    const auto before = RecordingEngine::Calls().size();
    ClickLink(ids::StopLink);
    const auto calls = RecordingEngine::Calls();
    ASSERT_EQ(calls.size(), before + 2);
    EXPECT_EQ(calls[before], (EngineCall{"ChannelStop", {}, handle}));
    EXPECT_EQ(calls[before + 1], (EngineCall{"ChannelSetPosition", {}, handle, 0}));
    // Elapsed time in tenths: 0 seconds and 2 tenths give 0 * 10 + 2 = 2. Stop must leave both
    // values alone, unlike Play, which starts them from zero.
    EXPECT_EQ(playback::Seconds.load() * 10 + playback::Tenths.load() >= 2, true);
    QTest::qWait(50);
    const QString kept = Text(ids::TimeField);
    QTest::qWait(300);
    EXPECT_EQ(Text(ids::TimeField), kept);
    EXPECT_NE(kept, "00:00:0");
}

TEST_F(EventSequence, TwoPlayClicksLeaveExactlyOneTimer) {
    ClickLink(ids::PlayLink);
    const std::uint32_t first = playback::ProgramTimers().TimerId(playback::ElapsedSlot);
    ClickLink(ids::PlayLink);
    const std::uint32_t second = playback::ProgramTimers().TimerId(playback::ElapsedSlot);
    EXPECT_NE(first, 0u);
    EXPECT_NE(second, 0u);
    // Different ids show that the second click set a new timer, and the count of 1 below shows
    // that the first one was removed and not left ticking beside it.
    EXPECT_NE(first, second);
    EXPECT_EQ(playback::ProgramTimers().RunningTimers(), 1);
    // Counting goes on under the one timer.
    EXPECT_TRUE(QTest::qWaitFor([] { return playback::Seconds.load() >= 1; }, 5000));
}

TEST_F(EventSequence, TheDispatchTableHasARowForEveryOperationAndNoOther) {
    const std::set<int> expected{0,   218, 219, 221, 222, 223, 224, 225, 226,
                                 227, 228, 229, 231, 232, 234, 240, 241};
    std::set<int> rows;
    for (const app::DispatchRow& row : app::DispatchTable()) {
        // The set alone would hide a repeated number; insert reports false for the second row of
        // the same control.
        EXPECT_TRUE(rows.insert(row.control).second) << "two rows for " << row.control;
        EXPECT_NE(row.operation, nullptr) << row.control;
    }
    // Comparing whole sets catches both a missing operation and an unexpected one. An operation
    // added to the table has to be added to the expected numbers too.
    EXPECT_EQ(rows, expected);
    for (int number : expected)
        EXPECT_NE(app::FindOperation(number), nullptr) << number;
}

TEST_F(EventSequence, EveryTextOfTheLayoutFitsItsRectangle) {
    for (const app::ControlRow& row : app::MainControls) {
        if (row.kind != app::ControlKind::Link && row.kind != app::ControlKind::TextLabel)
            continue;
        SCOPED_TRACE(row.number);
        QWidget* w = ui::FindControl(row.number);
        ASSERT_NE(w, nullptr);
        const QFontMetrics metrics(w->font());
        // Built from pointer and length, so the text needs no terminating zero. The length counts
        // UTF-8 bytes, not characters.
        const QString text = QString::fromUtf8(row.text.data(), qsizetype(row.text.size()));
        EXPECT_LE(metrics.horizontalAdvance(text), row.w) << text.toStdString();
        EXPECT_LE(metrics.ascent() + metrics.descent(), 15);
    }
    // The fit was chosen for the texts that are longest against their rectangles.
    const QFontMetrics metrics(QApplication::font());
    // QFontInfo names the font actually in use, which can differ from the one requested. The pixel
    // widths checked here mean little under a substitute.
    EXPECT_EQ(QFontInfo(QApplication::font()).family(), "Liberation Sans");
    EXPECT_LE(metrics.horizontalAdvance(QStringLiteral("Открыть MP3")), 70);
    EXPECT_LE(metrics.horizontalAdvance(QStringLiteral("Плейлист")), 55);
    EXPECT_LE(metrics.horizontalAdvance(QStringLiteral("Загрузка")), 55);
    // The status line after a station: the longest text it gets from the quick stations.
    EXPECT_LE(metrics.horizontalAdvance(QStringLiteral("Станция :    Luga Radio    128 kbps")),
              350);
}

TEST_F(EventSequence, NumbersWithoutARowDoNothing) {
    // The first six are real controls that raise no operation. The log length and the status text
    // afterwards show that dispatching them changed nothing.
    for (int number :
         {int(ids::StatusLine), int(ids::TimeField), int(ids::UrlField), int(ids::LevelMeterView),
          int(ids::FirstSpectrumBarView), int(ids::LastSpectrumBarView), 70, 71, 77, 61, 999, -1}) {
        SCOPED_TRACE(number);
        EXPECT_EQ(app::FindOperation(number), nullptr);
        app::Dispatch(number);
    }
    EXPECT_EQ(RecordingEngine::Calls().size(), start);
    EXPECT_EQ(Text(ids::StatusLine), QStringLiteral("Информация"));
}

TEST_F(EventSequence, ADoubleClickOnALinkDispatchesTwice) {
    QWidget* link = ui::FindControl(ids::QuickStationMakkirus);
    // What the window system delivers for a double click: press, release, double-click
    // press, release.
    QTest::mousePress(link, Qt::LeftButton, {}, QPoint(3, 3));
    QTest::mouseRelease(link, Qt::LeftButton, {}, QPoint(3, 3));
    QTest::mouseDClick(link, Qt::LeftButton, {}, QPoint(3, 3));
    QTest::mouseRelease(link, Qt::LeftButton, {}, QPoint(3, 3));
    // Two opens, one for each release: the second press arrives as a double-click event and must
    // count like an ordinary press.
    EXPECT_EQ(RecordingEngine::OpenedUrls().size(), 2u);
}

TEST_F(EventSequence, WhileASlowStationConnectsTheWindowKeepsRepainting) {
    // A running counter from an earlier play keeps ticking during the next connection.
    ClickLink(ids::PlayLink);
    // Waits for the first tick, so the counter is known to run before the slow open begins.
    NextTimeText("00:00:0");
    RecordingEngine::SetOpenDelay(std::chrono::milliseconds(800));

    int timersFired = 0;
    QStringList seen;
    QWidget* timeField = ui::FindControl(ids::TimeField);
    PaintCounter paints(timeField);
    QTimer sampler;
    // The sampler can only fire while the event loop turns. If the click blocked the UI thread
    // during the open, no samples would be taken in that time.
    QObject::connect(&sampler, &QTimer::timeout, [&] {
        ++timersFired;
        seen << Text(ids::TimeField);
    });
    sampler.start(100);

    ClickLink(ids::QuickStationRadio13); // returns once the open has finished
    sampler.stop();
    timeField->removeEventFilter(&paints);

    EXPECT_EQ(RecordingEngine::OpenedUrls(), Names{stations::Radio13Url});
    // An open of 800 ms sampled every 100 ms leaves room for about eight samples; asking for half
    // of them tolerates a busy machine.
    EXPECT_GE(timersFired, 4);
    // Leaves the distinct texts only: samples of 00:00:3, 00:00:3 and 00:00:4 count as two. So the
    // clock has to advance, not just be sampled.
    seen.removeDuplicates();
    EXPECT_GE(seen.size(), 4) << seen.join(' ').toStdString();
    EXPECT_GE(paints.count(), 4);
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr); // the busy cursor is gone again
}

} // namespace
