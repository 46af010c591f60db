/*
 * Writes parsed poke texts into another process's memory and looks processes up by image name.
 * PokeCode turns the whole hex pattern into bytes first and then walks the copy addresses with one
 * write each, so a bad digit is found before any memory changes, while a failed write leaves the
 * earlier copies in place. processesNamed stands apart and filters a snapshot walk.
 */
#include "codes/poke_code.h"

#include "codes/poke_text.h"
#include "process/process_snapshot.h"
#include "process/process_table.h"

#include <vector>

namespace tobimaru {

PokeResult PokeCode(platform::ProcessApi& api, platform::Handle handle, const PokeText& poke) {
    if (handle == 0)
        return {PokeResult::NoProcess, 0};
    const int width = poke.byteCount();
    // Up to a 32-bit value in place; longer patterns (typed poke texts) on the heap.
    std::uint8_t small[8];
    std::vector<std::uint8_t> large;
    std::uint8_t* bytes = small;
    if (width > static_cast<int>(sizeof small)) {
        large.resize(static_cast<std::size_t>(width));
        bytes = large.data();
    }
    for (int k = 0; k < width; ++k) {
        const auto byte = poke.byteAt(k);
        if (!byte)
            return {PokeResult::FormatError, 0};
        bytes[k] = *byte;
    }

    PokeResult result;
    // With start 0x100, last 0x108 and step 4, span is 8 and g takes 0, 4 and 8, which makes three
    // copies. A last below start gives a negative span, so the loop body does not run and the
    // default result, Written with 0 bytes, is returned.
    const WideAdrs span = poke.last - poke.start;
    // g runs up to span, far below 2^63, and cannot wrap. A step of 0 names one copy.
    for (WideAdrs g = 0; g <= span; g += poke.step) {
        const WideAdrs address = poke.start + g;
        const WideAdrs lastByte = address + width - 1;
        if (address < 0 || toRemote(lastByte) > platform::kHighestAddress)
            return {PokeResult::WriteFailed, result.bytesWritten};
        const std::size_t written =
            api.writeMemory(handle, toRemote(address), bytes, static_cast<std::size_t>(width));
        // Added before the check below, so a partial write is counted in the failure result too.
        result.bytesWritten += static_cast<std::int64_t>(written);
        if (written != static_cast<std::size_t>(width))
            return {PokeResult::WriteFailed, result.bytesWritten};
        if (poke.step == 0)
            break;
    }
    return result;
}

std::vector<platform::ProcessId> processesNamed(platform::ProcessApi& api, const QString& name) {
    std::vector<platform::ProcessId> found;
    if (name.isEmpty())
        return found;
    const QString wanted = name.toUpper();
    walkProcessSnapshot(api, [&](const platform::ProcessEntry& entry) {
        if (imageNameOf(entry).toUpper() == wanted)
            found.push_back(entry.processId);
        return true;
    });
    return found;
}

} // namespace tobimaru
