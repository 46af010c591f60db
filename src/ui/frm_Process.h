#pragma once
// The two process pickers. frm_Process is the first window: it attaches to the emulator and
// opens the main code window. frm_Process2 is shown modally by the dump window and only attaches.

#include "ui/app_context.h"

#include <QDialog>

class QLabel;
class QListWidget;
class QPushButton;

namespace tobimaru::ui {

class Application;

/// What both pickers share: the list, the buttons and the attach steps.
class ProcessPicker : public QDialog {
    Q_OBJECT
public:
    QLabel* Label1;
    QListWidget* lst_Process;
    QLabel* Label2;
    QPushButton* btn_OK;
    QPushButton* btn_Cancel;
    QPushButton* btn_Refresh;

    /// Takes a fresh snapshot, fills the list and applies the always-on-top flag.
    void Form_Load();
    void btn_Refresh_Click();
    void lst_Process_DblClick();
    void btn_Cancel_Click();
    virtual void btn_OK_Click() = 0;
    /// Refills lst_Process from the process table: the lines of known emulators first and in
    /// bold, the first of them selected, so OK or Enter takes it.
    void DisplayProcess();

    bool eventFilter(QObject* watched, QEvent* event) override;

protected:
    ProcessPicker(AppContext& context, const QString& caption, int clientWidth, int clientHeight);
    /// Steps shared by both pickers' OK: checks the selection and attaches the model to the
    /// chosen process (which sets ProcessAttached). Returns the selected line on success; on
    /// failure the message has been shown (and the picker closed when the open failed).
    std::optional<QString> attachSelected();

    AppContext& ctx_;
};

class frm_Process : public ProcessPicker {
    Q_OBJECT
public:
    frm_Process(AppContext& context, Application& app);
    void btn_OK_Click() override;

    /// After a choice, the image name codes go to: "BLEEM!.EXE" or "TNKXFS.DAT" when the line
    /// ends with one of them, else the chosen process's own image name.
    QString EmulatorName;

private:
    Application& app_;
};

class frm_Process2 : public ProcessPicker {
    Q_OBJECT
public:
    explicit frm_Process2(AppContext& context);
    void btn_OK_Click() override;
};

} // namespace tobimaru::ui
