#include "ui/frm_Process.h"

#include "process/known_emulators.h"
#include "process/process_messages.h"
#include "process/process_table.h"
#include "ui/application.h"
#include "ui/form_support.h"

#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

namespace tobimaru::ui {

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

    for (QPushButton* button : {btn_OK, btn_Cancel, btn_Refresh})
        button->setAutoDefault(false);
    setTabOrder(lst_Process, btn_Refresh);
    setTabOrder(btn_Refresh, btn_OK);
    setTabOrder(btn_OK, btn_Cancel);

    connect(btn_Refresh, &QPushButton::clicked, this, &ProcessPicker::btn_Refresh_Click);
    connect(btn_OK, &QPushButton::clicked, this, [this] { btn_OK_Click(); });
    connect(btn_Cancel, &QPushButton::clicked, this, &ProcessPicker::btn_Cancel_Click);
    connect(lst_Process, &QListWidget::itemDoubleClicked, this,
            &ProcessPicker::lst_Process_DblClick);
    lst_Process->installEventFilter(this);
    fitCaptions(this);
}

void ProcessPicker::Form_Load() {
    btn_Refresh_Click();
    SetTopMost(this, ctx_.TopMostFlag);
}

void ProcessPicker::btn_Refresh_Click() {
    ListProcess(ctx_.api, ctx_.ProcessTable, ctx_.prompter);
    DisplayProcess();
}

void ProcessPicker::lst_Process_DblClick() {
    btn_OK_Click();
}

void ProcessPicker::btn_Cancel_Click() {
    close();
}

void ProcessPicker::DisplayProcess() {
    lst_Process->clear();
    const KnownEmulators known = KnownEmulators::fromFile(ctx_.emulatorListFile);
    QFont bold = lst_Process->font();
    bold.setBold(true);
    const std::vector<PickerLine> lines = pickerLines(ctx_.ProcessTable, known);
    for (const PickerLine& line : lines) {
        auto* item = new QListWidgetItem(line.text, lst_Process);
        if (line.emulator)
            item->setFont(bold);
    }
    // The emulators come first: the top line is one when any is running.
    if (!lines.empty() && lines.front().emulator)
        lst_Process->setCurrentRow(0);
}

bool ProcessPicker::eventFilter(QObject* watched, QEvent* event) {
    // Enter on the list chooses the selected line, as a double-click does.
    if (watched == lst_Process && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            btn_OK_Click();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

std::optional<QString> ProcessPicker::attachSelected() {
    QListWidgetItem* item = lst_Process->currentItem();
    if (!item || !item->isSelected()) {
        ctx_.prompter.message(msg::kSelectProcess, msg::kSelectProcessTitle);
        return std::nullopt;
    }
    const QString line = item->text();
    if (!ctx_.model.attach(pidFromListLine(line))) {
        ctx_.prompter.message(msg::kOpenFailed, msg::kSelectProcessTitle);
        close();
        return std::nullopt;
    }
    return line;
}

frm_Process::frm_Process(AppContext& context, Application& app)
    : ProcessPicker(context, QStringLiteral("選択"), 3165, 3900), app_(app) {
    setObjectName(QStringLiteral("frm_Process"));
}

void frm_Process::btn_OK_Click() {
    const auto line = attachSelected();
    if (!line)
        return;
    if (const QString name = codeTargetFromLine(*line); !name.isEmpty())
        EmulatorName = name;
    // The main window's start-up scan runs inside this call; the picker takes no input meanwhile
    // so that a second OK cannot start another attach on top of it.
    setEnabled(false);
    app_.showMainWindow();
    setEnabled(true);
    close();
    ctx_.model.setEmulator(EmulatorName, pidFromListLine(*line));
}

frm_Process2::frm_Process2(AppContext& context)
    : ProcessPicker(context, QStringLiteral("Tobimaru"), 3075, 4065) {
    setObjectName(QStringLiteral("frm_Process2"));
}

void frm_Process2::btn_OK_Click() {
    if (attachSelected())
        close();
}

} // namespace tobimaru::ui
