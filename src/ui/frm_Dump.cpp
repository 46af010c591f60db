/*
 * Shows a target process's memory as a hex dump with a movable cursor and turns window input into
 * calls on the view and the cursor. Keys pass through an event filter before the focused control
 * sees them, and mouse presses reach the window from the dump area and the jog box. Both the view
 * and the paint code work on one canvas image, so a change of font, size or mode has to be
 * followed by Dump. The jog box runs a loop inside its press handler, driven by the fields that
 * its move and release handlers set. Form_Load resets the state, and picking a process unlocks
 * jumping and searching.
 */
#include "ui/frm_Dump.h"

#include "process/ansi_text.h"
#include "process/memory.h"
#include "ui/Form1.h"
#include "ui/form_support.h"
#include "ui/frm_Process.h"
#include "viewer/dump_layout.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QFontDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPainter>
#include <QPolygon>

namespace tobimaru::ui {

namespace {
// Shared by the client area, the jog box and the part of the dump area outside the image, so that
// they blend into one surface.
const QColor kFormBackground(0xC0, 0xC0, 0xC0);
/// The jog box's width in twips; it keeps it whatever the window's size.
constexpr int kToolWidthTwips = 255;

/// An arrow pointing up or down, for the jog box's mouse pointer.
QPixmap arrowPixmap(bool up) {
    QPixmap pixmap(32, 32);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    // The white outline around the black fill keeps the arrow visible on dark and on light ground.
    painter.setPen(QPen(Qt::white, 1));
    painter.setBrush(Qt::black);
    QPolygon arrow({QPoint(16, 2), QPoint(29, 15), QPoint(21, 15), QPoint(21, 29), QPoint(11, 29),
                    QPoint(11, 15), QPoint(3, 15)});
    // The translation applies before the flip, so a point's y becomes 31 - y: the tip at 2 moves
    // to 29 and the shaft's end at 29 to 2, which keeps the arrow inside the 32-pixel square.
    if (!up)
        arrow = QTransform().scale(1, -1).translate(0, -31).map(arrow);
    painter.drawPolygon(arrow);
    return pixmap;
}

/// The mouse button codes the jog box works with: 1 left, 2 right, 4 middle.
int buttonCode(Qt::MouseButtons buttons) {
    // The codes are bits and add up: left and right held together give 3. A press passes in the
    // one button that went down, a move passes in all that are held.
    int code = 0;
    if (buttons & Qt::LeftButton)
        code |= 1;
    if (buttons & Qt::RightButton)
        code |= 2;
    if (buttons & Qt::MiddleButton)
        code |= 4;
    return code;
}

/// The dump's key code of a Qt key, or 0.
int dumpKeyCode(int key) {
    switch (key) {
    case Qt::Key_Tab:
    // Qt reports Shift+Tab as Key_Backtab; without this case it would go on to the focused control
    // and move the focus.
    case Qt::Key_Backtab:
        return viewer::KeyTab;
    case Qt::Key_PageUp:
        return viewer::KeyPageUp;
    case Qt::Key_PageDown:
        return viewer::KeyPageDown;
    case Qt::Key_Left:
        return viewer::KeyLeft;
    case Qt::Key_Up:
        return viewer::KeyUp;
    case Qt::Key_Right:
        return viewer::KeyRight;
    case Qt::Key_Down:
        return viewer::KeyDown;
    default:
        // previewKey takes 0 as "not a dump key", so no key code of the viewer may have the value
        // 0.
        return 0;
    }
}

/// The ANSI code of a typed text's first character: one byte, or lead * 256 + trail for a
/// double-byte character; -1 for no text.
int ansiCode(const QString& text) {
    if (text.isEmpty())
        return -1;
    // ASCII characters are their own code and need no conversion: "A" gives 0x41.
    if (text[0].unicode() < 0x80)
        return text[0].unicode();
    const std::vector<std::uint8_t> bytes = StrToBytes(text.left(1));
    // The shift puts the lead byte on top: the bytes 0x82 and 0xA0 give 0x82A0.
    return bytes.size() == 1 ? bytes[0] : bytes[0] << 8 | bytes[1];
}

/// A checkable menu item whose check the handler sets itself: Qt's own toggle on a click is
/// undone before the handler runs, so a click and a call of the handler do the same.
template <class Handler> void connectChecked(QAction* action, frm_Dump* form, Handler handler) {
    action->setCheckable(true);
    QObject::connect(action, &QAction::triggered, form, [action, form, handler](bool checked) {
        // Qt passes the state after its own toggle, so the opposite is the state before the click.
        // A click on the checked write protection reaches its handler still checked, and the
        // handler then clears it. setChecked does not emit triggered, so this cannot call itself.
        action->setChecked(!checked);
        (form->*handler)();
    });
}
} // namespace

// ---- The dump area and the jog box --------------------------------------------------------

DumpArea::DumpArea(frm_Dump& form, ImageCanvas& canvas, QWidget* parent)
    : QWidget(parent), form_(form), canvas_(canvas) {
    // Qt no longer clears the background before a paint, so paintEvent has to cover every exposed
    // pixel itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::ArrowCursor);
}

void DumpArea::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    const QImage& image = canvas_.image();
    // The exposed part can reach beyond the image; that area gets the form's colour first, as the
    // image will not cover it.
    if (!image.rect().contains(event->rect()))
        painter.fillRect(event->rect(), kFormBackground);
    painter.drawImage(event->rect().topLeft(), image, event->rect());
}

