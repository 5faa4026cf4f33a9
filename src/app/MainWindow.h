#pragma once
// Builds MainWindow and its controls from the layout table. UI thread only.

#include "MainWindowLayout.h"

#include <QImage>

namespace ui {
class Window;
}

namespace app {

// Opens MainWindow hidden, centred, with the artwork tiled as its background (a null image
// keeps the toolkit's default background).
ui::Window* OpenMainWindow(const QImage& artwork);

// Pictures the image views show until the visualiser hands over its first ones.
struct ViewPictures {
    QImage level;    // control 302
    QImage spectrum; // controls 303..345
};

// Creates the rows up to and including VolumeField, and colours VolumeField.
void CreateFirstControls(ui::Window* window, const ViewPictures& pictures);
// Colours the volume links, then creates and colours every remaining row.
void CreateRemainingControls(ui::Window* window);

} // namespace app
