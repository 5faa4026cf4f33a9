/*
 * Serves media-control clients on the session bus through one MprisPlayer object with two adaptors
 * attached. Property reads are worked out afresh from the engine, the status line and the volume
 * setting, while transport calls pass through run() into the control-event dispatch. In the other
 * direction, each polled signal of the watch starts a comparison with the values last sent, and
 * differences go out as one PropertiesChanged signal. Start builds the object first, then
 * registers its path and takes the name last, so a client that sees the name also finds the
 * object.
 */
#include "MprisService.h"

#include "ControlEvents.h"
#include "ControlNumbers.h"
#include "ControlRegistry.h"
#include "Controls.h"
#include "Engine.h"
#include "NowPlaying.h"
#include "StreamControl.h"
#include "Volume.h"

#include <QDBusAbstractAdaptor>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QObject>
#include <QStringList>
#include <QTimer>
#include <QVariantMap>

namespace app {
namespace {

const QString ServiceName = QStringLiteral("org.mpris.MediaPlayer2.tarvolo");
const QString ObjectPath = QStringLiteral("/org/mpris/MediaPlayer2");
const QString PlayerInterface = QStringLiteral("org.mpris.MediaPlayer2.Player");
// Both pieces are matched character by character, spaces included; a station line worded otherwise
// is taken whole, like a file's tag line.
const QString StationPrefix = QStringLiteral("Станция :    ");
const QString StationSuffix = QStringLiteral("    128 kbps");
constexpr int HeldCallRetryMilliseconds = 50;

// A stalled stream is waiting for data and counts as playing, so a network gap does not look like
// a stop. Handle 0, as stored when nothing is loaded, ends in the default case.
QString PlaybackStatusOf(std::uint32_t active) {
    switch (active) {
    case BASS_ACTIVE_PLAYING:
    case BASS_ACTIVE_STALLED:
        return QStringLiteral("Playing");
    case BASS_ACTIVE_PAUSED:
        return QStringLiteral("Paused");
    default:
        return QStringLiteral("Stopped");
    }
}

} // namespace

QString SourceNameFromStatusLine(const QString& statusLine) {
    // "Станция :    Kiss FM    128 kbps" gives "Kiss FM". The size test matters because the two
    // pieces can share their four spaces: "Станция :    128 kbps" has 21 characters, passes both
    // matches, and would give mid() a length of 21 - 13 - 12 = -4.
    if (statusLine.startsWith(StationPrefix) && statusLine.endsWith(StationSuffix) &&
        statusLine.size() >= StationPrefix.size() + StationSuffix.size())
        return statusLine.mid(StationPrefix.size(),
                              statusLine.size() - StationPrefix.size() - StationSuffix.size());
    // The text StatusLine is created with, before any source has been named.
    if (statusLine == QStringLiteral("Информация"))
        return {};
    return statusLine.trimmed();
}

// The object behind both interfaces; the adaptors forward to it.
class MprisPlayer : public QObject {
    Q_OBJECT
  public:
    // The bus-visible state is compared with the player's at each look of the watch.
    explicit MprisPlayer(const NowPlayingWatch& watch) : watch_(watch) {
        connect(&watch, &NowPlayingWatch::polled, this, &MprisPlayer::publishChanges);
    }

    QString playbackStatus() const {
        return PlaybackStatusOf(BASS_ChannelIsActive(playback::CurrentStream.load()));
    }
    QVariantMap metadata() const {
        QVariantMap map;
        // The stream handle ends the path, so a changed handle shows clients a new track. Without
        // a stream the path ends in "/0", which is still a valid object path.
        map.insert(
            QStringLiteral("mpris:trackid"),
            QVariant::fromValue(QDBusObjectPath(QStringLiteral("/org/tarvolo/Tarvolo/Stream/%1")
                                                    .arg(playback::CurrentStream.load()))));
        const QString source = SourceNameFromStatusLine(ui::ControlText(ids::StatusLine));
        const QString& title = watch_.title();
        // Without a stream title the source stands in, so title and artist are then the same text.
        map.insert(QStringLiteral("xesam:title"), title.isEmpty() ? source : title);
        if (!source.isEmpty())
            map.insert(QStringLiteral("xesam:artist"), QStringList{source});
        return map;
    }
    double volume() const { return playback::EngineVolume(playback::VolumeSetting); }

    // The links' own operations, through the same dispatch as a click. A call that arrives
    // while a station connects is held until the connection is done, as a click would be.
    void run(int control) {
        if (playback::WaitingForStream()) {
            // Each held call tests again every 50 ms and returns to the bus at once. With this as
            // the timer's context, a call still held when the player is destroyed is dropped.
            QTimer::singleShot(HeldCallRetryMilliseconds, this, [this, control] { run(control); });
            return;
        }
        ui::ControlEvents::instance().raise(control);
    }

  private:
    // Runs at each poll, four times a second, and stays silent unless something differs. If only
    // the volume moved, the map holds the single entry "Volume". Each value is fetched once, so
    // the one compared is also the one sent and remembered.
    void publishChanges() {
        QVariantMap changed;
        const QString status = playbackStatus();
        if (status != lastStatus_)
            changed.insert(QStringLiteral("PlaybackStatus"), lastStatus_ = status);
        const QVariantMap meta = metadata();
        if (meta != lastMetadata_)
            changed.insert(QStringLiteral("Metadata"), lastMetadata_ = meta);
        const double vol = volume();
        if (vol != lastVolume_)
            changed.insert(QStringLiteral("Volume"), lastVolume_ = vol);
        if (changed.isEmpty())
            return;
        // Qt's adaptors do not send this standard signal for their properties, so it is put
        // together by hand. Its arguments are the interface, the new values and the names of
        // properties to be fetched again; that last list is empty because the values travel along.
        QDBusMessage signal = QDBusMessage::createSignal(
            ObjectPath, QStringLiteral("org.freedesktop.DBus.Properties"),
            QStringLiteral("PropertiesChanged"));
        signal << PlayerInterface << changed << QStringList{};
        QDBusConnection::sessionBus().send(signal);
    }

