// What one PokeCode costs against a running emulator, beside the floor of its process lookup:
// listing /proc's process entries. Also the passes per second of the fast update's loop body
// for a list of 10 poke texts.
//
// Options: --reps=N (default 300 timed calls of each), --seconds=S (default 2, fast update).

#include "bench_support.h"

#include "codes/poke_code.h"
#include "process/ansi_text.h"
#include "process/process_snapshot.h"
#include "process/process_table.h"
#include "standin.h"
#include "standin_layout.h"

#include <QString>
#include <QStringList>

#include <algorithm>
#include <charconv>
#include <cstring>
#include <string>
#include <string_view>

#include <dirent.h>
#include <unistd.h>

namespace {

using namespace tobimaru;

struct Options {
    int reps = 300;
    double seconds = 2;
};

bool parseOptions(int argc, char** argv, Options& options) {
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        const bool known =
            (bench::numberOption(arg, "--reps=", options.reps) && options.reps >= 1) ||
            (bench::numberOption(arg, "--seconds=", options.seconds) && options.seconds > 0);
        if (!known)
            return false;
    }
    return true;
}

bool allDigits(const char* name) {
    if (!*name)
        return false;
    for (; *name; ++name)
        if (*name < '0' || *name > '9')
            return false;
    return true;
}

/// The floor of a lookup by name: the numeric entries of /proc, nothing read inside them.
std::vector<std::uint32_t> listProcesses() {
    std::vector<std::uint32_t> pids;
    DIR* dir = ::opendir("/proc");
    if (!dir)
        return pids;
    while (const dirent* item = ::readdir(dir))
        if (allDigits(item->d_name))
            pids.push_back(static_cast<std::uint32_t>(std::strtoul(item->d_name, nullptr, 10)));
    ::closedir(dir);
    return pids;
}

QString hexAddress(std::uint32_t address) {
    return QString::number(address, 16).toUpper();
}

std::uint16_t readWord(platform::ProcessApi& api, platform::Handle handle, std::uint32_t at) {
    std::uint8_t bytes[2] = {};
    api.readMemory(handle, at, bytes, 2);
    return static_cast<std::uint16_t>(bytes[0] | bytes[1] << 8);
}

/// A name compare for one snapshot entry that decodes the whole 260-byte field and then cuts
/// it at the NUL.
bool nameMatchesWholeField(const platform::ProcessEntry& entry, const QString& wanted) {
    const QString field = ansiToText(QByteArrayView(entry.exeFile.data(), entry.exeFile.size()));
    return ExeNamePart(CutNull(field)).toUpper() == wanted;
}

/// The name compare of OpenProcessByName: the same result from only the bytes before the NUL.
bool nameMatchesBeforeNul(const platform::ProcessEntry& entry, const QString& wanted) {
    return imageNameOf(entry).toUpper() == wanted;
}

/// The steps of one PokeCode, each timed apart through the same OS layer calls.
void printPokeSplit(platform::ProcessApi& api, const QString& image, std::uint32_t pid,
                    std::uint32_t address, int reps) {
    const QString wanted = image.toUpper();
    std::vector<double> snapshotTimes, entriesTimes, readlinkTimes, wholeTimes, beforeNulTimes,
        openTimes, writeTimes, closeTimes;
    std::size_t returned = 0;
    std::size_t visited = 0;
    std::size_t listed = 0;
    for (int rep = 0; rep < reps; ++rep) {
        platform::SnapshotHandle snapshot = platform::kInvalidSnapshot;
        snapshotTimes.push_back(bench::timeOnce([&] { snapshot = api.createProcessSnapshot(); }));
        std::vector<platform::ProcessEntry> entries;
        entriesTimes.push_back(bench::timeOnce([&] {
            forEachSnapshotEntry(api, snapshot, [&](const platform::ProcessEntry& entry) {
                entries.push_back(entry);
                return entry.processId != pid;
            });
        }));
        api.closeSnapshot(snapshot);
        returned = entries.size();

        // Every /proc entry up to the stand-in, as the backend visits them (kernel threads and
        // processes that ended are passed over, each after its failed link read).
        const std::vector<std::uint32_t> pids = listProcesses();
        listed = pids.size();
        const auto at = std::find(pids.begin(), pids.end(), pid);
        visited = static_cast<std::size_t>(at - pids.begin()) + (at != pids.end());
        char target[4096];
        readlinkTimes.push_back(bench::timeOnce([&] {
            for (std::size_t i = 0; i < visited; ++i) {
                const std::string link = "/proc/" + std::to_string(pids[i]) + "/exe";
                [[maybe_unused]] const ssize_t n = ::readlink(link.c_str(), target, sizeof target);
            }
        }));

        int matches = 0;
        wholeTimes.push_back(bench::timeOnce([&] {
            for (const platform::ProcessEntry& e : entries)
                matches += nameMatchesWholeField(e, wanted);
        }));
        beforeNulTimes.push_back(bench::timeOnce([&] {
            for (const platform::ProcessEntry& e : entries)
                matches -= nameMatchesBeforeNul(e, wanted);
        }));
        if (matches != 0)
            std::printf("MISMATCH: the two name compares disagree\n");

        platform::Handle handle = 0;
        openTimes.push_back(bench::timeOnce(
            [&] { handle = api.openProcess(platform::kProcessAllAccess, false, pid); }));
        const std::uint8_t bytes[2] = {0xCD, 0xAB};
        writeTimes.push_back(bench::timeOnce([&] {
            api.writeMemory(handle, address, &bytes[0], 1);
            api.writeMemory(handle, address + 1, &bytes[1], 1);
        }));
        closeTimes.push_back(bench::timeOnce([&] { api.closeHandle(handle); }));
    }
    std::printf("where one PokeCode's time goes (medians of %d; the same OS layer calls and name "
                "compares, timed apart):\n",
                reps);
    auto row = [](const std::string& what, const std::vector<double>& times) {
        std::printf("  %-66s %7.1f us\n", what.c_str(), bench::median(times) * 1e6);
    };
    row("createProcessSnapshot (lists /proc, " + std::to_string(listed) + " entries)",
        snapshotTimes);
    row("processFirst/Next up to the stand-in: " + std::to_string(returned) +
            " entries returned, " + std::to_string(visited) + " /proc entries visited",
        entriesTimes);
    row("  floor: one readlink(/proc/PID/exe) per visited entry", readlinkTimes);
    row("name compare, decoding only the bytes before the NUL (as OpenProcessByName)",
        beforeNulTimes);
    row("  the same, whole 260-byte field decoded, then cut", wholeTimes);
    row("openProcess (opens /proc/PID and its mem, reads /proc/PID/maps)", openTimes);
    row("two one-byte writes", writeTimes);
    row("closeHandle", closeTimes);
    std::printf("\n");
}

} // namespace

