// The stand-in emulator, seen from outside through the Linux backend and /proc: the kernel table
// lies exactly where each option puts it and nowhere else, the RAM takes the shapes the options
// give it, the game runs, any file name works, and the stand-in ends with its parent.

#include "platform/linux/linux_process_api.h"
#include "standin.h"
#include "standin_layout.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace tobimaru::test {
namespace {

using platform::RemoteAddress;

struct ScanResult {
    // Sets, because a signature short enough to lie wholly in the overlap is found in two
    // neighbouring chunks and must count once.
    std::set<std::uint64_t> first;  // addresses of the first signature
    std::set<std::uint64_t> second; // addresses of the second
    // Regions skipped for their size are not counted, so this is a figure for comparing two scans
    // rather than the full amount of readable memory.
    std::uint64_t readableBytes = 0;
};

/// Reads every readable byte of the target's space region by region, in 64 KiB chunks that overlap
/// by the longest signature, and notes where the signatures occur.
ScanResult scanWholeSpace(platform::ProcessApi& api, platform::Handle handle) {
    constexpr std::size_t kChunk = 0x10000;
    // One byte less than the signature is enough: if n bytes do not fit in a chunk, at most n-1 of
    // them are in it, and the next chunk then begins early enough to hold the signature whole.
    constexpr std::size_t kOverlap = sizeof standin::kFirstSignature - 1;
    ScanResult result;
    std::vector<std::uint8_t> buffer(kChunk);
    // Searches just the first `count` bytes, since a shorter read leaves old bytes of the previous
    // chunk behind them. Going on from the byte after a hit also finds occurrences that overlap.
    auto find = [&](const std::uint8_t* pattern, std::size_t length, std::uint64_t base,
                    std::size_t count, std::set<std::uint64_t>& out) {
        for (auto at = buffer.begin();
             (at = std::search(at, buffer.begin() + count, pattern, pattern + length)) !=
             buffer.begin() + count;
             ++at)
            out.insert(base + (at - buffer.begin()));
    };
    // Kept in 64 bits so that it can reach an end of 0x100000000; a 32-bit counter would wrap to 0
    // there and the scan would start over.
    std::uint64_t address = 0;
    const std::uint64_t spaceEnd = api.userSpaceEnd(handle);
    while (address < spaceEnd) {
        platform::RegionInfo region;
        if (!api.queryRegion(handle, static_cast<RemoteAddress>(address), region)) {
            ADD_FAILURE() << "region query failed at " << address;
            break;
        }
        const std::uint64_t end = region.baseAddress + region.regionSize;
        // A region above 4 GiB is a reservation (a sanitizer's shadow memory when the stand-in
        // is built with one), terabytes of untouched pages: the stand-in keeps nothing there.
        constexpr std::uint64_t kReservation = std::uint64_t{4} << 30;
        if (platform::isReadable(region) && region.regionSize <= kReservation) {
            // The loop ends through the break below. A region of 0x18000 bytes takes two reads:
            // 0x10000 bytes, then the remaining 0x8000 plus the overlap.
            for (std::uint64_t at = address; at < end;) {
                const std::size_t want =
                    static_cast<std::size_t>(std::min<std::uint64_t>(kChunk, end - at));
                const std::size_t got =
                    api.readMemory(handle, static_cast<RemoteAddress>(at), buffer.data(), want);
                EXPECT_EQ(got, want) << "short read in a readable region at " << at;
                find(standin::kFirstSignature, sizeof standin::kFirstSignature, at, got,
                     result.first);
                find(standin::kSecondSignature, sizeof standin::kSecondSignature, at, got,
                     result.second);
                if (got < want || at + got >= end) {
                    // Measured from where the region's scan began rather than summed from the
                    // reads, which would count the overlapping bytes twice.
                    result.readableBytes += at + got - address;
                    break;
                }
                // Reached just after a full chunk with more of the region to come, so `got` is
                // kChunk here and the step is positive.
                at += got - kOverlap;
            }
        }
        // A region that does not reach past the address asked about would keep the scan on the
        // same spot forever.
        if (end <= address)
            break;
        address = end;
    }
    return result;
}

constexpr std::uint64_t kFourGiB = 0x100000000ULL;

/// The stand-in's memory through /proc/PID/mem, at any 64-bit address: the backend under test
/// reaches only the 32-bit space.
class ProcMemory {
public:
    // A failed open throws nothing and leaves fd_ at -1, so a test has to check open() before it
    // reads or writes.
    explicit ProcMemory(std::uint32_t pid)
        : fd_(::open(("/proc/" + std::to_string(pid) + "/mem").c_str(), O_RDWR | O_CLOEXEC)) {}
    ~ProcMemory() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    // A copy would hold the same descriptor, and the second destructor would close it again,
    // perhaps after the number had been given to another file.
    ProcMemory(const ProcMemory&) = delete;
    ProcMemory& operator=(const ProcMemory&) = delete;

