#pragma once
// Where MainWindow's controls are, read from the window's own layout table, for tests that
// click or look at them on the display. Client coordinates.

#include "MainWindowLayout.h"

#include <QPoint>
#include <QRect>

namespace testsupport {

inline QRect MainControlRect(int control) {
    const app::ControlRow* row = app::FindMainControl(control);
    return {row->x, row->y, row->w, row->h};
}

inline QPoint MainControlCentre(int control) {
    const app::ControlRow* row = app::FindMainControl(control);
    return {row->x + row->w / 2, row->y + row->h / 2};
}

} // namespace testsupport
