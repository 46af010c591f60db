/*
 * Runs pattern scans over the memory of a scripted process and checks which addresses reach the
 * list, in how many updates, and how often the scan yields. The fixture builds the scan's controls
 * on a bare host widget and hands them over as ScanControls, together with a LongWork. A test lays
 * out memory through api, attaches, sets the pattern and calls run(); the scan has finished when
 * run() returns, so the results are read straight from the widgets.
 */
#include "forms_fixture.h"
#include "ui/scan_procedure.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>

namespace tobimaru::ui::testing {
namespace {

constexpr platform::ProcessId kPid = 0x4D2;

/// The scan procedure on a window of its own, as a second window with a pattern scan uses it.
class ScanProcedureTest : public FormsFixture {
protected:
    void SetUp() override {
        FormsFixture::SetUp();
        // An interval of 0 turns every checkpoint into a yield, so a test can look at the controls
        // after each chunk. The base SetUp has to come first, as app is used here.
        work = std::make_unique<LongWork>(app->pump, ClosePolicy::Refuse,
                                          std::chrono::milliseconds(0));
        txtData = new QLineEdit(&host);
        optText = new QRadioButton(&host);
        txtStart = new QLineEdit(QStringLiteral("00400000"), &host);
        txtEnd = new QLineEdit(QStringLiteral("7fffffff"), &host);
        chkClear = new QCheckBox(&host);
        chkClear->setChecked(true);
        lstAdrs = new QListWidget(&host);
        lblCount = new QLabel(QStringLiteral("0"), &host);
        lblAdrs = new QLabel(&host);
        scan = std::make_unique<ScanProcedure>(
            app->context, *work,
            ScanControls{txtData, optText, txtStart, txtEnd, chkClear, lstAdrs, lblCount, lblAdrs},
            [this](bool enabled) { txtData->setEnabled(enabled); });
        api.addProcess(kPid, "TNKXFS.DAT");
    }
    void TearDown() override {
        // The scan was built on app->context, so it goes before the base fixture is torn down.
        scan.reset();
        FormsFixture::TearDown();
    }
    void attach() { app->model.attach(kPid); }

    // Owns the controls below through Qt's parent link, which is why they are plain pointers.
    // Declared first, it is destroyed last, after the scan that uses them.
    QWidget host;
    std::unique_ptr<LongWork> work;
    QLineEdit* txtData = nullptr;
    QRadioButton* optText = nullptr;
    QLineEdit* txtStart = nullptr;
    QLineEdit* txtEnd = nullptr;
    QCheckBox* chkClear = nullptr;
    QListWidget* lstAdrs = nullptr;
    QLabel* lblCount = nullptr;
    QLabel* lblAdrs = nullptr;
    std::unique_ptr<ScanProcedure> scan;
};

// Guards against a list update (and count repaint) per match: a pattern on a common byte
// stalled the window with 65536 of them per chunk.
TEST_F(ScanProcedureTest, EachChunksMatchesReachTheListInOneUpdate) {
    api.addRegion(kPid, 0x400000, 0x10000, platform::protect::ReadWrite,
                  platform::RegionState::Commit, 0xAA);
    attach();
    txtData->setText(QStringLiteral("AA"));
    int inserts = 0;
    QObject::connect(lstAdrs->model(), &QAbstractItemModel::rowsInserted,
                     [&inserts] { ++inserts; });
    QStringList countAtYield;
    onYield = [&] {
        countAtYield << lblCount->text();
        EXPECT_EQ(lblCount->text(), QString::number(lstAdrs->count()))
            << "the count follows the list before each yield";
    };
    scan->run();
    ASSERT_EQ(lstAdrs->count(), 0x10000);
    EXPECT_EQ(lstAdrs->item(0)->text(), QStringLiteral("00400000"));
    EXPECT_EQ(lstAdrs->item(0xFFFF)->text(), QStringLiteral("0040FFFF"));
    EXPECT_EQ(lblCount->text(), QStringLiteral("65536"));
    EXPECT_EQ(inserts, 2) << "one list update per chunk with matches";
    // The first chunk brings 65535 matches and the second the one that is left, 65536 in all; the
    // label has to be right at both yields.
    EXPECT_EQ(countAtYield, (QStringList{"65535", "65536"}));
    EXPECT_TRUE(lblAdrs->text().isEmpty());
}

TEST_F(ScanProcedureTest, TextPatternListsEveryOccurrenceAndKeepsOlderLinesUnlessCleared) {
    api.addRegion(kPid, 0x400000, 0x30000);
    const std::string text = "Tobimaru";
    const std::vector<std::uint8_t> bytes(text.begin(), text.end());
    // Eight bytes from 40FFFC run to 410003, so the text lies half in one chunk and half in the
    // next; it must still be found, and listed once.
    api.poke(kPid, 0x40FFFC, bytes); // across the first chunk boundary
    api.poke(kPid, 0x420000, bytes);
    attach();
    txtData->setText(QStringLiteral("Tobimaru"));
    optText->setChecked(true);
    scan->run();
    EXPECT_EQ(lstAdrs->count(), 2);
    EXPECT_EQ(lstAdrs->item(0)->text(), QStringLiteral("0040FFFC"));
    EXPECT_EQ(lstAdrs->item(1)->text(), QStringLiteral("00420000"));

    chkClear->setChecked(false);
    scan->run();
    // The same two matches are added again: 2 old lines + 2 new = 4. The label counts the whole
    // list, not the finds of this run.
    EXPECT_EQ(lstAdrs->count(), 4);
    EXPECT_EQ(lblCount->text(), QStringLiteral("4"));
}

// Guards against a yield per chunk: a yield costs more than a chunk's read, so the scan yields
// only when its clock is due. With an interval no scan reaches, it does not yield at all.
TEST_F(ScanProcedureTest, YieldsComeByTimeNotByChunk) {
    api.addRegion(kPid, 0x400000, 8 * 0x10000, platform::protect::ReadWrite,
                  platform::RegionState::Commit, 0xAA);
    attach();
    txtData->setText(QStringLiteral("AA AA"));
    struct Case {
        const char* label;
        std::chrono::milliseconds interval;
        int yields;
    };
    for (const Case& c : {Case{"interval 0: every chunk", std::chrono::milliseconds{0}, 9},
                          Case{"one hour: none", std::chrono::hours{1}, 0}}) {
        SCOPED_TRACE(c.label);
        LongWork paced(app->pump, ClosePolicy::Refuse, c.interval);
        // Both cases share the fixture's controls. The box ticked in SetUp has each run clear the
        // list, or the second count would include the first.
        ScanProcedure procedure(
            app->context, paced,
            ScanControls{txtData, optText, txtStart, txtEnd, chkClear, lstAdrs, lblCount, lblAdrs},
            [](bool) {});
        yields = 0;
        procedure.run();
        // Matches may overlap: in 524288 bytes of AA a two-byte pattern fits at every address but
        // the last, so 524287 times, chunk boundaries included.
        EXPECT_EQ(lstAdrs->count(), 8 * 0x10000 - 1) << "every match is listed either way";
        EXPECT_EQ(yields, c.yields) << "eight whole chunks and the short one at the end";
    }
}

} // namespace
} // namespace tobimaru::ui::testing
