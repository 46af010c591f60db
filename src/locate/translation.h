#pragma once
// Console offsets <-> process addresses, through the base address: the process address of the
// console kernel's table, which the console keeps at offset 0x100 of its RAM (the value the main
// window's base field shows).

#include "process/conversions.h"

#include <QString>

#include <optional>

namespace tobimaru {

/// The base address as a value: nullopt while there is none (the base field reads "User
/// Define", or any text that is not 1 to 8 hex digits). It converts from the field's text, so a
/// caller holding either a text or a value passes it as it is.
struct BaseAddress {
    std::optional<WideAdrs> value;

    BaseAddress() = default;
    BaseAddress(std::optional<WideAdrs> address) : value(address) {}
    BaseAddress(WideAdrs address) : value(address) {}
    /// The field's text read strictly: 1 to 8 hex digits (either case) and nothing else.
    BaseAddress(const QString& text);
    BaseAddress(const char* text) : BaseAddress(QString::fromLatin1(text)) {}

    explicit operator bool() const { return value.has_value(); }
    bool operator==(const BaseAddress&) const = default;
};

/// Process address of console offset 0: the base address minus 0x100, modulo 2^32. nullopt
/// without a base address.
std::optional<WideAdrs> RamBase(const BaseAddress& base);
/// RamBase + offset, modulo 2^32; no masking to the size of the console RAM.
std::optional<WideAdrs> ParToAdrs(const BaseAddress& base, std::uint32_t consoleOffset);
/// address - RamBase, modulo 2^32 (an address below RamBase gives a large value).
std::optional<WideAdrs> AdrsToPar(const BaseAddress& base, WideAdrs address);

/// The address converter's computation: typed address minus RamBase, both read as signed
/// 32-bit values (the typed text as 1 to 8 hex digits), as upper-case hex without leading zeros
/// (a negative difference as its 32-bit pattern). nullopt when the typed text is not a hex
/// number, there is no base address, or the difference does not fit a signed 32-bit integer.
std::optional<QString> convertToConsoleOffset(const QString& typedAddress, const BaseAddress& base);

/// The range a search window starts with, as its two address boxes show it: the console RAM
/// and what follows it, RamBase to RamBase + 0x9FFFFF, the end cut at `highest` (the last
/// address the window's own walk reaches), both in hex without leading zeros; without a base
/// address, the start-up's range "00400000" to "7fffffff".
struct SearchRangeTexts {
    QString start;
    QString end;
};
SearchRangeTexts defaultSearchRange(const BaseAddress& base, WideAdrs highest);

} // namespace tobimaru
