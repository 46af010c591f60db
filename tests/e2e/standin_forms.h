#pragma once
// The windows against a running stand-in emulator, on the native backend: the test attaches the
// way the user does (picker, the stand-in's line, OK) and then reads and writes the stand-in's
// memory through the OS layer to see what the windows did.

#include "platform/process_api.h"
#include "process/conversions.h"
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
class WatchingApi : public platform::ProcessApi {
public:
    WatchingApi() : inner_(platform::createNativeProcessApi()) {}

    void watch(platform::RemoteAddress address, platform::RemoteAddress timerAddress) {
        watched_ = address;
        timerAddress_ = timerAddress;
        timerBeforeLastWrite.reset();
    }
    /// The game timer read just before the latest write to the watched address.
    std::optional<std::uint16_t> timerBeforeLastWrite;

    platform::SnapshotHandle createProcessSnapshot() override {
        return inner_->createProcessSnapshot();
    }
    bool processFirst(platform::SnapshotHandle s, platform::ProcessEntry& e) override {
        return inner_->processFirst(s, e);
    }
    bool processNext(platform::SnapshotHandle s, platform::ProcessEntry& e) override {
        return inner_->processNext(s, e);
    }
    bool closeSnapshot(platform::SnapshotHandle s) override { return inner_->closeSnapshot(s); }
    platform::Handle openProcess(std::uint32_t access, bool inherit,
                                 platform::ProcessId pid) override {
        return inner_->openProcess(access, inherit, pid);
    }
    bool closeHandle(platform::Handle h) override { return inner_->closeHandle(h); }
    std::size_t readMemory(platform::Handle h, platform::RemoteAddress a, void* buffer,
                           std::size_t count) override {
        return inner_->readMemory(h, a, buffer, count);
    }
    std::size_t writeMemory(platform::Handle h, platform::RemoteAddress a, const void* data,
                            std::size_t count) override {
        if (watched_ && a == *watched_) {
            std::uint8_t timer[2];
            if (inner_->readMemory(h, timerAddress_, timer, 2) == 2)
                timerBeforeLastWrite = static_cast<std::uint16_t>(timer[0] | timer[1] << 8);
        }
        return inner_->writeMemory(h, a, data, count);
    }
    bool queryRegion(platform::Handle h, platform::RemoteAddress a,
                     platform::RegionInfo& region) override {
        return inner_->queryRegion(h, a, region);
    }
    platform::SystemInfo systemInfo() override { return inner_->systemInfo(); }

private:
    std::unique_ptr<platform::ProcessApi> inner_;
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
    /// missing or no main window came up.
    fm_Search2* attach(StandIn::Image image = StandIn::Image::Tnkxfs,
                       std::vector<std::string> options = {},
                       StandIn::Host host = StandIn::Host::Native) {
        detach();
        standIn =
            std::make_unique<StandIn>(image, std::move(options), std::chrono::seconds(60), host);
        handle = api.openProcess(platform::kProcessAllAccess, false, standIn->pid());
        EXPECT_NE(handle, 0) << "the test cannot open the stand-in";
        app = std::make_unique<ui::Application>(api, prompter,
                                                [] { QCoreApplication::processEvents(); });

        ui::frm_Process& picker = app->startPicker();
        const QString line = Hex8(standIn->pid()) + QChar(':') + StandIn::imageName(image);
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
        app.reset();
        if (handle != 0)
            api.closeHandle(handle);
        handle = 0;
        standIn.reset();
        prompter = RecordingPrompter{};
    }

    /// Code writes find the emulator by image name and take the first process of that name. A
    /// stand-in that another test run started earlier would take the writes: wait a little for
    /// it to end. False when ours is still not the first.
    bool firstOfItsName(StandIn::Image image) {
        const std::string name = StandIn::imageName(image);
        for (int attempt = 0; attempt < 100; ++attempt) {
            if (firstPidNamed(name) == standIn->pid())
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }

    platform::ProcessId firstPidNamed(const std::string& name) {
        const platform::SnapshotHandle snapshot = api.createProcessSnapshot();
        platform::ProcessEntry entry;
        platform::ProcessId found = 0;
        for (bool more = api.processFirst(snapshot, entry); more && found == 0;
             more = api.processNext(snapshot, entry))
            if (QString::fromLatin1(entry.exeFile.data())
                    .compare(QString::fromStdString(name), Qt::CaseInsensitive) == 0)
                found = entry.processId;
        api.closeSnapshot(snapshot);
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
    std::unique_ptr<StandIn> standIn;
    platform::Handle handle = 0; // the test's own view of the stand-in
    std::unique_ptr<ui::Application> app;
};

} // namespace tobimaru::e2e

inline void PrintTo(const QString& text, std::ostream* os) {
    *os << '"' << text.toStdString() << '"';
}
