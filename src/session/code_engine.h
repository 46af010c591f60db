#pragma once
// The code engine: the main code window's two code lists as data, the automatic codes made from
// the base, the fast work list, and one pass of each way of writing codes: Code ON, a tick of the
// automatic update, a pass of the fast loop. The list boxes only mirror what is here.
//
// A pass writes from its own snapshot of the codes and of the base they were made from. It looks
// the emulator up once, checks that it is the process and the image the base was found in, and
// writes every code through the handle the base was found through, one write call per code copy.
// A pass runs no events, so nothing a user does (clearing, moving, unticking, another base) can
// change it while it runs: those take effect between passes. What a window must do next (search a
// restarted emulator's RAM) is in the pass's report; the engine calls nothing back.

#include "codes/code_program.h"
#include "codes/poke_text.h"
#include "session/attachment_model.h"

#include <QObject>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace tobimaru {

/// Why a pass wrote what it wrote.
enum class PassStatus {
    Written,        ///< the emulator was reached; the report counts the codes written
    NoStartAddress, ///< the base field holds no address
    NoEmulator,     ///< the chosen process is no emulator by name: codes go nowhere
    NotRunning,     ///< no process of the emulator's name runs
    OnlyOlder,      ///< the chosen emulator ended; only processes it ran beside are left
    Restarted,      ///< the emulator restarted: its RAM is to be found again (restartedPid)
    Searching,      ///< the RAM of a restarted emulator is being searched
    Undecided,      ///< copies of the RAM that do not change: the game has to run first
    BaseUnreadable, ///< the typed base names no readable memory of the emulator
};

struct PassReport {
    PassStatus status = PassStatus::Written;
    /// Restarted: the process whose RAM is to be searched.
    platform::ProcessId restartedPid = 0;
    /// Codes written whole, and codes that could not be (a malformed line is neither).
    int written = 0;
    int failed = 0;
    /// The last one-line code the pass took (it becomes the list's current line); -1: none.
    int lastLine = -1;
    /// The first line of the pass's list of a type that cannot be applied (it wrote nothing).
    std::optional<RefusedLine> refused;
};

enum class CodeList { Normal, Automatic };

class CodeEngine : public QObject {
    Q_OBJECT
public:
    explicit CodeEngine(AttachmentModel& model);

    // ---- The code lists --------------------------------------------------------------------

    const QStringList& lines(CodeList list) const;
    void append(CodeList list, const QStringList& lines);
    void appendLine(CodeList list, const QString& line);
    /// Replaces line `row` (nothing happens beyond the list's end).
    void setLine(CodeList list, int row, const QString& text);
    /// Moves the lines at `rows` of `from` to the end of the other list, in list order.
    void move(CodeList from, std::vector<int> rows);
    /// Empties both code lists (not the fast work list).
    void clearLists();

    // ---- The fast work list ----------------------------------------------------------------

    /// What the fast loop applies, one text per code that does something: the poke texts of
    /// writes, a short description of conditions, additions, copies, blocks and delays.
    const QStringList& fastWorkList() const { return fastWork_; }
    /// Fast update on: the automatic codes as they stand now (repeat pairs skipped, lines that
    /// do not convert passed over) become the fast work list, and its delays start again. A
    /// later change of base moves it with the RAM.
    void buildFastWork();
    /// Adds one poke text made from the current base.
    void appendFastWork(const QString& pokeText);
    void clearFastWork();

    // ---- Passes ----------------------------------------------------------------------------

    /// One Code ON: every normal code once, repeat pairs included. A one-off pass is applied
    /// when the user asks for it: its C1 delays hold nothing back.
    PassReport codeOn();
    /// One tick of the automatic update: every automatic code once, repeat pairs skipped. C1
    /// delays count from the first pass after the list changed or the update was switched on.
    PassReport automaticPass();
    /// The automatic update was switched on: its delays start again at the next pass.
    void restartAutomaticDelays() { automaticStart_.reset(); }
    /// The clock C1 delays are measured with, in milliseconds (a steady clock by default).
    void setClock(std::function<std::int64_t()> clock) { clock_ = std::move(clock); }
    /// One pass of the fast loop: the fast work list once.
    PassReport fastPass();

    /// While a restarted emulator's RAM is searched, passes write nothing (Searching).
    void setSearching(bool searching) { searching_ = searching; }
    bool searching() const { return searching_; }

signals:
    void linesAppended(tobimaru::CodeList list, const QStringList& lines);
    void lineChanged(tobimaru::CodeList list, int row, const QString& text);
    /// Lines removed, the rows ascending as they were before the removal.
    void linesRemoved(tobimaru::CodeList list, const std::vector<int>& rows);
    void listCleared(tobimaru::CodeList list);
    /// The fast work list was made anew, emptied or grew.
    void fastWorkChanged(const QStringList& pokeTexts);

private:
    QStringList& linesOf(CodeList list);
    CodeProgram compile(const QStringList& lines, bool repeatPairs) const;
    /// `start`: when the program's list started being applied (set at its first pass); nullptr
    /// for a one-off pass.
    PassReport run(const CodeProgram& program, std::optional<std::int64_t>* start);
    /// Marks the automatic codes for remaking; their delays start again.
    void automaticChanged();
    /// True while the copies of the RAM are undecided (looked at again first).
    bool copiesUndecided();
    /// The report of a pass over `lines` that waits for the live copy: nothing written.
    PassReport undecided(const QStringList& lines) const;
    /// Moves the fast work list with the RAM when the base changed since it was made.
    void followBase();

    AttachmentModel& model_;
    QStringList normal_;
    QStringList automatic_;
    /// The automatic codes made from the base of automaticEpoch_; remade when either changes.
    CodeProgram automaticCodes_;
    bool automaticStale_ = true;
    std::optional<std::int64_t> automaticStart_;
    std::uint64_t automaticEpoch_ = 0;
    /// The fast work list, parsed, and the RAM base its addresses were made from.
    QStringList fastWork_;
    CodeProgram fastCodes_;
    std::optional<std::int64_t> fastStart_;
    std::optional<WideAdrs> fastRamBase_;
    bool searching_ = false;
    std::function<std::int64_t()> clock_;
};

} // namespace tobimaru
