/*
 * Turns the rows of the layout table into live controls on the main window. Create makes the
 * widgets of a row, and Colour later finds a widget by its number and applies the row's colours,
 * so creation has to come first. The work is split at the volume field: CreateRemainingControls
 * starts by colouring the two volume links, so CreateFirstControls must have run before it.
 */
#include "MainWindow.h"

#include "ControlRegistry.h"
#include "Controls.h"

#include <algorithm>

namespace app {
namespace {

QString Text(const ControlRow& row) {
    return QString::fromUtf8(row.text.data(), static_cast<qsizetype>(row.text.size()));
}

// Copy k of a repeated row moves right by k steps: x = 10, step = 6 and k = 3 give 28.
QRect Rect(const ControlRow& row, int k = 0) {
    return QRect(row.x + k * row.step, row.y, row.w, row.h);
}

void Create(ui::Window* window, const ControlRow& row, const ViewPictures& pictures) {
    switch (row.kind) {
    case ControlKind::ImageView: {
        const QImage& picture =
            row.number == ids::LevelMeterView ? pictures.level : pictures.spectrum;
        // Numbers rise with the position, so 43 views starting at 303 end at 345, the range
        // ControlNumbers.h sets aside for the bars.
        for (int k = 0; k < row.count; ++k)
            new ui::ImageView(window, row.number + k, Rect(row, k), picture);
        break;
    }
    case ControlKind::Link:
        new ui::Link(window, row.number, Rect(row), Text(row));
        break;
    case ControlKind::TextLabel:
        new ui::TextLabel(window, row.number, Rect(row), Text(row));
        break;
    case ControlKind::TextField:
        new ui::TextField(window, row.number, Rect(row), Text(row));
        break;
    }
}

void Colour(const ControlRow& row) {
    // The widget's actual type decides which setters apply. Image views match no branch and are
    // left as they are.
    QWidget* w = ui::FindControl(row.number);
    if (auto* link = qobject_cast<ui::Link*>(w)) {
        if (row.textColour)
            link->setTextColour(*row.textColour);
        if (row.hover)
            link->setHoverColour(*row.hover);
        // Passed on even when the row has no background, unlike for labels and fields, whose
        // setters are called only with a value.
        link->setBackgroundColour(row.background);
    } else if (auto* label = qobject_cast<ui::TextLabel*>(w)) {
        if (row.textColour)
            label->setTextColour(*row.textColour);
        if (row.background)
            label->setBackgroundColour(*row.background);
    } else if (auto* field = qobject_cast<ui::TextField*>(w)) {
        if (row.textColour)
            field->setTextColour(*row.textColour);
        if (row.background)
            field->setBackgroundColour(*row.background);
    }
}

const ControlRow* VolumeFieldRow() {
    return std::find_if(MainControls.begin(), MainControls.end(),
                        [](const ControlRow& r) { return r.number == ids::VolumeField; });
}

} // namespace

ui::Window* OpenMainWindow(const QImage& artwork) {
    // Owned by the window registry: destroyed by the close handling or at shutdown.
    auto* window = new ui::Window(ids::MainWindow, QSize(MainClientWidth, MainClientHeight),
                                  QString::fromUtf8(MainTitle.data(), MainTitle.size()));
    window->setBackgroundImage(artwork);
    return window;
}

void CreateFirstControls(ui::Window* window, const ViewPictures& pictures) {
    // The table must contain a VolumeField row: the loop runs up to and including it, and Colour
    // then dereferences it.
    const ControlRow* last = VolumeFieldRow();
    for (const ControlRow* row = MainControls.begin(); row <= last; ++row)
        Create(window, *row, pictures);
    Colour(*last);
}

void CreateRemainingControls(ui::Window* window) {
    Colour(*FindMainControl(ids::VolumeDownLink));
    Colour(*FindMainControl(ids::VolumeUpLink));
    for (const ControlRow* row = VolumeFieldRow() + 1; row != MainControls.end(); ++row) {
        // Rows from here on get null pictures, so an image view placed after the volume field
        // would start without one.
        Create(window, *row, {});
        Colour(*row);
    }
}

} // namespace app
