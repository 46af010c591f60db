/*
 * Simulates processes, their memory regions, handles and snapshots in ordinary containers. Test
 * setup calls name a process by id and resolve it through find, while the memory calls name it by
 * handle and resolve it through fromHandle, which also checks that the process is alive and still
 * runs the image the handle was opened in. Process records are appended and marked as exited but
 * not erased, so an old handle keeps pointing at its own instance when the id is used again.
 * Reads, writes and queries all locate memory through regionAt, which relies on the sorted,
 * non-overlapping regions that addRegion maintains.
 */
#include "fake/fake_process_api.h"

#include "platform/shared_view_choice.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace platform {

namespace {
/// What a region query reports for a region of the fake.
RegionInfo describe(const FakeProcessApi::Region& region) {
    // Each region is reported as an allocation of its own: the allocation base and protection are
    // the region's own base and protection.
    RegionInfo info{region.base,
                    region.base,
                    region.protect,
                    region.size,
                    region.state,
                    region.protect,
                    region.sharedName.empty() ? memtype::Private : memtype::Mapped};
    // A free region reports the same shape as the gap built in queryRegion, whatever protection it
    // was added with.
    if (region.state == RegionState::Free) {
        info.allocationBase = 0;
        info.allocationProtect = 0;
        info.protect = protect::NoAccess;
        info.type = 0;
    }
    return info;
}
} // namespace

void FakeProcessApi::addProcess(ProcessId pid, std::string exeFile, bool openable) {
    Process process;
    process.pid = pid;
    process.exeFile = std::move(exeFile);
    process.openable = openable;
    // The instance number is unique per added process, so two records with the same id stay
    // distinguishable.
    process.instance = nextInstance_++;
    processes_.push_back(std::move(process));
}

// The returned reference points into the process's region vector, so adding or removing a region
// of that process, or execProcess, can invalidate it.
FakeProcessApi::Region& FakeProcessApi::addRegion(ProcessId pid, std::uint64_t base,
                                                  std::uint64_t size, std::uint32_t protection,
                                                  RegionState state, std::uint8_t fill) {
    Process* process = find(pid);
    if (!process)
        throw std::out_of_range("no such fake process");
    // Lookups find a region by binary search over the bases, which needs them apart.
    for (const Region& other : process->regions)
        if (base < other.base + other.size && other.base < base + size)
            throw std::invalid_argument("fake region overlaps another one");
    // Ranges are half-open, so neighbours may touch: with a region at 0x1000 of size 0x1000, a new
    // one at 0x2000 passes because 0x2000 < 0x2000 is false.
    Region region;
    region.base = base;
    region.size = size;
    region.state = state;
    region.protect = protection;
    if (state == RegionState::Commit)
        region.bytes.assign(size, fill);
    // Inserting at the lower bound keeps the vector sorted by base, which regionAt and the gap
    // search in queryRegion depend on.
    auto pos = std::lower_bound(process->regions.begin(), process->regions.end(), base,
                                [](const Region& r, std::uint64_t b) { return r.base < b; });
    return *process->regions.insert(pos, std::move(region));
}

std::uint8_t& FakeProcessApi::byteAt(ProcessId pid, std::uint64_t address) {
    return *committedRun(pid, address).first;
}

std::pair<std::uint8_t*, std::size_t> FakeProcessApi::committedRun(ProcessId pid,
                                                                   std::uint64_t address) {
    Process* process = find(pid);
    if (!process)
        throw std::out_of_range("no such fake process");
    Region* region = const_cast<Region*>(regionAt(*process, address));
    if (!region || region->state != RegionState::Commit)
        throw std::out_of_range("address not committed in fake process");
    // For a region at 0x1000 of size 0x1000, address 0x1ff0 has offset 0xff0 and a run of 0x10
    // bytes.
    const std::uint64_t offset = address - region->base;
    return {region->bytes.data() + offset, static_cast<std::size_t>(region->size - offset)};
}

