#pragma once
// Drives Qt's file dialog from inside a test the way a user does: it waits for the modal
// dialog to show, then acts on it with key presses.

#include <QString>
#include <functional>

class QFileDialog;

// Runs act on the next modal file dialog once it is shown. If act leaves it open, the dialog
// is rejected after act returns. Call before whatever opens the dialog.
void WhenFileDialogShows(std::function<void(QFileDialog&)> act);

// Focuses the name field, types text key by key (non-ASCII characters as text events) and
// presses Return.
void TypeAndReturn(QFileDialog& dialog, const QString& text);

// Sets the name field to text at once (for texts too long to type) and presses Return.
void SetNameAndReturn(QFileDialog& dialog, const QString& text);

// Points HOME and the XDG folders at folder: Qt's dialog keeps its history in the user's
// configuration folder, and tests keep out of the real one. Call before QApplication exists.
void KeepToolkitStateIn(const QString& folder);
