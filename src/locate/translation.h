#pragma once
// Console offsets <-> process addresses, through the base address: the process address of the
// console kernel's table, which the console keeps at offset 0x100 of its RAM (the value the main
// window's base field shows).

#include "process/conversions.h"

#include <QString>

#include <optional>

namespace tobimaru {

/// The base address as a value: nullopt while there is none (the base field reads "User
/// Define", or any text that is not 1 to 16 hex digits). It converts from the field's text, so a
/// caller holding either a text or a value passes it as it is.
struct BaseAddress {
    std::optional<WideAdrs> value;

    BaseAddress() = default;
    BaseAddress(std::optional<WideAdrs> address) : value(address) {}
    BaseAddress(WideAdrs address) : value(address) {}
    /// The field's text read strictly: 1 to 16 hex digits (either case) and nothing else.
    BaseAddress(const QString& text);
    BaseAddress(const char* text) : BaseAddress(QString::fromLatin1(text)) {}

    explicit operator bool() const { return value.has_value(); }
    bool operator==(const BaseAddress&) const = default;
};

/// Process address of console offset 0: the base address minus 0x100. A base below 4 GiB is a
/// 32-bit target's address, and this arithmetic (and that of the two below) is modulo 2^32 for
/// it; above, plain. nullopt without a base address.
std::optional<WideAdrs> RamBase(const BaseAddress& base);
/// RamBase + offset; no masking to the size of the console RAM.
std::optional<WideAdrs> ParToAdrs(const BaseAddress& base, std::uint32_t consoleOffset);
/// address - RamBase (below 4 GiB an address below RamBase gives a large value).
std::optional<WideAdrs> AdrsToPar(const BaseAddress& base, WideAdrs address);
/// The highest address code lines reach from this base: 0xFFFFFFFF for a base below 4 GiB (no
/// copy wraps to address 0), the highest address there is above.
WideAdrs highestReachable(const BaseAddress& base);

/// The address converter's computation: typed address (1 to 16 hex digits) minus RamBase, as
/// upper-case hex without leading zeros (a negative difference as its 32-bit pattern). Values
/// below 4 GiB are read as signed 32-bit values. nullopt when the typed text is not a hex
/// number, there is no base address, or the difference does not fit a signed 32-bit integer.
std::optional<QString> convertToConsoleOffset(const QString& typedAddress, const BaseAddress& base);

/// The range a search window starts with, as its two address boxes show it: the console RAM
/// and what follows it, RamBase to RamBase + 0x9FFFFF, the end cut at `highest` (the last
/// address the window's own walk reaches), both in hex without leading zeros; without a base
/// address, the start-up's range "00400000" to "7fffffff", or on a 64-bit target (`highest`
/// above 4 GiB) to `highest`.
struct SearchRangeTexts {
    QString start;
    QString end;
};
SearchRangeTexts defaultSearchRange(const BaseAddress& base, WideAdrs highest);

} // namespace tobimaru
