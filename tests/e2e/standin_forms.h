#pragma once
// The windows against a running stand-in emulator, on the native backend: the test attaches the
// way the user does (picker, the stand-in's line, OK) and then reads and writes the stand-in's
// memory through the OS layer to see what the windows did.

#include "fake/forwarding_process_api.h"
#include "process/conversions.h"
#include "process/process_snapshot.h"
#include "process/process_table.h"
#include "process/prompter.h"
#include "standin.h"
#include "standin_layout.h"
#include "ui/application.h"
#include "ui/fm_Search2.h"
#include "ui/frm_Process.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QListWidget>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace tobimaru::e2e {

using test::StandIn;
using ui::fm_Search2;

/// The native backend, passed through, that also notes the stand-in's game timer just before
/// each write to one watched address. The game takes one hit point per tick and its timer counts
/// the ticks, so the note tells how far a pinned value may have fallen since it was last written.
class WatchingApi : public platform::ForwardingProcessApi {
public:
    WatchingApi() : ForwardingProcessApi(platform::createNativeProcessApi()) {}

    void watch(platform::RemoteAddress address, platform::RemoteAddress timerAddress) {
        watched_ = address;
        timerAddress_ = timerAddress;
        timerBeforeLastWrite.reset();
    }
    /// The game timer read just before the latest write to the watched address.
    std::optional<std::uint16_t> timerBeforeLastWrite;
    /// Called before every write with its address and size, so a test sees the writes that
    /// fail as well as those that land.
    std::function<void(platform::RemoteAddress, std::size_t)> onWrite;

    std::size_t writeMemory(platform::Handle h, platform::RemoteAddress a, const void* data,
                            std::size_t count) override {
        if (onWrite)
            onWrite(a, count);
        if (watched_ && a == *watched_) {
            std::uint8_t timer[2];
            if (inner().readMemory(h, timerAddress_, timer, 2) == 2)
                timerBeforeLastWrite = static_cast<std::uint16_t>(timer[0] | timer[1] << 8);
        }
        return ForwardingProcessApi::writeMemory(h, a, data, count);
    }

private:
    std::optional<platform::RemoteAddress> watched_;
    platform::RemoteAddress timerAddress_ = 0;
};

/// Game ticks between two readings of the game timer (it counts down and starts over after 0).
inline int ticksBetween(std::uint16_t earlier, std::uint16_t later) {
    constexpr int period = standin::kTimerStart + 1;
    return ((earlier - later) % period + period) % period;
}

class StandInFormsTest : public ::testing::Test {
protected:
    void TearDown() override { detach(); }

    /// Starts the stand-in and attaches to it as the user does: the picker lists it, its line is
    /// chosen and OK runs the main window's start-up. nullptr (with a failure) when the line is
    /// missing or no main window came up. `otherExecutable`: a copy of the stand-in under another
    /// file name to run instead (listed under that name).
    fm_Search2* attach(StandIn::Image image = StandIn::Image::Tnkxfs,
                       std::vector<std::string> options = {},
                       StandIn::Host host = StandIn::Host::Native,
                       const std::string& otherExecutable = {}) {
        // A yield hook set before the call acts during the start-up scan.
        std::function<void()> hook = std::move(onYield);
        detach();
        onYield = std::move(hook);
        standIn = std::make_unique<StandIn>(image, std::move(options), std::chrono::seconds(60),
                                            host, otherExecutable);
        handle = api.openProcess(platform::kProcessAllAccess, false, standIn->pid());
        EXPECT_NE(handle, 0) << "the test cannot open the stand-in";
        app = std::make_unique<ui::Application>(api, prompter, [this] {
            if (onYield)
                onYield();
            QCoreApplication::processEvents();
        });
        // Long work yields after every step, so a test can act at a chosen chunk or pass.
        app->context.yieldInterval = std::chrono::milliseconds(0);

        ui::frm_Process& picker = app->startPicker();
        const QString imageName =
            otherExecutable.empty()
                ? QString::fromLatin1(StandIn::imageName(image))
                : QString::fromStdString(
                      std::filesystem::path(otherExecutable).filename().string());
        const QString line = Hex8(standIn->pid()) + QChar(':') + imageName;
        const QList<QListWidgetItem*> items = picker.lst_Process->findItems(line, Qt::MatchExactly);
        if (items.size() != 1) {
            ADD_FAILURE() << "the picker lists " << line.toStdString() << " " << items.size()
                          << " times";
            return nullptr;
        }
        picker.lst_Process->setCurrentItem(items.front());
        picker.btn_OK_Click();
        EXPECT_FALSE(picker.isVisible()) << "the picker closes after OK";
        if (!app->mainWindow())
            ADD_FAILURE() << "OK did not open the main window";
        return app->mainWindow();
    }

    /// Ends the application before its emulator, and forgets the messages shown.
    void detach() {
        onYield = nullptr;
        api.onWrite = nullptr;
        app.reset();
        if (handle != 0)
            api.closeHandle(handle);
        handle = 0;
        standIn.reset();
        prompter = RecordingPrompter{};
    }

    /// The first process of a name in a fresh snapshot (0: none): the one code writes would
    /// take if they did not know the attached one.
    platform::ProcessId firstPidNamed(const std::string& name) {
        platform::ProcessId found = 0;
        walkProcessSnapshot(api, [&](const platform::ProcessEntry& entry) {
            if (imageNameOf(entry).compare(QString::fromStdString(name), Qt::CaseInsensitive) == 0)
                found = entry.processId;
            return found == 0;
        });
        return found;
    }

    /// Process address of a console offset of the stand-in's (first) console RAM.
    platform::RemoteAddress at(std::uint32_t offset) const { return standIn->ram() + offset; }

    std::vector<std::uint8_t> read(platform::RemoteAddress address, std::size_t count) {
        std::vector<std::uint8_t> bytes(count);
        bytes.resize(api.readMemory(handle, address, bytes.data(), count));
        return bytes;
    }
    std::uint16_t read16(std::uint32_t offset) {
        const std::vector<std::uint8_t> bytes = read(at(offset), 2);
        EXPECT_EQ(bytes.size(), 2u) << "offset " << offset;
        return bytes.size() == 2 ? static_cast<std::uint16_t>(bytes[0] | bytes[1] << 8) : 0;
    }
    void write(platform::RemoteAddress address, const std::vector<std::uint8_t>& bytes) {
        ASSERT_EQ(api.writeMemory(handle, address, bytes.data(), bytes.size()), bytes.size());
    }

    /// Runs the event loop for about `milliseconds`.
    static void runEventLoop(int milliseconds) {
        QEventLoop loop;
        QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
        loop.exec();
    }

    WatchingApi api;
    RecordingPrompter prompter;
    /// Runs at each yield of the program's handlers, before the events are processed: a test acts
    /// from inside a handler's yield here, as a click handled during that yield would.
    std::function<void()> onYield;
    std::unique_ptr<StandIn> standIn;
    platform::Handle handle = 0; // the test's own view of the stand-in
    std::unique_ptr<ui::Application> app;
};

} // namespace tobimaru::e2e

inline void PrintTo(const QString& text, std::ostream* os) {
    *os << '"' << text.toStdString() << '"';
}
