#include "Visualiser.h"

#include "ColourToggles.h"
#include "ControlRegistry.h"
#include "Controls.h"
#include "Engine.h"
#include "SpectrumPictures.h"
#include "StreamControl.h"

#include <QRegion>
#include <QWidget>

#include <chrono>
#include <memory>
#include <system_error>

namespace visual {
namespace {

// Sets the pace: with the drawing on top, at most 20 passes a second.
constexpr std::chrono::milliseconds PassPause{50};

// Read afresh for each engine call: the UI thread may replace the stream between two calls,
// and the engine answers a stale or freed handle with a failure.
StreamHandle Current() {
    return playback::CurrentStream.load(std::memory_order_relaxed);
}

std::unique_ptr<Visualiser>& ProgramVisualiser() {
    static std::unique_ptr<Visualiser> visualiser;
    return visualiser;
}

} // namespace

void StartVisualiser() {
    if (ProgramVisualiser())
        return;
    ProgramVisualiser() = std::make_unique<Visualiser>();
    ProgramVisualiser()->start();
}

void StopVisualiser() {
    ProgramVisualiser().reset();
}

Visualiser::Visualiser() {
    for (auto& set : bars_)
        for (QImage& bar : set)
            bar = BlankBarPicture();
    for (QImage& meter : meters_)
        meter = BlankLevelMeterPicture();
}

Visualiser::~Visualiser() {
    stop();
}

void Visualiser::start() {
    {
        std::lock_guard lock(mutex_);
        if (started_ || stopping_)
            return;
        started_ = true;
    }
    try {
        thread_ = std::thread([this] { VisualiserLoop(); });
    } catch (const std::system_error&) {
    }
}

void Visualiser::stop() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable())
        thread_.join();
}

void Visualiser::VisualiserLoop() {
    while (drawPass()) {
        std::unique_lock lock(mutex_);
        if (wake_.wait_for(lock, PassPause, [this] { return stopping_; }))
            return;
    }
}

// The 43 bars and the meter go to the UI thread in one hand-over, painted together: a round
// trip to the UI thread costs about 20 us here and a flush to the X server more, so 44 of each
// would take several times the 0.5 ms a pass may cost. Each picture still reads its colour
// when it is drawn.
bool Visualiser::drawPass() {
    BASS_ChannelGetData(Current(), fft_.data(), BASS_DATA_FFT2048);
    barSet_ ^= 1;
    for (int k = 0; k < BarCount; ++k) {
        QImage& bar = bars_[barSet_][k];
        DrawBarOver(bar, fft_[k], BarColour.load(std::memory_order_relaxed));
        pictures_.push_back({ids::FirstSpectrumBarView + k, bar});
    }
    if (BASS_ChannelIsActive(Current()) != BASS_ACTIVE_STOPPED) {
        const std::uint32_t level = BASS_ChannelGetLevel(Current());
        meterSet_ ^= 1;
        QImage& meter = meters_[meterSet_];
        DrawLevelMeterOver(meter, level, LevelColour.load(std::memory_order_relaxed));
        pictures_.push_back({ids::LevelMeterView, meter});
    }
    if (!handOver(pictures_))
        return false;
    std::lock_guard lock(mutex_);
    return !stopping_;
}

// A queued call and a wait on a condition that stop also signals, rather than a blocking
// queued connection: the UI thread may be the one calling stop while the loop waits for it.
bool Visualiser::handOver(std::vector<HandOver>& pictures) {
    std::unique_lock lock(mutex_);
    if (stopping_) {
        pictures.clear();
        return false;
    }
    pending_.swap(pictures);
    pictures.clear();
    handOverPending_ = true;
    // Posted under the mutex, which the UI thread takes before it reads the request.
    QMetaObject::invokeMethod(this, "carryOutHandOver", Qt::QueuedConnection);
    wake_.wait(lock, [this] { return !handOverPending_ || stopping_; });
    return !stopping_;
}

void Visualiser::carryOutHandOver() {
    std::vector<HandOver> pictures;
    {
        std::lock_guard lock(mutex_);
        if (!handOverPending_)
            return;
        pictures.swap(pending_);
    }
    // Each view would repaint and flush to the display on its own (about 12 us apiece under X);
    // the views take their pictures without painting and are painted together, flushed once,
    // still before the loop goes on.
    views_.clear();
    for (const HandOver& h : pictures) {
        // Looked up at each hand-over: a view destroyed meanwhile is simply not found.
        auto* view = qobject_cast<ui::ImageView*>(ui::FindControl(h.view));
        if (!view)
            continue;
        view->takeImage(h.picture);
        views_.push_back(view);
    }
    ui::PaintImageViewsNow(views_);
    pictures.clear();
    {
        std::lock_guard lock(mutex_);
        pending_.swap(pictures);
        handOverPending_ = false;
    }
    wake_.notify_all();
}

} // namespace visual
