#pragma once
// What every fuzz target shares: its entry point's declaration, a check that stops the run
// with the broken promise named, and a reader that cuts an input into the fields an entry point
// takes.

#include <QString>
#include <QStringList>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace tobimaru::fuzz {

/// Stops the run (a crash to libFuzzer, a failed test to the replay) when a promise is broken.
/// The caller's place comes from the compiler's builtins: clang 14 with this standard library
/// has no std::source_location yet.
inline void require(bool holds, const char* promise, const char* file = __builtin_FILE(),
                    int line = __builtin_LINE()) {
    if (holds)
        return;
    std::fprintf(stderr, "%s:%d: broken promise: %s\n", file, line, promise);
    std::abort();
}

/// An input: a leading byte of switches for the targets that take some, then UTF-8 text whose
/// lines are the entry point's texts (a missing line reads as empty).
class Input {
public:
    Input(const std::uint8_t* data, std::size_t size) : bytes_(data, size) {}

    std::span<const std::uint8_t> bytes() const { return bytes_; }
    /// The first byte (0 for an empty input) and the bytes after it.
    std::uint8_t switches() const { return bytes_.empty() ? 0 : bytes_.front(); }
    std::span<const std::uint8_t> afterSwitches() const {
        return bytes_.empty() ? bytes_ : bytes_.subspan(1);
    }
    /// The bytes from `skip` on as UTF-8 text (malformed sequences read as U+FFFD).
    QString text(std::size_t skip = 0) const {
        const auto rest = bytes_.subspan(std::min(skip, bytes_.size()));
        return QString::fromUtf8(reinterpret_cast<const char*>(rest.data()),
                                 static_cast<qsizetype>(rest.size()));
    }
    /// The text from `skip` on cut at line feeds, padded with empty lines to `count`.
    QStringList lines(std::size_t skip, qsizetype count) const {
        QStringList parts = text(skip).split(u'\n');
        while (parts.size() < count)
            parts.append(QString());
        return parts;
    }

private:
    std::span<const std::uint8_t> bytes_;
};

} // namespace tobimaru::fuzz
