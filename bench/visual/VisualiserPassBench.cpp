// The cost of one visualiser pass without its 50 ms pause; the goal is at most 0.5 ms, 1 % of
// the period. The UI thread runs its event loop as in the program while the benchmark thread
// plays the visualiser's thread. QT_QPA_PLATFORM picks the display (offscreen by default).

#include "ColourToggles.h"
#include "ControlRegistry.h"
#include "Controls.h"
#include "FakeEngine.h"
#include "SpectrumPictures.h"
#include "StreamControl.h"
#include "Visualiser.h"

#include <QApplication>
#include <QMetaObject>
#include <benchmark/benchmark.h>

#include <thread>

namespace {

visual::Visualiser* PassVisualiser = nullptr;

void BM_WholePass(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(PassVisualiser->drawPass());
}
BENCHMARK(BM_WholePass)->Unit(benchmark::kMicrosecond)->MinTime(2.0);

QWidget* PassWindow = nullptr;

// For comparison: one round trip carrying 44 repaints of their own, each flushed alone.
void BM_FortyFourSeparateRepaints(benchmark::State& state) {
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
    for (auto _ : state)
        QMetaObject::invokeMethod(
            PassWindow, [] {}, Qt::BlockingQueuedConnection);
}
BENCHMARK(BM_EmptyRoundTrip)->Unit(benchmark::kMicrosecond);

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

    QWidget window;
    window.resize(410, 220);
    new ui::ImageView(&window, ids::LevelMeterView, QRect(10, 97, 0, 0),
                      visual::BlankLevelMeterPicture());
    for (int k = 0; k < visual::BarCount; ++k)
        new ui::ImageView(&window, ids::FirstSpectrumBarView + k, QRect(10 + 9 * k, 22, 0, 0),
                          visual::BlankBarPicture());
    window.show();
    PassWindow = &window;

    visual::Visualiser visualiser;
    PassVisualiser = &visualiser;
    std::thread runner([&app] {
        benchmark::RunSpecifiedBenchmarks();
        QMetaObject::invokeMethod(&app, &QCoreApplication::quit, Qt::QueuedConnection);
    });
    app.exec();
    runner.join();
    benchmark::Shutdown();
    return 0;
}
