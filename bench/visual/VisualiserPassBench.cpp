// The cost of one visualiser pass without its 50 ms pause; the goal is at most 0.5 ms, 1 % of
// the period. The UI thread runs its event loop as in the program while the benchmark thread
// plays the visualiser's thread, over the program's own main window and controls.
// QT_QPA_PLATFORM picks the display (offscreen by default).
//
// The process_cpu_us counter is the CPU time of the whole process (both threads) per
// iteration: what the work costs the machine, while the Time column is the wall time.

#include "ApplicationFont.h"
#include "Assets.h"
#include "ColourToggles.h"
#include "ControlNumbers.h"
#include "ControlRegistry.h"
#include "Controls.h"
#include "FakeEngine.h"
#include "MainWindow.h"
#include "SpectrumPictures.h"
#include "StreamControl.h"
#include "Visualiser.h"

#include <QApplication>
#include <QMetaObject>
#include <benchmark/benchmark.h>

#include <QString>

#include <ctime>
#include <thread>

namespace {

double ProcessCpuMicroseconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e6 + static_cast<double>(t.tv_nsec) / 1e3;
}

// Counts the process's CPU time over the benchmark's loop, per iteration.
class ProcessCpu {
  public:
    explicit ProcessCpu(benchmark::State& state)
        : state_(state), start_(ProcessCpuMicroseconds()) {}
    ~ProcessCpu() {
        state_.counters["process_cpu_us"] =
            (ProcessCpuMicroseconds() - start_) / static_cast<double>(state_.iterations());
    }

  private:
    benchmark::State& state_;
    double start_;
};

visual::Visualiser* PassVisualiser = nullptr;

void BM_WholePass(benchmark::State& state) {
    ProcessCpu cpu(state);
    for (auto _ : state)
        benchmark::DoNotOptimize(PassVisualiser->drawPass());
}
BENCHMARK(BM_WholePass)->Unit(benchmark::kMicrosecond)->MinTime(2.0);

QWidget* PassWindow = nullptr;

// For comparison: one round trip carrying 44 repaints of their own, each flushed alone.
void BM_FortyFourSeparateRepaints(benchmark::State& state) {
    ProcessCpu cpu(state);
    const QImage bar = visual::DrawBar(0.1f, visual::InitialBarColour);
    const QImage meter = visual::DrawLevelMeter(0x40004000, visual::InitialLevelColour);
    for (auto _ : state) {
        QMetaObject::invokeMethod(
            PassWindow,
            [&] {
                for (int k = 0; k < visual::BarCount; ++k)
                    qobject_cast<ui::ImageView*>(ui::FindControl(ids::FirstSpectrumBarView + k))
                        ->setImage(bar);
                qobject_cast<ui::ImageView*>(ui::FindControl(ids::LevelMeterView))->setImage(meter);
            },
            Qt::BlockingQueuedConnection);
    }
}
BENCHMARK(BM_FortyFourSeparateRepaints)->Unit(benchmark::kMicrosecond);

// The floor of every hand-over: a round trip to the UI thread that does nothing.
void BM_EmptyRoundTrip(benchmark::State& state) {
    ProcessCpu cpu(state);
    for (auto _ : state)
        QMetaObject::invokeMethod(
            PassWindow, [] {}, Qt::BlockingQueuedConnection);
}
BENCHMARK(BM_EmptyRoundTrip)->Unit(benchmark::kMicrosecond);

// The elapsed-time field's tick, ten a second while a stream plays: a new text, then the
// repaint the event loop would carry out, within one round trip.
void BM_ElapsedTextRepaint(benchmark::State& state) {
    ProcessCpu cpu(state);
    int tenths = 0;
    for (auto _ : state) {
        const QString text = QStringLiteral("00:%1:%2")
                                 .arg(tenths / 10 % 60, 2, 10, QLatin1Char('0'))
                                 .arg(tenths % 10);
        ++tenths;
        QMetaObject::invokeMethod(
            PassWindow,
            [&text] {
                ui::SetControlText(ids::TimeField, text);
                QCoreApplication::sendPostedEvents();
            },
            Qt::BlockingQueuedConnection);
    }
}
BENCHMARK(BM_ElapsedTextRepaint)->Unit(benchmark::kMicrosecond);

void BM_DrawBar(benchmark::State& state) {
    float bin = 0.0f;
    for (auto _ : state) {
        benchmark::DoNotOptimize(visual::DrawBar(bin, visual::InitialBarColour));
        bin = bin > 0.2f ? 0.0f : bin + 0.001f;
    }
}
BENCHMARK(BM_DrawBar);

void BM_DrawLevelMeter(benchmark::State& state) {
    std::uint32_t level = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(visual::DrawLevelMeter(level, visual::InitialLevelColour));
        level += 0x01230123;
    }
}
BENCHMARK(BM_DrawLevelMeter);

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);

    {
        std::lock_guard lock(Fake().mutex);
        for (int k = 0; k < visual::BarCount; ++k)
            Fake().bins[k] = static_cast<float>(k % 9) / 50.0f;
        Fake().level = 16384u << 16 | 12000;
    }
    playback::CurrentStream = 1;
    visual::SetInitialColours();

    // The program's window, font and artwork: the pass's cost depends on the controls around
    // the views.
    tarvolo::InitAssets();
    app::SetApplicationFont();
    ui::Window* window = app::OpenMainWindow(QImage(QStringLiteral(":/assets/main-artwork.png")));
    app::CreateFirstControls(window, {visual::BlankLevelMeterPicture(), visual::BlankBarPicture()});
    app::CreateRemainingControls(window);
    window->show();
    PassWindow = window;

    visual::Visualiser visualiser;
    PassVisualiser = &visualiser;
    std::thread runner([&app] {
        benchmark::RunSpecifiedBenchmarks();
        // exit, not quit: quit first asks the windows to close, and the main window leaves that
        // to its close handling.
        QMetaObject::invokeMethod(
            &app, [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
    });
    app.exec();
    runner.join();
    benchmark::Shutdown();
    return 0;
}
