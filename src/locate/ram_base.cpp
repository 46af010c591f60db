/*
 * Finds the RAM's base by running the caller's scan pass for one kernel signature, then the other,
 * and words the outcome for the user. The second pass runs only if the first found nothing and was
 * not stopped. No state is kept between calls.
 */
#include "locate/ram_base.h"

#include <algorithm>

namespace tobimaru {

std::optional<RamBaseLocation> locateRamBase(const SignaturePass& pass,
                                             const std::function<bool()>& stopped) {
    for (const QString& signature : {kFirstRamSignature, kSecondRamSignature}) {
        const std::vector<WideAdrs> matches = pass(signature);
        // Asked before the matches are looked at, so whatever an ended pass returned is dropped.
        // An empty `stopped` tests false and is not called.
        if (stopped && stopped())
            return std::nullopt;
        // min_element may only be dereferenced for a non-empty list; the matches can come in any
        // order.
        if (!matches.empty())
            return RamBaseLocation{*std::min_element(matches.begin(), matches.end()),
                                   signature,
                                   signature == kFirstRamSignature ? RamFinding::FirstSignature
                                                                   : RamFinding::SecondSignature,
                                   {},
                                   {}};
    }
    return std::nullopt;
}

QString describeFinding(RamFinding finding, const QString& detail) {
    switch (finding) {
    case RamFinding::SharedMemory:
        return QStringLiteral("RAMの位置: エミュレータの共有メモリ「%1」").arg(detail);
    case RamFinding::FirstSignature:
        return QStringLiteral("RAMの位置: カーネルの表（署名1）");
    case RamFinding::SecondSignature:
        return QStringLiteral("RAMの位置: カーネルの表（署名2）");
    case RamFinding::TableStructure:
        return QStringLiteral("RAMの位置: カーネルの表の構造（互換BIOS）");
    case RamFinding::HleLayout:
        return QStringLiteral("RAMの位置: エミュレータ内蔵BIOS（HLE）の配置");
    case RamFinding::KnownValue:
        return QStringLiteral("RAMの位置: 既知の値から指定");
    case RamFinding::Typed:
        break;
    }
    return QStringLiteral("RAMの位置: 手入力");
}

} // namespace tobimaru
