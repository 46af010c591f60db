// The search data of the pattern searches: the text and the hex byte list a user types.
// Input: switches (bit 0 set: text form, else hex form), then the typed text as UTF-8.

#include "locate/search_data.h"
#include "fuzz_support.h"
#include "process/ansi_text.h"
#include "process/conversions.h"

#include <algorithm>

using namespace tobimaru;
using tobimaru::fuzz::require;

namespace {

/// The pattern's bytes as a hex byte list, with `separator` between the pairs.
QString asHexList(const SearchPattern& pattern, const QString& separator) {
    QStringList pairs;
    for (std::int32_t i = 0; i < pattern.SearchLen; ++i)
        pairs << Hex2(pattern.SearchData[static_cast<std::size_t>(i)]);
    return pairs.join(separator);
}

bool samePattern(const SearchPattern& a, const SearchPattern& b) {
    return a.SearchLen == b.SearchLen &&
           std::equal(a.SearchData.begin(), a.SearchData.begin() + a.SearchLen,
                      b.SearchData.begin());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const fuzz::Input input(data, size);
    const bool textForm = input.switches() & 1;
    const QString text = input.text(1);

    RecordingPrompter prompter;
    const SearchPattern pattern = parseSearchData(text, textForm, prompter);
    require(pattern.SearchLen >= 0 && pattern.SearchLen <= SearchPattern::kCapacity,
            "the pattern fits its buffer");
    require(prompter.calls.size() <= 1, "a refusal shows one box");
    require(prompter.calls.empty() || pattern.SearchLen == 0, "a refusal gives no pattern");
    if (textForm) {
        require(pattern.SearchLen <= 99, "the text form holds at most 99 bytes");
        if (prompter.calls.empty()) {
            const std::vector<std::uint8_t> bytes = StrToBytes(text);
            require(std::equal(bytes.begin(), bytes.end(), pattern.SearchData.begin(),
                               pattern.SearchData.begin() + pattern.SearchLen),
                    "the text form's pattern is the text's CP932 bytes");
        } else {
            require(AnsiLen(text) > 99, "the text form refuses only a text above 99 bytes");
        }
        return 0;
    }
    if (std::all_of(text.begin(), text.end(), [](QChar c) { return c == u' '; }))
        require(prompter.calls.empty() && pattern.SearchLen == 0,
                "spaces alone are no error and no pattern");
    if (pattern.SearchLen == 0)
        return 0;
    // Every accepted pattern reads back the same from its bytes, spaced or run together.
    for (const QString& separator : {QStringLiteral(" "), QStringLiteral("  "), QString()}) {
        RecordingPrompter again;
        const SearchPattern reread = parseSearchData(asHexList(pattern, separator), false, again);
        require(again.calls.empty() && samePattern(reread, pattern),
                "a hex byte list reads back as the same bytes");
    }
    return 0;
}