void DumpArea::resizeEvent(QResizeEvent*) {
    // Resizing the dump area also resizes the canvas, so a redraw has to come after the resize, as
    // in Form_Resize.
    canvas_.resize(size());
}

void DumpArea::mousePressEvent(QMouseEvent* event) {
    form_.pic_Dump_MouseDown(event->position().toPoint());
}

JogBox::JogBox(frm_Dump& form, QWidget* parent) : QWidget(parent), form_(form) {
    // Moves arrive with no button held as well, which lets the pointer's arrow follow the half of
    // the box it is over.
    setMouseTracking(true);
    // A click on the box leaves the keyboard focus where it was.
    setFocusPolicy(Qt::NoFocus);
}

void JogBox::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), kFormBackground);
    painter.setPen(Qt::gray);
    // A one-pixel outline is drawn one pixel past the rectangle's width and height; the adjustment
    // keeps its right and bottom edges inside the widget.
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
    painter.drawLine(0, height() / 2, width(), height() / 2);
}

void JogBox::mousePressEvent(QMouseEvent* event) {
    form_.pic_Tool_MouseDown(buttonCode(event->button()), qRound(event->position().y()));
}

void JogBox::mouseMoveEvent(QMouseEvent* event) {
    form_.pic_Tool_MouseMove(buttonCode(event->buttons()), qRound(event->position().y()));
}

void JogBox::mouseReleaseEvent(QMouseEvent*) {
    form_.pic_Tool_MouseUp();
}

// ---- The window ---------------------------------------------------------------------------

frm_Dump::frm_Dump(AppContext& context, viewer::DumpState& dump, Links links)
    : QMainWindow(nullptr), ctx_(context), dump_(dump), links_(std::move(links)),
      work_(context.pump, ClosePolicy::Stop, context.yieldInterval),
      target_(context.model, context.prompter), view_(target_, dump, canvas_), cursor_(view_) {
    setObjectName(QStringLiteral("frm_Dump"));
    setWindowTitle(QStringLiteral("Tobimaru - ダンプ"));

    client_ = new QWidget(this);
    client_->setObjectName(QStringLiteral("client"));
    QPalette palette = client_->palette();
    palette.setColor(QPalette::Window, kFormBackground);
    client_->setPalette(palette);
    client_->setAutoFillBackground(true);
    setCentralWidget(client_);

    // The controls and menus must exist before the caption fitting, the event filters and
    // Form_Load, which all use them.
    buildControls(client_);
    buildMenu();
    fitCaptions(client_);
    view_.consoleOffsets = [this] { return Check1->isChecked(); };
    // Console offsets are counted from the base: a new base (a restarted emulator, a known value,
    // a typed one) draws them anew.
    connect(&context.model, &AttachmentModel::baseChanged, this, [this] {
        if (isVisible() && Check1->isChecked() && !work_.running())
            Dump();
    });
    // A replaceable function, so a font can be supplied without the modal dialog. Menu_Font_Click
    // treats an empty function like a cancelled choice.
    chooseFont = [this]() -> std::optional<QFont> {
        // Fixed-pitch fonts only, not preset with the dump's font.
        QFontDialog dialog(this);
        dialog.setOptions(QFontDialog::MonospacedFonts);
        if (dialog.exec() != QDialog::Accepted)
            return std::nullopt;
        return dialog.selectedFont();
    };

    // Key preview: every control of the window passes its keys through the window first.
    installEventFilter(this);
    // This reaches the widgets that exist now, the client area included, whose resizes lead to
    // Form_Resize. A control added later needs the filter installed on it too.
    for (QWidget* child : findChildren<QWidget*>())
        child->installEventFilter(this);

    Form_Load();
}