void FakeProcessApi::poke(ProcessId pid, std::uint64_t address,
                          const std::vector<std::uint8_t>& data) {
    // Looking up a run per round lets a copy cross adjacent regions, whose bytes live in separate
    // vectors: 0x20 bytes from 0x1ff0 become 0x10 at 0x1ff0 and 0x10 at 0x2000. Empty data looks
    // nothing up, so it does not throw even for an unknown id.
    for (std::size_t done = 0; done < data.size();) {
        const auto [bytes, available] = committedRun(pid, address + done);
        const std::size_t n = std::min(available, data.size() - done);
        std::memcpy(bytes, data.data() + done, n);
        done += n;
    }
}

std::vector<std::uint8_t> FakeProcessApi::peek(ProcessId pid, std::uint64_t address,
                                               std::size_t count) {
    std::vector<std::uint8_t> out(count);
    for (std::size_t done = 0; done < count;) {
        const auto [bytes, available] = committedRun(pid, address + done);
        const std::size_t n = std::min(available, count - done);
        std::memcpy(out.data() + done, bytes, n);
        done += n;
    }
    return out;
}

// An unknown id is ignored. The regions stay in the record, so peek and poke still reach them
// until a new process takes the id.
void FakeProcessApi::exitProcess(ProcessId pid) {
    if (Process* process = find(pid))
        process->alive = false;
}

void FakeProcessApi::execProcess(ProcessId pid) {
    Process* process = find(pid);
    if (!process)
        throw std::out_of_range("no such fake process");
    // Handles remember the image number they were opened with, so raising it makes fromHandle
    // reject them while instanceOf still accepts them.
    ++process->image;
    process->regions.clear();
}

void FakeProcessApi::removeRegion(ProcessId pid, std::uint64_t base) {
    Process* process = find(pid);
    if (!process)
        throw std::out_of_range("no such fake process");
    // Only an exact start matches; an address inside a region does not select it.
    auto at = std::find_if(process->regions.begin(), process->regions.end(),
                           [base](const Region& r) { return r.base == base; });
    if (at == process->regions.end())
        throw std::out_of_range("no fake region starts there");
    process->regions.erase(at);
}

SnapshotHandle FakeProcessApi::createProcessSnapshot() {
    ++counters.snapshots;
    if (failSnapshot)
        return kInvalidSnapshot;
    // The snapshot stores ids only and fixes who is listed. Names are looked up during the walk,
    // and a process that exits after this point is still listed.
    std::vector<ProcessId> pids;
    for (const Process& p : processes_)
        if (p.alive)
            pids.push_back(p.pid);
    SnapshotHandle id = nextId_++;
    snapshots_[id] = {std::move(pids), 0};
    return id;
}

bool FakeProcessApi::fillEntry(SnapshotHandle snapshot, ProcessEntry& entry) {
    auto it = snapshots_.find(snapshot);
    if (it == snapshots_.end())
        return false;
    // The pair holds the listed ids and the index of the next one to report.
    auto& [pids, pos] = it->second;
    if (pos >= pids.size())
        return false;
    const Process* process = find(pids[pos]);
    ++pos;
    if (!process)
        return false;
    entry.processId = process->pid;
    // Clearing first pads a short name with NULs and removes what an earlier entry left there. A
    // name that fills the whole field ends up without a terminator.
    entry.exeFile.fill('\0');
    std::memcpy(entry.exeFile.data(), process->exeFile.data(),
                std::min(process->exeFile.size(), entry.exeFile.size()));
    return true;
}

bool FakeProcessApi::processFirst(SnapshotHandle snapshot, ProcessEntry& entry) {
    auto it = snapshots_.find(snapshot);
    if (it == snapshots_.end())
        return false;
    // Rewinding lets the same snapshot be walked again from the start.
    it->second.second = 0;
    return fillEntry(snapshot, entry);
}

bool FakeProcessApi::processNext(SnapshotHandle snapshot, ProcessEntry& entry) {
    return fillEntry(snapshot, entry);
}

bool FakeProcessApi::closeSnapshot(SnapshotHandle snapshot) {
    // The snapshot is dropped even when failCloseSnapshot makes the call report failure, so a
    // second close finds nothing.
    bool known = snapshots_.erase(snapshot) > 0;
    return known && !failCloseSnapshot;
}

OpenFailure FakeProcessApi::diagnoseOpenFailure(ProcessId pid) {
    const Process* process = find(pid);
    if (!process || !process->alive) {
        OpenFailure ended;
        ended.cause = OpenFailureCause::Ended;
        return ended;
    }
    return process->whyNotOpenable;
}

