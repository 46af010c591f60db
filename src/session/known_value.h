#pragma once
// The console RAM located from what the user knows of it: a value he found at a console address
// (say hit points E7 03 04 00 at 800C0100). For emulators none of the start-up's recognisers
// knows, this is the way left to set the base. Every place in the emulator where the value's bytes
// occur gives a RAM start (the place minus the console offset); a start counts when it is 16-byte
// aligned, as emulators allocate the RAM, and the whole 2 MiB from it can be read. Only a value
// that fits exactly one place locates the RAM: a short value also fits buffers of the emulator's
// own that hold the same bytes (and change as the game does), and no rule among such places is
// safe, so the user is asked for a value that tells them apart.

#include "process/work_pacer.h"
#include "session/attachment_model.h"

#include <QString>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>

namespace tobimaru {

/// Values shorter than this match by chance all over a process: they are refused.
inline constexpr std::size_t kKnownValueMinLength = 2;
/// The longest value searched (the pattern scan's capacity).
inline constexpr std::size_t kKnownValueMaxLength = 100;

enum class KnownValueOutcome {
    Located,       ///< the base is set
    NotFound,      ///< no place gives a usable RAM start
    Ambiguous,     ///< several places do (KnownValueResult::places of them): nothing is set
    ValueTooShort, ///< under kKnownValueMinLength bytes
    ValueTooLong,  ///< over kKnownValueMaxLength bytes
    OutsideRam,    ///< the value does not lie wholly inside the 2 MiB from the console offset
    NoEmulator,    ///< no emulator to search: none chosen, or its process cannot be opened
    Stopped,       ///< the pacer ended the work
};

struct KnownValueResult {
    KnownValueOutcome outcome = KnownValueOutcome::NotFound;
    /// When located: the new base address (the process address of RAM+0x100).
    WideAdrs baseAddress = 0;
    /// The places that give a usable RAM start (all of them, when the search ran to its end).
    std::size_t places = 0;
};

struct KnownValueHooks {
    /// Once per chunk of the scan, before its search: where the chunk was asked for.
    std::function<void(WideAdrs chunkAddress)> progress;
};

/// Reads a console address as the user types it: 8 hex digits in the code form 80xxxxxx,
/// A0xxxxxx or 00xxxxxx within the RAM and its mirrors (the first 8 MiB of the segment), or 1 to
/// 8 hex digits of a plain offset below 2 MiB. Blanks around it are ignored. The result is the
/// offset into the 2 MiB console RAM; nullopt for anything else.
std::optional<std::uint32_t> parseConsoleAddress(const QString& text);

/// Searches the emulator that codes go to (AttachmentModel::emulatorTarget, through that handle,
/// held for the whole search, from 0x10000 up to the end of its address space) for `value`, which
/// lies at `consoleOffset` of the console RAM. When exactly one place fits, the model's base
/// becomes that RAM start + 0x100, found through the emulator's handle (code writes go through
/// it); otherwise the base is left as it was. Values of the wrong length and offsets whose value
/// runs past the RAM are refused before any read; with no emulator to search, nothing is read.
KnownValueResult locateByKnownValue(AttachmentModel& model, std::uint32_t consoleOffset,
                                    std::span<const std::uint8_t> value, WorkPacer& pacer,
                                    const KnownValueHooks& hooks = {});

} // namespace tobimaru