    bool open() const { return fd_ >= 0; }
    /// The bytes at `address`; fewer (none) where they cannot be read.
    std::vector<std::uint8_t> read(std::uint64_t address, std::size_t count) const {
        // pread gives -1 for an unmapped address and may stop early at the end of a mapping. The
        // vector shrinks to what arrived, so comparing it with the expected bytes also checks the
        // length.
        std::vector<std::uint8_t> bytes(count);
        const ssize_t got = ::pread(fd_, bytes.data(), count, static_cast<off_t>(address));
        bytes.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
        return bytes;
    }
    // Puts the value together from little-endian bytes: 0x30 0x75 becomes 0x30 | 0x75 << 8 =
    // 0x7530, which is 30000. After a short read the missing high bytes count as zero and the test
    // is marked as failed, but it runs on.
    template <typename T> T value(std::uint64_t address) const {
        T out{};
        const std::vector<std::uint8_t> bytes = read(address, sizeof out);
        EXPECT_EQ(bytes.size(), sizeof out) << "cannot read at " << std::hex << address;
        for (std::size_t i = 0; i < bytes.size(); ++i)
            out = static_cast<T>(out | static_cast<T>(bytes[i]) << (8 * i));
        return out;
    }
    // A partial write counts as a failure too, although its first bytes have then reached the
    // target.
    bool write(std::uint64_t address, const std::vector<std::uint8_t>& bytes) const {
        return ::pwrite(fd_, bytes.data(), bytes.size(), static_cast<off_t>(address)) ==
               static_cast<ssize_t>(bytes.size());
    }

private:
    int fd_;
};

/// One line of /proc/PID/maps.
struct Mapping {
    std::uint64_t start = 0;
    // Exclusive, as the kernel prints it: the first address after the mapping.
    std::uint64_t end = 0;
    std::string perms; // "rw-s" and the like
    // Two mappings with the same inode and path are taken as views of one object.
    std::uint64_t inode = 0;
    std::string path;
};

// Reads the list afresh on each call, so the result describes that moment. Gives nullopt when no
// mapping holds the address, and also when the list cannot be opened because the process has gone.
std::optional<Mapping> mappingAt(std::uint32_t pid, std::uint64_t address) {
    std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
    for (std::string line; std::getline(maps, line);) {
        std::istringstream fields(line);
        Mapping mapping;
        char dash = 0;
        std::string offset, device;
        // Addresses are hexadecimal and the inode is decimal, hence the switch back to std::dec;
        // without it inode 1234 would be read as 0x1234. The character between the two addresses
        // is taken up by `dash`.
        fields >> std::hex >> mapping.start >> dash >> mapping.end >> mapping.perms >> offset >>
            device >> std::dec >> mapping.inode;
        // Takes the rest of the line, so a path with spaces stays whole. An anonymous mapping has
        // no path and makes this getline fail, which is why the check below skips a line just when
        // the permissions are missing as well.
        std::getline(fields >> std::ws, mapping.path);
        if (fields.fail() && mapping.perms.empty())
            continue;
        if (address >= mapping.start && address < mapping.end)
            return mapping;
    }
    return std::nullopt;
}

TEST(StandIn, KernelTableLiesWhereTheOptionsPutItAndNowhereElse) {
    struct Case {
        std::vector<std::string> options;
        bool first;  // the table holds the first signature
        bool second; // the table holds the second signature
        int copies;
        std::uint64_t extraBytes;
        const char* label;
    };
    const Case cases[] = {
        {{}, false, true, 1, 0, "BIOS layout by default"},
        {{"--kernel=alt"}, true, false, 1, 0, "other layout"},
        {{"--kernel=none", "--extra-mib=8"}, false, false, 1, 8u << 20, "no table, extra memory"},
        {{"--kernel=bios", "--copies=2"}, false, true, 2, 0, "two console RAMs"},
        {{"--kernel=hle"}, false, false, 1, 0, "high-level BIOS words, no table"},
        {{"--kernel=replacement"}, false, false, 1, 0, "replacement BIOS table"},
    };
    // Filled by the case without options, which therefore has to stay ahead of the case with extra
    // memory that is measured against it.
    std::uint64_t baseReadable = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        StandIn standIn(StandIn::Image::Tnkxfs, c.options);
        platform::LinuxProcessApi api;
        const platform::Handle handle =
            api.openProcess(platform::kProcessAllAccess, false, standIn.pid());
        ASSERT_NE(handle, 0);
        const ScanResult found = scanWholeSpace(api, handle);

        std::set<std::uint64_t> tables{std::uint64_t{standIn.ram()} + standin::kTableOffset};
        if (c.copies == 2) {
            ASSERT_EQ(found.second.size(), 2u);
            // The address of the second table is taken from the scan itself, the higher of the two
            // hits. The comparison below still proves that the lower hit is the table in the
            // reported RAM.
            const std::uint64_t other = *found.second.rbegin();
            EXPECT_GT(other, *found.second.begin());
            EXPECT_LT(other, 0x80000000ULL);
            tables.insert(other);
        }
        EXPECT_EQ(found.first, c.first ? tables : std::set<std::uint64_t>{});
        EXPECT_EQ(found.second, c.second ? tables : std::set<std::uint64_t>{});
        if (c.options.empty()) {
            baseReadable = found.readableBytes;
        } else if (c.extraBytes > 0) {
            // A lower bound, since other readable memory may differ between two processes: 8 MiB
            // extra asks for at least 8388608 bytes more than the default case had.
            EXPECT_GE(found.readableBytes, baseReadable + c.extraBytes);
        }
        api.closeHandle(handle);
    }
}

