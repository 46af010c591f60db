/*
 * Reads, writes and walks a target's memory through ProcessApi, checking handle and address before
 * each call that takes them. ReadMemFill builds on ReadMemBlock and adds a flag per byte. Failure
 * shows as a count, a flag or 0, and WriteMemByte alone also tells the user.
 */
#include "process/memory.h"

#include "process/process_messages.h"

#include <algorithm>

namespace tobimaru {

namespace {
bool inAddressSpace(WideAdrs adrs) {
    // Negative values are refused before the cast, which would turn -1 into 2^64 - 1.
    return adrs >= 0 && static_cast<std::uint64_t>(adrs) <= platform::kHighestAddress;
}
} // namespace

std::int32_t ReadMemBlock(platform::ProcessApi& api, platform::Handle handle, WideAdrs adrs,
                          std::int32_t count, std::uint8_t* buf) {
    if (handle == 0 || count <= 0 || !inAddressSpace(adrs))
        return 0;
    const std::size_t read =
        api.readMemory(handle, toRemote(adrs), buf, static_cast<std::size_t>(count));
    // The clamp keeps the result within `count`, so ReadMemFill's flag fills stay inside their
    // array.
    return static_cast<std::int32_t>(std::min<std::size_t>(read, static_cast<std::size_t>(count)));
}

void ReadMemFill(platform::ProcessApi& api, platform::Handle handle, WideAdrs adrs,
                 std::int32_t count, std::uint8_t* data, std::uint8_t* flags) {
    if (count <= 0)
        return;
    // Everything starts as unread, so each early return below leaves correct flags.
    std::fill_n(flags, count, std::uint8_t{1});
    const std::int32_t read = ReadMemBlock(api, handle, adrs, count, data);
    std::fill_n(flags, read, std::uint8_t{0});
    // A partial read ends here too: with 4 of 16 bytes read, flags 4 to 15 stay 1.
    if (read != 0 || handle == 0 || !inAddressSpace(adrs))
        return;

    platform::RegionInfo region;
    if (!api.queryRegion(handle, toRemote(adrs), region))
        return;
    const WideAdrs regionEnd = static_cast<WideAdrs>(region.baseAddress + region.regionSize);
    const WideAdrs toRegionEnd = regionEnd - adrs;
    // The spill needs a region end strictly inside the range; otherwise no byte of it lies in the
    // next region.
    if (toRegionEnd <= 0 || toRegionEnd >= count)
        return;
    const auto skip = static_cast<std::int32_t>(toRegionEnd);
    // For 16 bytes at 0x1FF8 and a region end of 0x2000, skip is 8, and 8 bytes from 0x2000 go to
    // data[8].
    const std::int32_t spilled = ReadMemBlock(api, handle, adrs + skip, count - skip, data + skip);
    std::fill_n(flags + skip, spilled, std::uint8_t{0});
}

bool WriteMemByte(platform::ProcessApi& api, platform::Handle handle, WideAdrs adrs,
                  std::uint8_t value, Prompter& prompter) {
    std::size_t written = 0;
    if (handle != 0 && inAddressSpace(adrs))
        written = api.writeMemory(handle, toRemote(adrs), &value, 1);
    // A refused handle or address leaves `written` at 0 and so gets the same message as a failed
    // write.
    if (written == 1)
        return true;
    prompter.message(msg::kWriteFailed + QStringLiteral("\rAddress=") + HexAdrs(adrs) +
                         QStringLiteral(" Data=") + Hex2(value),
                     kAppTitle);
    return false;
}

WideAdrs NextRegionAdrs(platform::ProcessApi& api, platform::Handle handle, WideAdrs& adrs) {
    platform::RegionInfo region;
    WideAdrs next = 0;
    if (handle != 0 && inAddressSpace(adrs) && api.queryRegion(handle, toRemote(adrs), region))
        next = static_cast<WideAdrs>(region.baseAddress + region.regionSize);
    // Overwritten on failure as well. A loop feeding `adrs` back in must stop at 0, or it starts
    // again from the lowest address.
    adrs = next;
    return next;
}

platform::SystemInfo GetSysInfo(platform::ProcessApi& api) {
    return api.systemInfo();
}

} // namespace tobimaru