frm_Dump::~frm_Dump() {
    ToolHeld = false;
}

QFont frm_Dump::defaultDumpFont() {
    return msGothic(9);
}

QSize frm_Dump::initialClientSize() const {
    const viewer::DumpLayout sixteen{.bytesPerLine = 16, .lineCount = 1};
    // With cells 8 pixels wide, the 76 cells of a 16-byte line take 608 pixels and the jog box 255
    // / 15 = 17, so the client is 625 wide; its height is 6075 / 15 = 405.
    return {sixteen.lineCells() * canvas_.cellWidth() + twips(kToolWidthTwips), twips(6075)};
}

void frm_Dump::buildControls(QWidget* client) {
    pic_Dump = new DumpArea(*this, canvas_, client);
    pic_Dump->setObjectName(QStringLiteral("pic_Dump"));
    placeTwips(pic_Dump, 0, 0, 6375, 5655);
    canvas_.setSurface(pic_Dump);
    canvas_.setFont(defaultDumpFont());

    pic_Tool = new JogBox(*this, client);
    pic_Tool->setObjectName(QStringLiteral("pic_Tool"));
    // The left edge and the height hold until Form_Resize, which moves the box to the right edge
    // and stretches it over the client's height.
    placeTwips(pic_Tool, 6720, 0, kToolWidthTwips, 975);

    Check1 = makeControl<QCheckBox>(client, QStringLiteral("Check1"),
                                    QStringLiteral("仮想PARアドレスON"), {240, 5760, 2415, 255});

    const TwipsRect iconPlaces[2] = {{6480, 1800, 480, 480}, {6480, 2400, 480, 480}};
    for (int i = 0; i < 2; ++i) {
        // These labels stay hidden and serve as storage for the two pointer pictures: index 0
        // points up, index 1 down.
        img_Icon[i] =
            makeControl<QLabel>(client, QStringLiteral("img_Icon(%1)").arg(i), iconPlaces[i]);
        img_Icon[i]->setPixmap(arrowPixmap(i == 0));
        img_Icon[i]->hide();
    }
    // The hot spot (16, 16) is the middle of the 32-pixel picture.
    pic_Tool->setCursor(QCursor(img_Icon[0]->pixmap(), 16, 16));

    // Tab follows this order while no process is attached; once one is, previewKey takes Tab for
    // the dump.
    setTabOrder(pic_Dump, Check1);
}

