#pragma once
// The main code window: finds the console RAM at start-up, keeps the code lists, applies codes
// once, on a timer, or in the fast loop. What it finds and writes lives in the attachment model;
// the base field, the emulator name box, the fast work list and the match list show it.

#include "codes/code_collection.h"
#include "locate/ram_base.h"
#include "session/code_engine.h"
#include "ui/app_context.h"
#include "ui/form_support.h"
#include "ui/long_work.h"
#include "viewer/dump_state.h"

#include <QElapsedTimer>
#include <QMainWindow>

#include <array>
#include <memory>

class QAction;
class QCheckBox;
class QFrame;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QPushButton;
class QRadioButton;
class QScrollBar;

namespace tobimaru::ui {

class fm_Search2 : public QMainWindow {
    Q_OBJECT
public:
    fm_Search2(AppContext& context, viewer::DumpState& dump);
    ~fm_Search2() override;

    // Visible controls.
    QLabel* lbl_Adrs;
    /// Why codes are not being written (emulator gone, RAM being searched, nothing found);
    /// hidden while they are.
    QLabel* lbl_Status;
    QLabel* Label2;
    QLineEdit* Text1;
    QLabel* Label3;
    QLineEdit* Text2;
    QPushButton* Command1;
    QPushButton* Command2;
    QPushButton* Command3;
    QLabel* Label5;
    QLabel* Label6;
    QListWidget* List1;
    QListWidget* List4;
    QLineEdit* Text5;
    std::array<QPushButton*, 2> Command;
    QLineEdit* Text7;
    QCheckBox* Check1;
    QCheckBox* Check2;
    QLineEdit* Text3;
    QLabel* Label4;
    FormTimer* Timer1;
    FormTimer* Timer2;
    // Hidden controls and controls outside the client area. Mirrors of the attachment model:
    // List(0) shows the fast work list, Text4 the emulator's image name (typing into it names
    // another emulator), lst_Adrs and lbl_AdrsCount the start-up's matches, txt_Data the
    // signature being searched, lbl_Adrs the scan's progress. Kept for their names and places
    // but read by nothing: List(1), List2, List3, Text6, txt_StartAdrs, txt_EndAdrs, opt_Type,
    // chk_Clear, btn_Start, btn_Stop, btn_Clear, Label1(0..4), Line1, pic_Dump, scr_H.
    std::array<QListWidget*, 2> List;
    QListWidget* List2;
    QListWidget* List3;
    QLineEdit* Text4;
    QLineEdit* Text6;
    QLineEdit* txt_Data;
    QLineEdit* txt_StartAdrs;
    QLineEdit* txt_EndAdrs;
    std::array<QRadioButton*, 2> opt_Type;
    QCheckBox* chk_Clear;
    QPushButton* btn_Start;
    QPushButton* btn_Stop;
    QPushButton* btn_Clear;
    QListWidget* lst_Adrs;
    QLabel* lbl_AdrsCount;
    std::array<QLabel*, 5> Label1;
    QFrame* Line1;
    QWidget* pic_Dump;
    QScrollBar* scr_H;
    // Menu.
    QMenu* Menu_Dump;
    QAction* m2;
    QAction* m3;
    QAction* m5;
    QAction* m11;
    QAction* add;
    /// Sets the RAM base from a value the user knows at a console address.
    QAction* known_Value;
    QAction* Menu_Dump_Bar2;
    QAction* Menu_End;

    /// The start-up: finds the console RAM and fills the base field.
    void Form_Load();
    void Form_QueryUnload();

    void ScreenEnabled(bool enabled);

    // Code list handlers.
    void Command1_Click();
    void Command2_Click();
    void Command3_Click();
    void Command_Click(int index);
    void List1_Click();
    void List4_Click();
    void Text5_Change();
    void Text7_Change();
    // Automatic and fast update.
    void Check1_Click();
    void Check2_Click();
    void Timer1_Timer();
    void Timer2_Timer();
    void FastUpdateLoop();

    // Menu actions.
    void m2_Click();
    void m3_Click();
    void m5_Click();
    void add_Click();
    void known_Value_Click();
    void Menu_End_Click();

    /// Where the code collection that "Tobimarucode集" browses is looked for: "ini" beside the
    /// program, the user's folder, the installed one.
    CollectionFolders collectionFolders;
    /// Where the emulators keep the user's cheat files, which the browser lists after the
    /// collection's files.
    QStringList cheatFolders;

    /// The code lists and the passes that write them.
    CodeEngine& engine() { return engine_; }

    /// True while the fast update loop is running (for tests and the close path).
    bool fastLoopRunning() const { return fastLoopDepth_ > 0; }
    /// True while the innermost yield in progress is a Timer1 tick's own (for tests that act
    /// from inside a tick, as a click handled during the tick's yield does).
    bool insideTimer1Tick() const { return timer1Runs_.inOwnYield(); }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void buildControls(QWidget* client);
    void buildMenu();
    void mirrorModel();
    void beginStartupPass(const QString& signature);
    void endStartup(const std::optional<RamBaseLocation>& found);
    void readPeriodInto(FormTimer* timer);
    void setCurrentLine(QListWidget* list, int row);
    /// What a pass's report asks of the window: a restarted emulator searched, the status shown.
    void actOn(const PassReport& report);
    /// Shows why codes are not written (`line`, with `detail` as its tooltip); empty hides it.
    void showStatus(const QString& line, const QString& detail = {});
    /// Searches the RAM of process `pid`, the emulator restarted; at most once a second for a
    /// process where nothing was found.
    void followRestartOf(platform::ProcessId pid);
    /// Code ON without a base: the RAM searched again in the chosen emulator. True when found.
    bool searchAgain();
    /// Fast update on: the fast work list made, then the loop until automatic update ends.
    void runFastUpdate();

    AppContext& ctx_;
    AttachmentModel& model_;
    CodeEngine engine_;
    viewer::DumpState& dump_;
    /// The start-up scan, the timer ticks and the fast loop; closing the window stops them.
    LongWork work_;
    ReentryGuard timer1Runs_;
    /// lbl_Adrs during the start-up scan.
    std::unique_ptr<ProgressLabel> progress_;
    int fastLoopDepth_ = 0;
    /// Fast update was ticked while a search ran: its loop starts when the search ends.
    bool fastLoopPending_ = false;
    /// The last search for a restarted emulator's RAM that found nothing, and when.
    platform::ProcessId failedSearchPid_ = 0;
    QElapsedTimer sinceFailedSearch_;
};

} // namespace tobimaru::ui
