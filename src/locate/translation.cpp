#include "locate/translation.h"

#include "locate/ram_base.h"
#include "platform/process_api.h"

#include <algorithm>

namespace tobimaru {

namespace {

constexpr WideAdrs kFourGiB = WideAdrs{1} << 32;

/// Sums and differences around a base below 4 GiB are taken modulo 2^32, as a 32-bit target's
/// addresses wrap; around a base above, they are plain 64-bit values.
WideAdrs wrapLike(const BaseAddress& base, std::uint64_t value) {
    if (*base.value < kFourGiB)
        return static_cast<WideAdrs>(static_cast<std::uint32_t>(value));
    return static_cast<WideAdrs>(value);
}

} // namespace

BaseAddress::BaseAddress(const QString& text) {
    if (const auto parsed = parseHexAddress(text))
        value = *parsed;
}

std::optional<WideAdrs> RamBase(const BaseAddress& base) {
    if (!base)
        return std::nullopt;
    return wrapLike(base, toRemote(*base.value) - 0x100);
}

std::optional<WideAdrs> ParToAdrs(const BaseAddress& base, std::uint32_t consoleOffset) {
    auto ramBase = RamBase(base);
    if (!ramBase)
        return std::nullopt;
    // Unsigned, so that a base field near 2^63 (no address of any process) cannot overflow.
    return wrapLike(base, toRemote(*ramBase) + consoleOffset);
}

std::optional<WideAdrs> AdrsToPar(const BaseAddress& base, WideAdrs address) {
    auto ramBase = RamBase(base);
    if (!ramBase)
        return std::nullopt;
    return wrapLike(base, toRemote(address) - toRemote(*ramBase));
}

std::optional<QString> convertToConsoleOffset(const QString& typedAddress,
                                              const BaseAddress& base) {
    auto typed = parseHexAddress(typedAddress);
    if (!typed || !base)
        return std::nullopt;
    // One below 4 GiB and the other above: the difference is always far outside 32 bits (and
    // could overflow 64), so it is refused at once.
    if ((*typed < kFourGiB) != (*base.value < kFourGiB))
        return std::nullopt;
    // Below 4 GiB both are read as signed 32-bit values, as a 32-bit program reads them; above,
    // as the 64-bit addresses they are.
    const auto asSigned = [](WideAdrs value) -> std::int64_t {
        return value < kFourGiB ? static_cast<std::int32_t>(static_cast<std::uint32_t>(value))
                                : value;
    };
    const std::int64_t difference = asSigned(*typed) - (asSigned(*base.value) - 0x100);
    if (difference < INT32_MIN || difference > INT32_MAX)
        return std::nullopt;
    return HexNoPad(static_cast<std::uint32_t>(difference));
}

WideAdrs highestReachable(const BaseAddress& base) {
    return base && *base.value >= kFourGiB ? WideAdrs{platform::kHighestAddress}
                                           : WideAdrs{0xFFFFFFFF};
}

SearchRangeTexts defaultSearchRange(const BaseAddress& base, WideAdrs highest) {
    const auto ramBase = RamBase(base);
    if (!ramBase)
        return {kRamScanStart,
                highest > 0xFFFFFFFF ? HexNoPad(static_cast<std::uint64_t>(highest)) : kRamScanEnd};
    constexpr WideAdrs kRangeSize = 0xA00000;
    return {HexNoPad(static_cast<std::uint64_t>(*ramBase)),
            HexNoPad(static_cast<std::uint64_t>(std::min(*ramBase + kRangeSize - 1, highest)))};
}

} // namespace tobimaru
