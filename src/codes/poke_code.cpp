#include "codes/poke_code.h"

#include "codes/poke_text.h"
#include "process/process_snapshot.h"
#include "process/process_table.h"

#include <optional>

namespace tobimaru {

namespace {

/// Closes a process handle when the writer leaves, whichever way it leaves.
class HandleCloser {
public:
    HandleCloser(platform::ProcessApi& api, platform::Handle handle) : api_(api), handle_(handle) {}
    ~HandleCloser() { api_.closeHandle(handle_); }
    HandleCloser(const HandleCloser&) = delete;
    HandleCloser& operator=(const HandleCloser&) = delete;

private:
    platform::ProcessApi& api_;
    platform::Handle handle_;
};

} // namespace

QString CutNull(const QString& text) {
    const qsizetype nul = text.indexOf(QChar(u'\0'));
    return nul < 0 ? text : text.left(nul);
}

platform::Handle OpenProcessByName(platform::ProcessApi& api, const QString& name,
                                   platform::ProcessId attachedPid) {
    const auto chosen = FindProcessByName(api, name, attachedPid);
    return chosen ? api.openProcess(platform::kProcessAllAccess, false, *chosen) : 0;
}

std::optional<platform::ProcessId> FindProcessByName(platform::ProcessApi& api, const QString& name,
                                                     platform::ProcessId attachedPid) {
    if (name.isEmpty())
        return std::nullopt;
    const QString wanted = name.toUpper();
    // A snapshot that cannot be taken or released finds nothing to write to, or changes
    // nothing about the process found: code writes pass over such failures silently.
    std::optional<platform::ProcessId> chosen;
    walkProcessSnapshot(api, [&](const platform::ProcessEntry& entry) {
        if (imageNameOf(entry).toUpper() != wanted)
            return true;
        if (!chosen)
            chosen = entry.processId;
        // The first of the name unless the attached process comes later: then the walk goes on.
        if (attachedPid == 0 || entry.processId == attachedPid) {
            chosen = entry.processId;
            return false;
        }
        return true;
    });
    return chosen;
}

PokeResult PokeCode(platform::ProcessApi& api, const QString& imageName, const QString& pokeText,
                    platform::ProcessId attachedPid) {
    const auto poke = parsePokeText(pokeText);
    if (!poke)
        return {PokeResult::FormatError, 0};

    return writePoke(api, *poke, OpenProcessByName(api, imageName, attachedPid));
}

PokeResult PokeCodeInto(platform::ProcessApi& api, platform::ProcessId pid,
                        const QString& pokeText) {
    const auto poke = parsePokeText(pokeText);
    if (!poke)
        return {PokeResult::FormatError, 0};
    return writePoke(api, *poke,
                     pid == 0 ? 0 : api.openProcess(platform::kProcessAllAccess, false, pid));
}

PokeResult writePoke(platform::ProcessApi& api, const PokeText& poke, platform::Handle handle) {
    if (handle == 0)
        return {PokeResult::NoProcess, 0};
    const HandleCloser closer(api, handle);
    return writePokeThrough(api, poke, handle);
}

PokeResult writePokeThrough(platform::ProcessApi& api, const PokeText& poke,
                            platform::Handle handle) {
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
    const WideAdrs span = poke.last - poke.start;
    // g runs up to span, far below 2^63, and cannot wrap. A step of 0 names one copy.
    for (WideAdrs g = 0; g <= span; g += poke.step) {
        const WideAdrs address = poke.start + g;
        const WideAdrs lastByte = address + width - 1;
        if (address < 0 || toRemote(lastByte) > platform::kHighestAddress)
            return {PokeResult::WriteFailed, result.bytesWritten};
        const std::size_t written =
            api.writeMemory(handle, toRemote(address), bytes, static_cast<std::size_t>(width));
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
