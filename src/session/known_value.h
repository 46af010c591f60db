#pragma once
// The console RAM located from what the user knows of it: a value he found at a console address
// (say hit points E7 03 at 800C0100). For emulators none of the start-up's recognisers knows, this
// is the way left to set the base. Every place in the target where the value's bytes occur gives a
// RAM start (the place minus the console offset); a start counts when it is 16-byte aligned, as
// emulators allocate the RAM, and the whole 2 MiB from it can be read. Among several, the live
// copy wins (live_copy.h).

#include "locate/live_copy.h"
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
    ValueTooShort, ///< under kKnownValueMinLength bytes
    ValueTooLong,  ///< over kKnownValueMaxLength bytes
    OutsideRam,    ///< the value does not lie wholly inside the 2 MiB from the console offset
    NotAttached,   ///< no target is open
    Stopped,       ///< the pacer ended the work
};

struct KnownValueResult {
    KnownValueOutcome outcome = KnownValueOutcome::NotFound;
    /// When located: the new base address (the process address of RAM+0x100).
    WideAdrs baseAddress = 0;
    /// The usable RAM starts found (all of them, though only the lowest kLiveCopyCandidateCap
    /// take part in the choice).
    std::size_t candidates = 0;
    /// How the candidate was chosen among several; nullopt when there was only one.
    std::optional<LiveCopyReason> choice;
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

/// Searches the attached target (from 0x10000 up to the model's highest address, through the
/// model's open target, held for the whole search) for `value`, which lies at `consoleOffset` of
/// the console RAM. On success the model's base address becomes the chosen RAM start + 0x100;
/// otherwise the base is left as it was. Several usable starts: the live copy, for which the
/// target runs for about 100 ms while `pacer` is called in small steps. Values of the wrong
/// length, offsets whose value runs past the RAM and a missing target are refused before any
/// read.
KnownValueResult locateByKnownValue(AttachmentModel& model, std::uint32_t consoleOffset,
                                    std::span<const std::uint8_t> value, WorkPacer& pacer,
                                    const KnownValueHooks& hooks = {});

} // namespace tobimaru
