#include "ui/fm_Search2.h"

#include "codes/code_collection.h"
#include "codes/code_list.h"
#include "codes/poke_code.h"
#include "codes/text_file.h"
#include "codes/update_period.h"
#include "process/memory.h"
#include "ui/Form1.h"
#include "ui/FrmIni.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>

namespace tobimaru::ui {

namespace {
const QString kUserDefine = QStringLiteral("User Define");
const QString kCodeHint = QStringLiteral("Type 80,30 code");
const QString kSearching = QStringLiteral("アドレス検索中");
const QString kNoStartAddress = QStringLiteral("開始アドレスが指定されていません。");
const QString kRamNotFound = QStringLiteral("コンソールのRAMが見つかりませんでした。\r"
                                            "ゲームを動かしているエミュレータを選んでください。");
const QString kRamNotFoundTitle = QStringLiteral("アドレス検索");
const QString kCodeFileFilter =
    QStringLiteral("Text Files(*.txt)|*.txt|すべてのファイル(*.*)|*.*|");

QStringList listLines(const QListWidget* list) {
    QStringList lines;
    lines.reserve(list->count());
    for (int i = 0; i < list->count(); ++i)
        lines << list->item(i)->text();
    return lines;
}

template <class W> W* named(W* widget, const char* name) {
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}
} // namespace

fm_Search2::fm_Search2(AppState& state, viewer::DumpState& dump)
    : QMainWindow(nullptr, Qt::Window | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                               Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint),
      state_(state), dump_(dump) {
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
    state_.baseField = [this] { return Text1->text(); };
    collectionFolder = collectionFolderIn(QCoreApplication::applicationDirPath());
    layout()->setSizeConstraint(QLayout::SetFixedSize);

    scan_ = std::make_unique<ScanProcedure>(state_,
                                            ScanControls{txt_Data, opt_Type[0], txt_StartAdrs,
                                                         txt_EndAdrs, chk_Clear, lst_Adrs,
                                                         lbl_AdrsCount, lbl_Adrs},
                                            [this](bool enabled) { ScreenEnabled(enabled); });
}

fm_Search2::~fm_Search2() {
    closing_ = true;
    state_.baseField = [] { return QString(); };
}

void fm_Search2::buildControls(QWidget* client) {
    lbl_Adrs = named(new QLabel(client), "lbl_Adrs");
    placeTwips(lbl_Adrs, 120, 0, 975, 255);
    Label2 = named(new QLabel(QStringLiteral("7FFFFFFFまで"), client), "Label2");
    placeTwips(Label2, 1320, 0, 1215, 255);

    // Label3 lies under Text1: created first, so Text1 covers it once shown.
    Label3 = named(new QLabel(QStringLiteral("Label3"), client), "Label3");
    Label3->setFont(msPGothic(14.25));
    placeTwips(Label3, 120, 240, 1935, 375);
    Text1 = named(new QLineEdit(kUserDefine, client), "Text1");
    setTypingLimit(Text1, 8);
    Text1->setEnabled(false);
    placeTwips(Text1, 120, 240, 1935, 375);

    Text2 = named(new QLineEdit(kCodeHint, client), "Text2");
    setTypingLimit(Text2, 13);
    placeTwips(Text2, 120, 720, 1935, 375);
    Command1 = named(new QPushButton(QStringLiteral("Code ON"), client), "Command1");
    placeTwips(Command1, 2160, 240, 1455, 375);
    Command2 = named(new QPushButton(QStringLiteral("Add to List"), client), "Command2");
    placeTwips(Command2, 2160, 600, 1455, 255);
    Command3 = named(new QPushButton(QStringLiteral("List Clear"), client), "Command3");
    placeTwips(Command3, 2160, 840, 1455, 255);

    Label5 = named(new QLabel(QStringLiteral("通常コード"), client), "Label5");
    placeTwips(Label5, 120, 1200, 1695, 255);
    Label6 = named(new QLabel(QStringLiteral("自動更新コード"), client), "Label6");
    placeTwips(Label6, 1920, 1200, 1695, 255);
    List1 = named(new QListWidget(client), "List1");
    List1->setSelectionMode(QAbstractItemView::ExtendedSelection);
    placeTwips(List1, 120, 1440, 1695, 2220);
    List4 = named(new QListWidget(client), "List4");
    List4->setSelectionMode(QAbstractItemView::ExtendedSelection);
    placeTwips(List4, 1920, 1440, 1695, 2220);

    Text5 = named(new QLineEdit(client), "Text5");
    setTypingLimit(Text5, 13);
    placeTwips(Text5, 120, 3840, 1335, 375);
    Command[0] = named(new QPushButton(QStringLiteral("←"), client), "Command(0)");
    placeTwips(Command[0], 1440, 3840, 375, 375);
    Command[1] = named(new QPushButton(QStringLiteral("→"), client), "Command(1)");
    placeTwips(Command[1], 1920, 3840, 375, 375);
    Text7 = named(new QLineEdit(client), "Text7");
    placeTwips(Text7, 2280, 3840, 1335, 375);

    Check1 = named(new QCheckBox(QStringLiteral("自動更新ON/OFF"), client), "Check1");
    placeTwips(Check1, 120, 4200, 1935, 375);
    Check2 = named(new QCheckBox(QStringLiteral("高速更新ON/OFF"), client), "Check2");
    placeTwips(Check2, 1920, 4200, 1695, 375);
    Text3 = named(new QLineEdit(QStringLiteral("1"), client), "Text3");
    placeTwips(Text3, 120, 4680, 615, 270);
    Label4 = named(new QLabel(QStringLiteral("更新周期"), client), "Label4");
    placeTwips(Label4, 840, 4680, 1935, 375);

    Timer1 = named(new FormTimer(this), "Timer1");
    Timer1->setInterval(1);
    Timer2 = named(new FormTimer(this), "Timer2");
    Timer2->setInterval(1);

    // Controls outside the client area or hidden: they hold working values.
    List[0] = named(new QListWidget(client), "List(0)");
    placeTwips(List[0], 3720, 240, 1575, 2040);
    List[1] = named(new QListWidget(client), "List(1)");
    placeTwips(List[1], 4920, 480, 1575, 2040);
    List2 = named(new QListWidget(client), "List2");
    placeTwips(List2, 4560, 360, 1575, 2040);
    List2->hide();
    List3 = named(new QListWidget(client), "List3");
    placeTwips(List3, 4440, 1920, 1575, 2040);
    List3->hide();
    Text4 = named(new QLineEdit(client), "Text4");
    placeTwips(Text4, 4560, 3600, 1335, 375);
    Text4->hide();
    Text6 = named(new QLineEdit(client), "Text6");
    placeTwips(Text6, 4680, 3840, 1335, 375);
    Text6->hide();
    txt_Data = named(new QLineEdit(kFirstSignature, client), "txt_Data");
    txt_Data->setFont(msGothic(9));
    placeTwips(txt_Data, 4080, 4560, 6615, 270);
    txt_Data->hide();
    txt_StartAdrs = named(new QLineEdit(QStringLiteral("00400000"), client), "txt_StartAdrs");
    txt_EndAdrs = named(new QLineEdit(QStringLiteral("7fffffff"), client), "txt_EndAdrs");
    for (QLineEdit* edit : {txt_StartAdrs, txt_EndAdrs}) {
        setTypingLimit(edit, 8);
        edit->setFont(msGothic(9));
    }
    placeTwips(txt_StartAdrs, 5520, 2520, 855, 270);
    placeTwips(txt_EndAdrs, 6000, 3000, 855, 270);
    opt_Type[0] = named(new QRadioButton(client), "opt_Type(0)");
    placeTwips(opt_Type[0], 5640, 1200, 255, 255);
    opt_Type[1] = named(new QRadioButton(client), "opt_Type(1)");
    placeTwips(opt_Type[1], 5640, 1080, 255, 255);
    opt_Type[1]->hide();
    opt_Type[0]->setChecked(true);
    chk_Clear = named(new QCheckBox(client), "chk_Clear");
    placeTwips(chk_Clear, 5760, 2040, 2775, 375);
    chk_Clear->setChecked(true);
    chk_Clear->hide();
    btn_Start = named(new QPushButton(client), "btn_Start");
    placeTwips(btn_Start, 5520, 2760, 975, 375);
    btn_Stop = named(new QPushButton(client), "btn_Stop");
    placeTwips(btn_Stop, 6240, 3360, 975, 375);
    btn_Stop->hide();
    btn_Clear = named(new QPushButton(client), "btn_Clear");
    placeTwips(btn_Clear, 6240, 120, 975, 375);
    btn_Clear->hide();
    lst_Adrs = named(new QListWidget(client), "lst_Adrs");
    lst_Adrs->setFont(msGothic(9));
    placeTwips(lst_Adrs, 5760, 960, 1215, 2400);
    lst_Adrs->hide();
    lbl_AdrsCount = named(new QLabel(QStringLiteral("0"), client), "lbl_AdrsCount");
    placeTwips(lbl_AdrsCount, 6480, 480, 615, 255);
    lbl_AdrsCount->hide();
    for (int i = 0; i < 5; ++i) {
        Label1[i] = new QLabel(client);
        Label1[i]->setObjectName(QStringLiteral("Label1(%1)").arg(i));
        placeTwips(Label1[i], 3840 + 360 * i, 4560, 255, 255);
    }
    Line1 = named(new QFrame(client), "Line1");
    Line1->setFrameShape(QFrame::VLine);
    placeTwips(Line1, 7080, 240, 15, 3960);
    pic_Dump = named(new QWidget(client), "pic_Dump");
    placeTwips(pic_Dump, 0, 5760, 3705, 1500);
    scr_H = named(new QScrollBar(Qt::Horizontal, client), "scr_H");
    placeTwips(scr_H, 0, 7260, 3705, 255);
    scr_H->hide();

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
    connect(Check1, &QCheckBox::stateChanged, this, &fm_Search2::Check1_Click);
    connect(Check2, &QCheckBox::stateChanged, this, &fm_Search2::Check2_Click);
    connect(Timer1, &FormTimer::Timer, this, &fm_Search2::Timer1_Timer);
    connect(Timer2, &FormTimer::Timer, this, &fm_Search2::Timer2_Timer);
}

void fm_Search2::buildMenu() {
    Menu_Dump = menuBar()->addMenu(QStringLiteral("ファイル"));
    Menu_Dump->setObjectName(QStringLiteral("Menu_Dump"));
    m2 = named(Menu_Dump->addAction(QStringLiteral("コードのテキストを開く")), "m2");
    m5 = named(Menu_Dump->addAction(QStringLiteral("Tobimarucode集")), "m5");
    m11 = named(Menu_Dump->addAction(QStringLiteral("コードサーチ")), "m11");
    add = named(Menu_Dump->addAction(QStringLiteral("アドレス変換")), "add");
    Menu_Dump_Bar2 = named(Menu_Dump->addSeparator(), "Menu_Dump_Bar2");
    Menu_End = named(Menu_Dump->addAction(QStringLiteral("終了(&x)")), "Menu_End");
    connect(m2, &QAction::triggered, this, &fm_Search2::m2_Click);
    connect(m5, &QAction::triggered, this, &fm_Search2::m5_Click);
    connect(add, &QAction::triggered, this, &fm_Search2::add_Click);
    connect(Menu_End, &QAction::triggered, this, &fm_Search2::Menu_End_Click);
}

// ---- Start-up ---------------------------------------------------------------------------

void fm_Search2::Form_Load() {
    if (runStartupPass(kFirstSignature) || closing_)
        return;
    if (runStartupPass(kSecondSignature) || closing_)
        return;
    // Neither signature: the window must not stay disabled. The base field keeps "User Define",
    // so the code commands report that no start address is given.
    ScreenEnabled(true);
    lbl_Adrs->clear();
    Label3->clear();
    Text1->show();
    setEnabled(true);
    Label2->clear();
    readPeriodInto(Timer1);
    state_.prompter.message(kRamNotFound, kRamNotFoundTitle);
}

bool fm_Search2::runStartupPass(const QString& signature) {
    txt_Data->setText(signature);
    Timer2->setEnabled(false);
    Check2->setEnabled(false);
    Text5->setEnabled(false);
    Text7->setEnabled(false);
    setEnabled(false);

    Label3->setText(kSearching);
    Text1->hide();

    state_.SysInfo = GetSysInfo(state_.api);
    dump_.resetForMainStartup();
    state_.ProcessAttached = false;

    SetTopMost(this, state_.TopMostFlag);
    opt_Type[1]->setChecked(true);

    scan_->run();
    if (closing_ || lst_Adrs->count() == 0)
        return false;
    lst_Adrs->setCurrentRow(0);

    ScreenEnabled(true);
    lbl_Adrs->clear();
    Label3->clear();
    Text1->show();
    Text1->setText(lst_Adrs->currentItem()->text());
    setEnabled(true);
    Label2->clear();
    readPeriodInto(Timer1);
    return true;
}

void fm_Search2::ScreenEnabled(bool enabled) {
    for (QWidget* control : std::initializer_list<QWidget*>{
             txt_Data, opt_Type[0], opt_Type[1], txt_StartAdrs, txt_EndAdrs, btn_Start, chk_Clear})
        control->setEnabled(enabled);
}

void fm_Search2::Form_QueryUnload() {
    // Ends any long work running on this window: a start-up scan, the fast loop, a timer tick.
    closing_ = true;
    scan_->stop();
    Timer1->setEnabled(false);
    Timer2->setEnabled(false);
}

void fm_Search2::closeEvent(QCloseEvent* event) {
    Form_QueryUnload();
    event->accept();
}

void fm_Search2::m2_Click() {
    const auto path = state_.prompter.openFile(kCodeFileFilter, m2->text());
    if (!path || path->isEmpty())
        return;
    const TextFileLines file = readTextFileLines(*path);
    if (file.problem != TextFileProblem::None) {
        state_.prompter.message(textFileMessage(file, *path));
        return;
    }
    List1->addItems(file.lines);
}

void fm_Search2::m5_Click() {
    // Modal without a loop of its own: the click may arrive inside a yield of the automatic
    // update, which must go on ticking while the browser is open. It closes with this window.
    auto* browser = new FrmIni(*this, state_.prompter, collectionFolder);
    browser->setAttribute(Qt::WA_DeleteOnClose);
    browser->setWindowModality(Qt::ApplicationModal);
    browser->Form_Load();
    browser->show();
}

void fm_Search2::add_Click() {
    Form1 converter(state_, this);
    SetTopMost(&converter, state_.TopMostFlag);
    converter.exec();
}

void fm_Search2::Menu_End_Click() {
    close();
}

// ---- Code lists ------------------------------------------------------------------------

void fm_Search2::pokeLine(const QString& pokeText) {
    // A line that cannot be written is passed over: the result is not shown.
    (void)PokeCode(state_.api, Text4->text(), pokeText);
}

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
        state_.prompter.message(kNoStartAddress);
        return;
    }
    // Code ON does not yield, so the whole pass can be planned from the list as it stands.
    for (const CodeStep& step : codeOnPlan(listLines(List1), Text1->text())) {
        if (step.pokeText)
            pokeLine(*step.pokeText);
        if (step.lineIndex >= 0)
            setCurrentLine(List1, step.lineIndex);
    }
}

