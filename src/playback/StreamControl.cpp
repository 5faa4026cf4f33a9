/*
 * Opens, plays, pauses and stops a single stream through the BASS library. QuickStation and Load
 * only pick an address and a source control; PlayUrl then frees the old stream and opens the new
 * one. As opening can block, it runs on a worker thread while a local event loop keeps the UI
 * thread going, and the handle comes back into CurrentStream for the other operations.
 */
#include "StreamControl.h"

#include "ControlNumbers.h"
#include "ControlRegistry.h"
#include "ElapsedTime.h"
#include "StationUrls.h"
#include "TimerSlots.h"

#include <QCursor>
#include <QEventLoop>
#include <QGuiApplication>
#include <QMetaObject>
#include <string>
#include <thread>

namespace playback {

std::atomic<std::uint32_t> CurrentStream{0};

QString StatusText(const QString& source) {
    return QStringLiteral("Станция :    ") + source + QStringLiteral("    128 kbps");
}

namespace {
bool Waiting = false; // UI thread only
} // namespace

bool WaitingForStream() {
    return Waiting;
}

StreamHandle WaitKeepingWindowsAlive(const std::function<StreamHandle()>& open) {
    auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    if (!app)
        return open();
    Waiting = true;
    QEventLoop loop;
    StreamHandle result = 0;
    // The worker's last act is to post the quit; the loop object outlives it (joined below).
    std::thread worker([&] {
        result = open();
        // The quit is queued because open may finish before exec is entered; the posted event then
        // waits for the loop, where a direct call would be lost.
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    QGuiApplication::restoreOverrideCursor();
    // Must come before result is read and before the captured locals go away.
    worker.join();
    Waiting = false;
    return result;
}

void PlayUrl(const QString& url, int sourceControl) {
    // The engine needs UTF-8 bytes that last through the open; this copy does, because the wait
    // joins the worker before returning.
    const std::string copy = url.toUtf8().toStdString();
    BASS_StreamFree(CurrentStream.load());
    CurrentStream.store(WaitKeepingWindowsAlive(
        [&copy] { return BASS_StreamCreateURL(copy.c_str(), 0, 0, nullptr, nullptr); }));
    RestartElapsed();
    BASS_ChannelPlay(CurrentStream.load(), false);
    ui::SetControlText(ids::StatusLine, StatusText(ui::ControlText(sourceControl)));
}

void QuickStation(int control) {
    for (const stations::QuickStation& station : stations::QuickStations) {
        if (station.control == control) {
            PlayUrl(QString::fromUtf8(station.url), control);
            return;
        }
    }
}

void Load() {
    PlayUrl(ui::ControlText(ids::UrlField), ids::LoadLink);
}

void Stop() {
    // Disarm joins the timer's thread, so no elapsed tick is still running when the stream is
    // stopped and rewound.
    ProgramTimers().Disarm(ElapsedSlot);
    BASS_ChannelStop(CurrentStream.load());
    BASS_ChannelSetPosition(CurrentStream.load(), 0, BASS_POS_BYTE);
}

void Play() {
    BASS_ChannelPlay(CurrentStream.load(), false);
    RestartElapsed();
}

void Pause() {
    ProgramTimers().Disarm(ElapsedSlot);
    BASS_ChannelPause(CurrentStream.load());
}

} // namespace playback