    const NowPlayingWatch& watch_;
    // The empty status and empty map equal nothing the player reports, so the first poll announces
    // both.
    QString lastStatus_;
    QVariantMap lastMetadata_;
    double lastVolume_ = -1.0;
};

namespace {

// Fixed answers about the program itself. The property and slot names are the names seen on the
// bus, so renaming one changes the interface.
class RootAdaptor : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2")
    Q_PROPERTY(bool CanQuit READ canQuit)
    Q_PROPERTY(bool CanRaise READ canRaise)
    Q_PROPERTY(bool HasTrackList READ hasTrackList)
    Q_PROPERTY(QString Identity READ identity)
    Q_PROPERTY(QString DesktopEntry READ desktopEntry)
    Q_PROPERTY(QStringList SupportedUriSchemes READ supportedUriSchemes)
    Q_PROPERTY(QStringList SupportedMimeTypes READ supportedMimeTypes)
  public:
    explicit RootAdaptor(MprisPlayer* player) : QDBusAbstractAdaptor(player) {}
    bool canQuit() const { return false; }
    bool canRaise() const { return true; }
    bool hasTrackList() const { return false; }
    QString identity() const { return QStringLiteral("Tarvolo"); }
    QString desktopEntry() const { return QStringLiteral("org.tarvolo.Tarvolo"); }
    QStringList supportedUriSchemes() const { return {}; }
    QStringList supportedMimeTypes() const { return {}; }

  public slots:
    // The window is looked up at each call, as it may already be destroyed. showNormal comes first
    // because raising alone would leave a minimised window minimised.
    void Raise() {
        if (ui::Window* window = ui::FindWindow(ids::MainWindow)) {
            window->showNormal();
            window->raise();
            window->activateWindow();
        }
    }
    void Quit() {}
};

// Forwards state and transport calls to the player. All three rates read 1.0, which tells clients
// that the speed is fixed. The empty slots belong to abilities reported as false or to an empty
// scheme list; they stay so that such a call gets a normal reply instead of an unknown-method
// error.
class PlayerAdaptor : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2.Player")
    Q_PROPERTY(QString PlaybackStatus READ playbackStatus)
    Q_PROPERTY(double Rate READ rate)
    Q_PROPERTY(QVariantMap Metadata READ metadata)
    Q_PROPERTY(double Volume READ volume)
    Q_PROPERTY(qlonglong Position READ position)
    Q_PROPERTY(double MinimumRate READ rate)
    Q_PROPERTY(double MaximumRate READ rate)
    Q_PROPERTY(bool CanGoNext READ no)
    Q_PROPERTY(bool CanGoPrevious READ no)
    Q_PROPERTY(bool CanPlay READ yes)
    Q_PROPERTY(bool CanPause READ yes)
    Q_PROPERTY(bool CanSeek READ no)
    Q_PROPERTY(bool CanControl READ yes)
  public:
    explicit PlayerAdaptor(MprisPlayer* player) : QDBusAbstractAdaptor(player), player_(player) {}
    QString playbackStatus() const { return player_->playbackStatus(); }
    double rate() const { return 1.0; }
    QVariantMap metadata() const { return player_->metadata(); }
    double volume() const { return player_->volume(); }
    qlonglong position() const { return 0; }
    bool yes() const { return true; }
    bool no() const { return false; }

  public slots:
    void Play() { player_->run(ids::PlayLink); }
    void Pause() { player_->run(ids::PauseLink); }
    void Stop() { player_->run(ids::StopLink); }
    // The choice is made when the call arrives; if run() holds it, the chosen link stays the same.
    // A stalled stream counts as "Playing" and is paused.
    void PlayPause() {
        player_->run(playbackStatus() == QStringLiteral("Playing") ? ids::PauseLink
                                                                   : ids::PlayLink);
    }
    void Next() {}
    void Previous() {}
    void Seek(qlonglong) {}
    void SetPosition(const QDBusObjectPath&, qlonglong) {}
    void OpenUri(const QString&) {}

  private:
    // Also the adaptor's QObject parent, so it outlives this pointer.
    MprisPlayer* player_;
};

} // namespace

MprisService::MprisService(const NowPlayingWatch& watch)
    : player_(std::make_unique<MprisPlayer>(watch)) {
    new RootAdaptor(player_.get());   // owned by the player object
    new PlayerAdaptor(player_.get()); // owned by the player object
}

// Runs before player_ is destroyed, so the bus cannot reach a deleted object. It also cleans up
// after a Start that failed half-way.
MprisService::~MprisService() {
    QDBusConnection bus = QDBusConnection::sessionBus();
    bus.unregisterObject(ObjectPath);
    bus.unregisterService(ServiceName);
}

std::unique_ptr<MprisService> MprisService::Start(const NowPlayingWatch& watch) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return nullptr;
    std::unique_ptr<MprisService> service(new MprisService(watch));
    // ExportAdaptors puts only the adaptors' interfaces on the bus, not MprisPlayer's own members.
    // If the name is refused, destroying service takes the path off again.
    if (!bus.registerObject(ObjectPath, service->player_.get(), QDBusConnection::ExportAdaptors) ||
        !bus.registerService(ServiceName))
        return nullptr;
    return service;
}

} // namespace app

#include "MprisService.moc"
