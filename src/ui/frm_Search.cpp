/*
 * Searches the target's memory for a text or a row of hex bytes and lists the addresses where it
 * occurs. The window supplies the controls and the handlers, while the scan itself is a
 * ScanProcedure that reads its input from those controls and reports into them. Both share work_,
 * which is how the stop button, Form_Load and the close handling reach a running scan. Form_Load
 * has to run before use, since it fits the address fields to the current target. The found
 * addresses are read back from the list texts for jumping.
 */
#include "ui/frm_Search.h"

#include "locate/ram_base.h"
#include "locate/translation.h"
#include "ui/form_support.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>

#include <algorithm>

namespace tobimaru::ui {

namespace {
const QString kCaption = QStringLiteral("Tobimaru - 検索");
const QString kStopFirst = QStringLiteral("検索を中止して下さい。");
const QString kStopFirstTitle = QStringLiteral("検索");
const QString kSelectAddress = QStringLiteral("アドレスを選択して下さい。");
const QString kJumpTitle = QStringLiteral("出現アドレスにジャンプ");
const QString kDeleteTitle = QStringLiteral("出現アドレスの削除");

} // namespace

// ClosePolicy::Refuse makes a close during a scan fail instead of waiting for its end. The two
// callbacks come from the owner and may be empty; their callers test for that.
frm_Search::frm_Search(AppContext& context, std::function<void()> showComparison,
                       std::function<void(WideAdrs)> jumpTo, QWidget* parent)
    : QMainWindow(parent, Qt::Window | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                              Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint),
      ctx_(context), work_(context.pump, ClosePolicy::Refuse, context.yieldInterval),
      showComparison_(std::move(showComparison)), jumpTo_(std::move(jumpTo)) {
    setObjectName(QStringLiteral("frm_Search"));
    setWindowTitle(kCaption);
    auto* client = new QWidget(this);
    client->setObjectName(QStringLiteral("client"));
    client->setFixedSize(twips(3285), twips(4425));
    setCentralWidget(client);
    buildControls(client);
    buildMenu();
    fitCaptions(client);
    layout()->setSizeConstraint(QLayout::SetFixedSize);

    // Created last, because it receives the control pointers that buildControls has just set. Only
    // the first radio button is passed: the two exclude each other, so its being unchecked means
    // hex bytes.
    scan_ = std::make_unique<ScanProcedure>(ctx_, work_,
                                            ScanControls{txt_Data, opt_Type[0], txt_StartAdrs,
                                                         txt_EndAdrs, chk_Clear, lst_Adrs,
                                                         lbl_AdrsCount, lbl_Adrs},
                                            [this](bool enabled) { ScreenEnabled(enabled); });
}

frm_Search::~frm_Search() {
    // Tells a scan that is still running to stop before the controls it writes to are destroyed.
    work_.stop();
}

void frm_Search::buildControls(QWidget* client) {
    // The number goes into the object name only, so each call must use the same index as the
    // Label1 slot it is assigned to.
    auto label = [client](int i, const char* caption, TwipsRect place) {
        return makeControl<QLabel>(client, QStringLiteral("Label1(%1)").arg(i),
                                   QString::fromUtf8(caption), place);
    };
    Label1[0] = label(0, "検索データ", {120, 120, 1335, 255});
    txt_Data = makeControl<QLineEdit>(client, QStringLiteral("txt_Data"), {120, 360, 2535, 270});
    opt_Type[0] = makeControl<QRadioButton>(client, QStringLiteral("opt_Type(0)"),
                                            QStringLiteral("文字列"), {120, 720, 1095, 255});
    opt_Type[1] = makeControl<QRadioButton>(client, QStringLiteral("opt_Type(1)"),
                                            QStringLiteral("16進バイト列"), {1200, 720, 1575, 255});
    // Radio buttons with the same parent exclude each other, so no button group is needed to keep
    // exactly one checked.
    opt_Type[0]->setChecked(true);
    chk_Clear = makeControl<QCheckBox>(client, QStringLiteral("chk_Clear"),
                                       QStringLiteral("検索開始時に、リストをクリア"),
                                       {120, 960, 3015, 255});
    chk_Clear->setChecked(true);
    Label1[3] = label(3, "開始アドレス", {120, 1440, 1215, 255});
    txt_StartAdrs = makeControl<QLineEdit>(client, QStringLiteral("txt_StartAdrs"), kRamScanStart,
                                           {120, 1680, 855, 270});
    Label1[4] = label(4, "終了アドレス", {120, 2040, 1215, 255});
    txt_EndAdrs = makeControl<QLineEdit>(client, QStringLiteral("txt_EndAdrs"), kRamScanEnd,
                                         {120, 2400, 855, 270});
    for (QLineEdit* edit : {txt_StartAdrs, txt_EndAdrs}) {
        // Eight digits are enough for a 32-bit address. Form_Load sets the limit again to suit the
        // actual target.
        setTypingLimit(edit, 8);
        // Eight digits in a box 855 twips wide need the fixed-pitch font.
        edit->setFont(msGothic(9));
    }
    Label1[1] = label(1, "出現アドレス", {1800, 1320, 1335, 255});
    lst_Adrs =
        makeControl<QListWidget>(client, QStringLiteral("lst_Adrs"), {1440, 1560, 1695, 2580});
    lst_Adrs->setFont(msGothic(9));
    // Below the list rather than under it, so that the scan position can be seen.
    lbl_Adrs = makeControl<QLabel>(client, QStringLiteral("lbl_Adrs"), {1440, 4155, 1695, 255});
    btn_Start = makeControl<QPushButton>(client, QStringLiteral("btn_Start"),
                                         QStringLiteral("検索開始"), {120, 2760, 1335, 375});
    btn_Stop = makeControl<QPushButton>(client, QStringLiteral("btn_Stop"),
                                        QStringLiteral("検索中止"), {120, 3120, 1335, 375});
    Label1[2] = label(2, "発見数", {120, 3600, 615, 255});
    lbl_AdrsCount = makeControl<QLabel>(client, QStringLiteral("lbl_AdrsCount"),
                                        QStringLiteral("0"), {840, 3600, 615, 255});
    btn_Clear = makeControl<QPushButton>(client, QStringLiteral("btn_Clear"),
                                         QStringLiteral("リストクリア"), {120, 3960, 1335, 255});
    for (QPushButton* button : {btn_Start, btn_Stop, btn_Clear})
        button->setAutoDefault(false);

    // The order starts at the data field and goes straight to btn_Start. The Enter handling in
    // eventFilter depends on this first link.
    setTabOrder(txt_Data, btn_Start);
    setTabOrder(btn_Start, btn_Stop);
    setTabOrder(btn_Stop, opt_Type[0]);
    setTabOrder(opt_Type[0], opt_Type[1]);
    setTabOrder(opt_Type[1], lst_Adrs);
    setTabOrder(lst_Adrs, txt_StartAdrs);
    setTabOrder(txt_StartAdrs, txt_EndAdrs);
    setTabOrder(txt_EndAdrs, chk_Clear);
    setTabOrder(chk_Clear, btn_Clear);

    txt_Data->installEventFilter(this);
    // In an item view mouse presses arrive at the viewport, not at the list widget, so the filter
    // has to sit there to see the right button.
    lst_Adrs->viewport()->installEventFilter(this);
    connect(btn_Start, &QPushButton::clicked, this, &frm_Search::btn_Start_Click);
    connect(btn_Stop, &QPushButton::clicked, this, &frm_Search::btn_Stop_Click);
    connect(btn_Clear, &QPushButton::clicked, this, &frm_Search::btn_Clear_Click);
    connect(lst_Adrs, &QListWidget::itemDoubleClicked, this, &frm_Search::lst_Adrs_DblClick);
}

void frm_Search::buildMenu() {
    add = menuBar()->addAction(QStringLiteral("アドレス変換"));
    add->setObjectName(QStringLiteral("add"));
    mpar = menuBar()->addAction(QStringLiteral("PARサーチ"));
    mpar->setObjectName(QStringLiteral("mpar"));
    Menu_Close = menuBar()->addAction(QStringLiteral("閉じる(&x)"));
    Menu_Close->setObjectName(QStringLiteral("Menu_Close"));
    // Not part of the menu bar: eventFilter opens it at the mouse position. The window is its
    // parent and deletes it.
    Menu_Popup1 = new QMenu(QStringLiteral("ポップアップ１"), this);
    Menu_Popup1->setObjectName(QStringLiteral("Menu_Popup1"));
    Menu_P1_Jump = Menu_Popup1->addAction(QStringLiteral("ジャンプ"));
    Menu_P1_Jump->setObjectName(QStringLiteral("Menu_P1_Jump"));
    Menu_P1_Delete = Menu_Popup1->addAction(QStringLiteral("削除"));
    Menu_P1_Delete->setObjectName(QStringLiteral("Menu_P1_Delete"));
    connect(add, &QAction::triggered, this, &frm_Search::add_Click);
    connect(mpar, &QAction::triggered, this, &frm_Search::mpar_Click);
    connect(Menu_Close, &QAction::triggered, this, &frm_Search::Menu_Close_Click);
    connect(Menu_P1_Jump, &QAction::triggered, this, &frm_Search::Menu_P1_Jump_Click);
    connect(Menu_P1_Delete, &QAction::triggered, this, &frm_Search::Menu_P1_Delete_Click);
}

void frm_Search::Form_Load() {
    // A scan left running would go on adding to the list that is emptied below.
    work_.stop();
    SetTopMost(this, ctx_.TopMostFlag);
    lst_Adrs->clear();
    lbl_AdrsCount->setText(QStringLiteral("0"));
    // The pattern scan walks the target's whole space, so the range may reach its top; a 64-bit
    // target's addresses take up to 16 digits.
    const SearchRangeTexts range =
        defaultSearchRange(ctx_.model.baseAddress(), ctx_.model.highestAddress());
    // The limits are set before the texts, so that the default range is entered under the digit
    // count of this target and not under an earlier one.
    for (QLineEdit* edit : {txt_StartAdrs, txt_EndAdrs})
        setTypingLimit(edit, addressDigitLimit(ctx_.model));
    txt_StartAdrs->setText(range.start);
    txt_EndAdrs->setText(range.end);
}

// The scan calls this through the lambda given to it in the constructor. The stop button, the list
// and the clear button are left out, so they remain usable while a scan runs.
void frm_Search::ScreenEnabled(bool enabled) {
    // The list type is written out because the controls have different pointer types, from which
    // no common element type could be deduced.
    for (QWidget* control : std::initializer_list<QWidget*>{
             txt_Data, opt_Type[0], opt_Type[1], txt_StartAdrs, txt_EndAdrs, btn_Start, chk_Clear})
        control->setEnabled(enabled);
}

// Returns whether the window may close. While a scan runs the request is refused and the user is
// told to stop it first.
bool frm_Search::Form_QueryUnload() {
    if (!work_.requestClose()) {
        ctx_.prompter.message(kStopFirst, kStopFirstTitle);
        return false;
    }
    return true;
}

// For a close that comes from the owner. Calling close() directly during a scan would be refused
// with a message, so it is handed to work_ to run once the scan has ended.
void frm_Search::closeWithOwner() {
    work_.endThen([this] { close(); });
}

// Each way of closing arrives here, the title bar button and the menu item as well as
// closeWithOwner, so the test for a running scan is made in one place.
void frm_Search::closeEvent(QCloseEvent* event) {
    if (Form_QueryUnload())
        event->accept();
    else
        event->ignore();
}

bool frm_Search::eventFilter(QObject* watched, QEvent* event) {
    if (watched == txt_Data && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            // Enter works like Tab in the data field and moves on to btn_Start, so pressing Enter
            // does not itself begin a scan.
            focusNextChild();
            return true;
        }
    }
    if (watched == lst_Adrs->viewport() && event->type() == QEvent::MouseButtonPress) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::RightButton) {
            // A right press leaves the selection alone; the menu acts on the selected item.
            if (!lst_Adrs->selectedItems().isEmpty())
                Menu_Popup1->popup(mouse->globalPosition().toPoint());
            // The press is consumed even when nothing is selected and no menu opens; passed on, it
            // would let the view change the selection.
            return true;
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

void frm_Search::btn_Start_Click() {
    scan_->run();
}

void frm_Search::btn_Stop_Click() {
    // work_ is the object the scan was built with, so stopping it reaches a scan that is still
    // inside btn_Start_Click further up the call stack.
    work_.stop();
}

void frm_Search::btn_Clear_Click() {
    lst_Adrs->clear();
}

// Shared by the double-click and the popup menu. `title` is used only for the message shown when
// nothing is selected.
void frm_Search::jumpToSelected(const QString& title) {
    const QList<QListWidgetItem*> selected = lst_Adrs->selectedItems();
    if (selected.isEmpty()) {
        ctx_.prompter.message(kSelectAddress, title);
        return;
    }
    // The list keeps no separate address value: the number is parsed from the hex digits at the
    // start of the text, so each line has to begin with its address.
    const WideAdrs address = hexPrefixValue(selected.front()->text());
    if (jumpTo_)
        jumpTo_(address);
}

void frm_Search::lst_Adrs_DblClick() {
    jumpToSelected(kJumpTitle);
}

void frm_Search::Menu_P1_Jump_Click() {
    jumpToSelected(kJumpTitle);
}

void frm_Search::Menu_P1_Delete_Click() {
    const QList<QListWidgetItem*> selected = lst_Adrs->selectedItems();
    if (selected.isEmpty()) {
        ctx_.prompter.message(kSelectAddress, kDeleteTitle);
        return;
    }
    // Deleting a QListWidgetItem also takes it out of its list, so no separate removal is needed.
    delete selected.front();
    // Counted after the deletion: with three rows before, the label now shows 2.
    lbl_AdrsCount->setText(QString::number(lst_Adrs->count()));
}

void frm_Search::add_Click() {
    ctx_.openAddressConverter(this);
}

void frm_Search::mpar_Click() {
    if (showComparison_)
        showComparison_();
}

void frm_Search::Menu_Close_Click() {
    // Goes through closeEvent, so a running scan refuses this close as well.
    close();
}

} // namespace tobimaru::ui
