#include "FileDialogDriver.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QTest>
#include <QTimer>
#include <memory>

namespace {

// The name field rewrites itself from the list's selection unless it has the focus, as it has
// when a user types into it.
QLineEdit* FocusedNameEdit(QFileDialog& dialog) {
    auto* edit = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    if (!edit)
        return nullptr;
    dialog.activateWindow();
    if (!QTest::qWaitForWindowActive(&dialog))
        return nullptr;
    edit->setFocus();
    return edit;
}

} // namespace

void WhenFileDialogShows(std::function<void(QFileDialog&)> act) {
    auto poll = std::make_shared<std::function<void()>>();
    // The lambda holds itself only through a weak pointer, so it is freed once it has run.
    // Polls every 10 ms for at most 10 s.
    *poll = [weak = std::weak_ptr(poll), act = std::move(act), triesLeft = 1000]() mutable {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!dialog || !dialog->isVisible()) {
            if (--triesLeft == 0)
                ADD_FAILURE() << "no file dialog was shown";
            else if (auto self = weak.lock())
                QTimer::singleShot(10, [self] { (*self)(); });
            return;
        }
        act(*dialog);
        if (dialog->isVisible())
            dialog->reject();
    };
    QTimer::singleShot(0, [poll] { (*poll)(); });
}

void TypeAndReturn(QFileDialog& dialog, const QString& text) {
    QLineEdit* edit = FocusedNameEdit(dialog);
    ASSERT_NE(edit, nullptr);
    for (const QChar c : text) {
        if (c.unicode() < 0x80)
            QTest::keyClick(edit, c.toLatin1());
        else
            QTest::sendKeyEvent(QTest::Click, edit, Qt::Key_unknown, QString(c), Qt::NoModifier);
    }
    QTest::keyClick(edit, Qt::Key_Return);
}

void SetNameAndReturn(QFileDialog& dialog, const QString& text) {
    QLineEdit* edit = FocusedNameEdit(dialog);
    ASSERT_NE(edit, nullptr);
    edit->setText(text);
    QTest::keyClick(edit, Qt::Key_Return);
}

void KeepToolkitStateIn(const QString& folder) {
    qputenv("HOME", QFile::encodeName(folder));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(folder + "/config"));
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(folder));
}
