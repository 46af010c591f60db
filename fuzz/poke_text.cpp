// Poke texts: reading and writing them (parsePokeText, formatPokeText), and carrying them out
// with PokeCode on the fake backend, whose process has a small window of memory at the address
// the worked examples use. Input: the poke text as UTF-8.

#include "codes/poke_text.h"
#include "codes/poke_code.h"
#include "fake/fake_process_api.h"
#include "fuzz_support.h"

#include <vector>

using namespace tobimaru;
using tobimaru::fuzz::require;

namespace {

constexpr platform::ProcessId kPid = 42;
const QString kImageName = QStringLiteral("TNKXFS.DAT");
/// The memory the fake process has: a small window, so that a long range stops at its end soon.
constexpr std::uint64_t kWindowBase = 0xA2D500;
constexpr std::uint64_t kWindowSize = 0x100;
constexpr std::uint8_t kUntouched = 0xEE;

platform::FakeProcessApi& fakeApi() {
    static platform::FakeProcessApi* api = [] {
        auto* made = new platform::FakeProcessApi;
        made->addProcess(kPid, "C:\\PSX\\TNKXFS.DAT");
        made->addRegion(kPid, kWindowBase, kWindowSize, platform::protect::ReadWrite,
                        platform::RegionState::Commit, kUntouched);
        return made;
    }();
    return *api;
}

void checkRoundTrip(const std::optional<PokeText>& poke) {
    if (!poke)
        return;
    require(poke->data.size() % 2 == 0, "parsed data has whole bytes");
    require(poke->start >= 0 && poke->last >= 0, "addresses are addresses");
    const QString formatted = formatPokeText(*poke);
    const auto reread = parsePokeText(formatted);
    require(reread.has_value(), "a formatted poke text parses");
    require(*reread == *poke, "a formatted poke text reads back as the same instruction");
    require(formatPokeText(*reread) == formatted, "the formatted form is canonical");
}

/// Carries the text out in the fake process and checks what the writer promises.
void checkWrite(const std::optional<PokeText>& poke) {
    platform::FakeProcessApi& api = fakeApi();
    // The process lives for the whole run: its call counters (ints) would overflow after a
    // few million inputs.
    api.counters = {};
    const std::vector<std::uint8_t> before(kWindowSize, kUntouched);
    api.poke(kPid, kWindowBase, before);

    if (!poke)
        return; // nothing to write: the writer takes only parsed poke texts
    const std::vector<platform::ProcessId> named = processesNamed(api, kImageName);
    require(named == std::vector<platform::ProcessId>{kPid}, "the process is found by its name");
    const platform::Handle handle = api.openProcess(platform::kProcessAllAccess, false, kPid);
    const PokeResult result = PokeCode(api, handle, *poke);
    api.closeHandle(handle);
    require(result.kind != PokeResult::NoProcess, "the handle is the process's");
    require(result.bytesWritten >= 0, "a count of bytes");
    if (result.kind == PokeResult::FormatError) {
        require(result.bytesWritten == 0, "a data part that is not hex writes nothing");
        require(api.peek(kPid, kWindowBase, kWindowSize) == before, "nothing was written");
        return;
    }
    if (result.kind != PokeResult::Written || poke->last < poke->start)
        return;
    // Every byte went out: the last copy lies whole in the window, nothing outside the copies
    // changed, and the last copy holds the data (no later copy writes over it).
    const std::int64_t width = poke->byteCount();
    const WideAdrs lastCopy =
        poke->step == 0 ? poke->start
                        : poke->start + (poke->last - poke->start) / poke->step * poke->step;
    const auto window = api.peek(kPid, kWindowBase, kWindowSize);
    for (std::int64_t k = 0; k < width; ++k) {
        const auto at = static_cast<std::size_t>(lastCopy + k - static_cast<WideAdrs>(kWindowBase));
        require(at < window.size(), "the last copy lies in the window");
        require(window[at] == poke->byteAt(static_cast<int>(k)), "the last copy holds the data");
    }
    for (std::size_t at = 0; at < window.size(); ++at) {
        const auto address = static_cast<WideAdrs>(kWindowBase + at);
        require(window[at] == kUntouched || (address >= poke->start && address < lastCopy + width),
                "nothing outside the copies changes");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QString text = fuzz::Input(data, size).text();
    const auto poke = parsePokeText(text);
    checkRoundTrip(poke);
    checkWrite(poke);
    return 0;
}
