#pragma once
// The comparison search window: an initial snapshot of a range, then passes that keep the bytes
// that changed, did not change, increased, decreased or lie in a value range, and a list of the
// candidates with the value each pass read.

#include "search/comparison_search.h"
#include "ui/app_context.h"
#include "ui/candidate_model.h"
#include "ui/long_work.h"

#include <QMainWindow>

#include <array>
#include <functional>
#include <memory>

class QAction;
class QLabel;
class QLineEdit;
class QPushButton;
class QTreeView;

namespace tobimaru::ui {

/// Starts the system calculator without waiting for it; false when none could be started.
bool startCalculator();

class frm_PAR : public QMainWindow {
    Q_OBJECT
public:
    explicit frm_PAR(AppContext& context, QWidget* parent = nullptr);
    ~frm_PAR() override;

    std::array<QLabel*, 4> Label1;
    std::array<QLineEdit*, 2> txt_Adrs;
    QPushButton* btn_Start;
    QLineEdit* txt_Count;
    std::array<QPushButton*, 5> btn_Search;
    std::array<QLineEdit*, 2> txt_Rang;
    QPushButton* btn_Disp;
    /// The list of candidates (a view of `candidates`, which makes only the rows shown).
    QTreeView* lsv_Adrs;
    CandidateModel* candidates;
    QWidget* pic_Hide;
    QLabel* lbl_Msg;
    QAction* add;
    QAction* calk;
    QAction* Menu_Close;

    /// Starts the calculator for the menu "calk"; tests replace it.
    std::function<bool()> launchCalculator = startCalculator;

    /// Sets the enabled state of every control whose tag is exactly `tag`.
    void Btn_Enabled(const QString& tag, bool enabled);

    /// Fresh snapshots, only btn_Start usable, and the default range from the base field.
    void Form_Load();
    void btn_Start_Click();
    void btn_Search_Click(int index);
    void btn_Disp_Click();
    void lsv_Adrs_ColumnClick(int column);
    void add_Click();
    void calk_Click();
    void Menu_Close_Click();

    /// The search behind the window (snapshots, passes, history).
    const ComparisonSearch& search() const { return *search_; }
    /// True while a snapshot is read, compared or stored.
    bool busy() const { return work_.running(); }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void buildControls(QWidget* client);
    void buildMenu();
    void showBusy(const QString& message);
    void hideBusy();
    void readInitial();
    void comparePass(int index);
    void reportMemoryError(const MoMemError& error, const QString& what);

    AppContext& ctx_;
    /// A snapshot read, a comparison pass: a close asked for meanwhile waits for its end.
    LongWork work_;
    std::unique_ptr<ComparisonSearch> search_;
    int sortColumn_ = -1;
    Qt::SortOrder sortOrder_ = Qt::AscendingOrder;
};

} // namespace tobimaru::ui
