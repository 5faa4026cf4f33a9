#include "PlaylistWindow.h"

#include "Assets.h"
#include "ControlNumbers.h"
#include "ControlRegistry.h"
#include "Controls.h"
#include "ListControl.h"
#include "StationTable.h"
#include "StreamControl.h"

#include <QImage>

namespace stations {
namespace {

constexpr QSize ClientSize(450, 480);
constexpr ui::Colour WindowColour = ui::Rgb(13, 13, 13);
// Asked for taller than the picture; the view takes the picture's own 450 x 100.
constexpr QRect HeaderRect(0, 0, 450, 140);
constexpr QRect ListRect(5, 100, 440, 350);
constexpr int AddressColumnWidth = 280;
constexpr int NameColumnWidth = 130;

// Image 3: decoded at each opening, kept until the next one replaces it.
QImage& HeaderPicture() {
    static QImage picture;
    return picture;
}

} // namespace

void OpenPlaylistWindow() {
    tarvolo::InitAssets();
    HeaderPicture() = QImage(QStringLiteral(":/assets/playlist-header.jpg"));

    // A window under the same number is closed with its controls by the new one. Owned by the
    // window registry: destroyed by the close handling or at shutdown.
    auto* window = new ui::Window(ids::PlaylistWindow, ClientSize, QStringLiteral("Плейлист"));
    window->setBackgroundColour(WindowColour);

    auto* header = new ui::ImageView(window, ids::PlaylistHeaderView, HeaderRect, HeaderPicture());
    header->setImage(HeaderPicture());

    auto* list = new ui::ListControl(window, ids::StationList, ListRect,
                                     QStringLiteral("   http  адресс  FM  радиостанций"),
                                     AddressColumnWidth);
    list->addColumn(QStringLiteral("Название"), NameColumnWidth);
    for (const StationRow& row : StationTable)
        list->addRow(StationListText(row));

    window->show();
}

void PlaySelectedStation() {
    auto* list = qobject_cast<ui::ListControl*>(ui::FindControl(ids::StationList));
    playback::PlayUrl(list ? list->text() : QString(), ids::PlaylistLink);
}

} // namespace stations