void FakeProcessApi::refuseOpen(ProcessId pid, const OpenFailure& why) {
    Process* process = find(pid);
    if (!process)
        throw std::out_of_range("no such process");
    // Only openProcess checks this flag, so handles that are already open keep working.
    process->openable = false;
    process->whyNotOpenable = why;
}

StartResult FakeProcessApi::startDetached(const StartRequest& request) {
    // Recorded before the failure check, so refused starts are listed too.
    starts.push_back(request);
    if (!startFails.empty())
        return {.pid = 0, .error = startFails};
    ProcessId pid = 0x7000;
    // Only a running process blocks an id. With 0x7000 running and 0x7001 exited, the new process
    // gets 0x7001.
    while (const Process* taken = find(pid))
        if (taken->alive)
            ++pid;
        else
            break;
    // Both separators count, so /opt/app/run is listed as run; a program without a separator keeps
    // its full text.
    const std::size_t slash = request.program.find_last_of("/\\");
    addProcess(pid,
               slash == std::string::npos ? request.program : request.program.substr(slash + 1));
    return {.pid = pid, .error = {}};
}

Handle FakeProcessApi::openProcess(std::uint32_t access, bool inheritHandle, ProcessId pid) {
    ++counters.opens;
    // Failed opens are counted and recorded as well. The access mask is only recorded: reads and
    // writes do not check it.
    openRequests.push_back({access, inheritHandle, pid});
    Process* process = find(pid);
    if (!process || !process->alive || !process->openable)
        return 0;
    // Handles and snapshots draw from one counter, so their numbers never coincide.
    Handle handle = nextId_++;
    handles_[handle] = process->instance;
    handleImages_[handle] = process->image;
    return handle;
}

bool FakeProcessApi::closeHandle(Handle handle) {
    ++counters.closes;
    // Both maps are filled together in openProcess and must be emptied together. Closing a handle
    // twice counts twice but returns false the second time.
    handleImages_.erase(handle);
    return handles_.erase(handle) > 0;
}

std::size_t FakeProcessApi::readMemory(Handle handle, RemoteAddress address, void* buffer,
                                       std::size_t count) {
    ++counters.reads;
    Process* process = fromHandle(handle);
    if (!process)
        return 0;
    auto* out = static_cast<std::uint8_t*>(buffer);
    std::uint64_t at = address;
    // The range is cut at the end of user space, so a request that crosses it is shortened instead
    // of refused.
    const std::uint64_t end = std::min<std::uint64_t>(at + count, process->userSpaceEnd);
    std::size_t done = 0;
    while (at < end) {
        const Region* region = regionAt(*process, at);
        if (!region || !isReadable(describe(*region)))
            break;
        // Copies up to the end of this region, then looks up the next one. With a region ending at
        // 0x2000 and a gap after it, reading 0x20 bytes from 0x1ff0 returns 0x10.
        std::uint64_t n = std::min(end, region->base + region->size) - at;
        std::memcpy(out + done, region->bytes.data() + (at - region->base), n);
        done += n;
        at += n;
    }
    return done;
}

std::size_t FakeProcessApi::writeMemory(Handle handle, RemoteAddress address, const void* data,
                                        std::size_t count) {
    ++counters.writes;
    Process* process = fromHandle(handle);
    // With writesReportZero set the call is counted but no byte is changed.
    if (!process || writesReportZero)
        return 0;
    const auto* in = static_cast<const std::uint8_t*>(data);
    std::uint64_t at = address;
    const std::uint64_t end = std::min<std::uint64_t>(at + count, process->userSpaceEnd);
    std::size_t done = 0;
    while (at < end) {
        // Writes reach what reads reach (read-only pages too, as a debugger writes them).
        const Region* region = regionAt(*process, at);
        if (!region || !isReadable(describe(*region)))
            break;
        std::uint64_t n = std::min(end, region->base + region->size) - at;
        // The cast is valid because the region belongs to a process reached through a non-const
        // pointer.
        std::memcpy(const_cast<Region*>(region)->bytes.data() + (at - region->base), in + done, n);
        done += n;
        at += n;
    }
    return done;
}

