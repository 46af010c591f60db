#pragma once
// The automatic update period typed into the main code window.

#include <QString>

#include <optional>

namespace tobimaru {

/// Reads the update period box: a decimal number (blanks around it allowed, a sign, a fraction
/// and an exponent accepted), taken to the nearest whole number of milliseconds with a half
/// going to the even neighbour. Returns the new timer interval, 1 to 65535, or 0 to stop the
/// timer; nullopt when the text is not a number or the rounded value lies outside 0 to 65535, so
/// the interval stays as it was.
std::optional<int> ReadUpdatePeriod(const QString& text);

} // namespace tobimaru