int main(int argc, char** argv) {
    Options options;
    if (!parseOptions(argc, argv, options)) {
        std::fprintf(stderr, "usage: %s [--reps=N] [--seconds=S]\n", argv[0]);
        return 2;
    }
    bench::printMachineNote();
    try {
        test::StandIn standIn(test::StandIn::Image::Tnkxfs);
        auto api = platform::createNativeProcessApi();
        const platform::Handle check =
            api->openProcess(platform::kProcessAllAccess, false, standIn.pid());
        const QString image =
            QString::fromLatin1(test::StandIn::imageName(test::StandIn::Image::Tnkxfs));
        const std::uint32_t scratch = standIn.ram() + standin::kScratchOffset;
        const QString poke = hexAddress(scratch) + QStringLiteral("-CDAB");

        const PokeResult first = PokeCode(*api, image, poke, standIn.pid());
        if (first.kind != PokeResult::Written || readWord(*api, check, scratch) != 0xABCD)
            std::printf("ERROR: PokeCode(\"%s\", \"%s\") did not write CD AB (status %d)\n",
                        qPrintable(image), qPrintable(poke), static_cast<int>(first.kind));

        std::size_t processes = 0;
        for (int i = 0; i < 20; ++i) { // warm the caches of both
            processes = listProcesses().size();
            PokeCode(*api, image, poke, standIn.pid());
        }
        std::vector<double> pokeTimes;
        std::vector<double> listTimes;
        for (int rep = 0; rep < options.reps; ++rep) {
            listTimes.push_back(bench::timeOnce([&] { processes = listProcesses().size(); }));
            pokeTimes.push_back(
                bench::timeOnce([&] { PokeCode(*api, image, poke, standIn.pid()); }));
        }
        std::printf("one PokeCode of \"%s\" (2 bytes into the stand-in %s, pid %u) beside listing "
                    "/proc (%zu process entries); %d calls of each, interleaved:\n",
                    qPrintable(poke), qPrintable(image), standIn.pid(), processes, options.reps);
        std::printf("  %-40s %10s %10s\n", "", "best", "median");
        std::printf("  %-40s %7.1f us %7.1f us\n", "PokeCode", bench::best(pokeTimes) * 1e6,
                    bench::median(pokeTimes) * 1e6);
        std::printf("  %-40s %7.1f us %7.1f us\n", "listing /proc (opendir/readdir)",
                    bench::best(listTimes) * 1e6, bench::median(listTimes) * 1e6);
        std::printf("  %-40s %10.1f %10.1f   (goal: at most 5)\n\n", "ratio PokeCode / listing",
                    bench::best(pokeTimes) / bench::best(listTimes),
                    bench::median(pokeTimes) / bench::median(listTimes));

        printPokeSplit(*api, image, standIn.pid(), scratch, std::min(options.reps, 100));

        // The fast update's loop body for 10 automatic codes: PokeCode of each poke text.
        QStringList texts;
        for (std::uint32_t i = 0; i < 10; ++i)
            texts << hexAddress(scratch + 0x100 + 2 * i) + QStringLiteral("-3412");
        long passes = 0;
        const auto start = bench::Clock::now();
        double elapsed = 0;
        while ((elapsed = bench::secondsSince(start)) < options.seconds) {
            for (const QString& text : texts)
                PokeCode(*api, image, text, standIn.pid());
            ++passes;
        }
        bool written = true;
        for (std::uint32_t i = 0; i < 10; ++i)
            written = written && readWord(*api, check, scratch + 0x100 + 2 * i) == 0x1234;
        if (!written)
            std::printf("ERROR: the fast update's poke texts did not all reach the stand-in\n");
        std::printf("fast update loop body, 10 poke texts (PokeCode of each), run for %.1f s:\n",
                    elapsed);
        std::printf("  %ld passes: %.0f passes/s, %.0f PokeCode/s, %.0f us per pass\n", passes,
                    passes / elapsed, 10 * passes / elapsed, elapsed * 1e6 / passes);
        api->closeHandle(check);
    } catch (const std::exception& error) {
        std::printf("ERROR: %s\n", error.what());
        return 1;
    }
    return 0;
}
