/*
 * Shows the running processes, attaches the model to the one chosen, and can start an emulator and
 * find it in the list. ProcessPicker holds the common part: Form_Load and btn_Refresh_Click fill
 * ctx_.ProcessTable and turn it into list lines, and attachSelected reads the process id back out
 * of the selected line. The bold font is shared state, since it marks the lines of known emulators
 * for the code that looks for a newly started one. The two derived pickers differ in what their OK
 * does after a successful attach.
 */
#include "ui/frm_Process.h"

#include "process/conversions.h"
#include "process/known_emulators.h"
#include "process/open_failure_text.h"
#include "process/process_messages.h"
#include "process/process_table.h"
#include "ui/application.h"
#include "ui/form_support.h"
#include "ui/launch_dialog.h"

#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>

namespace tobimaru::ui {

// Builds and connects the controls but fills nothing in; Form_Load has to run before the lists
// have content.
ProcessPicker::ProcessPicker(AppContext& context, const QString& caption, int clientWidth,
                             int clientHeight)
    : QDialog(nullptr, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                           Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint),
      ctx_(context) {
    setWindowTitle(caption);
    setFixedSize(twips(clientWidth), twips(clientHeight));

    Label1 = makeControl<QLabel>(this, QStringLiteral("Label1"), QStringLiteral("プロセス一覧"),
                                 {120, 120, 2295, 255});
    lst_Process =
        makeControl<QListWidget>(this, QStringLiteral("lst_Process"), {120, 360, 2895, 1860});
    lst_Process->setFont(msGothic(9));

    Label2 = makeControl<QLabel>(
        this, QStringLiteral("Label2"),
        QStringLiteral("Bleem!なら、BLEEM.EXE\r\nConnectix VitualGameStation\r\n"
                       "なら、TNKXFS.DAT を選択してください"),
        {120, 2280, 2895, 1095});
    Label2->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // Three lines, as written: wrapping would push a fourth line under the buttons.
    Label2->setWordWrap(false);

    btn_OK = makeControl<QPushButton>(this, QStringLiteral("btn_OK"), QStringLiteral("OK"),
                                      {120, 3000, 1455, 375});
    btn_Cancel = makeControl<QPushButton>(this, QStringLiteral("btn_Cancel"),
                                          QStringLiteral("ｷｬﾝｾﾙ"), {1560, 3000, 1455, 375});
    btn_Refresh = makeControl<QPushButton>(this, QStringLiteral("btn_Refresh"),
                                           QStringLiteral("更新"), {120, 3360, 2895, 495});

    Label3 = makeControl<QLabel>(this, QStringLiteral("Label3"),
                                 QStringLiteral("エミュレータを起動"), {120, 3960, 2895, 255});
    cmb_Emulator =
        makeControl<QComboBox>(this, QStringLiteral("cmb_Emulator"), {120, 4230, 2055, 330});
    btn_Start = makeControl<QPushButton>(this, QStringLiteral("btn_Start"), QStringLiteral("起動"),
                                         {2220, 4230, 795, 330});
    btn_Launch = makeControl<QPushButton>(this, QStringLiteral("btn_Launch"),
                                          QStringLiteral("プログラムを選んで起動..."),
                                          {120, 4620, 2895, 375});

    // Push buttons in a dialog are auto-default, so Enter could press one of them. That is
    // switched off here, because Enter on the list is handled by eventFilter.
    for (QPushButton* button : {btn_OK, btn_Cancel, btn_Refresh, btn_Start, btn_Launch})
        button->setAutoDefault(false);
    setTabOrder(lst_Process, btn_Refresh);
    setTabOrder(btn_Refresh, btn_OK);
    setTabOrder(btn_OK, btn_Cancel);
    setTabOrder(btn_Cancel, cmb_Emulator);
    setTabOrder(cmb_Emulator, btn_Start);
    setTabOrder(btn_Start, btn_Launch);

    startPoll_ = new QTimer(this);
    // Four looks per second; with the 20 tries that startEmulator allows, the search for a new
    // process lasts about five seconds.
    startPoll_->setInterval(250);
    connect(startPoll_, &QTimer::timeout, this, &ProcessPicker::pollStarted);

    connect(btn_Refresh, &QPushButton::clicked, this, &ProcessPicker::btn_Refresh_Click);
    // btn_OK_Click is pure virtual in this class. The call is made at the click, when the derived
    // picker is complete, so its own version runs.
    connect(btn_OK, &QPushButton::clicked, this, [this] { btn_OK_Click(); });
    connect(btn_Cancel, &QPushButton::clicked, this, &ProcessPicker::btn_Cancel_Click);
    connect(btn_Start, &QPushButton::clicked, this, &ProcessPicker::btn_Start_Click);
    connect(btn_Launch, &QPushButton::clicked, this, &ProcessPicker::btn_Launch_Click);
    connect(lst_Process, &QListWidget::itemDoubleClicked, this,
            &ProcessPicker::lst_Process_DblClick);
    lst_Process->installEventFilter(this);
    fitCaptions(this);
}

void ProcessPicker::Form_Load() {
    btn_Refresh_Click();
    launchList_ = LaunchList::load(ctx_.launchSettingsFile);
    showLaunchList();
    SetTopMost(this, ctx_.TopMostFlag);
}

void ProcessPicker::btn_Refresh_Click() {
    // The table lives in the context, and DisplayProcess only reads it, so it has to be refilled
    // first.
    ListProcess(ctx_.api, ctx_.ProcessTable, ctx_.prompter);
    DisplayProcess();
}

void ProcessPicker::lst_Process_DblClick() {
    btn_OK_Click();
}

void ProcessPicker::btn_Cancel_Click() {
    close();
}

// Clearing the list also drops the selection. When no emulator is running none is made here, and
// OK then asks the user to choose.
void ProcessPicker::DisplayProcess() {
    lst_Process->clear();
    // The file is read again for each refill, so a change to it shows at the next refresh.
    const KnownEmulators known = KnownEmulators::fromFile(ctx_.emulatorListFile);
    QFont bold = lst_Process->font();
    bold.setBold(true);
    const std::vector<PickerLine> lines = pickerLines(ctx_.ProcessTable, known);
    for (const PickerLine& line : lines) {
        // Passing the list as parent appends the item and gives the list ownership of it.
        auto* item = new QListWidgetItem(line.text, lst_Process);
        // The bold font is also data: startEmulator and selectStarted recognise emulator lines by
        // it, so it must not be used for other lines.
        if (line.emulator)
            item->setFont(bold);
    }
    // The emulators come first: the top line is one when any is running.
    if (!lines.empty() && lines.front().emulator)
        lst_Process->setCurrentRow(0);
}

// Adds the entries in the order of launchList_, because btn_Start_Click and btn_Launch_Click use
// the combo box index directly as an index into it. Call it after each change to the list.
void ProcessPicker::showLaunchList() {
    cmb_Emulator->clear();
    for (const LaunchCommand& command : launchList_.commands()) {
        cmb_Emulator->addItem(command.label());
        cmb_Emulator->setItemData(cmb_Emulator->count() - 1, command.program, Qt::ToolTipRole);
    }
    btn_Start->setEnabled(cmb_Emulator->count() > 0);
}

void ProcessPicker::btn_Start_Click() {
    const int index = cmb_Emulator->currentIndex();
    // An empty combo box has index -1; the user is then asked for a program instead.
    if (index < 0 || index >= launchList_.commands().size()) {
        btn_Launch_Click();
        return;
    }
    startEmulator(launchList_.commands()[index]);
}

// The entry selected in the combo box is offered as the starting point of the dialog, or an empty
// command when there is none.
void ProcessPicker::btn_Launch_Click() {
    const int index = cmb_Emulator->currentIndex();
    const LaunchCommand initial = index >= 0 && index < launchList_.commands().size()
                                      ? launchList_.commands()[index]
                                      : LaunchCommand{};
    LaunchDialog dialog(ctx_.prompter, initial, this);
    SetTopMost(&dialog, ctx_.TopMostFlag);
    if (dialog.exec() == QDialog::Accepted)
        startEmulator(dialog.command());
}

platform::ProcessId ProcessPicker::startEmulator(const LaunchCommand& command) {
    // The emulator lines are noted before the start and before the refresh, which refills the
    // list. Taken later, they could already include the new emulator, and selectStarted would not
    // see it as new.
    emulatorsBefore_.clear();
    for (int row = 0; row < lst_Process->count(); ++row)
        if (lst_Process->item(row)->font().bold())
            emulatorsBefore_.insert(lst_Process->item(row)->text());
    const platform::StartResult result = ctx_.api.startDetached(command.request());
    // A process id of 0 means that the start failed. Returning here keeps the command out of the
    // remembered list and leaves started_ at the earlier process.
    if (result.pid == 0) {
        ctx_.prompter.message(msg::kStartFailed + QStringLiteral("\r") + command.program +
                                  QStringLiteral("\r") + QString::fromLocal8Bit(result.error),
                              msg::kStartFailedTitle);
        return 0;
    }
    started_ = result.pid;
    launchList_.remember(command);
    launchList_.save(ctx_.launchSettingsFile);
    showLaunchList();
    btn_Refresh_Click();
    // A program that starts the emulator as another process shows it a moment later.
    pollsLeft_ = 20;
    // The process may be listed already. The timer is needed only when this first look finds
    // nothing.
    if (!selectStarted())
        startPoll_->start();
    return started_;
}

// Looks for the started process itself first, and only then for an emulator line that was not
// there before the start. Each loop stops at its first hit, and the second does not run when the
// first has one.
bool ProcessPicker::selectStarted() {
    // List lines begin with the process id in this form; the colon makes the comparison cover the
    // complete id.
    const QString own = Hex8(started_) + QLatin1Char(':');
    QListWidgetItem* found = nullptr;
    for (int row = 0; row < lst_Process->count() && !found; ++row)
        if (lst_Process->item(row)->text().startsWith(own))
            found = lst_Process->item(row);
    for (int row = 0; row < lst_Process->count() && !found; ++row) {
        QListWidgetItem* item = lst_Process->item(row);
        // The line text contains the process id, so a second copy of an emulator that was already
        // running still counts as new.
        if (item->font().bold() && !emulatorsBefore_.contains(item->text()))
            found = item;
    }
    if (!found)
        return false;
    lst_Process->setCurrentItem(found);
    lst_Process->scrollToItem(found);
    // Ends the polling on success, whether the call came from the timer or directly from
    // startEmulator.
    startPoll_->stop();
    return true;
}

void ProcessPicker::pollStarted() {
    // From 20, the first tick leaves 19 and the twentieth leaves 0, and each of these refreshes
    // the list. The twenty-first gives -1 and stops the timer.
    if (--pollsLeft_ < 0) {
        startPoll_->stop();
        return;
    }
    btn_Refresh_Click();
    selectStarted();
}

bool ProcessPicker::eventFilter(QObject* watched, QEvent* event) {
    // Enter on the list chooses the selected line, as a double-click does.
    if (watched == lst_Process && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        // Key_Return is the main key and Key_Enter the one on the number pad. Returning true keeps
        // the press from reaching the list as well.
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            btn_OK_Click();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

std::optional<QString> ProcessPicker::attachSelected() {
    QListWidgetItem* item = lst_Process->currentItem();
    // In Qt an item can be current without being selected, for example after the list takes the
    // focus, so both are tested.
    if (!item || !item->isSelected()) {
        ctx_.prompter.message(msg::kSelectProcess, msg::kSelectProcessTitle);
        return std::nullopt;
    }
    // A copy of the text, so the result stays valid when the list is refilled or the picker
    // closes.
    const QString line = item->text();
    const platform::ProcessId pid = pidFromListLine(line);
    if (!ctx_.model.attach(pid)) {
        // The fixed message, then why, from what the system shows, and what to do. The picker
        // stays open: the way out is usually one of its buttons.
        QString text = msg::kOpenFailed;
        // The cause is asked for only after a failed attach. When none is known the text is empty
        // and the fixed message stands alone.
        if (const QString why = openFailureText(ctx_.api.diagnoseOpenFailure(pid)); !why.isEmpty())
            text += QStringLiteral("\r\r") + why;
        ctx_.prompter.message(text, msg::kSelectProcessTitle);
        return std::nullopt;
    }
    return line;
}

frm_Process::frm_Process(AppContext& context, Application& app)
    : ProcessPicker(context, QStringLiteral("選択"), 3165, 5115), app_(app) {
    setObjectName(QStringLiteral("frm_Process"));
}

void frm_Process::btn_OK_Click() {
    const auto line = attachSelected();
    if (!line)
        return;
    // When the line gives no name, EmulatorName keeps its earlier value.
    if (const QString name = codeTargetFromLine(*line); !name.isEmpty())
        EmulatorName = name;
    // The main window's start-up scan runs inside this call; the picker takes no input meanwhile
    // so that a second OK cannot start another attach on top of it.
    setEnabled(false);
    app_.showMainWindow();
    // Enabled again before closing, so that the picker can be used if it is shown another time.
    setEnabled(true);
    close();
    // The name and the id come from the copied line, so they do not depend on what the list shows
    // after the main window has opened.
    ctx_.model.setEmulator(EmulatorName, pidFromListLine(*line));
}

frm_Process2::frm_Process2(AppContext& context)
    : ProcessPicker(context, QStringLiteral("Tobimaru"), 3075, 5280) {
    setObjectName(QStringLiteral("frm_Process2"));
}

// On failure attachSelected has already shown the message, and the picker stays open for another
// choice.
void frm_Process2::btn_OK_Click() {
    if (attachSelected())
        close();
}

} // namespace tobimaru::ui
