#include "ui/fm_Search2.h"

#include "codes/code_collection.h"
#include "codes/emulator_cheats.h"
#include "codes/poke_code.h"
#include "codes/text_file.h"
#include "codes/update_period.h"
#include "process/memory.h"
#include "session/code_engine.h"
#include "session/known_value.h"
#include "session/startup_scan.h"
#include "ui/FrmIni.h"
#include "ui/known_value_dialog.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTimer>

#include <algorithm>

namespace tobimaru::ui {

namespace {
const QString kUserDefine = QStringLiteral("User Define");
const QString kCodeHint = QStringLiteral("Type 80,30 code");
const QString kSearching = QStringLiteral("アドレス検索中");
const QString kNoStartAddress = QStringLiteral("開始アドレスが指定されていません。");
const QString kRamNotFound =
    QStringLiteral("コンソールのRAMが見つかりませんでした。\r"
                   "エミュレータでゲームを始めてから「Code ON」を押すと、もう一度探します。\r"
                   "見つからないときは、ファイルメニューの「既知の値からRAM位置を指定...」で"
                   "ゲームの値から指定できます。");
const QString kRamNotFoundTitle = QStringLiteral("アドレス検索");
const QString kCodeFileFilter =
    QStringLiteral("Text Files(*.txt)|*.txt|すべてのファイル(*.*)|*.*|");
const QString kNotSaved = QStringLiteral("ファイルを保存できませんでした。\r%1\r(%2)");

/// Why codes are not being written, short for the status line and whole for its tooltip.
struct StatusText {
    QString line;
    QString detail;
};

std::optional<StatusText> statusOf(PassStatus status) {
    switch (status) {
    case PassStatus::Written:
        return std::nullopt;
    case PassStatus::NoStartAddress:
        return StatusText{
            QStringLiteral("RAMの位置が未設定です"),
            QStringLiteral("RAMの位置が決まっていないので、コードは書き込まれません。")};
    case PassStatus::NoEmulator:
        return StatusText{QStringLiteral("エミュレータではありません"),
                          QStringLiteral("選んだプロセスはエミュレータとして登録されていないので、"
                                         "コードは書き込まれません。")};
    case PassStatus::NotRunning:
        return StatusText{
            QStringLiteral("エミュレータが見つかりません"),
            QStringLiteral("エミュレータが動いていないので、コードは書き込まれません。"
                           "起動し直すと自動でRAMを探します。")};
    case PassStatus::OnlyOlder:
        return StatusText{
            QStringLiteral("選んだエミュレータは終了しました"),
            QStringLiteral("選んだエミュレータは終了しました。同じ名前の別のプロセスには"
                           "書き込みません。エミュレータを起動し直してください。")};
    case PassStatus::Restarted:
    case PassStatus::Searching:
        return StatusText{QStringLiteral("RAMを探しています"),
                          QStringLiteral("エミュレータが起動し直されたので、RAMを探しています。"
                                         "見つかるまでコードは書き込まれません。")};
    case PassStatus::Undecided:
        return StatusText{
            QStringLiteral("ゲームを動かしてください"),
            QStringLiteral("RAMの候補が複数あり、どれも変化していません。"
                           "ゲームが動くと本物のRAMが決まり、書き込みが始まります。")};
    case PassStatus::BaseUnreadable:
        return StatusText{
            QStringLiteral("RAMの位置を読めません"),
            QStringLiteral("入力されたRAMの位置はエミュレータのメモリにありません。")};
    }
    return std::nullopt;
}

/// The status line while a code list holds a line of a type that cannot be applied.
const QString kRefusedLineStatus = QStringLiteral("適用できない行: %1");

const StatusText kRestartNotFound{
    QStringLiteral("RAMが見つかりません"),
    QStringLiteral("起動し直したエミュレータにRAMが見つかりません。ゲームを始めると"
                   "もう一度探します。")};

} // namespace

fm_Search2::fm_Search2(AppContext& context, viewer::DumpState& dump)
    : QMainWindow(nullptr, Qt::Window | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                               Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint),
      ctx_(context), model_(context.model), engine_(context.model), dump_(dump),
      work_(context.pump, ClosePolicy::Stop, context.yieldInterval),
      timer1Runs_(context.pump.depth()) {
    setObjectName(QStringLiteral("fm_Search2"));
    setWindowTitle(kAppTitle);

    auto* client = new QWidget(this);
    client->setObjectName(QStringLiteral("client"));
    client->setFixedSize(twips(3705), twips(5115));
    QPalette palette = client->palette();
    palette.setColor(QPalette::Window, QColor(0xC0, 0xC0, 0xC0));
    // Disabled captions in the grey of the system's disabled text, readable on this background.
    palette.setColor(QPalette::Disabled, QPalette::WindowText, QColor(0x80, 0x80, 0x80));
    palette.setColor(QPalette::Disabled, QPalette::ButtonText, QColor(0x80, 0x80, 0x80));
    palette.setColor(QPalette::Disabled, QPalette::Text, QColor(0x80, 0x80, 0x80));
    client->setPalette(palette);
    client->setAutoFillBackground(true);
    setCentralWidget(client);

    buildControls(client);
    buildMenu();
    fitCaptions(client);
    collectionFolders = CollectionFolders::forProgramIn(QCoreApplication::applicationDirPath());
    const QString home = QDir::homePath();
    cheatFolders = emulatorCheatFolders(
        home,
        readTextFileLines(QDir(home).filePath(QStringLiteral(".config/retroarch/retroarch.cfg")),
                          kMaxTextFileBytes, TextEncoding::Utf8OrAnsi)
            .lines);
    layout()->setSizeConstraint(QLayout::SetFixedSize);
    progress_ = std::make_unique<ProgressLabel>(lbl_Adrs);
    mirrorModel();
}

fm_Search2::~fm_Search2() = default;

void fm_Search2::mirrorModel() {
    // The base field is the user's to type into: what it holds is the model's base address.
    model_.setBaseText(Text1->text());
    connect(Text1, &QLineEdit::textChanged, this, [this](const QString& text) {
        model_.setBaseText(text);
        Text1->setToolTip(model_.baseDescription());
    });
    // The way the RAM was found shows on the base field; a base found again after the emulator
    // restarted shows in it as the start-up's does.
    connect(&model_, &AttachmentModel::baseLocated, this, [this](const RamBaseLocation& found) {
        Text1->setText(HexAdrs(found.signatureAddress));
        Text1->setToolTip(model_.baseDescription());
    });
    Text4->setText(model_.emulatorName());
    connect(&model_, &AttachmentModel::emulatorChanged, this,
            [this](const QString& name) { Text4->setText(name); });
    connect(Text4, &QLineEdit::textChanged, this,
            [this](const QString& name) { model_.setEmulatorName(name); });
    connect(&model_, &AttachmentModel::startupMatchesCleared, this, [this] {
        lst_Adrs->clear();
        lbl_AdrsCount->setText(QStringLiteral("0"));
    });
    connect(&model_, &AttachmentModel::startupMatchesAdded, this,
            [this](std::span<const WideAdrs> found) {
                appendAddressLines(lst_Adrs, lbl_AdrsCount, found);
            });
    // The code lists are the engine's: the list boxes show them.
    const auto listBox = [this](CodeList list) { return list == CodeList::Normal ? List1 : List4; };
    connect(&engine_, &CodeEngine::linesAppended, this,
            [listBox](CodeList list, const QStringList& lines) { listBox(list)->addItems(lines); });
    connect(&engine_, &CodeEngine::lineChanged, this,
            [listBox](CodeList list, int row, const QString& text) {
                if (QListWidgetItem* item = listBox(list)->item(row))
                    item->setText(text);
            });
    connect(&engine_, &CodeEngine::linesRemoved, this,
            [listBox](CodeList list, const std::vector<int>& rows) {
                for (auto row = rows.rbegin(); row != rows.rend(); ++row)
                    delete listBox(list)->takeItem(*row);
            });
    connect(&engine_, &CodeEngine::listCleared, this,
            [listBox](CodeList list) { listBox(list)->clear(); });
    connect(&engine_, &CodeEngine::fastWorkChanged, this, [this](const QStringList& pokeTexts) {
        List[0]->clear();
        List[0]->addItems(pokeTexts);
    });
}

void fm_Search2::buildControls(QWidget* client) {
    const auto name = [](const char* text) { return QString::fromLatin1(text); };
    lbl_Adrs = makeControl<QLabel>(client, name("lbl_Adrs"), {120, 0, 975, 255});
    Label2 = makeControl<QLabel>(client, name("Label2"), QStringLiteral("7FFFFFFFまで"),
                                 {1320, 0, 1215, 255});
    // Over the scan's progress row, which is empty once the start-up has ended.
    lbl_Status = makeControl<QLabel>(client, name("lbl_Status"), {120, 0, 3465, 255});
    lbl_Status->setStyleSheet(QStringLiteral("color: #A00000;"));
    lbl_Status->hide();

    // Label3 lies under Text1: created first, so Text1 covers it once shown.
    Label3 = makeControl<QLabel>(client, name("Label3"), QStringLiteral("Label3"),
                                 {120, 240, 1935, 375});
    Label3->setFont(msPGothic(14.25));
    Text1 = makeControl<QLineEdit>(client, name("Text1"), kUserDefine, {120, 240, 1935, 375});
    setTypingLimit(Text1, addressDigitLimit(model_));
    Text1->setEnabled(false);

    Text2 = makeControl<QLineEdit>(client, name("Text2"), kCodeHint, {120, 720, 1935, 375});
    setTypingLimit(Text2, 13);
    Command1 = makeControl<QPushButton>(client, name("Command1"), QStringLiteral("Code ON"),
                                        {2160, 240, 1455, 375});
    Command2 = makeControl<QPushButton>(client, name("Command2"), QStringLiteral("Add to List"),
                                        {2160, 600, 1455, 255});
    Command3 = makeControl<QPushButton>(client, name("Command3"), QStringLiteral("List Clear"),
                                        {2160, 840, 1455, 255});

    Label5 = makeControl<QLabel>(client, name("Label5"), QStringLiteral("通常コード"),
                                 {120, 1200, 1695, 255});
    Label6 = makeControl<QLabel>(client, name("Label6"), QStringLiteral("自動更新コード"),
                                 {1920, 1200, 1695, 255});
    List1 = makeControl<QListWidget>(client, name("List1"), {120, 1440, 1695, 2220});
    List1->setSelectionMode(QAbstractItemView::ExtendedSelection);
    List4 = makeControl<QListWidget>(client, name("List4"), {1920, 1440, 1695, 2220});
    List4->setSelectionMode(QAbstractItemView::ExtendedSelection);

    Text5 = makeControl<QLineEdit>(client, name("Text5"), {120, 3840, 1335, 375});
    setTypingLimit(Text5, 13);
    Command[0] = makeControl<QPushButton>(client, name("Command(0)"), QStringLiteral("←"),
                                          {1440, 3840, 375, 375});
    Command[1] = makeControl<QPushButton>(client, name("Command(1)"), QStringLiteral("→"),
                                          {1920, 3840, 375, 375});
    Text7 = makeControl<QLineEdit>(client, name("Text7"), {2280, 3840, 1335, 375});

    Check1 = makeControl<QCheckBox>(client, name("Check1"), QStringLiteral("自動更新ON/OFF"),
                                    {120, 4200, 1935, 375});
    Check2 = makeControl<QCheckBox>(client, name("Check2"), QStringLiteral("高速更新ON/OFF"),
                                    {1920, 4200, 1695, 375});
    Text3 =
        makeControl<QLineEdit>(client, name("Text3"), QStringLiteral("1"), {120, 4680, 615, 270});
    Label4 = makeControl<QLabel>(client, name("Label4"), QStringLiteral("更新周期"),
                                 {840, 4680, 1935, 375});

    Timer1 = new FormTimer(this);
    Timer1->setObjectName(name("Timer1"));
    Timer1->setInterval(1);
    Timer2 = new FormTimer(this);
    Timer2->setObjectName(name("Timer2"));
    Timer2->setInterval(1);

    // Controls outside the client area or hidden: they hold working values.
    List[0] = makeControl<QListWidget>(client, name("List(0)"), {3720, 240, 1575, 2040});
    List[1] = makeControl<QListWidget>(client, name("List(1)"), {4920, 480, 1575, 2040});
    List2 = makeControl<QListWidget>(client, name("List2"), {4560, 360, 1575, 2040});
    List3 = makeControl<QListWidget>(client, name("List3"), {4440, 1920, 1575, 2040});
    Text4 = makeControl<QLineEdit>(client, name("Text4"), {4560, 3600, 1335, 375});
    Text6 = makeControl<QLineEdit>(client, name("Text6"), {4680, 3840, 1335, 375});
    txt_Data = makeControl<QLineEdit>(client, name("txt_Data"), kFirstRamSignature,
                                      {4080, 4560, 6615, 270});
    txt_Data->setFont(msGothic(9));
    txt_StartAdrs = makeControl<QLineEdit>(client, name("txt_StartAdrs"), kRamScanStart,
                                           {5520, 2520, 855, 270});
    txt_EndAdrs =
        makeControl<QLineEdit>(client, name("txt_EndAdrs"), kRamScanEnd, {6000, 3000, 855, 270});
    for (QLineEdit* edit : {txt_StartAdrs, txt_EndAdrs}) {
        setTypingLimit(edit, addressDigitLimit(model_));
        edit->setFont(msGothic(9));
    }
    opt_Type[0] = makeControl<QRadioButton>(client, name("opt_Type(0)"), {5640, 1200, 255, 255});
    opt_Type[1] = makeControl<QRadioButton>(client, name("opt_Type(1)"), {5640, 1080, 255, 255});
    opt_Type[0]->setChecked(true);
    chk_Clear = makeControl<QCheckBox>(client, name("chk_Clear"), {5760, 2040, 2775, 375});
    chk_Clear->setChecked(true);
    btn_Start = makeControl<QPushButton>(client, name("btn_Start"), {5520, 2760, 975, 375});
    btn_Stop = makeControl<QPushButton>(client, name("btn_Stop"), {6240, 3360, 975, 375});
    btn_Clear = makeControl<QPushButton>(client, name("btn_Clear"), {6240, 120, 975, 375});
    lst_Adrs = makeControl<QListWidget>(client, name("lst_Adrs"), {5760, 960, 1215, 2400});
    lst_Adrs->setFont(msGothic(9));
    lbl_AdrsCount = makeControl<QLabel>(client, name("lbl_AdrsCount"), QStringLiteral("0"),
                                        {6480, 480, 615, 255});
    for (int i = 0; i < 5; ++i)
        Label1[i] = makeControl<QLabel>(client, QStringLiteral("Label1(%1)").arg(i),
                                        {3840 + 360 * i, 4560, 255, 255});
    Line1 = makeControl<QFrame>(client, name("Line1"), {7080, 240, 15, 3960});
    Line1->setFrameShape(QFrame::VLine);
    pic_Dump = makeControl<QWidget>(client, name("pic_Dump"), {0, 5760, 3705, 1500});
    scr_H = makeControl<QScrollBar>(client, name("scr_H"), {0, 7260, 3705, 255});
    scr_H->setOrientation(Qt::Horizontal);
    // Hidden outright; the others lie outside the client area, where nobody sees them.
    for (QWidget* hidden : std::initializer_list<QWidget*>{
             List2, List3, Text4, Text6, txt_Data, opt_Type[1], chk_Clear, btn_Stop, btn_Clear,
             lst_Adrs, lbl_AdrsCount, scr_H})
        hidden->hide();

    setTabOrder(Text2, Command1);
    setTabOrder(Command1, Command2);
    setTabOrder(Command2, Command3);
    setTabOrder(Command3, List1);
    setTabOrder(List1, List4);
    setTabOrder(List4, Text5);
    setTabOrder(Text5, Command[0]);
    setTabOrder(Command[0], Command[1]);
    setTabOrder(Command[1], Text7);
    setTabOrder(Text7, Check1);
    setTabOrder(Check1, Check2);
    setTabOrder(Check2, Text3);

    connect(Command1, &QPushButton::clicked, this, &fm_Search2::Command1_Click);
    connect(Command2, &QPushButton::clicked, this, &fm_Search2::Command2_Click);
    connect(Command3, &QPushButton::clicked, this, &fm_Search2::Command3_Click);
    connect(Command[0], &QPushButton::clicked, this, [this] { Command_Click(0); });
    connect(Command[1], &QPushButton::clicked, this, [this] { Command_Click(1); });
    connect(List1, &QListWidget::currentRowChanged, this, &fm_Search2::List1_Click);
    connect(List1, &QListWidget::itemClicked, this, &fm_Search2::List1_Click);
    connect(List4, &QListWidget::currentRowChanged, this, &fm_Search2::List4_Click);
    connect(List4, &QListWidget::itemClicked, this, &fm_Search2::List4_Click);
    connect(Text5, &QLineEdit::textChanged, this, &fm_Search2::Text5_Change);
    connect(Text7, &QLineEdit::textChanged, this, &fm_Search2::Text7_Change);
    // toggled, not stateChanged: a box changed by code while a click on the same box is still
    // being handled (the fast loop runs inside Check2's click) announces the change only there.
    connect(Check1, &QCheckBox::toggled, this, &fm_Search2::Check1_Click);
    connect(Check2, &QCheckBox::toggled, this, &fm_Search2::Check2_Click);
    connect(Timer1, &FormTimer::Timer, this, &fm_Search2::Timer1_Timer);
    connect(Timer2, &FormTimer::Timer, this, &fm_Search2::Timer2_Timer);
}

void fm_Search2::buildMenu() {
    Menu_Dump = menuBar()->addMenu(QStringLiteral("ファイル"));
    Menu_Dump->setObjectName(QStringLiteral("Menu_Dump"));
    const auto item = [this](const char* objectName, const QString& caption) {
        QAction* action = Menu_Dump->addAction(caption);
        action->setObjectName(QString::fromLatin1(objectName));
        return action;
    };
    m2 = item("m2", QStringLiteral("コードのテキストを開く"));
    m3 = item("m3", QStringLiteral("コードのテキストを保存"));
    m5 = item("m5", QStringLiteral("Tobimarucode集"));
    m11 = item("m11", QStringLiteral("コードサーチ"));
    add = item("add", QStringLiteral("アドレス変換"));
    known_Value = item("known_Value", QStringLiteral("既知の値からRAM位置を指定..."));
    Menu_Dump_Bar2 = Menu_Dump->addSeparator();
    Menu_Dump_Bar2->setObjectName(QStringLiteral("Menu_Dump_Bar2"));
    Menu_End = item("Menu_End", QStringLiteral("終了(&x)"));
    connect(m2, &QAction::triggered, this, &fm_Search2::m2_Click);
    connect(m3, &QAction::triggered, this, &fm_Search2::m3_Click);
    connect(m5, &QAction::triggered, this, &fm_Search2::m5_Click);
    connect(add, &QAction::triggered, this, &fm_Search2::add_Click);
    connect(known_Value, &QAction::triggered, this, &fm_Search2::known_Value_Click);
    connect(Menu_End, &QAction::triggered, this, &fm_Search2::Menu_End_Click);
}

// ---- Start-up ---------------------------------------------------------------------------

void fm_Search2::Form_Load() {
    const auto found = work_.run([this](WorkPacer& pacer) {
        StartupScanHooks hooks;
        hooks.passStarts = [this](const QString& signature) { beginStartupPass(signature); };
        hooks.progress = [this](WideAdrs chunkAddress) { progress_->show(chunkAddress); };
        return runStartupScan(model_, ctx_.prompter, pacer, hooks);
    });
    if (!work_.closed())
        endStartup(found);
}

void fm_Search2::beginStartupPass(const QString& signature) {
    txt_Data->setText(signature);
    Timer2->setEnabled(false);
    Check2->setEnabled(false);
    Text5->setEnabled(false);
    Text7->setEnabled(false);
    setEnabled(false);

    Label3->setText(kSearching);
    Text1->hide();

    ctx_.SysInfo = GetSysInfo(ctx_.api);
    dump_.resetForMainStartup();
    model_.clearProcessAttached();

    SetTopMost(this, ctx_.TopMostFlag);
    if (model_.wideTarget()) {
        // A 64-bit target is searched to its real end, with addresses of more than 8 digits.
        Label2->setText(HexAdrs(model_.highestAddress()) + QStringLiteral("まで"));
        placeTwips(lbl_Adrs, 120, 0, 1560, 255);
        placeTwips(Label2, 1680, 0, 1995, 255);
    }
    opt_Type[1]->setChecked(true);
    ScreenEnabled(false);
    progress_->restart();
}

void fm_Search2::endStartup(const std::optional<RamBaseLocation>& found) {
    // The line of the lowest match becomes the current line of the match list and the base.
    if (found) {
        const std::vector<WideAdrs>& matches = model_.startupMatches();
        const auto at = std::find(matches.begin(), matches.end(), found->signatureAddress);
        if (at != matches.end() && at - matches.begin() < lst_Adrs->count())
            lst_Adrs->setCurrentRow(static_cast<int>(at - matches.begin()));
    }
    ScreenEnabled(true);
    lbl_Adrs->clear();
    Label3->clear();
    Text1->show();
    // Neither signature found: the base field keeps "User Define", so the code commands report
    // that no start address is given; the window must not stay disabled.
    if (found)
        Text1->setText(HexAdrs(found->signatureAddress));
    setEnabled(true);
    Label2->clear();
    readPeriodInto(Timer1);
    if (!found)
        ctx_.prompter.message(kRamNotFound, kRamNotFoundTitle);
}

void fm_Search2::ScreenEnabled(bool enabled) {
    for (QWidget* control : std::initializer_list<QWidget*>{
             txt_Data, opt_Type[0], opt_Type[1], txt_StartAdrs, txt_EndAdrs, btn_Start, chk_Clear})
        control->setEnabled(enabled);
}

void fm_Search2::Form_QueryUnload() {
    // Ends any long work running on this window: a start-up scan, the fast loop, a timer tick.
    work_.requestClose();
    Timer1->setEnabled(false);
    Timer2->setEnabled(false);
    model_.releaseBaseTarget();
}

void fm_Search2::closeEvent(QCloseEvent* event) {
    Form_QueryUnload();
    event->accept();
}

void fm_Search2::m2_Click() {
    const auto path = ctx_.prompter.openFile(kCodeFileFilter, m2->text());
    if (!path || path->isEmpty())
        return;
    const TextFileLines file = readTextFileLines(*path);
    if (file.problem != TextFileProblem::None) {
        ctx_.prompter.message(textFileMessage(file, *path));
        return;
    }
    // A file saved with both lists fills both; any other file goes to the normal list.
    const CodeTextLists lists = splitCodeText(file.lines);
    engine_.append(CodeList::Normal, lists.normal);
    if (!lists.automatic.isEmpty())
        engine_.append(CodeList::Automatic, lists.automatic);
}

void fm_Search2::m3_Click() {
    const auto path = ctx_.prompter.saveFile(kCodeFileFilter, m3->text());
    if (!path || path->isEmpty())
        return;
    const TextFileWrite written = writeTextFileLines(
        *path, codeTextLines(engine_.lines(CodeList::Normal), engine_.lines(CodeList::Automatic)));
    if (!written.ok)
        ctx_.prompter.message(kNotSaved.arg(*path, written.detail));
}

void fm_Search2::m5_Click() {
    // Modal without a loop of its own: the click may arrive inside a yield of the automatic
    // update, which must go on ticking while the browser is open. It closes with this window.
    auto* browser = new FrmIni(
        this, ctx_.prompter, collectionFolders,
        [this](const QStringList& lines) { engine_.append(CodeList::Normal, lines); },
        cheatFolders);
    browser->setAttribute(Qt::WA_DeleteOnClose);
    browser->setWindowModality(Qt::ApplicationModal);
    browser->Form_Load();
    browser->show();
}

void fm_Search2::add_Click() {
    ctx_.openAddressConverter(this);
}

void fm_Search2::known_Value_Click() {
    // Modal without a loop of its own, as the collection browser: automatic update goes on
    // ticking while the user types. The search runs as this window's long work, so closing the
    // window ends it.
    const auto locate = [this](std::uint32_t consoleOffset, std::span<const std::uint8_t> value) {
        progress_->restart();
        const KnownValueResult result = work_.run([&](WorkPacer& pacer) {
            KnownValueHooks hooks;
            hooks.progress = [this](WideAdrs chunkAddress) { progress_->show(chunkAddress); };
            return locateByKnownValue(model_, consoleOffset, value, pacer, hooks);
        });
        if (work_.closed())
            return result;
        lbl_Adrs->clear();
        if (result.outcome == KnownValueOutcome::Located)
            Text1->setText(HexAdrs(result.baseAddress));
        return result;
    };
    auto* dialog = new KnownValueDialog(ctx_.prompter, locate, this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::ApplicationModal);
    SetTopMost(dialog, ctx_.TopMostFlag);
    dialog->show();
}

void fm_Search2::Menu_End_Click() {
    close();
}

// ---- Code lists ------------------------------------------------------------------------

void fm_Search2::setCurrentLine(QListWidget* list, int row) {
    // Makes the line current without touching the user's selection, and runs the click handler
    // even when the line was current already.
    const bool changed = list->currentRow() != row;
    list->setCurrentRow(row, QItemSelectionModel::NoUpdate);
    if (!changed) {
        if (list == List1)
            List1_Click();
        else
            List4_Click();
    }
}

void fm_Search2::Command1_Click() {
    if (Text1->text() == kUserDefine) {
        // The start-up found no RAM (the game was not running yet): look again first.
        if (!searchAgain()) {
            ctx_.prompter.message(kNoStartAddress);
            return;
        }
    }
    const PassReport report = engine_.codeOn();
    if (report.lastLine >= 0 && report.lastLine < List1->count())
        setCurrentLine(List1, report.lastLine);
    actOn(report);
}

void fm_Search2::Command2_Click() {
    const QString text = Text2->text();
    if (text.isEmpty() || text == kCodeHint)
        return;
    engine_.appendLine(CodeList::Normal, text);
}

void fm_Search2::Command3_Click() {
    engine_.clearLists();
    Text7->setText(QString());
    Text5->setText(QString());
    Text5->setEnabled(false);
    Text7->setEnabled(false);
}

void fm_Search2::Command_Click(int index) {
    QListWidget* source = index == 1 ? List1 : List4;
    std::vector<int> rows;
    for (int p = 0; p < source->count(); ++p)
        if (source->item(p)->isSelected())
            rows.push_back(p);
    engine_.move(index == 1 ? CodeList::Normal : CodeList::Automatic, rows);
}

void fm_Search2::List1_Click() {
    Text5->setEnabled(true);
    if (QListWidgetItem* item = List1->currentItem())
        Text5->setText(item->text());
    else
        Text5->setText(QString());
}

void fm_Search2::Text5_Change() {
    engine_.setLine(CodeList::Normal, List1->currentRow(), Text5->text());
}

void fm_Search2::List4_Click() {
    if (Check1->isChecked())
        return;
    Text7->setEnabled(true);
    if (QListWidgetItem* item = List4->currentItem())
        Text7->setText(item->text());
    else
        Text7->setText(QString());
}

void fm_Search2::Text7_Change() {
    if (Check1->isChecked())
        return;
    engine_.setLine(CodeList::Automatic, List4->currentRow(), Text7->text());
}

// ---- Where codes go --------------------------------------------------------------------

void fm_Search2::showStatus(const QString& line, const QString& detail) {
    if (lbl_Status->text() != line) {
        lbl_Status->setText(line);
        lbl_Status->setToolTip(detail);
    }
    lbl_Status->setVisible(!line.isEmpty());
}

void fm_Search2::actOn(const PassReport& report) {
    if (report.status == PassStatus::Restarted) {
        // Between passes: no pass is running while the new process is searched.
        followRestartOf(report.restartedPid);
        return;
    }
    if (const auto status = statusOf(report.status)) {
        showStatus(status->line, status->detail);
        return;
    }
    // Codes were written; a line the pass could not apply is named until the list loses it.
    if (report.refused)
        showStatus(kRefusedLineStatus.arg(report.refused->line),
                   QString(report.refused->message).replace(QChar('\r'), QChar('\n')));
    else
        showStatus(QString());
}

void fm_Search2::followRestartOf(platform::ProcessId pid) {
    if (engine_.searching() || work_.closed())
        return;
    // A search of a whole process takes a while: one that found nothing is not run again for
    // the same process more than once a second.
    if (pid == failedSearchPid_ && sinceFailedSearch_.isValid() &&
        sinceFailedSearch_.elapsed() < 1000) {
        showStatus(kRestartNotFound.line, kRestartNotFound.detail);
        return;
    }
    const auto searching = statusOf(PassStatus::Searching);
    showStatus(searching->line, searching->detail);
    engine_.setSearching(true);
    const bool found = work_.run(
        [&](WorkPacer& pacer) { return followRestart(model_, ctx_.prompter, pacer, pid); });
    engine_.setSearching(false);
    if (found) {
        failedSearchPid_ = 0;
        showStatus(QString());
    } else {
        failedSearchPid_ = pid;
        sinceFailedSearch_.start();
        showStatus(kRestartNotFound.line, kRestartNotFound.detail);
    }
    // Fast update ticked while the search ran: its loop starts now that the search is over.
    if (fastLoopPending_) {
        fastLoopPending_ = false;
        QTimer::singleShot(0, this, [this] {
            if (!work_.closed() && Check1->isChecked() && Check2->isChecked() && !fastLoopRunning())
                runFastUpdate();
        });
    }
}

bool fm_Search2::searchAgain() {
    const platform::ProcessId pid =
        model_.emulatorPid() != 0 ? model_.emulatorPid() : model_.processId();
    if (pid == 0 || engine_.searching() || work_.closed())
        return false;
    engine_.setSearching(true);
    const bool found = work_.run(
        [&](WorkPacer& pacer) { return followRestart(model_, ctx_.prompter, pacer, pid); });
    engine_.setSearching(false);
    return found && Text1->text() != kUserDefine;
}

// ---- Automatic and fast update ----------------------------------------------------------

void fm_Search2::readPeriodInto(FormTimer* timer) {
    if (auto period = ReadUpdatePeriod(Text3->text()))
        timer->setInterval(*period);
}

void fm_Search2::Check1_Click() {
    if (!Check1->isChecked()) {
        Check2->setChecked(false);
        Check2->setEnabled(false);
    } else {
        Check2->setEnabled(true);
        // Delays of the automatic codes count from the update being switched on.
        engine_.restartAutomaticDelays();
    }
}

void fm_Search2::Timer1_Timer() {
    // A tick arriving in an earlier tick's own yield is dropped (that tick is writing the same
    // list), but one arriving in a loop or modal dialog started inside such a yield runs: the
    // suspended tick must not silence the automatic update until that loop ends.
    if (work_.closed())
        return;
    const ReentryGuard::Run run = timer1Runs_.tryRun();
    if (!run)
        return;
    work_.run([this](WorkPacer&) {
        if (!work_.yieldNow())
            return;
        readPeriodInto(Timer1);
        if (!Check1->isChecked())
            return;
        // One pass over the list as it stands, without a yield: a pass of a few hundred codes
        // takes well under a millisecond, so the window answers between ticks as it did between
        // the lines of a slower pass.
        const PassReport report = engine_.automaticPass();
        if (report.lastLine >= 0 && report.lastLine < List4->count())
            setCurrentLine(List4, report.lastLine);
        actOn(report);
    });
}

void fm_Search2::Check2_Click() {
    if (!Check2->isChecked()) {
        Command[0]->setEnabled(true);
        Command[1]->setEnabled(true);
        Text7->setEnabled(true);
        Check2->setEnabled(false);
        Timer1->setEnabled(true);
        Timer2->setEnabled(false);
        List4->setEnabled(true);
        fastLoopPending_ = false;
        engine_.clearFastWork();
        return;
    }
    // The fast loop runs inside the click that ticked the box, and a check box does not repaint
    // itself until its click has finished: ask for the paint, which the loop's yields carry out.
    Check2->update();
    Timer1->setEnabled(false);
    Timer2->setEnabled(true);
    Text7->setEnabled(false);
    Command[1]->setEnabled(false);
    Command[0]->setEnabled(false);
    List4->setEnabled(false);
    if (engine_.searching()) {
        // Ticked inside the yield of a search for a restarted emulator's RAM: a loop started
        // here would hold that search (and every write) until it ends. It starts after it.
        fastLoopPending_ = true;
        return;
    }
    runFastUpdate();
}

void fm_Search2::runFastUpdate() {
    work_.run([this](WorkPacer&) {
        if (!work_.yieldNow())
            return;
        readPeriodInto(Timer1);
        // Fast update switched off meanwhile emptied the list for good. The loop runs on either
        // way, writing what the list holds, until automatic update is switched off.
        if (!work_.stopped() && Check2->isChecked())
            engine_.buildFastWork();
        FastUpdateLoop();
    });
}

void fm_Search2::FastUpdateLoop() {
    ++fastLoopDepth_;
    work_.run([this](WorkPacer&) {
        while (work_.yieldNow() && Check1->isChecked())
            actOn(engine_.fastPass());
    });
    --fastLoopDepth_;
}

void fm_Search2::Timer2_Timer() {
    if (work_.closed())
        return;
    if (!Check1->isChecked()) {
        Timer2->setEnabled(false);
        return;
    }
    actOn(engine_.fastPass());
}

} // namespace tobimaru::ui
