// The visualiser loop against a fake engine and real image views under Qt's offscreen platform.

#include "Visualiser.h"
#include "ColourToggles.h"
#include "ControlRegistry.h"
#include "Controls.h"
#include "FakeEngine.h"
#include "SpectrumPictures.h"
#include "StreamControl.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QThread>
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>

namespace {

using namespace std::chrono_literals;

// Generous: only a hung loop should ever reach it.
constexpr int DeadlineMs = 10000;

template <typename Predicate> bool ProcessEventsUntil(Predicate done) {
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > DeadlineMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

// Pass n has handed over all its pictures once pass n + 1 has asked for data.
bool ProcessEventsUntilPassesDone(int passes) {
    return ProcessEventsUntil([passes] { return Fake().dataCalls.load() > passes; });
}

class VisualiserLoop : public testing::Test {
  protected:
    void SetUp() override {
        Fake().reset();
        visual::SetInitialColours();
        playback::CurrentStream = 5;
        window_ = std::make_unique<QWidget>();
        window_->resize(410, 220);
        views_.push_back(new ui::ImageView(window_.get(), ids::LevelMeterView, QRect(10, 97, 0, 0),
                                           visual::BlankLevelMeterPicture()));
        for (int k = 0; k < visual::BarCount; ++k)
            views_.push_back(new ui::ImageView(window_.get(), ids::FirstSpectrumBarView + k,
                                               QRect(10 + 9 * k, 22, 0, 0),
                                               visual::BlankBarPicture()));
        window_->show();
    }

    void TearDown() override {
        // The loop goes first, as at the program's shutdown.
        visualiser_.reset();
        window_.reset();
        playback::CurrentStream = 0;
    }

    static QImage Shown(int view) {
        auto* v = qobject_cast<ui::ImageView*>(ui::FindControl(view));
        return v ? v->image() : QImage();
    }

    std::unique_ptr<visual::Visualiser> visualiser_ = std::make_unique<visual::Visualiser>();
    std::unique_ptr<QWidget> window_;
    std::vector<ui::ImageView*> views_;
};

TEST_F(VisualiserLoop, EachViewShowsItsOwnBarAndTheMeter) {
    {
        std::lock_guard lock(Fake().mutex);
        for (int k = 0; k < visual::BarCount; ++k)
            Fake().bins[k] = static_cast<float>(k) / 200.0f;
        Fake().level = 16384u << 16 | 86;
    }
    visualiser_->start();
    ASSERT_TRUE(ProcessEventsUntilPassesDone(1));
    for (int k = 0; k < visual::BarCount; ++k)
        EXPECT_EQ(Shown(ids::FirstSpectrumBarView + k),
                  visual::DrawBar(static_cast<float>(k) / 200.0f, visual::InitialBarColour))
            << "bar " << k;
    EXPECT_NE(Shown(ids::FirstSpectrumBarView), Shown(ids::FirstSpectrumBarView + 42));
    EXPECT_EQ(Shown(ids::LevelMeterView),
              visual::DrawLevelMeter(16384u << 16 | 86, visual::InitialLevelColour));
}

TEST_F(VisualiserLoop, ReadsCurrentStreamAfreshForEachCall) {
    Fake().afterGetData = [] { playback::CurrentStream = 7; };
    Fake().afterIsActive = [] { playback::CurrentStream = 8; };
    visualiser_->start();
    ASSERT_TRUE(ProcessEventsUntilPassesDone(1));
    visualiser_->stop();
    std::lock_guard lock(Fake().mutex);
    ASSERT_GE(Fake().levelHandles.size(), 1u);
    EXPECT_EQ(Fake().dataHandles[0], 5u);
    EXPECT_EQ(Fake().activeHandles[0], 7u);
    EXPECT_EQ(Fake().levelHandles[0], 8u);
}

TEST_F(VisualiserLoop, BarsStayAtZeroUntilTheEngineDelivers) {
    Fake().delivers = false;
    visualiser_->start();
    ASSERT_TRUE(ProcessEventsUntilPassesDone(1));
    for (int k = 0; k < visual::BarCount; ++k)
        EXPECT_EQ(Shown(ids::FirstSpectrumBarView + k),
                  visual::DrawBar(0.0f, visual::InitialBarColour));
}

TEST_F(VisualiserLoop, BufferKeepsTheLastDeliveryAndTheMeterItsLastActivePicture) {
    {
        std::lock_guard lock(Fake().mutex);
        Fake().bins[3] = 0.0625f;
        Fake().level = 32768u << 16 | 32768;
    }
    visualiser_->start();
    ASSERT_TRUE(ProcessEventsUntilPassesDone(1));
    const QImage fullMeter = Shown(ids::LevelMeterView);
    {
        std::lock_guard lock(Fake().mutex);
        Fake().delivers = false;
        Fake().active = BASS_ACTIVE_STOPPED;
        Fake().level = 0;
    }
    const int passes = Fake().dataCalls.load();
    // The bars go on being redrawn: a colour change shows on them, not on the meter.
    visual::ToggleBarColour();
    visual::ToggleLevelColour();
    ASSERT_TRUE(ProcessEventsUntilPassesDone(passes + 1));
    EXPECT_EQ(Shown(ids::FirstSpectrumBarView + 3), visual::DrawBar(0.0625f, ui::Rgb(53, 246, 12)));
    EXPECT_EQ(Shown(ids::FirstSpectrumBarView + 4), visual::DrawBar(0.0f, ui::Rgb(53, 246, 12)));
    EXPECT_EQ(Shown(ids::LevelMeterView), fullMeter);
}

// The hand-overs wait for the UI thread: a busy UI thread halts the loop at its next one.
TEST_F(VisualiserLoop, HaltsWhileTheUiThreadIsBusyAndGoesOnAfterwards) {
    visualiser_->start();
    ASSERT_TRUE(ProcessEventsUntilPassesDone(2));
    std::this_thread::sleep_for(100ms);
    const int before = Fake().dataCalls.load();
    std::this_thread::sleep_for(300ms);
    // At most the data request of a pass that had not reached its hand-over yet; a loop that
    // did not wait would have made about six passes.
    EXPECT_LE(Fake().dataCalls.load() - before, 1);
    ASSERT_TRUE(ProcessEventsUntilPassesDone(before + 2));
}

TEST_F(VisualiserLoop, StopsWhileWaitingForTheUiThreadThatCallsStop) {
    visualiser_->start();
    ASSERT_TRUE(ProcessEventsUntilPassesDone(1));
    // No events processed from here on: the loop is stuck in a hand-over when stop comes.
    std::this_thread::sleep_for(100ms);
    visualiser_->stop();
    const int after = Fake().dataCalls.load();
    // The abandoned hand-over goes with the visualiser and is never carried out.
    visualiser_.reset();
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    EXPECT_EQ(Fake().dataCalls.load(), after);
}

TEST_F(VisualiserLoop, HandOverToADestroyedViewDoesNothing) {
    visualiser_->start();
    ASSERT_TRUE(ProcessEventsUntilPassesDone(1));
    delete views_[1 + 10];
    views_[1 + 10] = nullptr;
    Fake().mutex.lock();
    Fake().bins[11] = 0.25f;
    Fake().bins[12] = 0.25f;
    Fake().mutex.unlock();
    const int passes = Fake().dataCalls.load();
    ASSERT_TRUE(ProcessEventsUntilPassesDone(passes + 1));
    EXPECT_EQ(ui::FindControl(ids::FirstSpectrumBarView + 10), nullptr);
    EXPECT_EQ(Shown(ids::FirstSpectrumBarView + 12),
              visual::DrawBar(0.25f, visual::InitialBarColour));
}

TEST_F(VisualiserLoop, StopBeforeStartAndTwiceIsHarmless) {
    visualiser_->stop();
    visualiser_->start();
    visualiser_->stop();
    EXPECT_EQ(Fake().dataCalls.load(), 0);
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
