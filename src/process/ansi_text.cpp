#include "process/ansi_text.h"

#include <QStringDecoder>
#include <QStringEncoder>

namespace tobimaru {

namespace {
constexpr const char* kCodePage = "windows-31j";
}

QString ansiToText(QByteArrayView bytes) {
    QStringDecoder decoder(kCodePage);
    return decoder(bytes);
}

QByteArray textToAnsi(const QString& text) {
    QStringEncoder encoder(kCodePage);
    return encoder(text);
}

} // namespace tobimaru
