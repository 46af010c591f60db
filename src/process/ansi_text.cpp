#include "process/ansi_text.h"

#include <QStringDecoder>
#include <QStringEncoder>

#include <array>
#include <atomic>
#include <mutex>
#include <optional>

namespace tobimaru {

namespace {
constexpr const char* kCodePage = "windows-31j";
/// What a byte that forms no character decodes to: the converter's own substitute.
constexpr char16_t kSubstitute = 0x1A;

bool isLeadByte(std::uint8_t b) {
    return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
}

int leadIndex(std::uint8_t lead) {
    return lead <= 0x9F ? lead - 0x81 : lead - 0xE0 + 31;
}

/// CP932 as decode tables, filled once from Qt's converter (no code table is written by hand).
/// Qt's converter is ICU's IBM-943 table, which swaps the controls 0x1A, 0x1C and 0x7F; CP932 on
/// Windows, and this program, keeps every byte below 0x80 as the same code.
struct Cp932Tables {
    std::array<char16_t, 256> single{};
    /// [leadIndex * 256 + trail]: the pair's character, 0 when the pair forms none.
    std::array<char16_t, 60 * 256> pair{};

    Cp932Tables() {
        std::optional<QStringDecoder> decoder;
        decoder.emplace(kCodePage, QStringDecoder::Flag::Stateless);
        // The converter's error flag sticks once set, and a converter assigned over it reports
        // no errors at all, so a newly built one follows each error.
        auto decodeOne = [&decoder](QByteArrayView bytes) -> char16_t {
            const QString text = (*decoder)(bytes);
            if (decoder->hasError()) {
                decoder.emplace(kCodePage, QStringDecoder::Flag::Stateless);
                return 0;
            }
            return text.size() == 1 ? text[0].unicode() : char16_t{0};
        };
        for (int b = 0; b < 256; ++b) {
            if (b < 0x80) {
                single[b] = static_cast<char16_t>(b);
                continue;
            }
            const char byte = static_cast<char>(b);
            const char16_t c = isLeadByte(static_cast<std::uint8_t>(b))
                                   ? char16_t{0}
                                   : decodeOne(QByteArrayView(&byte, 1));
            single[b] = c != 0 ? c : kSubstitute;
        }
        for (int lead = 0x81; lead <= 0xFC; ++lead) {
            if (!isLeadByte(static_cast<std::uint8_t>(lead)))
                continue;
            for (int trail = 0x40; trail <= 0xFC; ++trail) {
                if (trail == 0x7F)
                    continue;
                const char bytes[] = {static_cast<char>(lead), static_cast<char>(trail)};
                const char16_t c = decodeOne(QByteArrayView(bytes, 2));
                if (c != 0xFFFD && c != kSubstitute)
                    pair[leadIndex(static_cast<std::uint8_t>(lead)) * 256 + trail] = c;
            }
        }
    }
};

const Cp932Tables& tables() {
    static const Cp932Tables instance;
    return instance;
}

/// One character's bytes in CP932: one or two.
struct AnsiChar {
    std::uint8_t bytes[2];
    int length;
};

/// Encodes one UTF-16 unit with Qt's converter: ASCII is the same code in CP932 (0x5C and 0x7E
/// included) and skips it; whatever the converter cannot encode on its own becomes '?', as on
/// Windows. The converter is built anew after each error: its error flag sticks, and a converter
/// assigned over it reports no errors at all.
AnsiChar encodeWithConverter(std::optional<QStringEncoder>& encoder, QChar c) {
    if (!encoder)
        encoder.emplace(kCodePage);
    const QByteArray encoded = (*encoder)(QStringView(&c, 1));
    if (encoder->hasError()) {
        encoder.emplace(kCodePage);
        return {{'?', 0}, 1};
    }
    if (encoded.size() == 1)
        return {{static_cast<std::uint8_t>(encoded[0]), 0}, 1};
    if (encoded.size() == 2)
        return {{static_cast<std::uint8_t>(encoded[0]), static_cast<std::uint8_t>(encoded[1])}, 2};
    // A lone surrogate unit: the converter holds it back waiting for its pair.
    encoder.emplace(kCodePage);
    return {{'?', 0}, 1};
}

/// Every UTF-16 unit's CP932 bytes, learnt from the converter the first time the unit is met
/// and kept for the program's life: building a converter means a look-up of the code page by
/// name, which costs far more than the encoding, and texts come in many small calls (a search
/// box's text on every change). Each unit is encoded on its own, so its bytes never depend on
/// the text around it. An entry is 0 while unknown, else kKnown | length << 16 | lead << 8 |
/// trail; entries are atomic so that threads encoding at once share the table.
constexpr std::uint32_t kKnown = 0x80000000;
constinit std::array<std::atomic<std::uint32_t>, 0x10000> encodedUnits{};
std::mutex encoderMutex;
std::optional<QStringEncoder> sharedEncoder;

AnsiChar encodeUnit(QChar c) {
    if (c.unicode() < 0x80)
        return {{static_cast<std::uint8_t>(c.unicode()), 0}, 1};
    std::atomic<std::uint32_t>& entry = encodedUnits[c.unicode()];
    std::uint32_t known = entry.load(std::memory_order_relaxed);
    if (known == 0) {
        AnsiChar ac;
        {
            const std::lock_guard lock(encoderMutex);
            ac = encodeWithConverter(sharedEncoder, c);
        }
        known = kKnown | static_cast<std::uint32_t>(ac.length) << 16 |
                static_cast<std::uint32_t>(ac.bytes[0]) << 8 | ac.bytes[1];
        entry.store(known, std::memory_order_relaxed);
    }
    const int length = static_cast<int>(known >> 16 & 0xFF);
    const auto first = static_cast<std::uint8_t>(known >> 8);
    return length == 2 ? AnsiChar{{first, static_cast<std::uint8_t>(known)}, 2}
                       : AnsiChar{{first, 0}, 1};
}
} // namespace

QString ansiToText(QByteArrayView bytes) {
    return BytesToStr(bytes);
}

QByteArray textToAnsi(const QString& text) {
    const std::vector<std::uint8_t> bytes = StrToBytes(text);
    return QByteArray(reinterpret_cast<const char*>(bytes.data()),
                      static_cast<qsizetype>(bytes.size()));
}

std::vector<std::uint8_t> StrToBytes(const QString& text) {
    std::vector<std::uint8_t> out;
    out.reserve(static_cast<std::size_t>(text.size()) * 2);
    for (QChar c : text) {
        const AnsiChar ac = encodeUnit(c);
        out.insert(out.end(), ac.bytes, ac.bytes + ac.length);
    }
    return out;
}

std::int32_t AnsiLen(const QString& text) {
    std::int64_t length = 0;
    for (QChar c : text)
        length += encodeUnit(c).length;
    // Two bytes per unit can pass the 32-bit range for a huge text; callers compare the length
    // with small limits, so saturating keeps their checks right.
    return length > INT32_MAX ? INT32_MAX : static_cast<std::int32_t>(length);
}

QString BytesToStr(QByteArrayView bytes) {
    const Cp932Tables& t = tables();
    QString text;
    text.reserve(bytes.size());
    const auto* at = reinterpret_cast<const std::uint8_t*>(bytes.data());
    const auto* const end = at + bytes.size();
    while (at < end) {
        const std::uint8_t b = *at++;
        if (isLeadByte(b) && at < end) {
            if (const char16_t c = t.pair[leadIndex(b) * 256 + *at]; c != 0) {
                text.append(QChar(c));
                ++at;
                continue;
            }
        }
        // A byte on its own; a lead byte without a valid trail is a substitute, and the byte
        // after it starts the next character.
        text.append(QChar(t.single[b]));
    }
    return text;
}

QString BytesToStr(const std::uint8_t* bytes, std::size_t count) {
    return BytesToStr(QByteArrayView(bytes, static_cast<qsizetype>(count)));
}

bool isAnsiLeadByte(std::uint8_t byte) {
    return isLeadByte(byte);
}

char16_t ansiSingleChar(std::uint8_t byte) {
    return tables().single[byte];
}

char16_t ansiPairChar(std::uint8_t lead, std::uint8_t trail) {
    return isLeadByte(lead) ? tables().pair[leadIndex(lead) * 256 + trail] : char16_t{0};
}

} // namespace tobimaru
