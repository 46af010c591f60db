#pragma once
// Text <-> bytes in the ANSI code page, which is CP932 (Shift-JIS as Japanese Windows has it)
// on every platform, through Qt's converters.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

namespace tobimaru {

/// Decodes CP932 bytes (all of them, NULs included) into text.
QString ansiToText(QByteArrayView bytes);
/// Encodes text into CP932 bytes.
QByteArray textToAnsi(const QString& text);

} // namespace tobimaru
