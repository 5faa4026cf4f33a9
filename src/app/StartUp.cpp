#include "StartUp.h"

#include "ApplicationFont.h"
#include "Assets.h"
#include "ColourToggles.h"
#include "ControlEvents.h"
#include "ControlNumbers.h"
#include "Controls.h"
#include "Dispatch.h"
#include "Engine.h"
#include "MainWindow.h"
#include "MprisService.h"
#include "NowPlaying.h"
#include "TimerSlots.h"
#include "Visualiser.h"
#include "Volume.h"

#include <QApplication>
#include <QFile>
#include <QIcon>
#include <memory>

namespace app {
namespace {

// Media keys and the desktop's media controls; none without a session bus.
std::unique_ptr<MprisService> MediaPlayerService;
std::unique_ptr<NowPlayingWatch> NowPlaying;

constexpr int IconSizes[] = {16, 22, 24, 32, 48, 64, 128, 256};

void SetApplicationIcon() {
    QIcon icon;
    for (int size : IconSizes) {
        const QString path = QStringLiteral(":/assets/icon/tarvolo-%1.png").arg(size);
        if (QFile::exists(path))
            icon.addFile(path, QSize(size, size));
    }
    if (!icon.isNull())
        QApplication::setWindowIcon(icon);
}

QImage BlackPicture(int w, int h) {
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(Qt::black);
    return image;
}

} // namespace

void StartUp() {
    // 1. Toolkit (PNG and JPEG decoding are built into Qt), then the timer facility.
    auto* qapp = qobject_cast<QApplication*>(QCoreApplication::instance());
    qapp->setQuitOnLastWindowClosed(false); // the close handling alone ends the loop
    tarvolo::InitAssets();
    SetApplicationFont();
    SetApplicationIcon();
    playback::ProgramTimers().Start();

    // 2. The visualiser's initial values and pictures, then the main artwork.
    visual::SetInitialColours();
    const ViewPictures pictures{BlackPicture(385, 9), BlackPicture(8, 70)};
    const QImage artwork(QStringLiteral(":/assets/main-artwork.png"));

    // 3-4. MainWindow, hidden, over its artwork.
    ui::Window* window = OpenMainWindow(artwork);

    // 5. Image views, volume links and VolumeField.
    CreateFirstControls(window, pictures);

    // 6. LoadVolume: VolumeField and VolumeSetting from the volume file.
    playback::LoadVolume();

    // 7. The remaining controls.
    CreateRemainingControls(window);

    // 8. The engine on the default output, then the master volume from VolumeSetting.
    BASS_Init(-1, 44100, 0, reinterpret_cast<void*>(window->winId()), nullptr);
    playback::SetMasterVolume();

    // 9. The visualiser thread.
    visual::StartVisualiser();

    ui::SetCloseHandler(&HandleCloseRequest);
    QObject::connect(&ui::ControlEvents::instance(), &ui::ControlEvents::controlEvent, &Dispatch);

    // 10.
    window->show();

    NowPlaying = std::make_unique<NowPlayingWatch>();
    MediaPlayerService = MprisService::Start(*NowPlaying);
}

void RunEventLoop() {
    QCoreApplication::exec();
}

void HandleCloseRequest(int window) {
    // SaveVolume: the volume file is rewritten here, before the window goes.
    playback::SaveVolume();
    ui::DestroyWindow(window);
    if (window == ids::MainWindow)
        QCoreApplication::exit(0);
}

void ShutDown() {
    MediaPlayerService.reset();
    NowPlaying.reset();
    // The visualiser hands pictures to the views: it goes before the windows.
    visual::StopVisualiser();
    playback::ProgramTimers().Stop();
    QObject::disconnect(&ui::ControlEvents::instance(), nullptr, nullptr, nullptr);
    ui::SetCloseHandler(nullptr);
    ui::DestroyAllWindows();
    BASS_Free();
}

int RunProgram(const char* programPath) {
    // The program takes no command line: the toolkit sees the program's name only.
    int argc = 1;
    char* argv[] = {const_cast<char*>(programPath), nullptr};
    QApplication application(argc, argv);
    StartUp();
    RunEventLoop();
    ShutDown();
    return 0;
}

} // namespace app
