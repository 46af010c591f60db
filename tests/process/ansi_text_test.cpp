/*
 * Checks the conversion between Qt's UTF-16 text and CP932 bytes in both directions. StrToBytes
 * and AnsiLen are run on the same text, so the predicted length and the bytes produced have to
 * agree. Fixed tables pin the special cases, and Qt's own windows-31j converter serves as the
 * reference for the wide sweeps. That converter keeps an error flag once it has failed, so the
 * sweeps build a new one for each unit or pair. The last test joins both directions in a round
 * trip.
 */
#include "process/ansi_text.h"

#include <gtest/gtest.h>

#include <QStringDecoder>
#include <QStringEncoder>

#include <vector>

namespace tobimaru {
namespace {

using Bytes = std::vector<std::uint8_t>;

struct EncodeCase {
    QString text;
    Bytes bytes;
    const char* label;
};

TEST(AnsiText, StrToBytesAndAnsiLen) {
    const EncodeCase cases[] = {
        {QStringLiteral("ABCあい"),
         {0x41, 0x42, 0x43, 0x82, 0xA0, 0x82, 0xA2},
         "3 ASCII + 2 double"},
        {QStringLiteral("\\~"), {0x5C, 0x7E}, "backslash and tilde stay single bytes"},
        {QStringLiteral("ｱﾞ"), {0xB1, 0xDE}, "half-width katakana are single bytes"},
        {QStringLiteral("ソ表"), {0x83, 0x5C, 0x95, 0x5C}, "trail byte 0x5C"},
        {QStringLiteral("ｦ〜"), {0xA6, 0x3F}, "U+301C has no CP932 code: '?'"},
        {QStringLiteral("aé"), {0x61, 0x3F}, "Latin-1 letter: '?'"},
        // Regression: the converter's error flag stuck, turning every later character into '?'.
        {QStringLiteral("éあ〜い"), {0x3F, 0x82, 0xA0, 0x3F, 0x82, 0xA2}, "after an unencodable"},
        {QStringLiteral("\x1a\x1c\x7f"), {0x1A, 0x1C, 0x7F}, "controls keep their codes"},
        {QString(QChar(0xD83D)), {0x3F}, "lone surrogate: '?'"},
        {QString::fromUtf8("\xF0\x9F\x98\x80"), {0x3F, 0x3F}, "astral character: one '?' per unit"},
        {QString(QChar(u'\0')) + QStringLiteral("A"), {0x00, 0x41}, "NUL is one byte"},
        {QString(), {}, "empty"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(StrToBytes(c.text), c.bytes);
        // AnsiLen counts bytes, not characters: "ABCあい" is 5 UTF-16 units but 3 + 2 * 2 = 7 bytes.
        EXPECT_EQ(AnsiLen(c.text), static_cast<std::int32_t>(c.bytes.size()));
    }
}

// Every UTF-16 unit encodes as a converter of its own would encode it alone, whatever text the
// unit first came in: here all of them in one text, unencodable units and lone surrogates
// between the others, so that a converter's state carried from one unit to the next shows.
TEST(AnsiText, EveryUnitEncodesAsAFreshConverterAlone) {
    QString all;
    // Counting down puts the low surrogates (0xDFFF to 0xDC00) ahead of the high ones (0xDBFF to
    // 0xD800), so no high surrogate is followed by a low one. Counting up would place 0xDC00 right
    // after 0xDBFF, a valid pair, and the units would no longer encode one by one.
    for (char16_t u = 0xFFFF; u >= 0x80; --u)
        all.append(QChar(u));
    const Bytes together = StrToBytes(all);
    EXPECT_EQ(AnsiLen(all), static_cast<std::int32_t>(together.size()));

    Bytes expectedTogether;
    for (const QChar unit : all) {
        QStringEncoder fresh("windows-31j");
        const QByteArray encoded = fresh(QStringView(&unit, 1));
        // The reference follows the rule of one or two bytes per unit; an error, no output or a
        // longer result all become a single '?' (0x3F).
        const Bytes expected = fresh.hasError() || encoded.isEmpty() || encoded.size() > 2
                                   ? Bytes{0x3F}
                                   : Bytes(encoded.begin(), encoded.end());
        ASSERT_EQ(StrToBytes(QString(unit)), expected) << std::hex << int{unit.unicode()};
        expectedTogether.insert(expectedTogether.end(), expected.begin(), expected.end());
    }
    // The loop compares units encoded in separate calls; this compares the one call over the whole
    // text, where state left by an earlier unit would change the bytes of a later one.
    EXPECT_EQ(together, expectedTogether);
}

TEST(AnsiText, BytesToStrOfEverySingleByte) {
    QStringDecoder plain("windows-31j", QStringDecoder::Flag::Stateless);
    for (int b = 0; b < 256; ++b) {
        SCOPED_TRACE(b);
        const auto byte = static_cast<std::uint8_t>(b);
        const QString text = BytesToStr(&byte, 1);
        ASSERT_EQ(text.size(), 1) << "every byte gives exactly one character";
        // The lead ranges lie on both sides of the half-width katakana 0xA1 to 0xDF, which map in
        // order from U+FF61: 0xB1 gives 0xFF61 + 0x10 = U+FF71. Only 0x80, 0xA0 and 0xFD to 0xFF
        // are left for the comparison with Qt's decoder.
        const bool lead = (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
        if (b < 0x80)
            EXPECT_EQ(text[0].unicode(), b);
        else if (b >= 0xA1 && b <= 0xDF)
            EXPECT_EQ(text[0].unicode(), 0xFF61 + (b - 0xA1));
        else if (lead)
            EXPECT_EQ(text[0].unicode(), 0x1A) << "a lead byte without trail is a substitute";
        else
            EXPECT_EQ(text, plain(QByteArrayView(reinterpret_cast<const char*>(&byte), 1)));
    }
    const std::uint8_t specials[] = {0x5C, 0x7E};
    EXPECT_EQ(BytesToStr(specials, 2), QStringLiteral("\\~"));
}

TEST(AnsiText, BytesToStrPairsLeadAndTrail) {
    // Twelve bytes give ten characters: 41, 83 5C, 82 A0, 00 and B1 decode normally. 81 20 has an
    // invalid trail and 85 40 is a pair without a character, so each gives a substitute and then
    // its second byte as a character. The final 82 has nothing after it.
    const Bytes bytes = {0x41, 0x83, 0x5C, 0x82, 0xA0, 0x00, 0xB1, 0x81, 0x20, 0x85, 0x40, 0x82};
    const QChar sub(0x1A);
    EXPECT_EQ(BytesToStr(bytes.data(), bytes.size()), QStringLiteral("Aソあ") + QChar(u'\0') +
                                                          QStringLiteral("ｱ") + sub + u' ' + sub +
                                                          u'@' + sub)
        << "a lead byte without a valid trail stands alone; the next byte is its own character";
    EXPECT_EQ(BytesToStr(QByteArrayView()), QString());
}

// Every double-byte character survives text -> bytes -> text, whatever its trail byte.
TEST(AnsiText, DoubleByteRoundTrip) {
    int checked = 0;
    for (int lead = 0x81; lead <= 0xFC; ++lead) {
        // 0xA0 to 0xDF are not lead bytes, so no pair starts there.
        if (lead > 0x9F && lead < 0xE0)
            continue;
        for (int trail = 0x40; trail <= 0xFC; ++trail) {
            const char pair[] = {static_cast<char>(lead), static_cast<char>(trail)};
            // A new converter per pair: its error flag sticks, even across assignment.
            QStringDecoder decoder("windows-31j", QStringDecoder::Flag::Stateless);
            const QString ch = decoder(QByteArrayView(pair, 2));
            if (decoder.hasError() || ch.size() != 1)
                continue;
            SCOPED_TRACE(QStringLiteral("%1%2").arg(lead, 2, 16).arg(trail, 2, 16).toStdString());
            // The bytes are not compared with the pair they came from: CP932 holds some characters
            // under two codes, and encoding can return the other one. Only the character has to
            // survive.
            const Bytes bytes = StrToBytes(ch);
            ASSERT_EQ(bytes.size(), 2u);
            EXPECT_EQ(AnsiLen(ch), 2);
            EXPECT_EQ(BytesToStr(bytes.data(), bytes.size()), ch);
            ++checked;
        }
    }
    // Pairs the decoder rejects are skipped, so without this count a converter that failed on
    // everything would let the test pass with nothing checked.
    EXPECT_GT(checked, 7000) << "the converter should know the whole CP932 double-byte set";
}

} // namespace
} // namespace tobimaru