void frm_Dump::buildMenu() {
    // Returns the object it was given, so that creating, naming and storing a menu entry fit in
    // one statement.
    auto named = [](auto* object, const char* name) {
        object->setObjectName(QString::fromLatin1(name));
        return object;
    };
    Menu_Dump = named(menuBar()->addMenu(QStringLiteral("ダンプ(&d)")), "Menu_Dump");
    Menu_SelectProcess =
        named(Menu_Dump->addAction(QStringLiteral("プロセスの選択(&p)")), "Menu_SelectProcess");
    Menu_Dump_Bar2 = named(Menu_Dump->addSeparator(), "Menu_Dump_Bar2");
    Menu_Refresh = named(Menu_Dump->addAction(QStringLiteral("再描画(&r)")), "Menu_Refresh");
    Menu_Refresh->setShortcut(Qt::Key_F2);
    Menu_Dump_Bar1 = named(Menu_Dump->addSeparator(), "Menu_Dump_Bar1");
    Menu_End = named(Menu_Dump->addAction(QStringLiteral("終了(&x)")), "Menu_End");

    Menu_Jump = named(menuBar()->addMenu(QStringLiteral("ジャンプ(&j)")), "Menu_Jump");
    Menu_AdrsJump = named(Menu_Jump->addAction(QStringLiteral("アドレスを指定してジャンプ(&a)")),
                          "Menu_AdrsJump");
    Menu_Jump_Bar1 = named(Menu_Jump->addSeparator(), "Menu_Jump_Bar1");

    Menu_Tools = named(menuBar()->addMenu(QStringLiteral("ツール(&t)")), "Menu_Tools");
    Menu_Search = named(Menu_Tools->addAction(QStringLiteral("検索(&s)")), "Menu_Search");

    Menu_Stting = named(menuBar()->addMenu(QStringLiteral("設定(&s)")), "Menu_Stting");
    Menu_CharDump =
        named(Menu_Stting->addMenu(QStringLiteral("キャラクタ表示(&c)")), "Menu_CharDump");
    Menu_DumpSJIS =
        named(Menu_CharDump->addAction(QStringLiteral("シフトＪＩＳで表示(&s)")), "Menu_DumpSJIS");
    Menu_DumpASCII =
        named(Menu_CharDump->addAction(QStringLiteral("ASCIIで表示(&a)")), "Menu_DumpASCII");
    Menu_Font = named(Menu_Stting->addAction(QStringLiteral("フォント(&f)")), "Menu_Font");
    Menu_Setting_Bar1 = named(Menu_Stting->addSeparator(), "Menu_Setting_Bar1");
    Menu_TopMost =
        named(Menu_Stting->addAction(QStringLiteral("最前面に表示(&t)")), "Menu_TopMost");
    Menu_Setting_Bar2 = named(Menu_Stting->addSeparator(), "Menu_Setting_Bar2");
    Menu_Write = named(Menu_Stting->addAction(QStringLiteral("書込み禁止(&w)")), "Menu_Write");
    Menu_Write->setShortcut(Qt::Key_F6);

    connect(Menu_SelectProcess, &QAction::triggered, this, &frm_Dump::Menu_SelectProcess_Click);
    connect(Menu_Refresh, &QAction::triggered, this, &frm_Dump::Menu_Refresh_Click);
    connect(Menu_End, &QAction::triggered, this, &frm_Dump::Menu_End_Click);
    connect(Menu_AdrsJump, &QAction::triggered, this, &frm_Dump::Menu_AdrsJump_Click);
    connect(Menu_Search, &QAction::triggered, this, &frm_Dump::Menu_Search_Click);
    connect(Menu_Font, &QAction::triggered, this, &frm_Dump::Menu_Font_Click);
    connectChecked(Menu_DumpSJIS, this, &frm_Dump::Menu_DumpSJIS_Click);
    connectChecked(Menu_DumpASCII, this, &frm_Dump::Menu_DumpASCII_Click);
    connectChecked(Menu_TopMost, this, &frm_Dump::Menu_TopMost_Click);
    connectChecked(Menu_Write, this, &frm_Dump::Menu_Write_Click);
}

void frm_Dump::Form_Load() {
    // The counterpart of requestClose in Form_QueryUnload: the jog loop has to be able to run
    // again in a window that was closed and reopened.
    work_.reopen();
    // Menu_SelectProcess_Click takes its start address from this, so it has to be filled before a
    // process is picked.
    ctx_.SysInfo = GetSysInfo(ctx_.api);
    Resizing = false;
    dump_.DumpAdrs = 0;
    // With no process attached, previewKey leaves all keys to the controls.
    ctx_.model.clearProcessAttached();
    view_.BytesPerLine = 16;
    view_.LineCount = 32;
    dump_.OldX = dump_.OldY = -1;
    dump_.CurSide = 0;
    ToolHeld = false;
    // Jump and search stay disabled until Menu_SelectProcess_Click finds a process attached.
    Menu_Jump->menuAction()->setEnabled(false);
    Menu_Search->setEnabled(false);
    view_.SjisMode = true;
    Menu_DumpSJIS->setChecked(true);
    Menu_DumpASCII->setChecked(false);

    // A window opened again starts with the settings of a new one.
    Menu_Write->setChecked(true);
    Check1->setChecked(false);
    canvas_.setFont(defaultDumpFont());
    // This setting lives in the shared context, so unlike the others here it is carried over and
    // not reset.
    Menu_TopMost->setChecked(ctx_.TopMostFlag);
    SetTopMost(this, ctx_.TopMostFlag);
    canvas_.clear();
    canvas_.refresh();
    // A window already on screen keeps the size it has. The menu bar's height is added because
    // resize covers the whole window, while the wanted size is that of the client area below the
    // bar.
    if (!isVisible())
        resize(initialClientSize().width(),
               initialClientSize().height() + menuBar()->sizeHint().height());
}

void frm_Dump::Form_Resize() {
    // Minimized, nothing is laid out; changeEvent makes up for it on restore. The flag stops a
    // nested call while the controls are being moved.
    if (isMinimized() || Resizing)
        return;
    Resizing = true;
    const int toolWidth = twips(kToolWidthTwips);
    const QSize client = client_->size();
    pic_Tool->setGeometry(client.width() - toolWidth, 0, toolWidth, client.height());
    pic_Tool->show();
    // A client 600 pixels wide leaves 583 for the dump beside the 17 of the jog box. The minimum
    // of 1 keeps the width positive when the window is narrower than the box. The height is not
    // changed here.
    pic_Dump->resize(std::max(1, client.width() - toolWidth), pic_Dump->height());
    Resizing = false;
    Dump();
}

