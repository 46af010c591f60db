#include "locate/ram_base.h"

#include <algorithm>

namespace tobimaru {

std::optional<RamBaseLocation> locateRamBase(const SignaturePass& pass,
                                             const std::function<bool()>& stopped) {
    for (const QString& signature : {kFirstRamSignature, kSecondRamSignature}) {
        const std::vector<WideAdrs> matches = pass(signature);
        if (stopped && stopped())
            return std::nullopt;
        if (!matches.empty())
            return RamBaseLocation{*std::min_element(matches.begin(), matches.end()), signature};
    }
    return std::nullopt;
}

} // namespace tobimaru
