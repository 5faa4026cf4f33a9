#pragma once
// The file-open dialog for one file to play. UI thread only.

#include <QString>

class QWidget;

namespace ui {

// Modal, owned by owner (may be null); every other open top-level window is disabled while it
// is shown and enabled again afterwards. One filter, "*.*", matching every file (names without
// a dot too). The folder of the chosen path must exist, the file need not: a typed name is
// returned as typed. The process's current folder is not changed. Returns the full path, or
// empty text on cancel, on failure and for a path beyond the platform's length limit.
QString ShowFileOpenDialog(QWidget* owner);

} // namespace ui
