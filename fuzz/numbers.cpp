// The number boxes: the comparison search's value bounds (decimal or "&H" hex) and the main
// window's update period. Input: UTF-8 text.

#include "codes/update_period.h"
#include "fuzz_support.h"
#include "search/comparison_search.h"

#include <QRegularExpression>

using namespace tobimaru;
using tobimaru::fuzz::require;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QString text = fuzz::Input(data, size).text();

    const std::int32_t bound = readValueBound(text);
    // A plain whole number: blanks, a sign, one to nine ASCII digits, blanks.
    static const QRegularExpression kWhole(QStringLiteral("\\A\\s*[+-]?[0-9]{1,9}\\s*\\z"));
    const bool plain = kWhole.match(text).hasMatch();
    const int whole = plain ? text.trimmed().toInt() : 0;
    if (plain)
        require(bound == whole, "a whole decimal number is its own bound");
    require(readValueBound(QString::number(bound)) == bound, "a bound reads back");
    require(readValueBound(QStringLiteral("&H") +
                           QString::number(static_cast<std::uint32_t>(bound), 16)) == bound,
            "a bound reads back from its 32-bit hex");

    const auto period = ReadUpdatePeriod(text);
    if (period) {
        require(*period >= 0 && *period <= 65535, "an interval of the timer");
        require(ReadUpdatePeriod(QString::number(*period)) == period, "a period reads back");
    }
    if (plain)
        require(period.has_value() == (whole >= 0 && whole <= 65535),
                "a whole number is a period exactly when the timer takes it");
    if (plain && period)
        require(*period == whole, "a whole number is its own period");
    return 0;
}
