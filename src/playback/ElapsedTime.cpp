/*
 * Counts on the timer thread and queues each finished text to the UI thread. From zero, the first
 * tick shows "00:00:1".
 */
#include "ElapsedTime.h"

#include "ControlNumbers.h"
#include "ControlRegistry.h"
#include "TimerSlots.h"

#include <QCoreApplication>
#include <QMetaObject>

namespace playback {

std::atomic<std::int32_t> Tenths{0};
std::atomic<std::int32_t> Seconds{0};

QString ElapsedText(ElapsedCount c) {
    // Seconds only grows from 0; a negative value (never produced) is shown as 0.
    const std::int32_t s = c.seconds < 0 ? 0 : c.seconds;
    // 3725 seconds and 4 tenths give "02:05:4": 62 minutes wrap to 2, and 5 seconds remain.
    return QStringLiteral("%1:%2:%3")
        .arg((s / 60) % 60, 2, 10, QLatin1Char('0'))
        .arg(s % 60, 2, 10, QLatin1Char('0'))
        .arg(c.tenths);
}

void ResetElapsed() {
    Tenths.store(0);
    Seconds.store(0);
}

void ElapsedTicker() {
    const ElapsedCount next = NextTick({Tenths.load(), Seconds.load()});
    Tenths.store(next.tenths);
    Seconds.store(next.seconds);
    if (QCoreApplication* app = QCoreApplication::instance()) {
        // The lambda owns its copy of the text, so later ticks or a restart cannot alter one
        // already queued.
        QMetaObject::invokeMethod(
            app, [text = ElapsedText(next)] { ui::SetControlText(ids::TimeField, text); },
            Qt::QueuedConnection);
    }
}

void RestartElapsed() {
    ResetElapsed();
    ProgramTimers().Arm(ElapsedSlot, ElapsedPeriodMs, &ElapsedTicker);
}

} // namespace playback