TEST(StandIn, GameValuesStartKnownAndChangeOnTheTick) {
    StandIn standIn(StandIn::Image::Tnkxfs, {"--tick-ms=5"});
    platform::LinuxProcessApi api;
    const platform::Handle handle =
        api.openProcess(platform::kProcessAllAccess, false, standIn.pid());
    ASSERT_NE(handle, 0);

    // One byte longer than the name, to check that a zero follows it in the RAM.
    std::array<std::uint8_t, sizeof standin::kPlayerName + 1> name{};
    ASSERT_EQ(
        api.readMemory(handle, standIn.ram() + standin::kNameOffset, name.data(), name.size()),
        name.size());
    EXPECT_TRUE(
        std::equal(std::begin(standin::kPlayerName), std::end(standin::kPlayerName), name.begin()));
    EXPECT_EQ(name.back(), 0);

    // Hold the hit points at a value the game would never reach by itself, then watch it count
    // down from there: the game carries on from what was written.
    const RemoteAddress hp = standIn.ram() + standin::kHitPointsOffset;
    const std::uint16_t planted = 30000;
    ASSERT_EQ(api.writeMemory(handle, hp, &planted, sizeof planted), sizeof planted);
    std::uint16_t value = planted;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // Reads without pausing until the value drops or ten seconds pass. After a timeout the value
    // is still at least 30000 and the check below fails.
    while (value >= planted && std::chrono::steady_clock::now() < deadline)
        ASSERT_EQ(api.readMemory(handle, hp, &value, sizeof value), sizeof value);
    EXPECT_LT(value, planted);
    // Accepts 29001 to 29999. A lower value would mean that the game went back to its own count
    // instead of going on from the planted one.
    EXPECT_GT(value, planted - 1000);
    api.closeHandle(handle);
}

