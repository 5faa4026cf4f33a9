#include "NowPlaying.h"

#include "ControlNumbers.h"
#include "ControlRegistry.h"
#include "Engine.h"
#include "EngineExtras.h"
#include "StreamControl.h"

#include <QWidget>

namespace app {
namespace {
// Titles change with songs, minutes apart; a quarter second is quick enough to look live.
constexpr int PollMilliseconds = 250;
} // namespace

NowPlayingWatch::NowPlayingWatch() {
    connect(&poll_, &QTimer::timeout, this, &NowPlayingWatch::refresh);
    poll_.start(PollMilliseconds);
}

void NowPlayingWatch::refresh() {
    const StreamHandle stream = playback::CurrentStream.load();
    title_ = BASS_ChannelIsActive(stream) == BASS_ACTIVE_STOPPED
                 ? QString()
                 : QString::fromStdString(engine::StreamTitle(stream));
    QWidget* status = ui::FindControl(ids::StatusLine);
    if (status && status->toolTip() != title_)
        status->setToolTip(title_);
    emit polled();
}

} // namespace app
