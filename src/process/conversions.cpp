/*
 * Turns numbers into upper-case hex text and reads hex text back, holding no state. The formatters
 * differ in how much of the value they keep and how far they pad. Of the readers, hexPrefixValue
 * takes what it can, while parseHex32 and parseHexAddress share parseHexDigits and give nullopt
 * for malformed text.
 */
#include "process/conversions.h"

namespace tobimaru {

QString Hex2(std::int64_t value) {
    // The mask keeps the lowest byte, so -1 gives "FF" and 0x1234 gives "34".
    return QStringLiteral("%1")
        .arg(static_cast<std::uint32_t>(value) & 0xFFu, 2, 16, QChar('0'))
        .toUpper();
}

QString Hex8(std::int64_t value) {
    return QStringLiteral("%1").arg(static_cast<std::uint32_t>(value), 8, 16, QChar('0')).toUpper();
}

QString HexAdrs(WideAdrs address) {
    // The width of 8 is a minimum: 0x1000 gives "00001000", 0x100000000 its full nine digits.
    return QStringLiteral("%1")
        .arg(static_cast<std::uint64_t>(address), 8, 16, QChar('0'))
        .toUpper();
}

QString HexNoPad(std::uint64_t value) {
    return QString::number(value, 16).toUpper();
}

int hexDigitValue(QChar c) {
    const char16_t u = c.unicode();
    if (u >= '0' && u <= '9')
        return u - '0';
    if (u >= 'a' && u <= 'f')
        return u - 'a' + 10;
    if (u >= 'A' && u <= 'F')
        return u - 'A' + 10;
    return -1;
}

std::uint64_t hexPrefixValue(const QString& text) {
    std::uint64_t value = 0;
    for (QChar c : text) {
        int d = hexDigitValue(c);
        if (d < 0)
            break;
        // Beyond 16 digits the earliest are shifted out, so the last 16 count.
        value = (value << 4) | static_cast<std::uint64_t>(d);
    }
    return value;
}

namespace {
/// 1 to `maxDigits` hex digits (at most 16) and nothing else.
std::optional<std::uint64_t> parseHexDigits(const QString& text, qsizetype maxDigits) {
    // The limit is on length, not value: parseHex32 refuses "000000001".
    if (text.isEmpty() || text.size() > maxDigits)
        return std::nullopt;
    std::uint64_t value = 0;
    for (QChar c : text) {
        int d = hexDigitValue(c);
        if (d < 0)
            return std::nullopt;
        value = (value << 4) | static_cast<std::uint64_t>(d);
    }
    return value;
}
} // namespace

std::optional<std::uint32_t> parseHex32(const QString& text) {
    if (const auto value = parseHexDigits(text, 8))
        return static_cast<std::uint32_t>(*value);
    return std::nullopt;
}

std::optional<WideAdrs> parseHexAddress(const QString& text) {
    const auto value = parseHexDigits(text, 16);
    if (!value || *value > static_cast<std::uint64_t>(INT64_MAX))
        return std::nullopt;
    return static_cast<WideAdrs>(*value);
}

} // namespace tobimaru
