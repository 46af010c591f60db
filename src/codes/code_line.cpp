#include "codes/code_line.h"

#include "codes/poke_text.h"
#include "locate/translation.h"
#include "platform/process_api.h"

#include <algorithm>

namespace tobimaru {

namespace {

// Every code line carries its type digits and six address digits in characters 1 to 8.
constexpr qsizetype kAddressFieldEnd = 8;

bool isEightBit(const QString& line) {
    return line.startsWith(u'3');
}

} // namespace

bool isRepeatLine(const QString& line) {
    return line.startsWith(QStringLiteral("5000"));
}

std::optional<SingleWriteLine> readSingleWrite(const QString& line) {
    if (line.size() < kAddressFieldEnd)
        return std::nullopt;
    const auto address = parseHex32(line.mid(2, 6));
    if (!address)
        return std::nullopt;
    return SingleWriteLine{isEightBit(line), *address, line.right(4)};
}

std::optional<RepeatLine> readRepeatLine(const QString& line) {
    if (line.size() < kAddressFieldEnd)
        return std::nullopt;
    const auto count = parseHex32(line.mid(4, 2));
    const auto step = parseHex32(line.mid(6, 2));
    if (!count || !step)
        return std::nullopt;
    return RepeatLine{*count, *step};
}

std::optional<RepeatPartner> readRepeatPartner(const QString& line) {
    if (line.size() < kAddressFieldEnd)
        return std::nullopt;
    const auto address = parseHex32(line.mid(2, 6));
    if (!address)
        return std::nullopt;
    const QString low = line.mid(11, 2);
    return RepeatPartner{*address, isEightBit(line) ? low : low + line.mid(9, 2)};
}

std::optional<QString> MakePokeText(const QString& line, const BaseAddress& base) {
    const auto code = readSingleWrite(line);
    if (!code)
        return std::nullopt;
    const auto address = ParToAdrs(base, code->consoleAddress);
    // Beyond the highest address (a base field beyond any address space) there is nothing to
    // write to.
    if (!address || *address < 0 || *address > highestReachable(base))
        return std::nullopt;
    // Low byte first: the value's last two digits, then (16-bit only) its first two.
    QString digits = code->valueDigits.right(2);
    if (!code->eightBit)
        digits += code->valueDigits.left(2);

    // Always the single form, whatever the digits hold: value digits with a ">" make a text the
    // writer refuses, so such a line writes nothing (formatPokeText would switch to the range
    // form and have the bytes before the ">" written).
    return HexNoPad(toRemote(*address)) + u'-' + digits;
}

std::optional<QString> MakeRangeText(const QString& repeatLine, const QString& partnerLine,
                                     const BaseAddress& base) {
    const auto repeat = readRepeatLine(repeatLine);
    const auto partner = readRepeatPartner(partnerLine);
    if (!repeat || !partner || repeat->count == 0)
        return std::nullopt;
    const auto start = ParToAdrs(base, partner->consoleAddress);
    // A first copy beyond the highest address (a base field beyond any address space) leaves no
    // copy to write.
    if (!start || *start < 0 || *start > highestReachable(base))
        return std::nullopt;

    // The last copy's start, kept inside the target's space so that no address wraps to 0.
    std::uint64_t lastIndex = repeat->count - 1;
    if (repeat->step > 0)
        lastIndex = std::min<std::uint64_t>(
            lastIndex, static_cast<std::uint64_t>(highestReachable(base) - *start) / repeat->step);

    PokeText poke;
    poke.start = *start;
    poke.last = *start + static_cast<WideAdrs>(lastIndex * repeat->step);
    poke.step = repeat->step;
    poke.data = partner->patternDigits;
    return formatPokeText(poke);
}

} // namespace tobimaru