void frm_Dump::changeEvent(QEvent* event) {
    QMainWindow::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange) {
        const auto* change = static_cast<QWindowStateChangeEvent*>(event);
        // Form_Resize returned early while the window was minimized, so the layout and the dump
        // are brought up to date when that state ends.
        if ((change->oldState() & Qt::WindowMinimized) && !isMinimized())
            Form_Resize();
    }
}

void frm_Dump::Form_QueryUnload() {
    // The close can arrive during a yield of MoveCur. Clearing the flag and requesting the close
    // before the detach means that the loop ends when the yield returns, without another step on
    // the detached target.
    ToolHeld = false;
    work_.requestClose();
    ctx_.model.detach();
    // Open Form1 windows are found by type among the application's top-level windows, as this
    // window holds no pointer to them.
    for (QWidget* window : QApplication::topLevelWidgets())
        if (auto* converter = qobject_cast<Form1*>(window); converter && converter->isVisible())
            converter->reject();
    if (links_.closeSearchWindows)
        links_.closeSearchWindows();
}

void frm_Dump::closeEvent(QCloseEvent* event) {
    Form_QueryUnload();
    // The close is not refused at this point: Form_QueryUnload has already detached the target.
    event->accept();
}

// Returning true swallows the event; a resize of the client area is handled and still passed on. A
// drop-down menu is a window of its own, so the test on window() leaves its keys alone, just as
// the menu bar's are.
bool frm_Dump::eventFilter(QObject* watched, QEvent* event) {
    // The client area takes the window's new size when the main window's layout runs.
    if (watched == client_ && event->type() == QEvent::Resize)
        Form_Resize();
    // The menu bar keeps its own keys while the user walks its menus.
    if (event->type() == QEvent::KeyPress && watched->isWidgetType() &&
        !qobject_cast<QMenuBar*>(watched) && static_cast<QWidget*>(watched)->window() == this)
        return previewKey(static_cast<QKeyEvent*>(event));
    return QMainWindow::eventFilter(watched, event);
}

bool frm_Dump::previewKey(QKeyEvent* event) {
    if (!ctx_.model.ProcessAttached())
        return false;
    // The modifiers are not part of key(), so Shift+Down counts as Down. Cursor keys work under
    // write protection too, since WriteEnable is tested further down.
    const int key = dumpKeyCode(event->key());
    if (key != 0) {
        Form_KeyDown(key);
        return true;
    }
    // Combinations with Ctrl or Alt stay with the menus and controls and are not typed into
    // memory.
    if (!dump_.WriteEnable || (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier)))
        return false;
    // Only a key that types a byte is the dump's: the others (Space on a check box while the
    // cursor is in the hex column) reach the control with the focus as usual.
    const int code = ansiCode(event->text());
    return code >= 0 && Form_KeyPress(code);
}

void frm_Dump::pic_Dump_MouseDown(const QPoint& position) {
    // Integer division turns pixels into a cell: with cells 8 pixels wide, x = 50 falls in cell 6.
    cursor_.pic_Dump_MouseDown(position.x() / canvas_.cellWidth(),
                               position.y() / canvas_.cellHeight());
}

void frm_Dump::pic_Tool_MouseDown(int button, int y) {
    // The fields are stored before the check for a running loop, because that loop reads them at
    // its next step. MoveCur returns when the hold is over, so this handler stays on the stack
    // until then.
    ToolY = y;
    ToolButton = button;
    ToolHeld = true;
    // A second button pressed while the loop runs changes its step; it starts no second loop.
    if (jogRunning())
        return;
    MoveCur();
}

void frm_Dump::pic_Tool_MouseMove(int button, int y) {
    ToolY = y;
    ToolButton = button;
    // Dividing by 2.0 keeps the half pixel of an odd height: in a box 65 high, y = 32 is below
    // 32.5 and still gets the up arrow.
    pic_Tool->setCursor(QCursor(img_Icon[y < pic_Tool->height() / 2.0 ? 0 : 1]->pixmap(), 16, 16));
}

void frm_Dump::pic_Tool_MouseUp() {
    ToolHeld = false;
}

