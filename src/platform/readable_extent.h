#pragma once
// How far a transfer may run from an address, decided from the region query alone: over
// consecutive regions whose bytes can be read (committed, neither no-access nor guard), never
// beyond the 32-bit space. Backends clip each read and write to this extent before moving any
// byte, because a raw transfer cannot always be trusted to stop at unreadable memory: under Wine,
// ReadProcessMemory returns zeros with success for free, reserved, no-access and guard pages, and
// /proc/PID/mem hands out the bytes of no-access mappings.

#include "platform/process_api.h"

#include <cstddef>
#include <cstdint>
#include <functional>

namespace platform {

/// Describes the region that holds `address`; false when it cannot be described.
using RegionQuery = std::function<bool(std::uint64_t address, RegionInfo& region)>;

/// Moves `count` bytes starting at `address` (a raw read or write) and returns how many were
/// moved; fewer than asked when the OS stops early.
using RawTransfer = std::function<std::size_t(std::uint64_t address, std::size_t count)>;

/// One past the end of the run of readable bytes that starts at `from`, at most `to` (and at most
/// 0x100000000); `from` itself when the byte at `from` is unreadable or cannot be described.
/// Adjacent readable regions continue the run. A query that fails, or that answers with a region
/// that does not hold the address asked about, ends the run there.
std::uint64_t readableEnd(std::uint64_t from, std::uint64_t to, const RegionQuery& query);

/// Moves the readable part of `count` bytes at `address` with one raw transfer and returns how
/// many bytes were moved: 0 when the first byte is unreadable.
std::size_t transferReadable(std::uint64_t address, std::size_t count, const RegionQuery& query,
                             const RawTransfer& move);

} // namespace platform
