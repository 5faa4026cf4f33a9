/*
 * Converts between Windows-1251 bytes and Unicode text, with a new converter for each call.
 */
#include "TextCodec.h"

#include <QStringDecoder>
#include <QStringEncoder>

QString FromCp1251(QByteArrayView bytes) {
    QStringDecoder decoder("windows-1251");
    return decoder.decode(bytes);
}

QByteArray ToCp1251(const QString& text) {
    QStringEncoder encoder("windows-1251");
    return encoder.encode(text);
}
