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

QString CurrentStreamTitle() {
    const StreamHandle stream = playback::CurrentStream.load();
    if (BASS_ChannelIsActive(stream) == BASS_ACTIVE_STOPPED)
        return {};
    return QString::fromStdString(engine::StreamTitle(stream));
}

StatusLineTooltip::StatusLineTooltip() {
    connect(&poll_, &QTimer::timeout, this, &StatusLineTooltip::refresh);
    poll_.start(PollMilliseconds);
}

void StatusLineTooltip::refresh() {
    QWidget* status = ui::FindControl(ids::StatusLine);
    const QString title = CurrentStreamTitle();
    if (status && status->toolTip() != title)
        status->setToolTip(title);
}

} // namespace app
