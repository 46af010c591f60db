/*
 * Turns the typed update period into a timer interval by parsing it as a double, rounding it and
 * checking the range.
 */
#include "codes/update_period.h"

#include <cmath>

namespace tobimaru {

namespace {

/// Round half to even, independent of the floating-point rounding mode.
double roundHalfEven(double value) {
    const double floor = std::floor(value);
    const double fraction = value - floor;
    if (fraction < 0.5)
        return floor;
    if (fraction > 0.5)
        return floor + 1;
    // Only an exact half gets here: 2.5 gives 2 and 3.5 gives 4.
    return std::fmod(floor, 2.0) == 0 ? floor : floor + 1;
}

} // namespace

std::optional<int> ReadUpdatePeriod(const QString& text) {
    bool ok = false;
    const double value = text.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    const double rounded = roundHalfEven(value);
    // Tested after rounding, so 65535.4 is accepted as 65535, while 65535.5 becomes 65536 and is
    // refused.
    if (rounded < 0 || rounded > 65535)
        return std::nullopt;
    return static_cast<int>(rounded);
}

} // namespace tobimaru
