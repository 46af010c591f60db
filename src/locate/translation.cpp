#include "locate/translation.h"

#include "locate/ram_base.h"

#include <algorithm>

namespace tobimaru {

BaseAddress::BaseAddress(const QString& text) {
    if (const auto parsed = parseHex32(text))
        value = *parsed;
}

std::optional<WideAdrs> RamBase(const BaseAddress& base) {
    if (!base)
        return std::nullopt;
    return static_cast<WideAdrs>(static_cast<std::uint32_t>(*base.value - 0x100));
}

std::optional<WideAdrs> ParToAdrs(const BaseAddress& base, std::uint32_t consoleOffset) {
    auto ramBase = RamBase(base);
    if (!ramBase)
        return std::nullopt;
    return static_cast<WideAdrs>(static_cast<std::uint32_t>(*ramBase + consoleOffset));
}

std::optional<WideAdrs> AdrsToPar(const BaseAddress& base, WideAdrs address) {
    auto ramBase = RamBase(base);
    if (!ramBase)
        return std::nullopt;
    return static_cast<WideAdrs>(static_cast<std::uint32_t>(address - *ramBase));
}

std::optional<QString> convertToConsoleOffset(const QString& typedAddress,
                                              const BaseAddress& base) {
    auto typed = parseHex32(typedAddress);
    if (!typed || !base)
        return std::nullopt;
    const std::int64_t signedTyped = static_cast<std::int32_t>(*typed);
    const std::int64_t ramBase = static_cast<std::int64_t>(static_cast<std::int32_t>(
                                     static_cast<std::uint32_t>(*base.value))) -
                                 0x100;
    const std::int64_t difference = signedTyped - ramBase;
    if (difference < INT32_MIN || difference > INT32_MAX)
        return std::nullopt;
    return HexNoPad(static_cast<std::uint32_t>(difference));
}

SearchRangeTexts defaultSearchRange(const BaseAddress& base, WideAdrs highest) {
    const auto ramBase = RamBase(base);
    if (!ramBase)
        return {kRamScanStart, kRamScanEnd};
    constexpr WideAdrs kRangeSize = 0xA00000;
    return {HexNoPad(static_cast<std::uint64_t>(*ramBase)),
            HexNoPad(static_cast<std::uint64_t>(std::min(*ramBase + kRangeSize - 1, highest)))};
}

} // namespace tobimaru
