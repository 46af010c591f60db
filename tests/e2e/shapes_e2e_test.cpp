// The start-up against every shape in which emulators hold the console RAM, as the stand-in lays
// them out: the base field shows the live RAM and says how it was found, and a code typed and
// applied through the main window lands in that RAM. Then an emulator restarted under the same
// name with its RAM elsewhere: codes follow it without writing at the old addresses.

#include "standin_forms.h"

#include "locate/ram_base.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>

#include <algorithm>

namespace tobimaru::e2e {
namespace {

/// The code the tests apply: 16 bits at the start of the stand-in's scratch area.
const QString kScratchCode = QStringLiteral("80100000 BEEF");
const std::vector<std::uint8_t> kScratchCodeBytes = {0xEF, 0xBE};
/// A second code, 16 bytes further on.
const QString kFurtherCode = QStringLiteral("80100010 CAFE");
const std::vector<std::uint8_t> kFurtherCodeBytes = {0xFE, 0xCA};

class ShapesE2E : public StandInFormsTest {
protected:
    /// Types a code into the code box and adds it to the code list, with keys and clicks.
    void enterCode(const QString& code) {
        fm_Search2& window = *app->mainWindow();
        QTest::mouseClick(window.Text2, Qt::LeftButton);
        QTest::keyClick(window.Text2, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(window.Text2, code);
        QTest::mouseClick(window.Command2, Qt::LeftButton);
        ASSERT_GT(window.List1->count(), 0);
        ASSERT_EQ(window.List1->item(window.List1->count() - 1)->text(), code);
    }
    void clickCodeOn() { QTest::mouseClick(app->mainWindow()->Command1, Qt::LeftButton); }

    /// A copy of the stand-in under `fileName` in a folder of its own, to run instead of it.
    std::string copyOfStandIn(const QString& fileName) {
        const std::filesystem::path copy = folder.filePath(fileName).toStdString();
        std::filesystem::copy_file(StandIn::executable(StandIn::Image::Tnkxfs), copy);
        return copy.string();
    }

    QTemporaryDir folder;
};

TEST_F(ShapesE2E, StartUpFindsTheLiveRamOfEachShapeAndCodeOnWritesIt) {
    struct Case {
        const char* label;
        std::vector<std::string> options;
        RamFinding finding;
        const char* sharedName; // for SharedMemory: the object's name, %p for the process id
        const char* fileName;   // the stand-in runs as a copy under this name; null: itself
    } const cases[] = {
        {"RAM above 4 GiB", {"--high"}, RamFinding::SecondSignature, nullptr, nullptr},
        {"three views, the last read-only",
         {"--views=3"},
         RamFinding::SecondSignature,
         nullptr,
         nullptr},
        {"a frozen copy below", {"--frozen-copy"}, RamFinding::SecondSignature, nullptr, nullptr},
        {"high, three views and a frozen copy",
         {"--high", "--views=3", "--frozen-copy"},
         RamFinding::SecondSignature,
         nullptr,
         nullptr},
        {"exported as pcsx-redux-wram-<pid>",
         {"--shm=pcsx-redux-wram-%p"},
         RamFinding::SharedMemory,
         "pcsx-redux-wram-%p",
         nullptr},
        {"exported as duckstation_<pid>",
         {"--shm=duckstation_%p"},
         RamFinding::SharedMemory,
         "duckstation_%p",
         nullptr},
        {"built-in HLE BIOS", {"--kernel=hle"}, RamFinding::HleLayout, nullptr, nullptr},
        {"replacement BIOS",
         {"--kernel=replacement"},
         RamFinding::TableStructure,
         nullptr,
         nullptr},
        {"another image name", {}, RamFinding::SecondSignature, nullptr, "duckstation-qt"},
    };
    ASSERT_TRUE(folder.isValid());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const std::string copy = c.fileName ? copyOfStandIn(c.fileName) : std::string();
        fm_Search2* window = attach(StandIn::Image::Tnkxfs, c.options, StandIn::Host::Native, copy);
        ASSERT_NE(window, nullptr);
        const platform::RemoteAddress live = standIn->ram();

        // The stand-in laid out the shape asked for.
        const auto has = [&](const char* option) {
            return std::ranges::find(c.options, option) != c.options.end();
        };
        const bool high = has("--high");
        if (high) {
            ASSERT_GT(live, platform::RemoteAddress{0xFFFFFFFF});
        }
        if (has("--views=3")) {
            ASSERT_EQ(standIn->views().size(), 3u);
            ASSERT_EQ(standIn->views().front(), live);
        }
        const bool frozen = has("--frozen-copy");
        if (frozen) {
            ASSERT_TRUE(standIn->frozen() != 0 && standIn->frozen() < live);
        }

        EXPECT_EQ(window->Text1->text(), HexAdrs(live + standin::kTableOffset));
        if (high) {
            EXPECT_GT(window->Text1->text().size(), 8);
        }
        const QString detail =
            c.sharedName
                ? QString::fromLatin1(c.sharedName).replace("%p", QString::number(standIn->pid()))
                : QString();
        EXPECT_EQ(window->Text1->toolTip(), describeFinding(c.finding, detail));
        EXPECT_EQ(window->Text4->text(),
                  c.fileName ? QString::fromLatin1(c.fileName)
                             : QString::fromLatin1(StandIn::imageName(StandIn::Image::Tnkxfs)));

        write(live + standin::kScratchOffset, {0, 0});
        const std::vector<std::uint8_t> frozenBefore =
            frozen ? read(standIn->frozen() + standin::kScratchOffset, 2)
                   : std::vector<std::uint8_t>();
        enterCode(kScratchCode);
        clickCodeOn();
        EXPECT_EQ(read(live + standin::kScratchOffset, 2), kScratchCodeBytes);
        if (frozen) {
            EXPECT_EQ(read(standIn->frozen() + standin::kScratchOffset, 2), frozenBefore)
                << "Code ON wrote into the frozen copy";
        }
        EXPECT_TRUE(prompter.calls.empty()) << prompter.calls.front().text.toStdString();
    }
}

TEST_F(ShapesE2E, CodesFollowAnEmulatorRestartedWithItsRamElsewhere) {
    // Guards against a Code ON pass planned from the old base writing its later lines into the
    // new process at the old addresses once the first line has found the new RAM.
    ASSERT_TRUE(folder.isValid());
    const std::string copy = copyOfStandIn(QStringLiteral("restarting-emu"));
    fm_Search2* window = attach(StandIn::Image::Tnkxfs, {}, StandIn::Host::Native, copy);
    ASSERT_NE(window, nullptr);
    enterCode(kScratchCode);
    enterCode(kFurtherCode);
    clickCodeOn();
    ASSERT_EQ(read(at(standin::kScratchOffset), 2), kScratchCodeBytes);
    ASSERT_EQ(read(at(standin::kScratchOffset + 0x10), 2), kFurtherCodeBytes);

    // The emulator ends; the same program starts again with its RAM above 4 GiB.
    const platform::RemoteAddress oldRam = standIn->ram();
    api.closeHandle(handle);
    handle = 0;
    standIn->stop();
    standIn = std::make_unique<StandIn>(StandIn::Image::Tnkxfs, std::vector<std::string>{"--high"},
                                        std::chrono::seconds(60), StandIn::Host::Native, copy);
    handle = api.openProcess(platform::kProcessAllAccess, false, standIn->pid());
    ASSERT_NE(handle, 0);
    const platform::RemoteAddress newRam = standIn->ram();
    ASSERT_GT(newRam, oldRam + standin::kRamSize);
    write(at(standin::kScratchOffset), std::vector<std::uint8_t>(0x20, 0));

    // The first click finds the new RAM; whatever it writes lies in that RAM.
    std::vector<platform::RemoteAddress> written;
    api.onWrite = [&](platform::RemoteAddress address, std::size_t) { written.push_back(address); };
    clickCodeOn();
    api.onWrite = nullptr;
    for (const platform::RemoteAddress address : written)
        EXPECT_TRUE(address >= newRam && address < newRam + standin::kRamSize)
            << "written at " << HexAdrs(address).toStdString() << "; old RAM at "
            << HexAdrs(oldRam).toStdString() << ", new at " << HexAdrs(newRam).toStdString();
    EXPECT_EQ(window->Text1->text(), HexAdrs(newRam + standin::kTableOffset));
    EXPECT_EQ(window->Text1->toolTip(), describeFinding(RamFinding::SecondSignature));

    clickCodeOn();
    EXPECT_EQ(read(at(standin::kScratchOffset), 2), kScratchCodeBytes);
    EXPECT_EQ(read(at(standin::kScratchOffset + 0x10), 2), kFurtherCodeBytes);
    EXPECT_TRUE(prompter.calls.empty()) << prompter.calls.front().text.toStdString();
}

} // namespace
} // namespace tobimaru::e2e
