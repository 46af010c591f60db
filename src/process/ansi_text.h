#pragma once
// Text <-> bytes in the ANSI code page, which is CP932 (Shift-JIS as Japanese Windows has it)
// on every platform, through Qt's converters.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tobimaru {

/// Decodes CP932 bytes (all of them, NULs included) into text: BytesToStr.
QString ansiToText(QByteArrayView bytes);
/// Encodes text into CP932 bytes: StrToBytes.
QByteArray textToAnsi(const QString& text);

/// The bytes of a text in the ANSI code page, character by character (one UTF-16 unit is one
/// character): a character with a single-byte code gives that byte, a double-byte character its
/// lead and trail byte, in text order. A character that CP932 cannot encode (a lone surrogate
/// unit included) gives '?' (0x3F), the default character Windows substitutes. A NUL character
/// gives the single byte 0x00.
std::vector<std::uint8_t> StrToBytes(const QString& text);
/// The number of bytes StrToBytes gives for the text: 1 per single-byte character (and per
/// character that becomes '?'), 2 per double-byte character.
std::int32_t AnsiLen(const QString& text);

/// The bytes decoded from CP932: one character per single-byte code or valid double-byte pair.
/// Bytes below 0x80 keep their code (0x5C is '\', 0x7E '~'), 0xA1..0xDF are the half-width
/// katakana. A byte that forms no character (0x80, 0xA0, 0xFD..0xFF, a lead byte whose next byte
/// is no valid trail or which ends the data) becomes the substitute U+001A, and the byte after
/// it starts the next character. So no byte is dropped.
QString BytesToStr(QByteArrayView bytes);
QString BytesToStr(const std::uint8_t* bytes, std::size_t count);

/// True for the bytes that start a double-byte character (0x81..0x9F, 0xE0..0xFC).
bool isAnsiLeadByte(std::uint8_t byte);
/// The character one byte forms on its own, as BytesToStr decodes it (U+001A for a byte that
/// forms none, lead bytes included).
char16_t ansiSingleChar(std::uint8_t byte);
/// The character a lead and a trail byte form together, or 0 when they form none.
char16_t ansiPairChar(std::uint8_t lead, std::uint8_t trail);

} // namespace tobimaru
