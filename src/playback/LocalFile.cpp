#include "LocalFile.h"

#include "ControlNumbers.h"
#include "ControlRegistry.h"
#include "Controls.h"
#include "Engine.h"
#include "FileOpenDialog.h"
#include "FileReader.h"
#include "StreamControl.h"

#include <QFile>
#include <array>

namespace playback {

void OpenLocalFile() {
    // Silence from the moment the dialog opens, whatever the user then does in it.
    BASS_StreamFree(CurrentStream.load());
    CurrentStream.store(0);

    const QString path = ui::ShowFileOpenDialog(ui::FindWindow(ids::MainWindow));
    if (path.isEmpty())
        return;

    const QByteArray fsPath = QFile::encodeName(path);
    // The engine gets regular files only: it would wait for a writer on a FIFO, and its
    // decoder would stay blocked there until the program could not even exit. Anything else
    // it could not play either, so 0 is what it would have returned.
    CurrentStream.store(IsRegularFile(fsPath.constData())
                            ? BASS_StreamCreateFile(false, fsPath.constData(), 0, 0, 0)
                            : 0);
    BASS_ChannelPlay(CurrentStream.load(), false);
    // The line is written also for a file the engine refused: its tag may still be readable.
    ui::SetControlText(ids::StatusLine, LocalFileTagLine(path));
}

TagFields ReadTagFields(const QByteArray& path) {
    FileReader file(path.constData());
    if (!file.isOpen())
        return {};
    std::array<std::uint8_t, TagBlockSize> block{};
    // Below 128 bytes the negative position is refused and the read starts at the file's
    // first byte; the rest of the block stays zero.
    file.setPosition(file.length() - static_cast<std::int64_t>(TagBlockSize));
    file.read(block);
    return CutTagFields(block);
}

QString LocalFileTagLine(const QString& chosenPath) {
    return TagLine(ReadTagFields(QFile::encodeName(chosenPath)), FilePart(chosenPath));
}

} // namespace playback
