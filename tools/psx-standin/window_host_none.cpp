// Builds without a window system (the Windows stand-in is headless): the stand-in always runs
// without a window.

#include "window_host.h"

namespace standin {

bool canShowWindow() {
    return false;
}

int runWithWindow(int, char**, Game&, const std::string&, std::uint64_t, int) {
    return 1;
}

} // namespace standin
