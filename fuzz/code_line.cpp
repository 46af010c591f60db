// Code lines as the user types them (or a code file holds them), turned into poke texts:
// MakePokeText for single writes and MakeRangeText for repeat pairs, with any base field.
// Input: UTF-8 lines: the code line (the repeat line of a pair), the partner line, the base field.

#include "codes/code_line.h"
#include "codes/poke_text.h"
#include "fuzz_support.h"

using namespace tobimaru;
using tobimaru::fuzz::require;

namespace {

/// True when every character of `digits` is a hex digit (and there is one).
bool allHex(const QString& digits) {
    return !digits.isEmpty() &&
           std::all_of(digits.begin(), digits.end(), [](QChar c) { return hexDigitValue(c) >= 0; });
}

/// True when `address` is one the base's code lines can write to.
bool reachable(const std::optional<WideAdrs>& address, const BaseAddress& base) {
    return address && *address >= 0 && *address <= highestReachable(base);
}

void checkSingleWrite(const QString& line, const BaseAddress& base) {
    const auto text = MakePokeText(line, base);
    const auto fields = readSingleWrite(line);
    require(text.has_value() ==
                (fields && reachable(ParToAdrs(base, fields->consoleAddress), base)),
            "a line converts exactly when it can be read and names a reachable address");
    if (!text || !allHex(fields->valueDigits))
        return;
    const auto address = ParToAdrs(base, fields->consoleAddress);
    // Hex value digits: the writer takes the text, and it writes one copy of one or two bytes.
    const auto poke = parsePokeText(*text);
    require(poke.has_value(), "a line with hex digits gives a readable poke text");
    require(poke->start == *address && poke->last == *address, "one copy at the line's address");
    require(poke->byteCount() == (fields->eightBit ? 1 : 2), "one byte or two");
    require(poke->step == static_cast<std::uint32_t>(poke->byteCount()), "the single form");
    for (int k = 0; k < poke->byteCount(); ++k)
        require(poke->byteAt(k).has_value(), "every byte is hex");
}

void checkRepeatPair(const QString& repeat, const QString& partner, const BaseAddress& base) {
    const auto text = MakeRangeText(repeat, partner, base);
    const auto repeatFields = readRepeatLine(repeat);
    const auto partnerFields = readRepeatPartner(partner);
    const auto start =
        partnerFields ? ParToAdrs(base, partnerFields->consoleAddress) : std::nullopt;
    require(text.has_value() == (repeatFields && repeatFields->count > 0 && reachable(start, base)),
            "a pair converts exactly when both lines can be read and a copy is reachable");
    if (!text || !allHex(partnerFields->patternDigits) ||
        partnerFields->patternDigits.size() % 2 != 0)
        return;
    const auto poke = parsePokeText(*text);
    require(poke.has_value(), "a pair with a hex pattern gives a readable poke text");
    require(poke->start == ParToAdrs(base, partnerFields->consoleAddress),
            "the first copy lies at the partner's address");
    require(poke->step == repeatFields->step, "the copies lie the repeat line's step apart");
    require(poke->data == partnerFields->patternDigits, "the pattern is the partner's");
    require(poke->last >= poke->start, "a pair with copies never names none");
    require(poke->last <= highestReachable(base), "no copy wraps past the highest address");
    if (poke->step == 0) {
        require(poke->last == poke->start, "a step of 0 names one copy");
        return;
    }
    const auto span = static_cast<std::uint64_t>(poke->last - poke->start);
    require(span % poke->step == 0, "the last copy is a whole number of steps on");
    require(span / poke->step < repeatFields->count, "no more copies than the count");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QStringList lines = fuzz::Input(data, size).lines(0, 3);
    const BaseAddress base(lines[2]);
    checkSingleWrite(lines[0], base);
    checkSingleWrite(lines[1], base);
    checkRepeatPair(lines[0], lines[1], base);
    return 0;
}
