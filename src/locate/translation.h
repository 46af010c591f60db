#pragma once
// Console offsets <-> process addresses, through the main window's base field (the process
// address of the RAM signature, which the console keeps at offset 0x100 of its RAM).

#include "process/app_state.h"
#include "process/conversions.h"

#include <QString>

#include <optional>

namespace tobimaru {

/// Process address of console offset 0: the base field read as hex (1 to 8 digits) minus 0x100,
/// modulo 2^32. nullopt when the field is not a hex number (for example "User Define").
std::optional<WideAdrs> RamBase(const QString& baseField);
/// RamBase of the main window's base field as it reads now.
std::optional<WideAdrs> RamBase(const AppState& state);
/// RamBase + offset, modulo 2^32; no masking to the size of the console RAM.
std::optional<WideAdrs> ParToAdrs(const QString& baseField, std::uint32_t consoleOffset);
/// address - RamBase, modulo 2^32 (an address below RamBase gives a large value).
std::optional<WideAdrs> AdrsToPar(const QString& baseField, WideAdrs address);

/// The address converter's computation: typed address minus RamBase, both read as signed
/// 32-bit hex (1 to 8 digits), as upper-case hex without leading zeros (a negative difference
/// as its 32-bit pattern). nullopt when either text is not a hex number or the difference does
/// not fit a signed 32-bit integer.
std::optional<QString> convertToConsoleOffset(const QString& typedAddress,
                                              const QString& baseField);

} // namespace tobimaru
