#pragma once
// The program's stored texts (settings file, tag fields) are Windows-1251 bytes; the windows
// show Unicode. These convert at that edge, losslessly both ways (the undefined byte 0x98
// maps to U+0098 and back).

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

QString FromCp1251(QByteArrayView bytes);
QByteArray ToCp1251(const QString& text);
