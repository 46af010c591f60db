#pragma once
// What the dump shows and edits: the memory of the attached process, as far as the view needs
// it. The window supplies it; the view and the cursor know nothing of handles, prompters or the
// main window.

#include "process/conversions.h"
#include "viewer/dump_layout.h"

#include <cstdint>
#include <optional>
#include <span>

namespace tobimaru::viewer {

class DumpTarget {
public:
    virtual ~DumpTarget() = default;

    /// Whether a process is attached; without one the dump shows a blank area and takes no keys.
    virtual bool attached() const = 0;

    /// Reads data.size() bytes at `address` into `data`, with unreadable[i] nonzero where byte i
    /// could not be read (its data byte is then meaningless). Never fails: what cannot be read
    /// is flagged. Both spans have the same size.
    virtual void read(WideAdrs address, std::span<std::uint8_t> data,
                      std::span<std::uint8_t> unreadable) = 0;

    /// Writes one byte; false when it was not written. A failure is reported to the user by the
    /// target itself, so the caller only learns the outcome.
    virtual bool writeByte(WideAdrs address, std::uint8_t value) = 0;

    /// The process address of the console RAM, read afresh; nullopt while none is known. The
    /// address column shows console offsets from it.
    virtual std::optional<WideAdrs> ramBase() const = 0;

    /// The size of the attached process's address space: 2^32 for a 32-bit process (and while
    /// none is attached), more for a 64-bit one. The view wraps round at it.
    virtual WideAdrs addressSpace() const { return kNarrowAddressSpace; }
};

} // namespace tobimaru::viewer
