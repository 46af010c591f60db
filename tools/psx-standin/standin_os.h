#pragma once
// Everything the stand-in needs of the operating system, in one place: memory at fixed
// addresses (private, or views of a shared-memory object), its own name and id, the tie to the
// process that started it, and stop requests.
// One file per OS implements it (standin_os_posix.cpp, standin_os_windows.cpp).

#include <cstddef>
#include <cstdint>
#include <string>

namespace standin::os {

enum class Access { None, ReadOnly, ReadWrite };

/// Allocates `size` bytes (a multiple of the page size) at exactly `address`, committed, with
/// `access`; nullptr when anything is in the way. `address` is a multiple of 64 KiB.
void* mapAt(std::uint64_t address, std::size_t size, Access access);
/// Changes the access of pages inside one allocation; false on failure.
bool protect(void* at, std::size_t size, Access access);
/// Releases an allocation made by mapAt (whole, from its start).
void release(void* at, std::size_t size);

/// A shared-memory object that can be mapped several times, each view showing the same bytes:
/// anonymous (memfd_create on Linux, an unnamed file mapping on Windows), or named so that other
/// processes can open it (shm_open, under /dev/shm, on Linux; a named file mapping on Windows).
class SharedMemory {
public:
    /// Creates the object, `size` zero bytes; `name` empty for an anonymous one. Throws
    /// std::runtime_error saying why it could not (a name already taken, for example).
    SharedMemory(const std::string& name, std::size_t size);
    /// Closes the object; a named one is also removed, so that its name is free again.
    ~SharedMemory();
    SharedMemory(const SharedMemory&) = delete;
    SharedMemory& operator=(const SharedMemory&) = delete;

    /// Maps the object's first `size` bytes at exactly `address` (a multiple of 64 KiB) with
    /// `access` (ReadOnly or ReadWrite); nullptr when anything is in the way.
    void* mapAt(std::uint64_t address, std::size_t size, Access access);
    /// Removes a view made by mapAt.
    static void unmap(void* at, std::size_t size);

private:
    std::intptr_t handle_; ///< file descriptor or HANDLE
    std::string name_;
};

/// The file name of this program, without its directory.
std::string imageName(const char* argv0);
/// This process's id, as the OS it runs on numbers processes.
unsigned long processId();

/// Ties this process's life to the process that started it: when that one ends, a stop is
/// requested. False when the parent has already gone, and the program is to end at once.
/// Also lets other processes of the user read and write this one's memory.
bool watchParent();
/// Installs the handlers that turn the OS's stop requests (signals, console events) into a stop
/// request. False with a reason in `error` when that fails.
bool installStopHandlers(std::string& error);
/// Waits at most `milliseconds` for a stop request; true once one has come (and from then on).
bool waitForStop(int milliseconds);

} // namespace standin::os