bool FakeProcessApi::queryRegion(Handle handle, RemoteAddress address, RegionInfo& out) {
    ++counters.queries;
    Process* process = fromHandle(handle);
    if (!process || address >= std::min(describableLimit, process->userSpaceEnd))
        return false;
    if (const Region* region = regionAt(*process, address)) {
        out = describe(*region);
        return true;
    }
    // A gap: a free region from the end of the mapping below to the start of the one above.
    std::uint64_t low = 0, high = process->userSpaceEnd;
    // No region holds the address here, so each one lies wholly below or wholly above it. With
    // regions 0x1000-0x2000 and 0x5000-0x6000, address 0x3000 gives a free region at 0x2000 of
    // size 0x3000.
    for (const Region& region : process->regions) {
        if (region.base + region.size <= address)
            low = std::max(low, region.base + region.size);
        else if (region.base > address) {
            high = region.base;
            // The regions are sorted, so the first one above is the nearest and later ones cannot
            // narrow the gap.
            break;
        }
    }
    out = RegionInfo{low, 0, 0, high - low, RegionState::Free, protect::NoAccess, 0};
    return true;
}

std::uint64_t FakeProcessApi::userSpaceEnd(Handle handle) {
    Process* process = fromHandle(handle);
    return process ? process->userSpaceEnd : 0;
}

std::uint64_t FakeProcessApi::instanceId(Handle handle) {
    // Uses instanceOf instead of fromHandle so that the answer survives execProcess. Numbering
    // starts at 1, which leaves 0 to mean no running process.
    const Process* process = instanceOf(handle);
    return process ? process->instance : 0;
}

bool FakeProcessApi::findSharedMemory(Handle handle, const std::string& prefix,
                                      std::uint64_t preferredNumber, SharedMemoryView& view) {
    Process* process = fromHandle(handle);
    if (!process)
        return false;
    SharedViewChoice choice(prefix, preferredNumber);
    for (const Region& candidate : process->regions)
        if (!candidate.sharedName.empty() &&
            choice.offer(candidate.sharedName, candidate.sharedOffset, describe(candidate)))
            break;
    // The caller's view is left untouched when nothing matched.
    if (choice.found())
        view = choice.view();
    return choice.found();
}

void FakeProcessApi::setUserSpaceEnd(ProcessId pid, std::uint64_t end) {
    Process* process = find(pid);
    if (!process)
        throw std::out_of_range("no such fake process");
    // Regions beyond the new end stay in place: handle reads and queries stop short of them, but
    // peek and poke still reach them.
    process->userSpaceEnd = end;
}

FakeProcessApi::Process* FakeProcessApi::find(ProcessId pid) {
    // The running process of the id; else the latest one that had it.
    Process* latest = nullptr;
    for (Process& p : processes_) {
        if (p.pid != pid)
            continue;
        if (p.alive)
            return &p;
        // The search goes on after an exited match, since a later record may be the running one.
        latest = &p;
    }
    return latest;
}

FakeProcessApi::Process* FakeProcessApi::instanceOf(Handle handle) {
    auto it = handles_.find(handle);
    if (it == handles_.end())
        return nullptr;
    // Searches by instance, not by id, so a handle to an exited process does not reach its
    // successor.
    for (Process& p : processes_)
        if (p.instance == it->second)
            return p.alive ? &p : nullptr;
    return nullptr;
}

FakeProcessApi::Process* FakeProcessApi::fromHandle(Handle handle) {
    Process* process = instanceOf(handle);
    // A non-null process means the handle is in handles_, and so in handleImages_ too; the lookup
    // therefore inserts no new entry.
    return process && handleImages_[handle] == process->image ? process : nullptr;
}

const FakeProcessApi::Region* FakeProcessApi::regionAt(const Process& process,
                                                       std::uint64_t address) const {
    // Regions are sorted by base and do not overlap: only the last one starting at or below
    // the address can hold it.
    auto above = std::upper_bound(process.regions.begin(), process.regions.end(), address,
                                  [](std::uint64_t a, const Region& r) { return a < r.base; });
    if (above == process.regions.begin())
        return nullptr;
    // With regions 0x1000-0x2000 and 0x5000-0x6000, address 0x3000 picks the one at 0x1000, and
    // the end check then rejects it.
    const Region& region = *std::prev(above);
    return address < region.base + region.size ? &region : nullptr;
}

} // namespace platform
