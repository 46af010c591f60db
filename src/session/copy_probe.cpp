/*
 * Builds the callbacks with which a search for the live RAM copy reads, tests and waits on a
 * target process.
 */
#include "session/copy_probe.h"

#include <thread>

namespace tobimaru {

CopyRead targetCopyReader(platform::ProcessApi& api, platform::Handle handle) {
    // The lambda keeps a reference to api and a bare handle value, so both must stay valid while
    // the reader is in use.
    return [&api, handle](WideAdrs address, std::span<std::uint8_t> into) {
        return api.readMemory(handle, toRemote(address), into.data(), into.size());
    };
}

LiveCopyProbe targetCopyProbe(platform::ProcessApi& api, platform::Handle handle, WorkPacer& pacer,
                              bool& ended) {
    LiveCopyProbe probe;
    probe.read = targetCopyReader(api, handle);
    probe.writable = [&api, handle](WideAdrs address) {
        platform::RegionInfo region;
        return api.queryRegion(handle, toRemote(address), region) && platform::isWritable(region);
    };
    probe.wait = [&pacer, &ended] {
        const auto until = std::chrono::steady_clock::now() + kLiveCopyWait;
        // Once checkpoint() has returned false, ended is set and later waits return at once.
        while (!ended && std::chrono::steady_clock::now() < until) {
            std::this_thread::sleep_for(kLiveCopyWaitStep);
            ended = !pacer.checkpoint();
        }
    };
    return probe;
}

} // namespace tobimaru
