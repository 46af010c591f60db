#pragma once
// The code writer: finds the emulator process by image name, opens it, writes a poke text one
// byte per write call and closes it again. No handle survives a call, so an emulator restarted
// under the same name is found again without the user doing anything.

#include "codes/poke_text.h"
#include "platform/process_api.h"

#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace tobimaru {

struct PokeResult {
    /// Written, NoProcess and WriteFailed are the statuses 0, 1 and 2; FormatError stands apart
    /// (the poke text is malformed, see poke_text.h).
    enum Kind { Written = 0, NoProcess = 1, WriteFailed = 2, FormatError = 3 };
    Kind kind = Written;
    /// Bytes written before the result was reached; they stay written whatever the result.
    std::int64_t bytesWritten = 0;
};

/// Carries out `pokeText` in the process OpenProcessByName(imageName, attachedPid) opens.
/// A format error found while reading the addresses or the data length writes nothing and looks
/// no process up; an empty data part is such a format error. Otherwise the process is opened
/// (NoProcess when that gives no handle) and each byte goes out with its own one-byte write, in
/// copy order and memory order within a copy. A write that does not report exactly one byte,
/// or a byte whose address would lie beyond 0xFFFFFFFF, ends with WriteFailed; a non-hex byte
/// pair ends with FormatError when it is reached. When the last copy address lies below the
/// start nothing is written and the result is Written. The handle is closed before returning.
PokeResult PokeCode(platform::ProcessApi& api, const QString& imageName, const QString& pokeText,
                    platform::ProcessId attachedPid = 0);
/// The same, into process `pid` itself (NoProcess when it cannot be opened: it ended).
PokeResult PokeCodeInto(platform::ProcessApi& api, platform::ProcessId pid,
                        const QString& pokeText);
/// Writes a parsed poke text through `handle` (NoProcess for 0) and closes the handle.
PokeResult writePoke(platform::ProcessApi& api, const PokeText& poke, platform::Handle handle);
/// Writes a parsed poke text through `handle`, which stays open: each copy with one write call,
/// so a game never reads half of a value. A data part with a non-hex pair writes nothing
/// (FormatError); a copy not written whole, or one that would end beyond the highest address,
/// ends with WriteFailed after the copies before it.
PokeResult writePokeThrough(platform::ProcessApi& api, const PokeText& poke,
                            platform::Handle handle);

/// Every process of a fresh snapshot whose image name (imageNameOf), upper-cased, equals `name`
/// upper-cased, in snapshot order; empty when `name` is empty or no snapshot can be taken.
std::vector<platform::ProcessId> processesNamed(platform::ProcessApi& api, const QString& name);

/// The process OpenProcessByName opens: nullopt when none matches (or `name` is empty).
std::optional<platform::ProcessId> FindProcessByName(platform::ProcessApi& api, const QString& name,
                                                     platform::ProcessId attachedPid = 0);

/// Opens, with all process-specific rights (0xFFF) and not inheritable, a process of a fresh
/// snapshot whose image name (imageNameOf, process_table.h), upper-cased, equals `name`
/// upper-cased: the process `attachedPid` when it is among them (the one the user attached to,
/// still running under that name), else the first of them. So writes reach the attached emulator
/// even when another process carries the same name, and still follow an emulator restarted under
/// its name. The image field is cut at its first NUL before the file-name part is taken, because
/// the bytes after the terminating NUL are left-overs and not part of the path (a backslash among
/// them must not move the file-name part). 0 when no entry matches, the open fails, the snapshot
/// cannot be taken, or `name` is empty (an empty name means the chosen process was not an
/// emulator: no process is meant).
platform::Handle OpenProcessByName(platform::ProcessApi& api, const QString& name,
                                   platform::ProcessId attachedPid = 0);

/// The part of `text` before its first NUL character; the whole text when it holds none.
QString CutNull(const QString& text);

} // namespace tobimaru
