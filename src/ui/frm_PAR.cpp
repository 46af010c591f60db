/*
 * Lets the user narrow down memory addresses by comparing an initial snapshot of a range with
 * later reads. Form_Load resets the window, btn_Start_Click takes the snapshot through
 * readInitial, btn_Search_Click runs one comparison through comparePass, and btn_Disp_Click fills
 * the list from the resulting search. The long steps run inside work_, whose running state is what
 * busy() reports and what the handlers that start work or show the list test first. The Tag groups
 * FLG0, FLG1 and FLG2 unlock the controls in that same order, so a comparison needs a snapshot and
 * the list needs a count.
 */
#include "ui/frm_PAR.h"

#include "locate/ram_base.h"
#include "locate/translation.h"
#include "ui/form_support.h"

#include <QApplication>
#include <QCloseEvent>
#include <QHeaderView>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMenuBar>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTreeView>

#include <algorithm>

namespace tobimaru::ui {

namespace {
const QString kCaption = QStringLiteral("Tobimaru - PARサーチ");
const QString kAskInitial =
    QStringLiteral("検索する為の初期データを読み込みます。\rよろしいですか？");
const QString kAskList = QStringLiteral("まだ結構候補がありますけど．．．．．\r表示しますか？");
const QString kReadingInitial = QStringLiteral("初期データ読み込み中...");
const QString kReadingLatest = QStringLiteral("最新データ読み込み中...");
const QString kComparing = QStringLiteral("比較中...");
const QString kStoring = QStringLiteral("結果を待避中...");
const QString kNoCalculator = QStringLiteral("電卓を起動できませんでした。");
const QString kTooLarge =
    QStringLiteral("検索範囲のメモリが大きすぎます。\r検索範囲を狭めて下さい。");
const QString kNoMemoryForSnapshot =
    QStringLiteral("メモリが足りないため、初期データを読み込めませんでした。\r"
                   "検索範囲を狭めて下さい。");
const QString kNoMemoryForPass =
    QStringLiteral("メモリが足りないため、比較できませんでした。\r候補は前回のままです。");
const QString kNoMemoryForList =
    QStringLiteral("メモリが足りないため、候補を表示できませんでした。");

// Up to 500 candidates are shown without a question; 501 is the first count for which
// btn_Disp_Click asks.
constexpr int kListMax = 500;
// Column widths in points, as pixels at 96 dpi (Qt scales them for high-dpi screens).
constexpr int kAddressColumnPixels = 48 * 96 / 72;
// Multiplying before dividing keeps the integer arithmetic exact: 48 * 96 / 72 gives 64 pixels and
// 24 * 96 / 72 gives 32.
constexpr int kPassColumnPixels = 24 * 96 / 72;

} // namespace

bool startCalculator() {
#ifdef Q_OS_WIN
    const QStringList candidates = {QStringLiteral("Calc.EXE")};
#else
    const QStringList candidates = {
        QStringLiteral("gnome-calculator"), QStringLiteral("kcalc"),
        QStringLiteral("mate-calc"),        QStringLiteral("galculator"),
        QStringLiteral("qalculate-gtk"),    QStringLiteral("xcalc")};
#endif
    // Tried in list order. A program that is found but does not start is passed over for the next
    // one, so false means that no candidate was both found and started.
    for (const QString& name : candidates) {
        const QString program = QStandardPaths::findExecutable(name);
        if (!program.isEmpty() && QProcess::startDetached(program, {}))
            return true;
    }
    return false;
}

// With ClosePolicy::Defer a close asked for during work is put off, not refused; closeEvent relies
// on this. The controls are only built here, and Form_Load gives them their starting state.
frm_PAR::frm_PAR(AppContext& context, QWidget* parent)
    : QMainWindow(parent, Qt::Window | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                              Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint),
      ctx_(context), work_(context.pump, ClosePolicy::Defer, context.yieldInterval),
      search_(std::make_unique<ComparisonSearch>()) {
    setObjectName(QStringLiteral("frm_PAR"));
    setWindowTitle(kCaption);

    auto* client = new QWidget(this);
    client->setObjectName(QStringLiteral("client"));
    // Taller than the original 4155 twips, so that the range test's controls below the button
    // column can be seen and clicked.
    client->setFixedSize(twips(6915), twips(5010));
    setCentralWidget(client);
    buildControls(client);
    buildMenu();
    // The layout holds the window at the size its contents need, so the fixed client size decides
    // the window size and the user cannot drag it.
    layout()->setSizeConstraint(QLayout::SetFixedSize);
}

// The override cursor belongs to the application and would outlive the window, so destruction
// during work takes off the one that showBusy pushed.
frm_PAR::~frm_PAR() {
    if (busy())
        QApplication::restoreOverrideCursor();
}

void frm_PAR::buildControls(QWidget* client) {
    Label1[1] = makeControl<QLabel>(client, QStringLiteral("Label1(1)"), QStringLiteral("検索範囲"),
                                    {120, 120, 855, 255});
    txt_Adrs[0] = makeControl<QLineEdit>(client, QStringLiteral("txt_Adrs(0)"), kRamScanStart,
                                         {960, 90, 1095, 270});
    Label1[3] = makeControl<QLabel>(client, QStringLiteral("Label1(3)"), QStringLiteral("～"),
                                    {2130, 120, 255, 255});
    txt_Adrs[1] = makeControl<QLineEdit>(client, QStringLiteral("txt_Adrs(1)"), kRamScanEnd,
                                         {2400, 90, 1095, 270});

    btn_Start = makeControl<QPushButton>(client, QStringLiteral("btn_Start"),
                                         QStringLiteral("検索開始"), {120, 480, 3135, 495});
    // The Tag property is the group key that Btn_Enabled looks up. FLG0 is the start button, FLG1
    // what needs a snapshot, and FLG2 what needs a pass that found something.
    btn_Start->setProperty("Tag", QStringLiteral("FLG0"));
    Label1[2] = makeControl<QLabel>(client, QStringLiteral("Label1(2)"), QStringLiteral("候補数"),
                                    {240, 1095, 735, 255});
    // This field is more than display: btn_Disp_Click reads the number of candidates back from its
    // text, so it must hold a plain number or be empty.
    txt_Count =
        makeControl<QLineEdit>(client, QStringLiteral("txt_Count"), {1080, 1080, 2175, 270});
    txt_Count->setReadOnly(true);
    QPalette countPalette = txt_Count->palette();
    // The button colour as background shows that the field cannot be edited.
    countPalette.setColor(QPalette::Base, countPalette.color(QPalette::Button));
    txt_Count->setPalette(countPalette);

    // The position in this array is the search mode. comparePass casts it to CompareMode and
    // treats 4 as the value range test, so captions, tops and the enumerator values must keep one
    // common order.
    const QString captions[5] = {
        QStringLiteral("値が変わったメモリ"), QStringLiteral("値が増えたメモリ"),
        QStringLiteral("値が減ったメモリ"), QStringLiteral("値が変わっていないメモリ"),
        QStringLiteral("特定の範囲のメモリ")};
    // The first four buttons stack without gaps, each 495 high: 1470 + 495 = 1965. The step from
    // 2955 to 4035 leaves room for btn_Disp at 3450, and the range button sits just above its two
    // fields at 4620.
    const int tops[5] = {1470, 1965, 2460, 2955, 4035};
    for (int i = 0; i < 5; ++i) {
        btn_Search[i] = makeControl<QPushButton>(client, QStringLiteral("btn_Search(%1)").arg(i),
                                                 captions[i], {120, tops[i], 3135, 495});
        btn_Search[i]->setProperty("Tag", QStringLiteral("FLG1"));
        connect(btn_Search[i], &QPushButton::clicked, this, [this, i] { btn_Search_Click(i); });
    }
    btn_Disp = makeControl<QPushButton>(client, QStringLiteral("btn_Disp"),
                                        QStringLiteral("候補表示"), {120, 3450, 3135, 495});
    btn_Disp->setProperty("Tag", QStringLiteral("FLG2"));
    txt_Rang[0] =
        makeControl<QLineEdit>(client, QStringLiteral("txt_Rang(0)"), {120, 4620, 1335, 270});
    Label1[0] = makeControl<QLabel>(client, QStringLiteral("Label1(0)"), QStringLiteral("～"),
                                    {1590, 4635, 255, 255});
    txt_Rang[1] =
        makeControl<QLineEdit>(client, QStringLiteral("txt_Rang(1)"), {1920, 4620, 1335, 270});
    for (QLineEdit* edit : txt_Rang)
        edit->setProperty("Tag", QStringLiteral("FLG1"));

    lsv_Adrs = makeControl<QTreeView>(client, QStringLiteral("lsv_Adrs"), {3360, 480, 3435, 4410});
    // setModel does not take ownership of the model, so the window is its parent and deletes it.
    candidates = new CandidateModel(this);
    candidates->setObjectName(QStringLiteral("candidates"));
    lsv_Adrs->setModel(candidates);
    lsv_Adrs->setFont(msGothic(9));
    lsv_Adrs->setRootIsDecorated(false);
    lsv_Adrs->setItemsExpandable(false);
    // Equal row heights let the view measure one row instead of all of them, which matters when
    // the list is long.
    lsv_Adrs->setUniformRowHeights(true);
    lsv_Adrs->setSelectionBehavior(QAbstractItemView::SelectRows);
    // The view's own sorting is not switched on, so the header has to be made clickable by hand.
    // Sorting then goes through lsv_Adrs_ColumnClick, which can catch a failed allocation.
    lsv_Adrs->header()->setSectionsClickable(true);
    lsv_Adrs->header()->setStretchLastSection(false);
    connect(lsv_Adrs->header(), &QHeaderView::sectionClicked, this, &frm_PAR::lsv_Adrs_ColumnClick);

    // The busy panel covers the button column while work runs.
    pic_Hide = makeControl<QWidget>(client, QStringLiteral("pic_Hide"), {120, 480, 3135, 4410});
    pic_Hide->setAutoFillBackground(true);
    lbl_Msg = makeControl<QLabel>(pic_Hide, QStringLiteral("lbl_Msg"),
                                  QStringLiteral("しばらくお待ち下さい"), {0, 0, 3135, 4410});
    lbl_Msg->setAlignment(Qt::AlignCenter);
    pic_Hide->hide();

    // Each call places the second widget directly after the first, so the calls form one chain and
    // must stay in this order.
    setTabOrder(btn_Start, btn_Search[0]);
    for (int i = 0; i < 4; ++i)
        setTabOrder(btn_Search[i], btn_Search[i + 1]);
    setTabOrder(btn_Search[4], txt_Rang[0]);
    setTabOrder(txt_Rang[0], txt_Rang[1]);
    setTabOrder(txt_Rang[1], btn_Disp);
    setTabOrder(btn_Disp, lsv_Adrs);
    setTabOrder(lsv_Adrs, txt_Count);
    setTabOrder(txt_Count, txt_Adrs[0]);
    setTabOrder(txt_Adrs[0], txt_Adrs[1]);

    connect(btn_Start, &QPushButton::clicked, this, &frm_PAR::btn_Start_Click);
    connect(btn_Disp, &QPushButton::clicked, this, &frm_PAR::btn_Disp_Click);
}

void frm_PAR::buildMenu() {
    add = menuBar()->addAction(QStringLiteral("アドレス変換"));
    add->setObjectName(QStringLiteral("add"));
    calk = menuBar()->addAction(QStringLiteral("Windowsの電卓を起動"));
    calk->setObjectName(QStringLiteral("calk"));
    Menu_Close = menuBar()->addAction(QStringLiteral("閉じる(&c)"));
    Menu_Close->setObjectName(QStringLiteral("Menu_Close"));
    connect(add, &QAction::triggered, this, &frm_PAR::add_Click);
    connect(calk, &QAction::triggered, this, &frm_PAR::calk_Click);
    connect(Menu_Close, &QAction::triggered, this, &frm_PAR::Menu_Close_Click);
}

// Searches all descendants, so controls inside nested widgets are found too. A control without the
// Tag property reads as an empty text and is left alone by the FLG names.
void frm_PAR::Btn_Enabled(const QString& tag, bool enabled) {
    for (QWidget* control : findChildren<QWidget*>())
        if (control->property("Tag").toString() == tag)
            control->setEnabled(enabled);
}

void frm_PAR::Form_Load() {
    search_ = std::make_unique<ComparisonSearch>();
    Btn_Enabled(QStringLiteral("FLG0"), true);
    Btn_Enabled(QStringLiteral("FLG1"), false);
    Btn_Enabled(QStringLiteral("FLG2"), false);
    txt_Count->clear();
    candidates->clear();
    // No column is remembered, so the next display is unsorted and the first header click sorts in
    // ascending order.
    sortColumn_ = -1;
    // The snapshot's walk stays below 0x80000000, so the range ends there.
    const SearchRangeTexts range =
        defaultSearchRange(ctx_.model.baseAddress(), rangeAddressMax(ctx_.model.highestAddress()));
    txt_Adrs[0]->setText(range.start);
    txt_Adrs[1]->setText(range.end);
}

// Must be paired with exactly one hideBusy, because override cursors stack. The panel is raised
// and shown before the yield, so that it can be drawn before the caller goes into its long read.
void frm_PAR::showBusy(const QString& message) {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    lbl_Msg->setText(message);
    pic_Hide->raise();
    pic_Hide->show();
    work_.yieldNow();
}

void frm_PAR::hideBusy() {
    pic_Hide->hide();
    QApplication::restoreOverrideCursor();
}

// Only a range that is too large gets the fixed advice to narrow it. For the other kinds the
// caller passes the text that fits the step that failed.
void frm_PAR::reportMemoryError(const MoMemError& error, const QString& what) {
    ctx_.prompter.message(error.kind() == MoMemError::Kind::TooLarge ? kTooLarge : what);
}

void frm_PAR::btn_Start_Click() {
    // Tested before the question, so a click that arrives while work yields neither asks nor
    // starts a second run.
    if (busy())
        return;
    if (ctx_.prompter.message(kAskInitial, QString(), Buttons::YesNo) != Answer::Yes)
        return;
    work_.run([this](WorkPacer&) { readInitial(); });
}

void frm_PAR::readInitial() {
    // The local shared_ptr keeps the handle alive until the read is over, even if the model
    // switches targets meanwhile. Without a target the search gets 0.
    const std::shared_ptr<const TargetHandle> target = ctx_.model.target();
    showBusy(kReadingInitial);
    // On a 32-bit target the walk stays below 0x80000000: a higher address is cut, and shown as
    // it is used.
    const WideAdrs max = rangeAddressMax(ctx_.model.highestAddress());
    RangeAddress range[2];
    for (int i = 0; i < 2; ++i) {
        // Only an address that was cut is written back, so a text within the limit stays exactly
        // as the user typed it.
        range[i] = readRangeAddress(txt_Adrs[i]->text(), max);
        if (range[i].cut)
            txt_Adrs[i]->setText(HexNoPad(static_cast<std::uint64_t>(range[i].value)));
    }
    try {
        search_->start(ctx_.api, target ? target->get() : 0, range[0].value, range[1].value);
    } catch (const MoMemError& error) {
        // Without a snapshot there is nothing to compare, so both groups are locked, and the
        // emptied count also makes btn_Disp_Click return early.
        txt_Count->clear();
        Btn_Enabled(QStringLiteral("FLG1"), false);
        Btn_Enabled(QStringLiteral("FLG2"), false);
        // The panel and the wait cursor go before the message, so that the user answers it with a
        // normal cursor.
        hideBusy();
        reportMemoryError(error, kNoMemoryForSnapshot);
        return;
    }
    // A new snapshot has no pass yet: the old count is dropped, comparing is unlocked, and showing
    // stays locked until a pass finds candidates.
    txt_Count->clear();
    Btn_Enabled(QStringLiteral("FLG1"), true);
    Btn_Enabled(QStringLiteral("FLG2"), false);
    hideBusy();
}

void frm_PAR::btn_Search_Click(int index) {
    if (busy())
        return;
    work_.run([this, index](WorkPacer&) { comparePass(index); });
}

// Runs one pass over the current search and publishes its count. Expects a snapshot, which the
// FLG1 lock provides for, and runs inside work_.
void frm_PAR::comparePass(int index) {
    CompareTest test{static_cast<CompareMode>(index)};
    if (index == 4) {
        // The bounds are read only for the value range test. They are written back as numbers, so
        // the fields show what the pass really used, whatever was typed.
        test.low = readValueBound(txt_Rang[0]->text());
        test.high = readValueBound(txt_Rang[1]->text());
        txt_Rang[0]->setText(QString::number(test.low));
        txt_Rang[1]->setText(QString::number(test.high));
    }
    const std::shared_ptr<const TargetHandle> target = ctx_.model.target();
    showBusy(kReadingLatest);
    // This local number hides the member model of the same name; within this method `candidates`
    // is the count, not the list.
    std::int64_t candidates = 0;
    try {
        candidates = search_->pass(
            ctx_.api, target ? target->get() : 0, test, [this](ComparisonSearch::Stage stage) {
                lbl_Msg->setText(stage == ComparisonSearch::Stage::Compare ? kComparing : kStoring);
                // The pass is running on this thread, so the label is painted at once instead of
                // waiting for the event loop.
                lbl_Msg->repaint();
            });
    } catch (const MoMemError& error) {
        // The count and the FLG2 state are not touched here, so they still describe the pass
        // before the failed one.
        hideBusy();
        reportMemoryError(error, kNoMemoryForPass);
        return;
    }
    txt_Count->setText(QString::number(candidates));
    // A pass that finds nothing does not unlock the list. If an earlier pass had unlocked it,
    // btn_Disp_Click still returns at once on a count of 0.
    if (candidates > 0)
        Btn_Enabled(QStringLiteral("FLG2"), true);
    hideBusy();
}

void frm_PAR::btn_Disp_Click() {
    if (busy())
        return;
    // An empty or non-numeric text converts to 0 and ends the method below.
    const qint64 count = txt_Count->text().toLongLong();
    if (count <= 0)
        return;
    if (count > kListMax &&
        ctx_.prompter.message(kAskList, QString(), Buttons::YesNo) != Answer::Yes)
        return;

    // The rows are numbers the view turns into texts as it shows them: no work per row here.
    try {
        candidates->setList(CandidateList(*search_));
        // The sort column outlives the list it was chosen on, and a new search can have fewer
        // columns. With an address column and one pass there are 2, so a remembered column 3 is
        // skipped instead of sorted.
        if (sortColumn_ >= 0 && sortColumn_ < candidates->columnCount())
            candidates->sort(sortColumn_, sortOrder_);
    } catch (const MoMemError&) {
        // The failure can come after the list was set, during the sort, so the model is emptied
        // instead of left half prepared.
        candidates->clear();
        ctx_.prompter.message(kNoMemoryForList);
        return;
    }
    // The widths follow setList because the number of pass columns is known only once the list is
    // in the model.
    lsv_Adrs->setColumnWidth(0, kAddressColumnPixels);
    for (int j = 1; j < candidates->columnCount(); ++j)
        lsv_Adrs->setColumnWidth(j, kPassColumnPixels);
    if (sortColumn_ >= 0 && sortColumn_ < candidates->columnCount())
        lsv_Adrs->header()->setSortIndicator(sortColumn_, sortOrder_);
}

// A click on the current sort column flips the order, and a click on another one starts ascending.
// Three clicks on columns 0, 0 and 2 give ascending, descending, ascending. The choice is kept for
// the next btn_Disp_Click.
void frm_PAR::lsv_Adrs_ColumnClick(int column) {
    if (column == sortColumn_) {
        sortOrder_ = sortOrder_ == Qt::AscendingOrder ? Qt::DescendingOrder : Qt::AscendingOrder;
    } else {
        sortColumn_ = column;
        sortOrder_ = Qt::AscendingOrder;
    }
    try {
        candidates->sort(sortColumn_, sortOrder_);
    } catch (const MoMemError&) {
        ctx_.prompter.message(kNoMemoryForList);
    }
    lsv_Adrs->header()->setSortIndicatorShown(true);
    lsv_Adrs->header()->setSortIndicator(sortColumn_, sortOrder_);
}

void frm_PAR::add_Click() {
    ctx_.openAddressConverter(this);
}

void frm_PAR::calk_Click() {
    // An empty std::function counts as a failed start; calling it would throw.
    if (!launchCalculator || !launchCalculator())
        ctx_.prompter.message(kNoCalculator);
}

void frm_PAR::Menu_Close_Click() {
    close();
}

void frm_PAR::closeEvent(QCloseEvent* event) {
    // A read or comparison is running inside this window's handler: close when it is done.
    if (!work_.requestClose([this] { close(); })) {
        // The close is ignored for now. The callback given to requestClose calls close() again
        // later, which comes back through this method with no work running.
        event->ignore();
        return;
    }
    // The snapshots and the passes can be large: they go with the window.
    search_ = std::make_unique<ComparisonSearch>();
    // The rows go together with the search they were made from. That search was replaced by a
    // fresh object, not by null, because search() dereferences the pointer without a test.
    candidates->clear();
    event->accept();
}

} // namespace tobimaru::ui
