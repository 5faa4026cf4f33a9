// The media-player service of the real program on a private session bus: what the desktop's
// media keys and controls see and do. Run under dbus-run-session (see CMakeLists.txt).

#include "ControlNumbers.h"
#include "Desktop.h"
#include "IcecastServer.h"
#include "LiveSource.h"
#include "MainControls.h"
#include "MainWindowLayout.h"
#include "WaitUntil.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusInterface>
#include <QDBusReply>
#include <QStringList>
#include <QVariantMap>
#include <cstdlib>
#include <gtest/gtest.h>

namespace {

using namespace testsupport;

const QString Service = QStringLiteral("org.mpris.MediaPlayer2.tarvolo");
const QString Path = QStringLiteral("/org/mpris/MediaPlayer2");
const QString Player = QStringLiteral("org.mpris.MediaPlayer2.Player");

// A new interface object for each read, so none is kept from before the player came onto the bus.
// A property that cannot be read gives an invalid variant, whose string is empty and matches no
// status.
QVariant PlayerProperty(const char* name) {
    QDBusInterface player(Service, Path, Player, QDBusConnection::sessionBus());
    return player.property(name);
}

// Waits for the answer. True means that the player accepted the call, not that its state has
// changed yet, so callers follow it with StatusBecomes.
bool CallPlayer(const char* method) {
    QDBusInterface player(Service, Path, Player, QDBusConnection::sessionBus());
    return player.call(QString::fromLatin1(method)).type() == QDBusMessage::ReplyMessage;
}

bool StatusBecomes(const char* status) {
    return WaitUntil(
        [&] { return PlayerProperty("PlaybackStatus").toString() == QLatin1String(status); }, 10s);
}

TEST(MprisOnDisplay, MediaKeysPauseAndResumeAndTheTitleComesFromTheStation) {
    ASSERT_TRUE(QDBusConnection::sessionBus().isConnected())
        << "no session bus: run under dbus-run-session";
    // Locals are destroyed in reverse order: the client and the program go before the display they
    // use, and the source before its server.
    IcecastServer icecast;
    LiveSource source(icecast, "/live.mp3");
    XvfbDisplay display;
    ASSERT_TRUE(display.ok());
    TempDir workDir;
    ProgramRun run(display, workDir.path());
    DesktopClient client(display);
    const auto window = client.WaitForVisibleWindow("Tarvolo", 15s);
    ASSERT_TRUE(window);
    // A visible window does not prove that the service is registered, so this is awaited
    // separately before the first property is read.
    ASSERT_TRUE(WaitUntil(
        [] { return QDBusConnection::sessionBus().interface()->isServiceRegistered(Service); },
        10s))
        << "the player did not appear on the bus";
    EXPECT_EQ(PlayerProperty("PlaybackStatus").toString(), QStringLiteral("Stopped"));
    EXPECT_DOUBLE_EQ(PlayerProperty("Volume").toDouble(), 0.5); // no vol.pcs: 50

    client.Click(*window, MainControlCentre(ids::UrlField));
    // The field starts with a preset URL, which has to be cleared before the source's URL is
    // typed.
    client.Key("ctrl+a");
    client.Key("BackSpace");
    client.TypeText(source.url());
    client.Click(*window, MainControlCentre(ids::LoadLink));
    ASSERT_TRUE(StatusBecomes("Playing"));

    ASSERT_TRUE(CallPlayer("PlayPause"));
    // The second PlayPause may be sent only once the pause is seen, because the method toggles
    // whatever state it finds.
    EXPECT_TRUE(StatusBecomes("Paused"));
    ASSERT_TRUE(CallPlayer("PlayPause"));
    EXPECT_TRUE(StatusBecomes("Playing"));

    // The source name of the status line is in the metadata; the station's own title, sent
    // through Icecast's metadata update, becomes the title.
    const QString title = QStringLiteral("Исполнитель — Песня");
    icecast.updateMetadata("/live.mp3", title.toStdString());
    // Declared outside the lambda so that the failure message can show the title read last.
    QVariantMap metadata;
    EXPECT_TRUE(WaitUntil(
        [&] {
            // A map property arrives as an undecoded D-Bus argument; qdbus_cast unpacks it.
            metadata = qdbus_cast<QVariantMap>(PlayerProperty("Metadata"));
            return metadata.value(QStringLiteral("xesam:title")).toString() == title;
        },
        15s))
        << metadata.value(QStringLiteral("xesam:title")).toString().toStdString();
    // The artist is a list by the MPRIS convention. It holds the text of the load link, through
    // which the stream was opened.
    EXPECT_EQ(metadata.value(QStringLiteral("xesam:artist")).toStringList(),
              QStringList{QStringLiteral("Загрузка")});

    ASSERT_TRUE(CallPlayer("Stop"));
    EXPECT_TRUE(StatusBecomes("Stopped"));

    ASSERT_TRUE(client.SendCloseRequest(*window));
    // Running out of time also fails this, as an empty optional does not equal 0.
    EXPECT_EQ(run.WaitForExit(10s), std::optional<int>(0));
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv); // QtDBus needs one
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