void fm_Search2::Command2_Click() {
    const QString text = Text2->text();
    if (text.isEmpty() || text == kCodeHint)
        return;
    List1->addItem(text);
}

void fm_Search2::Command3_Click() {
    List1->clear();
    List4->clear();
    Text7->setText(QString());
    Text5->setText(QString());
    Text5->setEnabled(false);
    Text7->setEnabled(false);
}

void fm_Search2::Command_Click(int index) {
    QListWidget* source = index == 1 ? List1 : List4;
    QListWidget* target = index == 1 ? List4 : List1;
    for (int p = 0; p < source->count();) {
        if (source->item(p)->isSelected()) {
            target->addItem(source->item(p)->text());
            delete source->takeItem(p);
        } else {
            ++p;
        }
    }
}

void fm_Search2::List1_Click() {
    Text5->setEnabled(true);
    if (QListWidgetItem* item = List1->currentItem())
        Text5->setText(item->text());
    else
        Text5->setText(QString());
}

void fm_Search2::Text5_Change() {
    if (QListWidgetItem* item = List1->currentItem())
        item->setText(Text5->text());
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
    if (QListWidgetItem* item = List4->currentItem())
        item->setText(Text7->text());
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
    }
}

void fm_Search2::Timer1_Timer() {
    // A tick that arrives while an earlier tick is still yielding is dropped: the earlier one is
    // writing the same list, and nesting ticks inside yields would only deepen the stack.
    if (timer1Busy_ || closing_)
        return;
    timer1Busy_ = true;
    state_.yield();
    if (!closing_)
        readPeriodInto(Timer1);
    if (closing_ || !Check1->isChecked()) {
        timer1Busy_ = false;
        return;
    }
    // The list is read afresh at each line: the yields let the user edit it meanwhile.
    const int n = List4->count();
    for (int i = 0; i < n && !closing_;) {
        const CodeStep step = codeStepAt(listLines(List4), i, Text1->text(), RepeatPairs::Skip);
        i = step.next;
        if (step.lineIndex < 0)
            continue;
        if (step.pokeText)
            pokeLine(*step.pokeText);
        if (step.lineIndex < List4->count())
            setCurrentLine(List4, step.lineIndex);
        state_.yield();
    }
    timer1Busy_ = false;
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
        List[0]->clear();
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
    state_.yield();
    if (closing_)
        return;
    readPeriodInto(Timer1);
    const int n = List4->count();
    for (int i = 0; i < n && !closing_;) {
        const CodeStep step = codeStepAt(listLines(List4), i, Text1->text(), RepeatPairs::Skip);
        i = step.next;
        if (step.lineIndex < 0)
            continue;
        if (step.pokeText)
            List[0]->addItem(*step.pokeText);
        state_.yield();
    }
    FastUpdateLoop();
}

void fm_Search2::FastUpdateLoop() {
    ++fastLoopDepth_;
    for (;;) {
        state_.yield();
        if (closing_ || !Check1->isChecked())
            break;
        const int n = List[0]->count();
        for (int i = 0; i < n && i < List[0]->count(); ++i)
            pokeLine(List[0]->item(i)->text());
    }
    --fastLoopDepth_;
}

void fm_Search2::Timer2_Timer() {
    if (timer2Busy_ || closing_)
        return;
    if (!Check1->isChecked()) {
        Timer2->setEnabled(false);
        return;
    }
    timer2Busy_ = true;
    for (int i = 0; i < List[0]->count(); ++i)
        pokeLine(List[0]->item(i)->text());
    timer2Busy_ = false;
}

} // namespace tobimaru::ui
