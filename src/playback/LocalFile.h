#pragma once
// Playing a file from disk and showing its ID3v1 artist and year in the status line.

#include "TagLine.h"

#include <QByteArray>
#include <QString>

namespace playback {

// Stops what plays, asks for a file with the file-open dialog over MainWindow and plays it as
// the new CurrentStream, then writes its tag line into StatusLine. After a cancel nothing plays
// and StatusLine keeps its text. Returns once the dialog has closed and the line is written.
// UI thread only.
void OpenLocalFile();

// The fields of the file's last 128 bytes (or of the whole file when it is shorter). Both are
// empty when the file cannot be opened for reading. path: the file system's own bytes.
TagFields ReadTagFields(const QByteArray& path);

// The status-line text for a path as the file dialog returned it.
QString LocalFileTagLine(const QString& chosenPath);

} // namespace playback
