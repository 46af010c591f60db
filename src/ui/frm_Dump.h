#pragma once
// The memory viewer and editor window: a hex dump of the target with a cursor, in-place editing,
// a jog box, a jump to an address, the character mode, the dump font, always-on-top and write
// protection. The window turns Qt events into the dump's key codes and cells, asks the jump
// dialog's question and runs the jog box's loop; the view and the cursor live in the viewer
// layer and reach the target through the window's ModelDumpTarget.

#include "ui/app_context.h"
#include "ui/dump_target.h"
#include "ui/image_canvas.h"
#include "ui/long_work.h"
#include "viewer/dump_cursor.h"
#include "viewer/dump_state.h"
#include "viewer/dump_view.h"

#include <QMainWindow>
#include <QWidget>

#include <functional>
#include <optional>

class QAction;
class QCheckBox;
class QLabel;
class QMenu;

namespace tobimaru::ui {

class frm_Dump;

/// The dump area: shows the canvas's image and reports mouse presses.
class DumpArea : public QWidget {
    Q_OBJECT
public:
    DumpArea(frm_Dump& form, ImageCanvas& canvas, QWidget* parent);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    frm_Dump& form_;
    ImageCanvas& canvas_;
};

/// The jog box at the right edge: holding a button on it scrolls the dump.
class JogBox : public QWidget {
    Q_OBJECT
public:
    JogBox(frm_Dump& form, QWidget* parent);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    frm_Dump& form_;
};

class frm_Dump : public QMainWindow {
    Q_OBJECT
public:
    /// How the window reaches the others, given by the application that opens it.
    struct Links {
        /// Opens the pattern search window ("検索(&s)"); unset, the menu does nothing.
        std::function<void()> openPatternSearch;
        /// Closes the pattern search and comparison search windows when this window closes.
        std::function<void()> closeSearchWindows;
    };

    frm_Dump(AppContext& context, viewer::DumpState& dump, Links links = {});
    ~frm_Dump() override;

    DumpArea* pic_Dump;
    JogBox* pic_Tool;
    QCheckBox* Check1;
    QLabel* img_Icon[2];

    QMenu* Menu_Dump;
    QAction* Menu_SelectProcess;
    QAction* Menu_Dump_Bar2;
    QAction* Menu_Refresh;
    QAction* Menu_Dump_Bar1;
    QAction* Menu_End;
    QMenu* Menu_Jump;
    QAction* Menu_AdrsJump;
    QAction* Menu_Jump_Bar1;
    QMenu* Menu_Tools;
    QAction* Menu_Search;
    QMenu* Menu_Stting;
    QMenu* Menu_CharDump;
    QAction* Menu_DumpSJIS;
    QAction* Menu_DumpASCII;
    QAction* Menu_Font;
    QAction* Menu_Setting_Bar1;
    QAction* Menu_TopMost;
    QAction* Menu_Setting_Bar2;
    QAction* Menu_Write;

    /// Asks for the dump font: the fixed-pitch font dialog; nullopt when cancelled.
    std::function<std::optional<QFont>()> chooseFont;

    bool Resizing = false;

    // The view and the cursor.
    void Dump() { view_.Dump(); }
    void DumpLine(int y) { view_.DumpLine(y); }
    void DispCursole(int flg = 3) { cursor_.DispCursole(flg); }
    void AdrsSet(WideAdrs ad0) { view_.AdrsSet(ad0); }
    /// Puts the cursor on the byte at `ad` (other windows jump here), scrolling when needed.
    void CurAdrsSet(WideAdrs ad) { view_.CurAdrsSet(ad); }
    viewer::DumpView& view() { return view_; }
    viewer::DumpCursor& cursor() { return cursor_; }
    ImageCanvas& canvas() { return canvas_; }

    // The jog box: the button held on it and where, while it is held.
    bool ToolHeld = false;
    int ToolY = 0;
    int ToolButton = 0;
    /// The stepping loop: one jog step of the cursor, then one yield to the event loop (where
    /// the mouse moves and the release arrive), until ToolHeld turns false or the window closes.
    void MoveCur();
    bool jogRunning() const { return work_.running(); }

    // Handlers.
    void Form_Load();
    void Form_Resize();
    void Form_QueryUnload();
    void Form_KeyDown(int keyCode) { cursor_.Form_KeyDown(keyCode); }
    /// True when the key typed a byte.
    bool Form_KeyPress(int keyAscii) { return cursor_.Form_KeyPress(keyAscii); }
    void pic_Dump_MouseDown(const QPoint& position);
    /// A button went down at height y of the jog box: steps until it is released. A press while
    /// the loop already runs only changes what it steps.
    void pic_Tool_MouseDown(int button, int y);
    void pic_Tool_MouseMove(int button, int y);
    void pic_Tool_MouseUp();
    void Menu_SelectProcess_Click();
    void Menu_Refresh_Click();
    void Menu_End_Click();
    /// Asks for an address through the prompter and moves the view there; an answer longer than
    /// 8 characters gets the address error instead.
    void Menu_AdrsJump_Click();
    void Menu_Search_Click();
    void Menu_DumpSJIS_Click();
    void Menu_DumpASCII_Click();
    void Menu_Font_Click();
    void Menu_TopMost_Click();
    void Menu_Write_Click();

    /// The dump font a window starts with.
    static QFont defaultDumpFont();
    /// The client size a new window starts with, in pixels: the designed height, and a width that
    /// gives the dump area exactly 76 cells of the dump font (16 bytes a line) beside the jog box,
    /// whatever the font's cell width. The designed width held 74 cells of the font standing in
    /// here (15 bytes). Resizing decides the bytes per line from then on.
    QSize initialClientSize() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void buildControls(QWidget* client);
    void buildMenu();
    /// Key preview: the window sees each key before the control with the focus. True when the
    /// key was the dump's.
    bool previewKey(QKeyEvent* event);

    AppContext& ctx_;
    viewer::DumpState& dump_;
    Links links_;
    /// The jog loop; closing the window ends it.
    LongWork work_;
    ModelDumpTarget target_;
    ImageCanvas canvas_;
    viewer::DumpView view_;
    viewer::DumpCursor cursor_;
    QWidget* client_ = nullptr;
};

} // namespace tobimaru::ui
