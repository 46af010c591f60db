// Replays a fuzz target's corpus without libFuzzer: feeds every file under the paths named on
// the command line (files, or folders walked recursively in name order) to
// LLVMFuzzerTestOneInput once. A broken promise aborts, which fails the test; a path that holds
// no input fails it too, so a lost corpus does not pass unnoticed.

#include "fuzz_support.h"

#include <algorithm>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <vector>

#include <unistd.h>

namespace fs = std::filesystem;

namespace {

/// The input being replayed, named when a broken promise or a sanitizer aborts the run.
char currentInput[4096] = "";

void nameInputAndAbort(int signal) {
    static constexpr char kPrefix[] = "while replaying ";
    (void)!write(STDERR_FILENO, kPrefix, sizeof kPrefix - 1);
    (void)!write(STDERR_FILENO, currentInput, std::strlen(currentInput));
    (void)!write(STDERR_FILENO, "\n", 1);
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

} // namespace

int main(int argc, char** argv) {
    std::vector<fs::path> inputs;
    for (int i = 1; i < argc; ++i) {
        const fs::path path(argv[i]);
        std::error_code error;
        if (fs::is_directory(path, error)) {
            for (const auto& entry : fs::recursive_directory_iterator(path, error))
                if (entry.is_regular_file())
                    inputs.push_back(entry.path());
        } else if (fs::is_regular_file(path, error)) {
            inputs.push_back(path);
        }
        if (error) {
            std::cerr << path << ": " << error.message() << '\n';
            return 1;
        }
    }
    if (inputs.empty()) {
        std::cerr << "no inputs to replay\n";
        return 1;
    }
    std::sort(inputs.begin(), inputs.end());
    std::signal(SIGABRT, nameInputAndAbort);
    std::signal(SIGSEGV, nameInputAndAbort);
    for (const fs::path& path : inputs) {
        const std::string name = path.string();
        std::strncpy(currentInput, name.c_str(), sizeof currentInput - 1);
        std::ifstream file(path, std::ios::binary);
        const std::vector<char> bytes{std::istreambuf_iterator<char>(file),
                                      std::istreambuf_iterator<char>()};
        if (!file.good() && !file.eof()) {
            std::cerr << path << ": cannot be read\n";
            return 1;
        }
        LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    }
    std::cout << "replayed " << inputs.size() << " inputs\n";
    return 0;
}
