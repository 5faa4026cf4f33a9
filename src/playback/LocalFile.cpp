#include "LocalFile.h"

#include "FileReader.h"

#include <QFile>
#include <array>

TagFields ReadTagFields(const QByteArray& path) {
    FileReader file(path.constData());
    if (!file.isOpen())
        return {};
    std::array<std::uint8_t, kTagBlockSize> block{};
    // Below 128 bytes the negative position is refused and the read starts at the file's
    // first byte; the rest of the block stays zero.
    file.setPosition(file.length() - static_cast<std::int64_t>(kTagBlockSize));
    file.read(block);
    return CutTagFields(block);
}

QString LocalFileTagLine(const QString& chosenPath) {
    return TagLine(ReadTagFields(QFile::encodeName(chosenPath)), FilePart(chosenPath));
}
