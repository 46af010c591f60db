/*
 * Checks the text shown when a process could not be opened. A table pairs each failure with
 * phrases its text must contain, and openFailureText() is run on every row. The details that go
 * with a cause, such as the owner, the tracer's PID or the system's own words, are filled in for
 * some rows and left out for others, because the text has to make sense either way.
 */
#include "process/open_failure_text.h"

#include <gtest/gtest.h>

namespace tobimaru {
namespace {

using platform::OpenFailure;
using platform::OpenFailureCause;

// Fields other than these two keep their defaults. The two rows labelled as Windows rely on that:
// they have no owner or tracer, and their text must do without a name or PID.
OpenFailure failure(OpenFailureCause cause, int scope = -1) {
    OpenFailure f;
    f.cause = cause;
    f.ptraceScope = scope;
    return f;
}

// Each cause says what it is and what to do, the way without an administrator first where there
// is one.
TEST(OpenFailureText, EachCauseSaysWhatAndWhatToDo) {
    OpenFailure otherUser = failure(OpenFailureCause::OtherUser);
    otherUser.owner = "alice";
    OpenFailure traced = failure(OpenFailureCause::Traced);
    traced.tracer = 4660;
    // The cause stays at its default here; the system's message alone is enough to produce a text.
    OpenFailure unknown;
    unknown.systemError = "Operation not permitted";
    struct Case {
        const char* label;
        OpenFailure failure;
        std::vector<const char*> says;
    } const cases[] = {
        {"ended", failure(OpenFailureCause::Ended), {"既に終了", "「更新」"}},
        {"another user's", otherUser, {"別のユーザー（alice）", "自分のユーザーで", "「起動」"}},
        {"another user's or elevated, on Windows",
         failure(OpenFailureCause::OtherUser),
         {"管理者として実行", "自分のユーザーで"}},
        {"scope 1",
         failure(OpenFailureCause::PtraceScope, 1),
         {"ptrace_scope = 1", "Tobimaruから起動していない", "「プログラムを選んで起動...」"}},
        {"scope 2",
         failure(OpenFailureCause::PtraceScope, 2),
         {"ptrace_scope = 2", "CAP_SYS_PTRACE", "1 に下げて"}},
        {"scope 3", failure(OpenFailureCause::PtraceScope, 3), {"ptrace_scope = 3", "再起動"}},
        {"traced", traced, {"PID 4660", "デバッガを外して"}},
        {"traced by an unknown debugger, on Windows",
         failure(OpenFailureCause::Traced),
         {"デバッガが接続", "デバッガを外して"}},
        {"unknown, with the system's words", unknown, {"理由: Operation not permitted"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const QString text = openFailureText(c.failure);
        // Matching parts rather than the whole text leaves the wording around them free to change.
        for (const char* part : c.says)
            EXPECT_TRUE(text.contains(QString::fromUtf8(part)))
                << text.toStdString() << "\n  lacks " << part;
        EXPECT_FALSE(text.contains(QStringLiteral("sudo"))) << "nothing that needs root first";
    }
    EXPECT_TRUE(openFailureText(OpenFailure{}).isEmpty()) << "nothing known, nothing added";
}

} // namespace
} // namespace tobimaru