TEST(StandIn, EndsWithItsParent) {
    // The pid travels from the forked child to the test through pidPipe. Nothing is written to
    // goPipe: closing its write end is the signal, which the child sees as end of file.
    int pidPipe[2], goPipe[2];
    ASSERT_EQ(::pipe(pidPipe), 0);
    ASSERT_EQ(::pipe(goPipe), 0);
    const pid_t parent = ::fork();
    ASSERT_GE(parent, 0);
    if (parent == 0) {
        // The stand-in's parent: start it, report its pid, and on the word end without
        // stopping it.
        ::close(pidPipe[0]);
        ::close(goPipe[1]);
        // An exception must not carry the forked child back into the test runner. If the start
        // fails, the child exits without writing and the test reads 0 bytes.
        try {
            auto* standIn = new StandIn();
            const std::uint32_t pid = standIn->pid();
            [[maybe_unused]] ssize_t n = ::write(pidPipe[1], &pid, sizeof pid);
            char go;
            n = ::read(goPipe[0], &go, 1);
        } catch (...) {
        }
        ::_exit(0);
    }
    ::close(pidPipe[1]);
    ::close(goPipe[0]);
    std::uint32_t standInPid = 0;
    const ssize_t got = ::read(pidPipe[0], &standInPid, sizeof standInPid);
    ::close(pidPipe[0]);
    // Watch the stand-in from before its parent ends, so its pid cannot have been reused.
    const int pidFd =
        got == sizeof standInPid ? static_cast<int>(::syscall(SYS_pidfd_open, standInPid, 0)) : -1;
    // Saved at once, because close and waitpid below may overwrite errno before it is examined.
    const int watchError = errno;
    ::close(goPipe[1]);
    ::waitpid(parent, nullptr, 0);
    // Checked after waitpid, so that the child has been released and reaped even when the test
    // stops here.
    ASSERT_EQ(got, static_cast<ssize_t>(sizeof standInPid)) << "the stand-in did not start";
    if (pidFd < 0 && watchError == ENOSYS)
        GTEST_SKIP() << "pidfd_open is not available to watch the stand-in";
    ASSERT_GE(pidFd, 0) << std::strerror(watchError);
    // A pidfd becomes readable when its process ends, so poll returns 1 then and 0 once the ten
    // seconds are over.
    pollfd ended{pidFd, POLLIN, 0};
    EXPECT_EQ(::poll(&ended, 1, 10000), 1) << "the stand-in outlived its parent";
    ::close(pidFd);
}

