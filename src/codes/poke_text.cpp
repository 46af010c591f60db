/*
 * Converts between poke text strings and PokeText values. parsePokeText finds the "-" and the
 * first ">" and cuts the fields around them, and formatPokeText builds the string back from the
 * fields. The pattern stays as characters until byteAt decodes it one byte at a time, which is
 * where non-hex digits come to light.
 */
#include "codes/poke_text.h"

namespace tobimaru {

std::optional<std::uint8_t> PokeText::byteAt(int k) const {
    // Pads an odd count in front, matching the rounding up in byteCount: "ABC" gives 0x0A for k =
    // 0 and 0xBC for k = 1.
    const QString digits = data.size() % 2 ? QStringLiteral("0") + data : data;
    if (k < 0 || 2 * k + 1 >= digits.size())
        return std::nullopt;
    const int high = hexDigitValue(digits[2 * k]);
    const int low = hexDigitValue(digits[2 * k + 1]);
    if (high < 0 || low < 0)
        return std::nullopt;
    return static_cast<std::uint8_t>(high * 16 + low);
}

std::optional<PokeText> parsePokeText(const QString& text) {
    const qsizetype dash = text.indexOf(u'-');
    if (dash < 0)
        return std::nullopt;
    const qsizetype arrow = text.indexOf(u'>');
    // Without a ">" arrow is -1, which passes here and selects the single form below.
    if (arrow > dash)
        return std::nullopt;

    PokeText poke;
    poke.data = text.mid(dash + 1);
    if (poke.data.isEmpty())
        return std::nullopt;
    if (poke.data.size() % 2)
        poke.data.prepend(u'0');
    const auto width = static_cast<std::uint32_t>(poke.byteCount());

    if (arrow < 0) {
        const auto address = parseHexAddress(text.left(dash));
        if (!address)
            return std::nullopt;
        poke.start = poke.last = *address;
        poke.step = width;
        return poke;
    }

    const auto start = parseHexAddress(text.left(arrow));
    // In "100>108:4-FF" arrow is 3 and dash is 9, so endPart is "108:4"; its colon splits it into
    // last 0x108 and step 4.
    const QString endPart = text.mid(arrow + 1, dash - arrow - 1);
    const qsizetype colon = endPart.indexOf(u':');
    const auto last = parseHexAddress(colon < 0 ? endPart : endPart.left(colon));
    const auto step =
        colon < 0 ? std::optional<std::uint32_t>(width) : parseHex32(endPart.mid(colon + 1));
    if (!start || !last || !step)
        return std::nullopt;
    poke.start = *start;
    poke.last = *last;
    poke.step = *step;
    return poke;
}

QString formatPokeText(const PokeText& poke) {
    const auto width = static_cast<std::uint32_t>(poke.byteCount());
    const QString data = QStringLiteral("-") + poke.data;
    // The single form only when its data holds no ">": the reader takes the first ">" as the
    // range mark, and one after the "-" would make the text a format error.
    if (poke.step == width && poke.start == poke.last && !poke.data.contains(u'>'))
        return HexNoPad(toRemote(poke.start)) + data;
    QString text = HexNoPad(toRemote(poke.start)) + u'>' + HexNoPad(toRemote(poke.last));
    // Left out when equal to the width, because the parser fills in that same value.
    if (poke.step != width)
        text += u':' + HexNoPad(poke.step);
    return text + data;
}

} // namespace tobimaru
