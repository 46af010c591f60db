#pragma once
// Builds the application on the fake backend with a recording prompter; each test scripts what
// happens at the yields to the event loop.

#include "fake/fake_process_api.h"
#include "ui/application.h"

#include <QWidget>
#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace tobimaru::ui::testing {

inline std::vector<std::uint8_t> hexBytes(const QString& text) {
    std::vector<std::uint8_t> bytes;
    for (const QString& part : text.split(QChar(' '), Qt::SkipEmptyParts))
        bytes.push_back(static_cast<std::uint8_t>(part.toUInt(nullptr, 16)));
    return bytes;
}

class FormsFixture : public ::testing::Test {
protected:
    void SetUp() override {
        app = std::make_unique<Application>(api, prompter, [this] {
            ++yields;
            if (onYield)
                onYield();
        });
        // Long work yields after every step, so a test can act at a chosen chunk or pass.
        app->context.yieldInterval = std::chrono::milliseconds(0);
    }
    void TearDown() override {
        // Windows still open are closed as the application goes; what a test's hooks
        // captured by reference died with the test body, so onYield goes first.
        onYield = nullptr;
        app.reset();
    }
    /// Starts a table case afresh: a new application on an empty fake.
    void reset() {
        app.reset();
        api = platform::FakeProcessApi{};
        prompter = RecordingPrompter{};
        onYield = nullptr;
        SetUp();
    }

    /// A process whose 2 MiB console RAM at `ram` holds `signature` at offset 0x100, with a
    /// readable block and an unreadable one below it.
    void addEmulator(platform::ProcessId pid, const std::string& image, std::uint64_t ram,
                     const QString& signature) {
        api.addProcess(pid, image);
        api.addRegion(pid, 0x00400000, 0x10000, platform::protect::ReadOnly);
        api.addRegion(pid, 0x00410000, 0x10000, platform::protect::NoAccess);
        addRam(pid, ram, signature);
    }
    void addRam(platform::ProcessId pid, std::uint64_t ram, const QString& signature) {
        api.addRegion(pid, ram, 0x200000);
        if (!signature.isEmpty())
            api.poke(pid, ram + 0x100, hexBytes(signature));
    }
    template <class W> W* child(QWidget* form, const char* name) {
        return form->findChild<W*>(QString::fromLatin1(name));
    }

    platform::FakeProcessApi api;
    RecordingPrompter prompter;
    std::unique_ptr<Application> app;
    std::function<void()> onYield;
    int yields = 0;
};

} // namespace tobimaru::ui::testing

// Readable failure messages for Qt strings.
inline void PrintTo(const QString& text, std::ostream* os) {
    *os << '"' << text.toStdString() << '"';
}
