/*
 * Runs parseSearchData over typed search text in its two forms, chosen by the bool argument: hex
 * digits, or characters encoded as Shift-JIS bytes. Two tables hold input that must be accepted,
 * compared byte by byte and without a prompt. The third holds refused input, where the result is
 * an empty pattern and the reason reaches the user through the prompter. The limits differ by
 * form, 99 bytes for text and 100 for hex, and each is tried on both sides.
 */
#include "locate/search_data.h"

#include <gtest/gtest.h>

#include <vector>

namespace tobimaru {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Cuts the array down to its first SearchLen elements, so whatever lies beyond the length takes no
// part in a comparison. SearchLen must not exceed the size of SearchData.
Bytes patternBytes(const SearchPattern& pattern) {
    return Bytes(pattern.SearchData.begin(), pattern.SearchData.begin() + pattern.SearchLen);
}

TEST(SearchData, HexForm) {
    struct Case {
        QString text;
        Bytes bytes;
        const char* label;
    };
    // Digits pair up from the left and a space ends a pair early: in "12 345" the run 345 gives
    // 34, then the lone 5 becomes 05. Empty input is a pattern of length 0, not an error.
    const Case cases[] = {
        {QStringLiteral("04 e0 00 a0"), {0x04, 0xE0, 0x00, 0xA0}, "pairs with spaces"},
        {QStringLiteral("4e000a0"), {0x4E, 0x00, 0x0A, 0x00}, "pairs from the left, lone last"},
        {QStringLiteral(" 1  2 "), {0x01, 0x02}, "lone digits ended by spaces"},
        {QStringLiteral("12 345"), {0x12, 0x34, 0x05}, "lone digit at the end"},
        {QStringLiteral("aBcD"), {0xAB, 0xCD}, "either case"},
        {QStringLiteral("   "), {}, "spaces only"},
        {QString(), {}, "empty"},
        {QStringLiteral("04 e0 00 a0 20 00 00 00 ec e1 00 a0 04 00 00 00 f4 e1 00 a0 00 03"),
         {0x04, 0xE0, 0x00, 0xA0, 0x20, 0x00, 0x00, 0x00, 0xEC, 0xE1, 0x00,
          0xA0, 0x04, 0x00, 0x00, 0x00, 0xF4, 0xE1, 0x00, 0xA0, 0x00, 0x03},
         "second signature"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        RecordingPrompter prompter;
        const SearchPattern pattern = parseSearchData(c.text, false, prompter);
        EXPECT_EQ(patternBytes(pattern), c.bytes);
        EXPECT_TRUE(prompter.calls.empty());
    }
}

TEST(SearchData, TextForm) {
    struct Case {
        QString text;
        Bytes bytes;
        const char* label;
    };
    // 49 characters of two bytes plus one of one byte: 49 * 2 + 1 = 99, the longest text accepted.
    Bytes ninetyNine;
    for (int i = 0; i < 49; ++i)
        ninetyNine.insert(ninetyNine.end(), {0x82, 0xA0});
    ninetyNine.push_back('A');
    const Case cases[] = {
        {QStringLiteral("ABCあい"), {0x41, 0x42, 0x43, 0x82, 0xA0, 0x82, 0xA2}, "mixed"},
        {QStringLiteral("12 zz"), {0x31, 0x32, 0x20, 0x7A, 0x7A}, "not read as hex"},
        {QString(49, QChar(u'あ')) + u'A', ninetyNine, "99 bytes accepted"},
        {QString(), {}, "empty"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        RecordingPrompter prompter;
        const SearchPattern pattern = parseSearchData(c.text, true, prompter);
        EXPECT_EQ(patternBytes(pattern), c.bytes);
        EXPECT_TRUE(prompter.calls.empty());
    }
}

TEST(SearchData, Refusals) {
    struct Case {
        QString text;
        bool textForm;
        QString message;
        QString title;
        const char* label;
    };
    // Spells the bytes 00 to 63 hex with a space after each, the last included, so digits appended
    // below start a 101st byte instead of joining the hundredth.
    QString hex100;
    for (int i = 0; i < 100; ++i)
        hex100 += QStringLiteral("%1 ").arg(i, 2, 16, QChar(u'0'));
    const Case cases[] = {
        {QString(50, QChar(u'あ')), true, QStringLiteral("検索データが長すぎます。"),
         QStringLiteral("99ﾊﾞｲﾄまでなの"), "50 double-byte characters are 100 bytes"},
        {QString(100, QChar(u'A')), true, QStringLiteral("検索データが長すぎます。"),
         QStringLiteral("99ﾊﾞｲﾄまでなの"), "100 ASCII letters"},
        {QStringLiteral("12 3g"), false, QStringLiteral("不正な文字が混ざってます。"),
         QStringLiteral("ちゃんと16進数でいれてね"), "letter beyond F"},
        {QStringLiteral("12\t34"), false, QStringLiteral("不正な文字が混ざってます。"),
         QStringLiteral("ちゃんと16進数でいれてね"), "tab is no space"},
        {QStringLiteral("０１"), false, QStringLiteral("不正な文字が混ざってます。"),
         QStringLiteral("ちゃんと16進数でいれてね"), "full-width digits"},
        {hex100 + QStringLiteral("64"), false, QStringLiteral("検索データが長すぎます。"),
         QStringLiteral("100ﾊﾞｲﾄまでなの"), "101 hex bytes"},
        {hex100 + QStringLiteral("6"), false, QStringLiteral("検索データが長すぎます。"),
         QStringLiteral("100ﾊﾞｲﾄまでなの"), "lone 101st digit"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        RecordingPrompter prompter;
        EXPECT_EQ(parseSearchData(c.text, c.textForm, prompter).SearchLen, 0);
        // ASSERT stops the test here, since calls[0] does not exist when nothing was prompted.
        ASSERT_EQ(prompter.calls.size(), 1u);
        EXPECT_EQ(prompter.calls[0].text, c.message);
        EXPECT_EQ(prompter.calls[0].title, c.title);
        EXPECT_EQ(prompter.calls[0].buttons, Buttons::Ok);
    }

    RecordingPrompter prompter;
    const SearchPattern full = parseSearchData(hex100, false, prompter);
    EXPECT_TRUE(prompter.calls.empty());
    ASSERT_EQ(full.SearchLen, 100) << "100 hex bytes fit";
    // Each byte equals its index, so 99 at index 99 shows that the hundredth byte was stored, not
    // just counted.
    EXPECT_EQ(full.SearchData[99], 99);
}

} // namespace
} // namespace tobimaru
