#pragma once
// The memory primitives every window reads, writes and walks the target through. They act on
// the handle they are given (the program passes TargetProcess) and keep no state.
//
// Addresses are wide addresses (a signed 64-bit integer). One below 0 or above
// platform::kHighestAddress lies outside every target's space: it is never wrapped, so reading
// there gives nothing and querying there fails. Within, each target's own space decides (a
// 32-bit target has nothing at or above 0x100000000).

#include "platform/process_api.h"
#include "process/conversions.h"
#include "process/prompter.h"

#include <cstdint>

namespace tobimaru {

/// Reads `count` bytes at `adrs` into buf[0..] in one call and returns how many were copied:
/// bytes from `adrs` up to the first unreadable one, 0 when the first cannot be read, the handle
/// is 0, `count` is not positive or `adrs` lies outside the address space. `buf` must hold `count`
/// bytes.
std::int32_t ReadMemBlock(platform::ProcessApi& api, platform::Handle handle, WideAdrs adrs,
                          std::int32_t count, std::uint8_t* buf);

/// Reads `count` bytes at `adrs` with a validity flag per byte (0: read, 1: not read, data byte
/// meaningless). When nothing can be read at `adrs` but its region ends within the range, the
/// rest is read from where the next region starts, so a range running from unreadable into
/// readable memory shows its readable part. One read call, plus at most one region query and
/// one more read for that spill. Never fails: what was not read keeps flag 1. Both arrays must
/// hold `count` bytes.
void ReadMemFill(platform::ProcessApi& api, platform::Handle handle, WideAdrs adrs,
                 std::int32_t count, std::uint8_t* data, std::uint8_t* flags);

/// Writes one byte. When the system does not report exactly one byte written, shows
/// "書き込みに失敗しました。" with the address and byte (title "Tobimaru") and returns false;
/// there is no retry.
bool WriteMemByte(platform::ProcessApi& api, platform::Handle handle, WideAdrs adrs,
                  std::uint8_t value, Prompter& prompter);

/// The end (base + size) of the region holding `adrs`, also stored back into `adrs`. A failed
/// query (handle 0, an address beyond what the system describes or outside the address space)
/// gives 0. The end of a 32-bit target's last region is 0x100000000.
WideAdrs NextRegionAdrs(platform::ProcessApi& api, platform::Handle handle, WideAdrs& adrs);

/// The system information record (the program keeps it in SysInfo).
platform::SystemInfo GetSysInfo(platform::ProcessApi& api);

} // namespace tobimaru
