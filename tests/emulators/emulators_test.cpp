// Each real emulator runs our test program headless, and the harness finds the program's console
// RAM in its process from outside and talks to the program through it. The later tests that
// attach Tobimaru to these emulators rest on what is checked here.

#include "emulator_run.h"
#include "test_program_layout.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <functional>
#include <ostream>
#include <string>
#include <thread>

namespace tobimaru::test {

/// Names the emulator in test output, where GoogleTest would print the enum's bytes.
void PrintTo(Emulator kind, std::ostream* out) {
    *out << EmulatorRun::displayName(kind);
}

namespace {

using namespace std::chrono_literals;

std::string hex(std::uint64_t value) {
    char text[24];
    std::snprintf(text, sizeof text, "0x%llX", static_cast<unsigned long long>(value));
    return text;
}

std::string bytesHex(const std::vector<std::uint8_t>& bytes) {
    std::string text;
    for (const std::uint8_t byte : bytes) {
        char digits[4];
        std::snprintf(digits, sizeof digits, "%02X ", byte);
        text += digits;
    }
    return text;
}

/// Polls `condition` every 10 ms until it holds or `timeout` passes; returns whether it held.
bool eventually(const std::function<bool()>& condition, std::chrono::milliseconds timeout = 5s) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(10ms);
    }
    return true;
}

std::string processName(std::uint32_t pid) {
    std::ifstream comm("/proc/" + std::to_string(pid) + "/comm");
    std::string name;
    std::getline(comm, name);
    return name;
}

class EmulatorTest : public ::testing::TestWithParam<Emulator> {
protected:
    void SetUp() override {
        std::string why;
        if (!EmulatorRun::available(GetParam(), why))
            GTEST_SKIP() << EmulatorRun::displayName(GetParam()) << " is not available: " << why;
    }
};

TEST_P(EmulatorTest, RunsTheProgramAndTheHarnessReachesItsRam) {
    EmulatorRun run(GetParam());
    const std::uint32_t pid = run.pid();
    std::printf("%s: pid %u, RAM at %s, program running after %lld ms\n",
                EmulatorRun::displayName(GetParam()), pid, hex(run.ramAddress()).c_str(),
                static_cast<long long>(run.startupTime().count()));
    RecordProperty("startup_ms", std::to_string(run.startupTime().count()));
    RecordProperty("ram_address", hex(run.ramAddress()));

    // The pid is the emulator itself, under the image name a user picks it by.
    EXPECT_EQ(processName(pid), EmulatorRun::imageName(GetParam()));

    // The marker lies where the program writes it, in exactly the copy the harness chose.
    const std::vector<std::uint64_t> found = EmulatorRun::findRamByMarker(pid);
    EXPECT_NE(std::find(found.begin(), found.end(), run.ramAddress()), found.end());
    const std::vector<std::uint8_t> marker =
        run.readRam(emutest::kMarkerOffset, sizeof emutest::kMarker);
    EXPECT_EQ(std::string(marker.begin(), marker.end()),
              std::string(emutest::kMarker, sizeof emutest::kMarker));

    {
        SCOPED_TRACE("the counter advances");
        const std::uint32_t first = run.readRam32(emutest::kCounterOffset);
        EXPECT_TRUE(eventually([&] { return run.readRam32(emutest::kCounterOffset) != first; }));
    }
    {
        SCOPED_TRACE("a written input word is answered with input + 1");
        for (const std::uint32_t input : {0x12345678u, 0x7FFFFFFFu}) {
            run.writeRam32(emutest::kInputOffset, input);
            EXPECT_TRUE(eventually([&] {
                return run.readRam32(emutest::kReactionOffset) == input + 1;
            })) << "input "
                << hex(input) << ", reaction " << hex(run.readRam32(emutest::kReactionOffset));
        }
    }
    {
        SCOPED_TRACE("the hit points fall");
        const std::uint16_t first = run.readRam16(emutest::kHitPointsOffset);
        EXPECT_LE(first, emutest::kHitPointsStart);
        EXPECT_TRUE(eventually([&] {
            const std::uint16_t now = run.readRam16(emutest::kHitPointsOffset);
            return now < first && now + 100 > first;
        })) << "from "
            << first << " to " << run.readRam16(emutest::kHitPointsOffset);
    }
    {
        SCOPED_TRACE("the game goes on from hit points a tool wrote");
        // The program reads the value back before each fall, so it continues from 500. A write
        // that lands between the program's read and its store is lost: write again then.
        EXPECT_TRUE(eventually([&] {
            const std::uint16_t now = run.readRam16(emutest::kHitPointsOffset);
            if (now > 500)
                run.writeRam16(emutest::kHitPointsOffset, 500);
            return now < 500 && now > 400;
        })) << "hit points "
            << run.readRam16(emutest::kHitPointsOffset);
    }

    if (GetParam() == Emulator::Pcsxr) {
        // Its HLE BIOS writes no kernel table; it leaves these words at the start of the RAM.
        constexpr std::uint32_t kOffsets[] = {0x0, 0xA0, 0xB0, 0xC0};
        for (std::uint32_t i = 0; i < std::size(kOffsets); ++i)
            EXPECT_EQ(run.readRam32(kOffsets[i]), 0xEC000000u + i)
                << "at RAM offset " << hex(kOffsets[i]);
    } else {
        // Our stand-in ROM wrote the table before the emulator's loader started the program.
        const std::vector<std::uint8_t> table =
            run.readRam(emutest::kKernelTableOffset, sizeof emutest::kKernelTable);
        EXPECT_EQ(bytesHex(table),
                  bytesHex({std::begin(emutest::kKernelTable), std::end(emutest::kKernelTable)}));
    }

    // Stopping ends and reaps the emulator: its pid no longer names a process.
    run.stop();
    EXPECT_FALSE(run.running());
    EXPECT_EQ(::kill(static_cast<pid_t>(pid), 0), -1);
    EXPECT_EQ(errno, ESRCH);
}

INSTANTIATE_TEST_SUITE_P(Emulators, EmulatorTest, ::testing::ValuesIn(kAllEmulators),
                         [](const ::testing::TestParamInfo<Emulator>& info) {
                             switch (info.param) {
                             case Emulator::Mednafen:
                                 return std::string("Mednafen");
                             case Emulator::RetroArchBeetle:
                                 return std::string("RetroArchBeetle");
                             case Emulator::Pcsxr:
                                 return std::string("Pcsxr");
                             }
                             return std::string("Unknown");
                         });

} // namespace
} // namespace tobimaru::test
