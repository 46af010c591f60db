#pragma once
// The pattern search window: scans a range of the target for a byte string or a text, lists
// every address where it occurs, jumps the dump cursor to a found address, and opens the
// comparison search.

#include "ui/app_context.h"
#include "ui/long_work.h"
#include "ui/scan_procedure.h"

#include <QMainWindow>

#include <array>
#include <functional>
#include <memory>

class QAction;
class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QPushButton;
class QRadioButton;

namespace tobimaru::ui {

class frm_Search : public QMainWindow {
    Q_OBJECT
public:
    /// `showComparison` opens the comparison search (menu "PARサーチ"); `jumpTo` moves the dump
    /// cursor to an address (the dump window's CurAdrsSet).
    frm_Search(AppContext& context, std::function<void()> showComparison,
               std::function<void(WideAdrs)> jumpTo, QWidget* parent = nullptr);
    ~frm_Search() override;

    std::array<QLabel*, 5> Label1;
    QLineEdit* txt_Data;
    std::array<QRadioButton*, 2> opt_Type;
    QCheckBox* chk_Clear;
    QLineEdit* txt_StartAdrs;
    QLineEdit* txt_EndAdrs;
    QListWidget* lst_Adrs;
    QLabel* lbl_Adrs;
    QPushButton* btn_Start;
    QPushButton* btn_Stop;
    QLabel* lbl_AdrsCount;
    QPushButton* btn_Clear;
    QAction* add;
    QAction* mpar;
    QAction* Menu_Close;
    QMenu* Menu_Popup1;
    QAction* Menu_P1_Jump;
    QAction* Menu_P1_Delete;

    /// Not scanning, the always-on-top setting, and the default range from the base field.
    void Form_Load();
    /// False (after saying so) while a scan runs: the window stays open.
    bool Form_QueryUnload();
    /// The window's owner closes (the dump window): a running scan is stopped and the window
    /// closes once the scan has ended; otherwise it closes now.
    void closeWithOwner();

    void ScreenEnabled(bool enabled);
    bool Searching() const { return scan_->searching(); }
    /// True while the window's long work (a scan) is on the stack, stopped or not.
    bool busy() const { return work_.running(); }

    void btn_Start_Click();
    void btn_Stop_Click();
    void btn_Clear_Click();
    void lst_Adrs_DblClick();
    void Menu_P1_Jump_Click();
    void Menu_P1_Delete_Click();
    void add_Click();
    void mpar_Click();
    void Menu_Close_Click();

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildControls(QWidget* client);
    void buildMenu();
    void jumpToSelected(const QString& title);

    AppContext& ctx_;
    /// The scan. A close by the user is refused while it runs.
    LongWork work_;
    std::function<void()> showComparison_;
    std::function<void(WideAdrs)> jumpTo_;
    std::unique_ptr<ScanProcedure> scan_;
};

} // namespace tobimaru::ui
