/*
 * Turns typed search data into the bytes of a scan pattern, with one parser for text and one for
 * hex digits. Both send a refusal through one helper, which shows the message and returns a new
 * empty pattern, so bytes stored before a bad character never reach the caller.
 */
#include "locate/search_data.h"

#include "process/ansi_text.h"
#include "process/conversions.h"

#include <algorithm>
#include <optional>

namespace tobimaru {

namespace {
constexpr std::int32_t kTextCapacity = 99;

SearchPattern refuse(Prompter& prompter, const QString& text, const QString& title) {
    prompter.message(text, title);
    return SearchPattern{};
}

SearchPattern parseText(const QString& text, Prompter& prompter) {
    // Counts bytes, not characters: 50 double-byte characters make 100 and are refused. The copy
    // below has no bound of its own and relies on this check.
    const std::int32_t length = AnsiLen(text);
    if (length > kTextCapacity)
        return refuse(prompter, msg::kSearchDataTooLong, msg::kTextTooLongTitle);
    SearchPattern pattern;
    const std::vector<std::uint8_t> bytes = StrToBytes(text);
    std::copy(bytes.begin(), bytes.end(), pattern.SearchData.begin());
    pattern.SearchLen = length;
    return pattern;
}

SearchPattern parseHex(const QString& text, Prompter& prompter) {
    SearchPattern pattern;
    int pending = -1; // the high nibble waiting for its pair, or -1
    // Stores one byte; false when the pattern is already full.
    auto store = [&pattern](std::uint8_t byte) {
        if (pattern.SearchLen >= SearchPattern::kCapacity)
            return false;
        pattern.SearchData[static_cast<std::size_t>(pattern.SearchLen++)] = byte;
        return true;
    };
    // The space appended to the text ends a lone digit at its end.
    for (QChar c : text + QChar(u' ')) {
        if (const int digit = hexDigitValue(c); digit >= 0) {
            // For "123 4", 1 waits, 2 completes 0x12, the space ends 3 as 0x03, and the appended
            // space ends 4 as 0x04.
            if (pending < 0) {
                pending = digit;
                continue;
            }
            if (!store(static_cast<std::uint8_t>(pending << 4 | digit)))
                return refuse(prompter, msg::kSearchDataTooLong, msg::kHexTooLongTitle);
            pending = -1;
        } else if (c == QChar(u' ')) {
            // With no digit pending nothing is stored, so repeated spaces add no bytes and a full
            // pattern still accepts trailing ones.
            if (pending >= 0 && !store(static_cast<std::uint8_t>(pending)))
                return refuse(prompter, msg::kSearchDataTooLong, msg::kHexTooLongTitle);
            pending = -1;
        } else {
            return refuse(prompter, msg::kBadHexChar, msg::kBadHexCharTitle);
        }
    }
    return pattern;
}
} // namespace

SearchPattern parseSearchData(const QString& text, bool textForm, Prompter& prompter) {
    return textForm ? parseText(text, prompter) : parseHex(text, prompter);
}

} // namespace tobimaru
