// What writing one code costs against a running emulator: the look-up by name (processesNamed),
// opening the process, PokeCode through the handle and closing it, beside the floor of the
// look-up, listing /proc's process entries; and PokeCode alone through an open handle. Also the
// passes per second of the fast update's loop body for a list of 10 poke texts, each pass one
// look-up and one handle for all of them, as the code engine writes.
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
    const qsizetype nul = field.indexOf(QChar(u'\0'));
    return ExeNamePart(nul < 0 ? field : field.left(nul)).toUpper() == wanted;
}

/// The name compare of processesNamed: the same result from only the bytes before the NUL.
bool nameMatchesBeforeNul(const platform::ProcessEntry& entry, const QString& wanted) {
    return imageNameOf(entry).toUpper() == wanted;
}

/// The steps of writing one code by name, each timed apart through the same OS layer calls.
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
        writeTimes.push_back(bench::timeOnce([&] { api.writeMemory(handle, address, bytes, 2); }));
        closeTimes.push_back(bench::timeOnce([&] { api.closeHandle(handle); }));
    }
    std::printf(
        "where one code's write by name goes (medians of %d; the same OS layer calls and name "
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
    row("name compare, decoding only the bytes before the NUL (as processesNamed)", beforeNulTimes);
    row("  the same, whole 260-byte field decoded, then cut", wholeTimes);
    row("openProcess (opens /proc/PID and its mem, reads /proc/PID/maps)", openTimes);
    row("one two-byte write (a copy, as PokeCode writes it)", writeTimes);
    row("closeHandle", closeTimes);
    std::printf("\n");
}

} // namespace

int main(int argc, char** argv) {
    bench::RepsAndSeconds options{300, 2};
    if (!bench::parseRepsAndSeconds(argc, argv, options)) {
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

        const auto parsed = parsePokeText(poke);
        if (!parsed) {
            std::printf("ERROR: \"%s\" does not parse\n", qPrintable(poke));
            return 1;
        }
        // One code written as a pass of the code engine writes it, when it is the only one.
        const auto writeByName = [&] {
            const std::vector<platform::ProcessId> named = processesNamed(*api, image);
            if (named.empty())
                return PokeResult{PokeResult::NoProcess, 0};
            const platform::Handle handle =
                api->openProcess(platform::kProcessAllAccess, false, named.front());
            const PokeResult result = PokeCode(*api, handle, *parsed);
            if (handle != 0)
                api->closeHandle(handle);
            return result;
        };

        const PokeResult first = writeByName();
        if (first.kind != PokeResult::Written || readWord(*api, check, scratch) != 0xABCD)
            std::printf("ERROR: writing \"%s\" into %s did not write CD AB (status %d)\n",
                        qPrintable(poke), qPrintable(image), static_cast<int>(first.kind));

        std::size_t processes = 0;
        for (int i = 0; i < 20; ++i) { // warm the caches of both
            processes = listProcesses().size();
            writeByName();
        }
        std::vector<double> byNameTimes;
        std::vector<double> listTimes;
        std::vector<double> pokeTimes;
        for (int rep = 0; rep < options.reps; ++rep) {
            listTimes.push_back(bench::timeOnce([&] { processes = listProcesses().size(); }));
            byNameTimes.push_back(bench::timeOnce(writeByName));
            pokeTimes.push_back(bench::timeOnce([&] { PokeCode(*api, check, *parsed); }));
        }
        std::printf("one code \"%s\" (2 bytes into the stand-in %s, pid %u) beside listing /proc "
                    "(%zu process entries); %d calls of each, interleaved:\n",
                    qPrintable(poke), qPrintable(image), standIn.pid(), processes, options.reps);
        std::printf("  %-44s %10s %10s\n", "", "best", "median");
        std::printf("  %-44s %7.1f us %7.1f us\n", "look-up, open, PokeCode, close",
                    bench::best(byNameTimes) * 1e6, bench::median(byNameTimes) * 1e6);
        std::printf("  %-44s %7.1f us %7.1f us\n", "listing /proc (opendir/readdir)",
                    bench::best(listTimes) * 1e6, bench::median(listTimes) * 1e6);
        std::printf("  %-44s %10.1f %10.1f   (goal: at most 5)\n", "ratio by name / listing",
                    bench::best(byNameTimes) / bench::best(listTimes),
                    bench::median(byNameTimes) / bench::median(listTimes));
        std::printf("  %-44s %7.1f us %7.1f us\n\n", "PokeCode alone, through an open handle",
                    bench::best(pokeTimes) * 1e6, bench::median(pokeTimes) * 1e6);

        printPokeSplit(*api, image, standIn.pid(), scratch, std::min(options.reps, 100));

        // The fast update's loop body for 10 automatic codes: one look-up and one handle per
        // pass, PokeCode of each parsed poke text through it.
        std::vector<PokeText> texts;
        for (std::uint32_t i = 0; i < 10; ++i)
            if (const auto text =
                    parsePokeText(hexAddress(scratch + 0x100 + 2 * i) + QStringLiteral("-3412")))
                texts.push_back(*text);
        long passes = 0;
        const auto start = bench::Clock::now();
        double elapsed = 0;
        while ((elapsed = bench::secondsSince(start)) < options.seconds) {
            const std::vector<platform::ProcessId> named = processesNamed(*api, image);
            const platform::Handle handle =
                named.empty() ? 0
                              : api->openProcess(platform::kProcessAllAccess, false, named.front());
            for (const PokeText& text : texts)
                PokeCode(*api, handle, text);
            if (handle != 0)
                api->closeHandle(handle);
            ++passes;
        }
        bool written = true;
        for (std::uint32_t i = 0; i < 10; ++i)
            written = written && readWord(*api, check, scratch + 0x100 + 2 * i) == 0x1234;
        if (!written)
            std::printf("ERROR: the fast update's poke texts did not all reach the stand-in\n");
        std::printf("fast update loop body, 10 poke texts (one look-up, PokeCode of each), run "
                    "for %.1f s:\n",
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