TEST(StandIn, RamTakesTheShapeTheOptionsGiveIt) {
    struct Case {
        std::vector<std::string> options;
        bool high;   // the RAM and every other place above 4 GiB
        int views;   // views of the RAM (1: just the RAM)
        bool frozen; // a frozen copy
        bool shm;    // in named shared memory
        const char* label;
    };
    const Case cases[] = {
        {{"--high"}, true, 1, false, false, "above 4 GiB"},
        {{"--views=2"}, false, 2, false, false, "two views"},
        {{"--views=4", "--high"}, true, 4, false, false, "four views above 4 GiB"},
        {{"--frozen-copy"}, false, 1, true, false, "frozen copy"},
        {{"--shm=tobimaru-standin-%p"}, false, 1, false, true, "named shared memory"},
        {{"--high", "--views=3", "--frozen-copy", "--shm=tobimaru-%p-standin"},
         true,
         3,
         true,
         true,
         "all at once, above 4 GiB"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // The short tick makes the hit points change soon, which the frozen-copy check waits for.
        std::vector<std::string> options = c.options;
        options.push_back("--tick-ms=5");
        StandIn standIn(StandIn::Image::Tnkxfs, options);
        const std::uint32_t pid = standIn.pid();
        const ProcMemory memory(pid);
        ASSERT_TRUE(memory.open()) << std::strerror(errno);

        const std::uint64_t ram = standIn.ram();
        const std::vector<std::uint8_t> table(std::begin(standin::kSecondSignature),
                                              std::end(standin::kSecondSignature));
        EXPECT_EQ(memory.read(ram + standin::kTableOffset, table.size()), table);
        const std::optional<Mapping> live = mappingAt(pid, ram);
        ASSERT_TRUE(live);
        // The last letter is left open: it is p or s depending on whether the RAM is private or
        // shared.
        EXPECT_EQ(live->perms.substr(0, 2), "rw");

        std::vector<std::uint64_t> places{ram};
        places.insert(places.end(), standIn.views().begin(), standIn.views().end());
        if (standIn.frozen() != 0)
            places.push_back(standIn.frozen());
        for (std::uint64_t place : places)
            EXPECT_EQ(place >= kFourGiB, c.high) << std::hex << place;

        // Views: one object, mapped at distinct addresses; what the live view gets, all show;
        // the last refuses writes.
        ASSERT_EQ(standIn.views().size(), c.views > 1 ? std::size_t(c.views) : 0);
        if (c.views > 1) {
            const std::vector<std::uint64_t>& views = standIn.views();
            EXPECT_EQ(std::set<std::uint64_t>(views.begin(), views.end()).size(), views.size());
            // Holds the low two bytes of the pid, so that it differs from run to run: pid 0x1234
            // gives 5A A5 34 12.
            const std::vector<std::uint8_t> marker{0x5A, 0xA5, static_cast<std::uint8_t>(pid),
                                                   static_cast<std::uint8_t>(pid >> 8)};
            ASSERT_TRUE(memory.write(ram + standin::kScratchOffset, marker));
            // Read after the marker is written and compared with each view later, while the game
            // goes on ticking. The range must therefore stay clear of values that the game
            // changes.
            const std::vector<std::uint8_t> kernelArea = memory.read(ram, 0x1000);
            ASSERT_EQ(kernelArea.size(), 0x1000u);
            for (std::size_t i = 0; i < views.size(); ++i) {
                SCOPED_TRACE("view " + std::to_string(i + 1));
                EXPECT_EQ(memory.read(views[i], kernelArea.size()), kernelArea);
                EXPECT_EQ(memory.read(views[i] + standin::kScratchOffset, marker.size()), marker);
                const std::optional<Mapping> view = mappingAt(pid, views[i]);
                ASSERT_TRUE(view);
                EXPECT_EQ(view->inode, live->inode);
                EXPECT_EQ(view->path, live->path);
                EXPECT_EQ(view->perms, i + 1 == views.size() ? "r--s" : "rw-s");
            }
            const std::vector<std::uint8_t> other{0x11, 0x22, 0x33, 0x44};
            // Through /proc/PID/mem the kernel can override the write protection of a private
            // mapping but not of a shared one, so this refusal depends on the view being shared.
            // The read after it shows that the RAM kept the marker.
            EXPECT_FALSE(memory.write(views.back() + standin::kScratchOffset, other));
            EXPECT_EQ(memory.read(ram + standin::kScratchOffset, marker.size()), marker);
        }

        // The frozen copy: below, private, the table in it, and the hit points as at start
        // while the game's own go on falling.
        EXPECT_EQ(standIn.frozen() != 0, c.frozen);
        if (c.frozen) {
            const std::uint64_t frozen = standIn.frozen();
            EXPECT_LT(frozen, ram);
            const std::optional<Mapping> copy = mappingAt(pid, frozen);
            ASSERT_TRUE(copy);
            EXPECT_EQ(copy->perms, "rw-p");
            // The copy must end at or before the lowest edge checked here, the start of the
            // read-write block below the RAM, so that it does not run into the contract blocks.
            EXPECT_LE(copy->end, ram - standin::kDataBlockBelowRam);
            EXPECT_EQ(memory.read(frozen + standin::kTableOffset, table.size()), table);
            const std::uint64_t hp = ram + standin::kHitPointsOffset;
            const std::uint16_t first = memory.value<std::uint16_t>(hp);
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            // The condition does the work: it reads the live value again and again until it
            // differs from the first reading. Only then does an unchanged value in the copy prove
            // anything.
            while (memory.value<std::uint16_t>(hp) == first &&
                   std::chrono::steady_clock::now() < deadline) {
            }
            EXPECT_NE(memory.value<std::uint16_t>(hp), first) << "the game did not run";
            EXPECT_EQ(memory.value<std::uint16_t>(frozen + standin::kHitPointsOffset),
                      standin::kHitPointsMax);
        }

        // Named shared memory: the pid in its name, the live RAM (and every view) a mapping of
        // it, gone once the stand-in has ended.
        EXPECT_EQ(standIn.shm().empty(), !c.shm);
        if (c.shm) {
            EXPECT_NE(standIn.shm().find(std::to_string(pid)), std::string::npos);
            EXPECT_EQ(standIn.shm().find('%'), std::string::npos);
            // Linux shows POSIX shared memory objects as files in /dev/shm, so their size and
            // existence can be checked through the file system.
            const std::filesystem::path object = "/dev/shm/" + standIn.shm();
            std::error_code error;
            EXPECT_EQ(std::filesystem::file_size(object, error), standin::kSharedObjectSize)
                << object << ": " << error.message();
            EXPECT_EQ(live->path, object.string());
            EXPECT_EQ(live->end - live->start, standin::kSharedObjectSize);
            // Ends the process that the checks above read from, so it has to stay after them and
            // before the check that the object is gone.
            EXPECT_EQ(standIn.stop(), 0);
            EXPECT_FALSE(std::filesystem::exists(object, error)) << object;
        }
    }
}

TEST(StandIn, OtherBiosesLeaveTheirWords) {
    struct Word {
        std::uint32_t offset;
        std::uint32_t value;
    };
    std::vector<Word> hle;
    for (const auto& word : standin::kHleWords)
        hle.push_back({word.offset, word.value});
    // The words at these two offsets must be zero under the replacement BIOS, in addition to its
    // table below.
    std::vector<Word> replacement{{0x00, 0}, {0xA0, 0}};
    // Covers 32 bytes from the table offset in both layouts. The high-level BIOS must leave them
    // zero; the replacement has its table entries there, and any of the eight words beyond the end
    // of that table must be zero.
    for (std::uint32_t i = 0; i < 8; ++i) {
        hle.push_back({standin::kTableOffset + 4 * i, 0});
        replacement.push_back(
            {standin::kTableOffset + 4 * i,
             i < std::size(standin::kReplacementTable) ? standin::kReplacementTable[i] : 0});
    }
    struct Case {
        const char* option;
        std::vector<Word> words;
    };
    const Case cases[] = {{"--kernel=hle", hle}, {"--kernel=replacement", replacement}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.option);
        StandIn standIn(StandIn::Image::Tnkxfs, {c.option});
        const ProcMemory memory(standIn.pid());
        ASSERT_TRUE(memory.open()) << std::strerror(errno);
        for (const Word& word : c.words)
            EXPECT_EQ(memory.value<std::uint32_t>(standIn.ram() + word.offset), word.value)
                << "at RAM + " << std::hex << word.offset;
    }
}

