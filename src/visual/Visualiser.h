#pragma once
// The visualiser loop. On a thread of its own it asks the engine for the FFT and the level of
// CurrentStream, draws the 43 bars and the meter, hands the pictures to their image views on
// the UI thread and waits until the views have painted them, then pauses 50 ms. While the UI
// thread is busy the loop halts at its next hand-over. The owner lives on the UI thread and
// stops and joins the loop before the views are released.

#include "ControlNumbers.h"

namespace ui {
class ImageView;
}

#include <QImage>
#include <QObject>

#include <array>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

namespace visual {

// Bar k is shown by view ids::FirstSpectrumBarView + k, the meter by ids::LevelMeterView.
inline constexpr int BarCount = ids::LastSpectrumBarView - ids::FirstSpectrumBarView + 1;

class Visualiser : public QObject {
    Q_OBJECT
  public:
    // Create on the UI thread: the hand-overs are carried out on the creating thread.
    Visualiser();
    ~Visualiser() override;
    Visualiser(const Visualiser&) = delete;
    Visualiser& operator=(const Visualiser&) = delete;

    // Starts the loop; only the first call does, and none after stop. If no thread can be started
    // the views keep their black pictures.
    void start();
    // Ends the loop and joins it. A hand-over still waiting for the UI thread is abandoned, so
    // the UI thread itself may call this (and must, before the views go). Idempotent.
    void stop();

    // One pass without the pause, on the calling thread, which must not be the UI thread.
    // Returns false once stop has been requested.
    bool drawPass();

  private slots:
    // Runs on the UI thread. A hand-over still queued when the visualiser is destroyed is
    // dropped with it.
    void carryOutHandOver();

  private:
    struct HandOver {
        int view;
        QImage picture;
    };

    void VisualiserLoop();
    // Hands the pictures to their views on the UI thread and waits until all are painted.
    // Leaves pictures empty; false once stop has been requested.
    bool handOver(std::vector<HandOver>& pictures);

    std::mutex mutex_;
    std::condition_variable wake_;
    bool stopping_ = false;
    // The one hand-over under way, passed under the mutex so that the queued call carries no
    // data of its own.
    std::vector<HandOver> pending_;
    bool handOverPending_ = false;
    // The loop's own, reused from pass to pass.
    std::vector<HandOver> pictures_;
    // The UI thread's, reused from hand-over to hand-over.
    std::vector<ui::ImageView*> views_;
    // Two sets of pictures, drawn in turn: the views hold the set of the last pass, so the
    // other one is unshared and is drawn over in place instead of allocated afresh (44
    // allocations and fills a pass). The meter turns only in passes that draw it.
    std::array<std::array<QImage, BarCount>, 2> bars_;
    std::array<QImage, 2> meters_;
    int barSet_ = 0;
    int meterSet_ = 0;
    // 1024 magnitudes of the 2048-sample FFT, and one spare. Never cleared: a request that
    // delivers nothing leaves the bars at their last heights.
    std::array<float, 1025> fft_{};
    bool started_ = false;
    std::thread thread_;
};

// The program's one visualiser: created and started at start-up, after the engine and the
// master volume; stopped, joined and released at shutdown before the windows. UI thread.
void StartVisualiser();
void StopVisualiser();

} // namespace visual
