// The stand-in's OS services on Linux: mmap, memfd and POSIX shared memory, /proc, prctl and
// signals.

#include "standin_os.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string_view>

#include <fcntl.h>
#include <poll.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace standin::os {

namespace {

int protection(Access access) {
    switch (access) {
    case Access::ReadOnly:
        return PROT_READ;
    case Access::ReadWrite:
        return PROT_READ | PROT_WRITE;
    case Access::None:
        break;
    }
    return PROT_NONE;
}

int stopPipe[2] = {-1, -1};

void onStopSignal(int) {
    const int saved = errno;
    [[maybe_unused]] ssize_t n = ::write(stopPipe[1], "x", 1);
    errno = saved;
}

/// Maps at exactly `address` and nowhere else; nullptr when something is in the way.
void* mapExactly(std::uint64_t address, std::size_t size, int prot, int flags, int fd) {
    void* wanted = reinterpret_cast<void*>(static_cast<std::uintptr_t>(address));
    void* got = ::mmap(wanted, size, prot, flags | MAP_FIXED_NOREPLACE, fd, 0);
    if (got == MAP_FAILED)
        return nullptr;
    if (got != wanted) { // a kernel that does not know the flag took it as a hint
        ::munmap(got, size);
        return nullptr;
    }
    return got;
}

} // namespace

void* mapAt(std::uint64_t address, std::size_t size, Access access) {
    return mapExactly(address, size, protection(access), MAP_PRIVATE | MAP_ANONYMOUS, -1);
}

bool protect(void* at, std::size_t size, Access access) {
    return ::mprotect(at, size, protection(access)) == 0;
}

void release(void* at, std::size_t size) {
    ::munmap(at, size);
}

SharedMemory::SharedMemory(const std::string& name, std::size_t size) : name_(name) {
    // A POSIX shared-memory name is one path component after a slash.
    const std::string path = '/' + name;
    const int fd = name.empty() ? ::memfd_create("console-ram", MFD_CLOEXEC)
                                : ::shm_open(path.c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
    const std::string what = name.empty() ? "anonymous shared memory" : "shared memory " + name;
    if (fd < 0)
        throw std::runtime_error("cannot create " + what + ": " + std::strerror(errno));
    if (::ftruncate(fd, static_cast<off_t>(size)) != 0) {
        const int error = errno;
        ::close(fd);
        if (!name.empty())
            ::shm_unlink(path.c_str());
        throw std::runtime_error("cannot size " + what + ": " + std::strerror(error));
    }
    handle_ = fd;
}

SharedMemory::~SharedMemory() {
    ::close(static_cast<int>(handle_));
    if (!name_.empty())
        ::shm_unlink(('/' + name_).c_str());
}

void* SharedMemory::mapAt(std::uint64_t address, std::size_t size, Access access) {
    return mapExactly(address, size, protection(access), MAP_SHARED, static_cast<int>(handle_));
}

void SharedMemory::unmap(void* at, std::size_t size) {
    ::munmap(at, size);
}

std::string imageName(const char* argv0) {
    char path[PATH_MAX];
    ssize_t length = ::readlink("/proc/self/exe", path, sizeof path - 1);
    std::string_view full = length > 0 ? std::string_view(path, static_cast<std::size_t>(length))
                                       : std::string_view(argv0);
    auto slash = full.rfind('/');
    return std::string(slash == std::string_view::npos ? full : full.substr(slash + 1));
}

unsigned long processId() {
    return static_cast<unsigned long>(::getpid());
}

bool watchParent() {
    // End with the parent. The parent may have ended before the request took effect: a parent
    // that says who it is (the test launcher does) is checked too.
    const pid_t parent = ::getppid();
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (::getppid() != parent)
        return false;
    if (const char* expected = std::getenv("TOBIMARU_STANDIN_PARENT"))
        if (std::atol(expected) != parent)
            return false;
    // Let any process of this user attach, as to an emulator started from a desktop, also where
    // ptrace is limited to descendants.
    ::prctl(PR_SET_PTRACER, PR_SET_PTRACER_ANY, 0, 0, 0);
    return true;
}

bool installStopHandlers(std::string& error) {
    if (::pipe2(stopPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        error = std::strerror(errno);
        return false;
    }
    struct sigaction action {};
    action.sa_handler = onStopSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    if (::sigaction(SIGTERM, &action, nullptr) != 0 || ::sigaction(SIGINT, &action, nullptr) != 0 ||
        ::sigaction(SIGHUP, &action, nullptr) != 0) {
        error = std::strerror(errno);
        return false;
    }
    return true;
}

bool waitForStop(int milliseconds) {
    // The byte a signal wrote stays in the pipe, so every later wait sees it too.
    pollfd stop{stopPipe[0], POLLIN, 0};
    int polled;
    while ((polled = ::poll(&stop, 1, milliseconds)) < 0 && errno == EINTR) {
    }
    return polled > 0;
}

} // namespace standin::os
