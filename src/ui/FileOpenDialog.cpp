#include "FileOpenDialog.h"

#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QList>
#include <QPointer>
#include <climits>

namespace ui {
namespace {

// PATH_MAX counts the terminating zero.
constexpr qsizetype LongestPath = PATH_MAX - 1;

// Qt's dialog in AnyFile mode also returns names in folders that do not exist; such a name
// keeps the dialog open instead, as a typo in the folder part would otherwise play nothing.
class OpenDialog : public QFileDialog {
  public:
    explicit OpenDialog(QWidget* owner) : QFileDialog(owner) {}

    void accept() override {
        const QStringList files = selectedFiles();
        if (files.isEmpty())
            return;
        const QFileInfo chosen(files.first());
        if (!chosen.isDir() && !QFileInfo(chosen.absolutePath()).isDir())
            return;
        QFileDialog::accept();
    }
};

// Disables every other visible top-level window for its lifetime and re-enables exactly those.
class OtherWindowsDisabled {
  public:
    explicit OtherWindowsDisabled(const QWidget* owner) {
        const QWidget* ownerWindow = owner ? owner->window() : nullptr;
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (w == ownerWindow || !w->isVisible() || !w->isEnabled())
                continue;
            w->setEnabled(false);
            disabled_.append(w);
        }
    }
    ~OtherWindowsDisabled() {
        for (const QPointer<QWidget>& w : disabled_)
            if (w)
                w->setEnabled(true);
    }
    OtherWindowsDisabled(const OtherWindowsDisabled&) = delete;
    OtherWindowsDisabled& operator=(const OtherWindowsDisabled&) = delete;

  private:
    QList<QPointer<QWidget>> disabled_;
};

} // namespace

QString ShowFileOpenDialog(QWidget* owner) {
    OtherWindowsDisabled others(owner);
    OpenDialog dialog(owner);
    // Qt's own dialog behaves the same on every platform and needs no desktop services.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::AnyFile);
    // Shown as "*.*"; the pattern "*" also lists names without a dot.
    dialog.setOption(QFileDialog::HideNameFilterDetails);
    dialog.setNameFilter(QStringLiteral("*.* (*)"));
    if (dialog.exec() != QDialog::Accepted)
        return {};
    const QStringList files = dialog.selectedFiles();
    if (files.size() != 1)
        return {};
    const QString& path = files.first();
    if (path.isEmpty() || QFile::encodeName(path).size() > LongestPath)
        return {};
    return path;
}

} // namespace ui
