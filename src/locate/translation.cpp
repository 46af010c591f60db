#include "locate/translation.h"

namespace tobimaru {

std::optional<WideAdrs> RamBase(const QString& baseField) {
    auto base = parseHex32(baseField);
    if (!base)
        return std::nullopt;
    return static_cast<WideAdrs>(static_cast<std::uint32_t>(*base - 0x100u));
}

std::optional<WideAdrs> RamBase(const AppState& state) {
    return RamBase(state.baseField());
}

std::optional<WideAdrs> ParToAdrs(const QString& baseField, std::uint32_t consoleOffset) {
    auto ramBase = RamBase(baseField);
    if (!ramBase)
        return std::nullopt;
    return static_cast<WideAdrs>(static_cast<std::uint32_t>(*ramBase + consoleOffset));
}

std::optional<WideAdrs> AdrsToPar(const QString& baseField, WideAdrs address) {
    auto ramBase = RamBase(baseField);
    if (!ramBase)
        return std::nullopt;
    return static_cast<WideAdrs>(static_cast<std::uint32_t>(address - *ramBase));
}

std::optional<QString> convertToConsoleOffset(const QString& typedAddress,
                                              const QString& baseField) {
    auto typed = parseHex32(typedAddress);
    auto base = parseHex32(baseField);
    if (!typed || !base)
        return std::nullopt;
    const std::int64_t signedTyped = static_cast<std::int32_t>(*typed);
    const std::int64_t ramBase =
        static_cast<std::int64_t>(static_cast<std::int32_t>(*base)) - 0x100;
    const std::int64_t difference = signedTyped - ramBase;
    if (difference < INT32_MIN || difference > INT32_MAX)
        return std::nullopt;
    return QString::number(static_cast<std::uint32_t>(difference), 16).toUpper();
}

} // namespace tobimaru
