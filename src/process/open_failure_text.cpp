/*
 * Words the reason a process could not be opened, with advice for each recognised cause.
 * openFailureText chooses by cause and passes the ptrace case on to scopeText, which chooses again
 * by the value of the kernel setting. Nothing is queried here: the texts rest on the fields the
 * caller's OpenFailure carries.
 */
#include "process/open_failure_text.h"

namespace tobimaru {

namespace {

QString scopeText(int scope) {
    // Common opening of the three texts, showing the actual value, such as "ptrace_scope = 1".
    const QString setting =
        QStringLiteral("カーネルの設定（kernel.yama.ptrace_scope = %1）").arg(scope);
    switch (scope) {
    // At 1, Yama lets a process trace its own descendants, which is why starting the emulator from
    // here helps.
    case 1:
        return setting +
               QStringLiteral("により、Tobimaruから起動していないプロセスのメモリは開けません。\r"
                              "エミュレータを終了し、この画面の「プログラムを選んで起動...」"
                              "（次からは「起動」）で起動すれば、そのまま選べます。");
    case 2:
        return setting +
               QStringLiteral("により、CAP_SYS_PTRACE の権限を持つプロセスしか他のプロセスの"
                              "メモリを開けません。\r"
                              "管理者に設定を 1 に下げてもらえば、この画面から起動した"
                              "エミュレータを選べるようになります。");
    // Worded for 3, which Yama holds until a reboot, hence the advice to change the boot-time
    // setting. Any other value besides 1 and 2 also lands here.
    default:
        return setting +
               QStringLiteral("により、どのプロセスも他のプロセスのメモリを開けません"
                              "（再起動するまで変えられません）。\r"
                              "管理者に起動時の設定（/etc/sysctl.d）で 1 にしてもらい、"
                              "再起動してから、この画面でエミュレータを起動してください。");
    }
}

} // namespace

QString openFailureText(const platform::OpenFailure& failure) {
    using platform::OpenFailureCause;
    switch (failure.cause) {
    case OpenFailureCause::Ended:
        return QStringLiteral("このプロセスは既に終了しています。\r"
                              "「更新」を押して、一覧から選び直してください。");
    case OpenFailureCause::OtherUser:
        // Without an owner name the text widens to "another user or run as administrator". The
        // parentheses are needed: + binds tighter than ?:, so the advice would otherwise join the
        // second text alone.
        return (failure.owner.empty()
                    ? QStringLiteral("別のユーザーのプロセスか、管理者として実行されている"
                                     "プロセスです。\r")
                    : QStringLiteral("別のユーザー（%1）のプロセスです。\r")
                          .arg(QString::fromLocal8Bit(failure.owner))) +
               QStringLiteral("エミュレータを自分のユーザーで（管理者としてではなく）"
                              "起動し直してください。この画面の「起動」からも起動できます。");
    case OpenFailureCause::PtraceScope:
        return scopeText(failure.ptraceScope);
    case OpenFailureCause::Traced:
        // Windows tells that a debugger is attached, not which one.
        return (failure.tracer != 0
                    ? QStringLiteral("このプロセスは別のプロセス（PID %1、デバッガなど）に"
                                     "トレースされています。\r")
                          .arg(failure.tracer)
                    : QStringLiteral("このプロセスにはデバッガが接続されています。\r")) +
               QStringLiteral("デバッガを外してから、もう一度選んでください。");
    // Leaves the switch for the system's own reason. With no default label, a cause without a case
    // ends up there too.
    case OpenFailureCause::Unknown:
        break;
    }
    // A systemError of "Permission denied" gives "理由: Permission denied".
    return failure.systemError.empty()
               ? QString()
               : QStringLiteral("理由: %1").arg(QString::fromLocal8Bit(failure.systemError));
}

} // namespace tobimaru
