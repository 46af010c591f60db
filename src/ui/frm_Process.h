#pragma once
// The two process pickers. frm_Process is the first window: it attaches to the emulator and
// opens the main code window. frm_Process2 is shown modally by the dump window and only attaches.

#include "ui/app_context.h"

#include <QDialog>

#include "process/launch_list.h"

#include <QSet>

class QComboBox;
class QLabel;
class QListWidget;
class QPushButton;
class QTimer;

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
    /// The emulators started from here before, the latest first; "起動" starts the selected one
    /// again, "プログラムを選んで起動..." asks for a program and its arguments first.
    QLabel* Label3;
    QComboBox* cmb_Emulator;
    QPushButton* btn_Start;
    QPushButton* btn_Launch;

    /// Takes a fresh snapshot, fills the list and applies the always-on-top flag.
    void Form_Load();
    void btn_Refresh_Click();
    void lst_Process_DblClick();
    void btn_Cancel_Click();
    void btn_Start_Click();
    void btn_Launch_Click();
    virtual void btn_OK_Click() = 0;
    /// Refills lst_Process from the process table: the lines of known emulators first and in
    /// bold, the first of them selected, so OK or Enter takes it.
    void DisplayProcess();

    bool eventFilter(QObject* watched, QEvent* event) override;

    /// Starts `command` detached (attachable without root where the kernel limits ptrace to
    /// descendants), remembers it, and selects the started emulator once it is listed: its own
    /// line, or a known emulator's line that was not there before (a program that starts the
    /// emulator as another process). Returns the started process, 0 when it could not start
    /// (the message has been shown).
    platform::ProcessId startEmulator(const LaunchCommand& command);
    /// The process started last from this picker, 0: none.
    platform::ProcessId startedProcess() const { return started_; }

protected:
    ProcessPicker(AppContext& context, const QString& caption, int clientWidth, int clientHeight);
    /// Steps shared by both pickers' OK: checks the selection and attaches the model to the
    /// chosen process (which sets ProcessAttached). Returns the selected line on success; on
    /// failure the message has been shown, with the cause when one is known, and the picker stays
    /// open.
    std::optional<QString> attachSelected();

    AppContext& ctx_;

private:
    /// Refills cmb_Emulator from the remembered list.
    void showLaunchList();
    /// Selects the started emulator's line if it is listed; true when it was.
    bool selectStarted();
    void pollStarted();

    LaunchList launchList_;
    platform::ProcessId started_ = 0;
    /// The emulator lines listed before the last start.
    QSet<QString> emulatorsBefore_;
    QTimer* startPoll_ = nullptr;
    int pollsLeft_ = 0;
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
