#pragma once
// The pattern search window: scans a range of the target for a byte string or a text, lists
// every address where it occurs, jumps the dump cursor to a found address, and opens the
// comparison search.

#include "process/app_state.h"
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
    frm_Search(AppState& state, std::function<void()> showComparison,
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

    // The scan methods, on this window's controls and state.
    void GetSearchData() { scan_->GetSearchData(); }
    void SearchCore(WideAdrs ad, std::int32_t lmt) { scan_->SearchCore(ad, lmt); }
    void AddAdrsList(WideAdrs ad) { scan_->AddAdrsList(ad); }
    void ScreenEnabled(bool enabled);
    bool Searching() { return scan_->scan().Searching; }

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

    AppState& state_;
    std::function<void()> showComparison_;
    std::function<void(WideAdrs)> jumpTo_;
    std::unique_ptr<ScanProcedure> scan_;
};

} // namespace tobimaru::ui
