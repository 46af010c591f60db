/*
 * Starts a child with CreateProcessW on two anonymous pipes and ends it by closing its input, with
 * TerminateProcess as the last resort. The constructor sets the extra variables in this process,
 * builds one quoted command line and passes on the child's pipe ends; readLine then polls for
 * output. State::process is non-null from a successful start until stop has collected the exit
 * status, and running and stop both go by it.
 */
#include "standin_process.h"

#include <stdexcept>
#include <thread>

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

namespace tobimaru::test {

namespace {

std::runtime_error systemFailure(const std::string& what) {
    return std::runtime_error("stand-in: " + what + ": error " + std::to_string(::GetLastError()));
}

std::wstring widen(const std::string& text) {
    // With length -1 the size counts the closing null, cut off again below: "abc" gives 4, then 3
    // characters. A failed conversion gives 0 and ends as an empty string.
    const int size = ::MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, nullptr, 0);
    std::wstring out(static_cast<std::size_t>(size > 0 ? size : 1), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, out.data(), size);
    out.resize(out.size() - 1);
    return out;
}

/// One argument quoted for CreateProcess (the rules the C runtime parses by).
std::wstring quoted(const std::wstring& arg) {
    std::wstring out = L"\"";
    std::size_t backslashes = 0;
    for (wchar_t c : arg) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        // Backslashes count as escapes only before a quote: one before a quote becomes three and
        // the quote, one before a letter stays single.
        out.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
        backslashes = 0;
        out.push_back(c);
    }
    out.append(backslashes * 2, L'\\');
    out.push_back(L'"');
    return out;
}

void closeHandle(HANDLE& handle) {
    if (handle != nullptr)
        ::CloseHandle(handle);
    handle = nullptr;
}

} // namespace

struct ChildProcess::State {
    HANDLE process = nullptr;
    DWORD pid = 0;
    HANDLE output = nullptr; // read end of the child's standard output
    HANDLE input = nullptr;  // write end of the child's standard input
    int status = -1;
};

ChildProcess::ChildProcess(const std::vector<std::string>& args,
                           const std::vector<std::string>& extraEnvironment)
    : state_(std::make_unique<State>()) {
    // The child inherits our environment; what it needs in addition is the same for every
    // child, so it is set here for good.
    for (const std::string& item : extraEnvironment) {
        // Split at the first '=', so the value may hold more of them.
        const auto equals = item.find('=');
        ::SetEnvironmentVariableW(widen(item.substr(0, equals)).c_str(),
                                  widen(item.substr(equals + 1)).c_str());
    }
    SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE childOutput = nullptr;
    HANDLE childInput = nullptr;
    if (!::CreatePipe(&state_->output, &childOutput, &inheritable, 0))
        throw systemFailure("cannot create a pipe");
    if (!::CreatePipe(&childInput, &state_->input, &inheritable, 0)) {
        closeHandle(state_->output);
        closeHandle(childOutput);
        throw systemFailure("cannot create a pipe");
    }
    // Only the child's ends are inherited.
    ::SetHandleInformation(state_->output, HANDLE_FLAG_INHERIT, 0);
    ::SetHandleInformation(state_->input, HANDLE_FLAG_INHERIT, 0);

    std::wstring commandLine;
    for (const std::string& arg : args)
        commandLine += (commandLine.empty() ? L"" : L" ") + quoted(widen(arg));
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = childInput;
    startup.hStdOutput = childOutput;
    startup.hStdError = ::GetStdHandle(STD_ERROR_HANDLE);
    PROCESS_INFORMATION started{};
    const std::wstring program = widen(args.at(0));
    // With the program named separately, no search or added extension applies, so an image called
    // TNKXFS.DAT can be started. CreateProcessW may write to the command line, hence the mutable
    // buffer.
    const BOOL ok = ::CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, TRUE, 0,
                                     nullptr, nullptr, &startup, &started);
    // Saved before closing the handles, which can overwrite it, and set again for systemFailure.
    const DWORD error = ::GetLastError();
    // While we held the child's output end open, PeekNamedPipe would not fail when the child ends,
    // and readLine would wait out its timeout.
    closeHandle(childOutput);
    closeHandle(childInput);
    if (!ok) {
        closeHandle(state_->output);
        closeHandle(state_->input);
        ::SetLastError(error);
        throw systemFailure("cannot start " + args[0]);
    }
    ::CloseHandle(started.hThread);
    state_->process = started.hProcess;
    state_->pid = started.dwProcessId;
}

ChildProcess::~ChildProcess() {
    stop();
}

std::string ChildProcess::readLine(std::chrono::milliseconds timeout) {
    // Anonymous pipes cannot be waited on: look for output every few milliseconds.
    std::string line;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (line.find('\n') == std::string::npos && std::chrono::steady_clock::now() < deadline) {
        DWORD available = 0;
        if (!::PeekNamedPipe(state_->output, nullptr, 0, nullptr, &available, nullptr))
            break; // the child has ended and its end of the pipe is closed
        if (available == 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            continue;
        }
        char buffer[256];
        DWORD got = 0;
        // Asks for no more than is waiting, at most 256 bytes, so the read does not block past the
        // deadline.
        if (!::ReadFile(state_->output, buffer,
                        sizeof buffer < available ? sizeof buffer : available, &got, nullptr) ||
            got == 0)
            break;
        line.append(buffer, got);
    }
    return line;
}

std::uint32_t ChildProcess::pid() const {
    return state_->pid;
}

std::uint32_t ChildProcess::ownPid() {
    return ::GetCurrentProcessId();
}

bool ChildProcess::running() const {
    return state_->process != nullptr;
}

int ChildProcess::stop() {
    if (state_->process != nullptr) {
        closeHandle(state_->input); // the stand-in ends when its input ends
        // No signal is sent here: closing the input is the request to end, and after 10 s the
        // child is ended with status 1.
        if (::WaitForSingleObject(state_->process, 10000) != WAIT_OBJECT_0) {
            ::TerminateProcess(state_->process, 1);
            ::WaitForSingleObject(state_->process, INFINITE);
        }
        DWORD code = 0;
        state_->status = ::GetExitCodeProcess(state_->process, &code) ? static_cast<int>(code) : -1;
        closeHandle(state_->process);
    }
    closeHandle(state_->input);
    closeHandle(state_->output);
    return state_->status;
}

} // namespace tobimaru::test