TEST(StandIn, RunsUnderAnyFileName) {
    // The pid in the directory name keeps test processes running at the same time from overwriting
    // each other's copies.
    const std::filesystem::path dir = std::filesystem::temp_directory_path() /
                                      ("tobimaru-standin-names-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    for (const char* name : {"duckstation-qt", "my emulator"}) {
        SCOPED_TRACE(name);
        const std::filesystem::path copy = dir / name;
        // copy_file carries the permission bits over, so the copy can be executed like the
        // original.
        std::filesystem::copy_file(StandIn::executable(StandIn::Image::Tnkxfs), copy,
                                   std::filesystem::copy_options::overwrite_existing);
        StandIn standIn(StandIn::Image::Tnkxfs, {}, std::chrono::seconds(20), StandIn::Host::Native,
                        copy.string());
        EXPECT_NE(std::find(std::begin(standin::kRamCandidates), std::end(standin::kRamCandidates),
                            standIn.ram()),
                  std::end(standin::kRamCandidates));

        // Listed under that name, with the table in its RAM.
        platform::LinuxProcessApi api;
        std::string listed;
        const platform::SnapshotHandle snapshot = api.createProcessSnapshot();
        ASSERT_NE(snapshot, platform::kInvalidSnapshot);
        platform::ProcessEntry entry;
        for (bool more = api.processFirst(snapshot, entry); more;
             more = api.processNext(snapshot, entry))
            if (entry.processId == standIn.pid())
                listed = entry.exeFile.data();
        api.closeSnapshot(snapshot);
        // The backend may list the bare name or a whole path. Asking for the slash before the name
        // keeps a longer file name with the same ending from matching.
        EXPECT_TRUE(listed == name || listed.ends_with(std::string("/") + name)) << listed;
        const platform::Handle handle =
            api.openProcess(platform::kProcessAllAccess, false, standIn.pid());
        ASSERT_NE(handle, 0);
        std::array<std::uint8_t, sizeof standin::kSecondSignature> table{};
        EXPECT_EQ(api.readMemory(handle,
                                 static_cast<RemoteAddress>(standIn.ram() + standin::kTableOffset),
                                 table.data(), table.size()),
                  table.size());
        EXPECT_TRUE(std::equal(table.begin(), table.end(), std::begin(standin::kSecondSignature)));
        api.closeHandle(handle);
    }
    std::error_code error;
    std::filesystem::remove_all(dir, error);
}

TEST(StandIn, RefusesBadShapesWithStatusTwo) {
    // The counts 1 and 5 lie just outside the 2 to 4 views that the shape test starts with; the
    // rest are words that are not recognised, empty or missing values, and names with a separator.
    const char* const bad[] = {"--views=1", "--views=5", "--views=two", "--kernel=hl",
                               "--shm=",    "--shm=a/b", "--shm=a\\b",  "--shm"};
    for (const char* option : bad) {
        SCOPED_TRACE(option);
        try {
            StandIn standIn(StandIn::Image::Tnkxfs, {option});
            ADD_FAILURE() << "the stand-in started";
        } catch (const std::runtime_error& error) {
            EXPECT_NE(std::string(error.what()).find("exit status 2"), std::string::npos)
                << error.what();
        }
    }
}

} // namespace
} // namespace tobimaru::test
