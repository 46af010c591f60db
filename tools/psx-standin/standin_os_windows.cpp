// The stand-in's OS services on Windows (and under Wine): VirtualAlloc, file mappings, the console
// control handler, and its standard input as the tie to the process that started it.

#include "standin_os.h"

#include <cstdlib>
#include <stdexcept>
#include <string>

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

namespace standin::os {

namespace {

DWORD pageProtection(Access access) {
    switch (access) {
    case Access::ReadOnly:
        return PAGE_READONLY;
    case Access::ReadWrite:
        return PAGE_READWRITE;
    case Access::None:
        break;
    }
    return PAGE_NOACCESS;
}

/// Set once a stop has been requested; manual reset, so it stays set.
HANDLE stopEvent() {
    static const HANDLE event = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    return event;
}

BOOL WINAPI onConsoleEvent(DWORD) {
    ::SetEvent(stopEvent());
    return TRUE;
}

/// Reads the standard input until it ends: the launcher keeps the other end of that pipe open for
/// as long as it runs, so the end of input means the launcher has gone (or wants this one gone).
DWORD WINAPI watchInput(void*) {
    const HANDLE input = ::GetStdHandle(STD_INPUT_HANDLE);
    char buffer[256];
    DWORD got = 0;
    while (::ReadFile(input, buffer, sizeof buffer, &got, nullptr) && got > 0) {
    }
    ::SetEvent(stopEvent());
    return 0;
}

std::string narrow(const wchar_t* text) {
    const int size = ::WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    if (size <= 1)
        return {};
    std::string out(static_cast<std::size_t>(size), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), size, nullptr, nullptr);
    out.resize(static_cast<std::size_t>(size - 1));
    return out;
}

std::wstring widen(const std::string& text) {
    const int size = ::MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, nullptr, 0);
    if (size <= 1)
        return {};
    std::wstring out(static_cast<std::size_t>(size), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, out.data(), size);
    out.resize(static_cast<std::size_t>(size - 1));
    return out;
}

} // namespace

SharedMemory::SharedMemory(const std::string& name, std::size_t size) : name_(name) {
    const std::wstring wideName = widen(name);
    const std::uint64_t size64 = size;
    const HANDLE mapping = ::CreateFileMappingW(
        INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, static_cast<DWORD>(size64 >> 32),
        static_cast<DWORD>(size64), wideName.empty() ? nullptr : wideName.c_str());
    const DWORD error = ::GetLastError();
    const std::string what = name.empty() ? "anonymous shared memory" : "shared memory " + name;
    if (mapping == nullptr)
        throw std::runtime_error("cannot create " + what + ": error " + std::to_string(error));
    if (error == ERROR_ALREADY_EXISTS) { // opened another process's object instead
        ::CloseHandle(mapping);
        throw std::runtime_error("cannot create " + what + ": the name is taken");
    }
    handle_ = reinterpret_cast<std::intptr_t>(mapping);
}

SharedMemory::~SharedMemory() {
    // A named mapping goes away with its last handle and view.
    ::CloseHandle(reinterpret_cast<HANDLE>(handle_));
}

void* SharedMemory::mapAt(std::uint64_t address, std::size_t size, Access access) {
    void* wanted = reinterpret_cast<void*>(static_cast<std::uintptr_t>(address));
    const DWORD viewAccess = access == Access::ReadWrite ? FILE_MAP_WRITE : FILE_MAP_READ;
    void* got =
        ::MapViewOfFileEx(reinterpret_cast<HANDLE>(handle_), viewAccess, 0, 0, size, wanted);
    if (got != nullptr && got != wanted) {
        ::UnmapViewOfFile(got);
        return nullptr;
    }
    return got;
}

void SharedMemory::unmap(void* at, std::size_t) {
    ::UnmapViewOfFile(at);
}

void* mapAt(std::uint64_t address, std::size_t size, Access access) {
    void* wanted = reinterpret_cast<void*>(static_cast<std::uintptr_t>(address));
    void* got = ::VirtualAlloc(wanted, size, MEM_RESERVE | MEM_COMMIT, pageProtection(access));
    if (got == nullptr)
        return nullptr;
    if (got != wanted) {
        ::VirtualFree(got, 0, MEM_RELEASE);
        return nullptr;
    }
    return got;
}

bool protect(void* at, std::size_t size, Access access) {
    DWORD old = 0;
    return ::VirtualProtect(at, size, pageProtection(access), &old) != FALSE;
}

void release(void* at, std::size_t) {
    ::VirtualFree(at, 0, MEM_RELEASE);
}

std::string imageName(const char* argv0) {
    wchar_t path[MAX_PATH + 1];
    const DWORD length = ::GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::string full = length > 0 && length < MAX_PATH ? narrow(path) : std::string(argv0);
    const auto separator = full.find_last_of("\\/");
    return separator == std::string::npos ? full : full.substr(separator + 1);
}

unsigned long processId() {
    return ::GetCurrentProcessId();
}

bool watchParent() {
    // A launcher that wants the tie says so (the test launcher does) and hands in a pipe as the
    // standard input; a stand-in started by hand reads nothing from its console.
    if (!std::getenv("TOBIMARU_STANDIN_PARENT"))
        return true;
    const HANDLE thread = ::CreateThread(nullptr, 0, watchInput, nullptr, 0, nullptr);
    if (thread == nullptr)
        return false;
    ::CloseHandle(thread);
    return true;
}

bool installStopHandlers(std::string& error) {
    if (stopEvent() == nullptr || !::SetConsoleCtrlHandler(onConsoleEvent, TRUE)) {
        error = "error " + std::to_string(::GetLastError());
        return false;
    }
    return true;
}

bool waitForStop(int milliseconds) {
    return ::WaitForSingleObject(stopEvent(), static_cast<DWORD>(milliseconds)) == WAIT_OBJECT_0;
}

} // namespace standin::os
