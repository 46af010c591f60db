#pragma once
// The code writer: carries out a poke text through a handle to the emulator, and finds the
// emulator's processes by image name. The handle is the caller's: the code engine looks the
// emulator up once per pass, checks it is the instance its RAM base belongs to, and writes every
// code of the pass through that one handle.

#include "codes/poke_text.h"
#include "platform/process_api.h"

#include <QString>

#include <cstdint>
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

/// Writes a parsed poke text through `handle`, which stays open (NoProcess for 0): each copy with
/// one write call, in copy order, so a game never reads half of a value. A data part with a
/// non-hex pair writes nothing (FormatError); a copy not written whole, or one that would end
/// beyond the highest address, ends with WriteFailed after the copies before it. When the last
/// copy address lies below the start nothing is written and the result is Written.
PokeResult PokeCode(platform::ProcessApi& api, platform::Handle handle, const PokeText& poke);

/// Every process of a fresh snapshot whose image name (imageNameOf, process_table.h: the
/// file-name part of the image field cut at its first NUL), upper-cased, equals `name`
/// upper-cased, in snapshot order; empty when `name` is empty or no snapshot can be taken.
std::vector<platform::ProcessId> processesNamed(platform::ProcessApi& api, const QString& name);

} // namespace tobimaru
