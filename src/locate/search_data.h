#pragma once
// The search data of a pattern scan: a text in the ANSI code page, or a list of hex bytes.

#include "process/prompter.h"

#include <QString>

#include <array>
#include <cstdint>

namespace tobimaru {

/// At most 99 bytes from a text, 100 from a hex byte list; SearchLen 0 means no usable pattern.
struct SearchPattern {
    static constexpr std::int32_t kCapacity = 100;
    std::array<std::uint8_t, kCapacity> SearchData{};
    std::int32_t SearchLen = 0;
};

namespace msg {
inline const QString kSearchDataTooLong = QStringLiteral("検索データが長すぎます。");
inline const QString kTextTooLongTitle = QStringLiteral("99ﾊﾞｲﾄまでなの");
inline const QString kHexTooLongTitle = QStringLiteral("100ﾊﾞｲﾄまでなの");
inline const QString kBadHexChar = QStringLiteral("不正な文字が混ざってます。");
inline const QString kBadHexCharTitle = QStringLiteral("ちゃんと16進数でいれてね");
} // namespace msg

/// The pattern of a search-data text (what a window's GetSearchData does with txt_Data).
///
/// Text form: the text's CP932 bytes (double-byte characters as their two bytes); more than 99
/// bytes shows msg::kSearchDataTooLong / msg::kTextTooLongTitle.
///
/// Hex form: digits pair up from the left into bytes (the first of a pair is the high nibble);
/// a space ends a lone pending digit, which becomes a byte on its own, as does one at the end;
/// other spaces are ignored. Any other character shows msg::kBadHexChar / msg::kBadHexCharTitle.
/// A 101st byte shows msg::kSearchDataTooLong / msg::kHexTooLongTitle: the limit of the hex form
/// is 100 bytes, so the text form's "99" title would mislead.
///
/// Every refusal gives SearchLen 0 (with one OK box); a blank text gives SearchLen 0 silently.
SearchPattern parseSearchData(const QString& text, bool textForm, Prompter& prompter);

} // namespace tobimaru