void frm_Dump::MoveCur() {
    work_.run([this](WorkPacer&) {
        while (ToolHeld) {
            // Button and height are read anew in each round, so a move takes effect at the next
            // step. The first step comes before the first yield, so even a quick click gets one.
            cursor_.jogStep(ToolButton, ToolY, pic_Tool->height());
            if (!work_.yieldNow())
                break;
        }
    });
}

void frm_Dump::Menu_SelectProcess_Click() {
    {
        // The block destroys the picker before the dump is drawn. The result of exec is not used:
        // the model tells whether a process is attached, so the steps below also run when the
        // picker is closed while one still is.
        frm_Process2 picker(ctx_);
        picker.Form_Load();
        picker.exec();
    }
    if (!ctx_.model.ProcessAttached())
        return;
    // The flag and the check mark are opposites and have to change together: checked means that
    // writing is off. Each pass through here starts protected, even if writing was allowed before.
    dump_.WriteEnable = false;
    Menu_Write->setChecked(true);
    CurAdrsSet(static_cast<WideAdrs>(ctx_.SysInfo.minimumApplicationAddress));
    Dump();
    Menu_Jump->menuAction()->setEnabled(true);
    Menu_Tools->menuAction()->setEnabled(true);
    Menu_Search->setEnabled(true);
}

void frm_Dump::Menu_Refresh_Click() {
    Dump();
}

void frm_Dump::Menu_End_Click() {
    close();
}

void frm_Dump::Menu_AdrsJump_Click() {
    // The question is preset with the current dump address. The digit limit depends on the target,
    // 8 for 32-bit and 16 for 64-bit, so a nine-digit answer is too long for the first but not for
    // the second.
    const viewer::JumpRequest request = viewer::parseJumpAnswer(
        ctx_.prompter.input(viewer::kJumpPrompt, viewer::kJumpTitle, HexAdrs(dump_.DumpAdrs)),
        addressDigitLimit(ctx_.model));
    switch (request.kind) {
    case viewer::JumpRequest::TooLong:
        ctx_.prompter.message(viewer::kJumpAddressError, viewer::kJumpAddressErrorTitle);
        break;
    case viewer::JumpRequest::Address:
        AdrsSet(request.address);
        break;
    case viewer::JumpRequest::Nothing:
        break;
    }
}

void frm_Dump::Menu_Search_Click() {
    if (links_.openPatternSearch)
        links_.openPatternSearch();
}

void frm_Dump::Menu_DumpSJIS_Click() {
    // The two character modes exclude each other through these explicit settings, so choosing the
    // active mode again leaves it checked.
    Menu_DumpASCII->setChecked(false);
    Menu_DumpSJIS->setChecked(true);
    view_.SjisMode = true;
    Dump();
}

void frm_Dump::Menu_DumpASCII_Click() {
    Menu_DumpASCII->setChecked(true);
    Menu_DumpSJIS->setChecked(false);
    view_.SjisMode = false;
    Dump();
}

void frm_Dump::Menu_Font_Click() {
    const std::optional<QFont> chosen = chooseFont ? chooseFont() : std::nullopt;
    if (!chosen)
        return;
    // Name, boldness and size only; italic, underline and the rest stay as the dump's font has
    // them.
    QFont font = defaultDumpFont();
    font.setFamily(chosen->family());
    font.setBold(chosen->bold());
    // Qt returns -1 as the point size of a font that was sized in pixels; the pixel size is then
    // the one to copy.
    if (chosen->pointSizeF() > 0)
        font.setPointSizeF(chosen->pointSizeF());
    else
        font.setPixelSize(chosen->pixelSize());
    // The font determines the cell size, so the canvas needs it before Dump draws.
    canvas_.setFont(font);
    Dump();
}

void frm_Dump::Menu_TopMost_Click() {
    // The shared flag is the source, and both the check mark and the window's placement are
    // derived from it.
    ctx_.TopMostFlag = !ctx_.TopMostFlag;
    Menu_TopMost->setChecked(ctx_.TopMostFlag);
    SetTopMost(this, ctx_.TopMostFlag);
}

void frm_Dump::Menu_Write_Click() {
    // The check still shows the state before the click, because connectChecked has undone Qt's
    // toggle; checked here means protected, so this branch allows writing.
    if (Menu_Write->isChecked()) {
        Menu_Write->setChecked(false);
        dump_.WriteEnable = true;
    } else {
        Menu_Write->setChecked(true);
        dump_.WriteEnable = false;
    }
    Dump();
}

} // namespace tobimaru::ui
