#pragma once
// Walking a process snapshot: take it, hand over its entries in order, release it. Every lookup
// of processes goes through here, so each step's failure is told apart in one place. No Qt here:
// the OS layer's own tests walk snapshots through it too.

#include "platform/process_api.h"

namespace tobimaru {

/// How a walk went, step by step.
struct SnapshotWalk {
    /// The snapshot was taken. When false nothing else was tried.
    bool taken = false;
    /// The snapshot had a first entry.
    bool anyEntry = false;
    /// The snapshot was released without failure.
    bool closed = false;
};

/// Hands the entries of an open snapshot to `visit` in snapshot order, from its first entry,
/// until there are no more or `visit` returns false. Returns false when the snapshot had no
/// first entry. The snapshot stays open.
template <typename Visit>
bool forEachSnapshotEntry(platform::ProcessApi& api, platform::SnapshotHandle snapshot,
                          Visit&& visit) {
    platform::ProcessEntry entry;
    entry.size = 296;
    if (!api.processFirst(snapshot, entry))
        return false;
    while (visit(static_cast<const platform::ProcessEntry&>(entry)) &&
           api.processNext(snapshot, entry)) {
    }
    return true;
}

/// Takes a snapshot of all processes, hands its entries to `visit` (a callable taking a
/// `const platform::ProcessEntry&` and returning false to stop) and releases the snapshot again,
/// also when it had no entry.
template <typename Visit>
SnapshotWalk walkProcessSnapshot(platform::ProcessApi& api, Visit&& visit) {
    SnapshotWalk walk;
    const platform::SnapshotHandle snapshot = api.createProcessSnapshot();
    if (snapshot == platform::kInvalidSnapshot)
        return walk;
    walk.taken = true;
    walk.anyEntry = forEachSnapshotEntry(api, snapshot, visit);
    walk.closed = api.closeSnapshot(snapshot);
    return walk;
}

} // namespace tobimaru
