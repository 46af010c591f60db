/*
 * Holds the code lists, compiles their lines against the RAM base and writes the result into the
 * emulator's memory. An edit changes the list first and emits its signal afterwards; edits of the
 * automatic list also mark its compiled program for remaking. Code ON and both update modes first
 * let the model settle the RAM copies, then bring their program up to the base, and end in run(),
 * the one place here that checks the emulator and writes. After a base change the automatic
 * program is recompiled, while the fast one is shifted by the difference.
 */
#include "session/code_engine.h"

#include "codes/code_line.h"
#include "codes/poke_code.h"

#include <algorithm>
#include <chrono>

namespace tobimaru {

CodeEngine::CodeEngine(AttachmentModel& model)
    : model_(model), clock_([] {
          return std::chrono::duration_cast<std::chrono::milliseconds>(
                     std::chrono::steady_clock::now().time_since_epoch())
              .count();
      }) {
    // Everything made from the base follows it, whatever changed it.
    connect(&model_, &AttachmentModel::baseChanged, this, [this] {
        // Only the compiled addresses are out of date here, so automaticStart_ stays and C1 delays
        // already running go on across a change of base.
        automaticStale_ = true;
        followBase();
    });
}

// ---- The code lists ------------------------------------------------------------------------

QStringList& CodeEngine::linesOf(CodeList list) {
    return list == CodeList::Normal ? normal_ : automatic_;
}

const QStringList& CodeEngine::lines(CodeList list) const {
    return list == CodeList::Normal ? normal_ : automatic_;
}

void CodeEngine::append(CodeList list, const QStringList& lines) {
    if (lines.isEmpty())
        return;
    linesOf(list).append(lines);
    if (list == CodeList::Automatic)
        automaticChanged();
    emit linesAppended(list, lines);
}

void CodeEngine::appendLine(CodeList list, const QString& line) {
    append(list, QStringList{line});
}

void CodeEngine::setLine(CodeList list, int row, const QString& text) {
    QStringList& target = linesOf(list);
    // The test for equal text also ends echoes: a list box that writes back what lineChanged gave
    // it causes no second signal and no restart of the delays.
    if (row < 0 || row >= target.size() || target[row] == text)
        return;
    target[row] = text;
    if (list == CodeList::Automatic)
        automaticChanged();
    emit lineChanged(list, row, text);
}

void CodeEngine::move(CodeList from, std::vector<int> rows) {
    QStringList& source = linesOf(from);
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    rows.erase(std::remove_if(rows.begin(), rows.end(),
                              [&](int row) { return row < 0 || row >= source.size(); }),
               rows.end());
    if (rows.empty())
        return;
    QStringList moved;
    for (const int row : rows)
        moved.append(source[row]);
    for (auto row = rows.rbegin(); row != rows.rend(); ++row)
        source.removeAt(*row);
    if (from == CodeList::Automatic)
        automaticChanged();
    emit linesRemoved(from, rows);
    append(from == CodeList::Normal ? CodeList::Automatic : CodeList::Normal, moved);
}

void CodeEngine::clearLists() {
    normal_.clear();
    automatic_.clear();
    automaticChanged();
    emit listCleared(CodeList::Normal);
    emit listCleared(CodeList::Automatic);
}

// ---- The fast work list --------------------------------------------------------------------

void CodeEngine::automaticChanged() {
    automaticStale_ = true;
    automaticStart_.reset();
}

void CodeEngine::buildFastWork() {
    fastCodes_ = compile(automatic_, false);
    fastWork_ = describeProgram(fastCodes_);
    fastRamBase_ = model_.ramBase();
    fastStart_.reset();
    emit fastWorkChanged(fastWork_);
}

void CodeEngine::appendFastWork(const QString& pokeText) {
    // Only an empty list takes over the current base; otherwise fastRamBase_ must go on naming the
    // base the older entries were made from, or followBase() would shift them by the wrong amount.
    if (fastWork_.isEmpty())
        fastRamBase_ = model_.ramBase();
    fastCodes_.ops.push_back(writeOpFromPokeText(pokeText));
    fastWork_.append(pokeText);
    emit fastWorkChanged(fastWork_);
}

void CodeEngine::clearFastWork() {
    fastWork_.clear();
    fastCodes_ = CodeProgram{};
    fastStart_.reset();
    emit fastWorkChanged(fastWork_);
}

void CodeEngine::followBase() {
    const std::optional<WideAdrs> now = model_.ramBase();
    // Without a base nothing is written (the pass says why); the list waits for the next one.
    if (!now || now == fastRamBase_)
        return;
    // With the RAM base going from 0x10000000 to 0x10200000, the addresses move by 0x200000. A
    // list built without a base has nothing to shift from and just takes the new one.
    if (fastRamBase_ && !fastCodes_.ops.empty()) {
        shiftProgram(fastCodes_, *now - *fastRamBase_);
        fastWork_ = describeProgram(fastCodes_);
        emit fastWorkChanged(fastWork_);
    }
    fastRamBase_ = now;
}

// ---- Passes --------------------------------------------------------------------------------

CodeProgram CodeEngine::compile(const QStringList& lines, bool repeatPairs) const {
    return compileCodes(lines, BaseAddress(model_.baseAddress()),
                        repeatPairs ? RepeatPairs::Write : RepeatPairs::Skip);
}

bool CodeEngine::copiesUndecided() {
    // During a search the copies are left alone, and run() then reports Searching.
    return !searching_ && model_.settleCopies() == AttachmentModel::CopyState::Undecided;
}

PassReport CodeEngine::codeOn() {
    // Settling comes before compiling because it can change the base the addresses are made from.
    if (copiesUndecided())
        return undecided(normal_);
    return run(compile(normal_, true), nullptr);
}

PassReport CodeEngine::undecided(const QStringList& lines) const {
    PassReport report;
    report.status = PassStatus::Undecided;
    // Compiled without a base, just to learn which line the pass would have ended on.
    report.lastLine = compileCodes(lines, BaseAddress(), RepeatPairs::Skip).lastLine();
    return report;
}

PassReport CodeEngine::automaticPass() {
    if (copiesUndecided())
        return undecided(automatic_);
    if (automaticStale_ || automaticEpoch_ != model_.baseEpoch()) {
        automaticCodes_ = compile(automatic_, false);
        automaticEpoch_ = model_.baseEpoch();
        automaticStale_ = false;
    }
    return run(automaticCodes_, &automaticStart_);
}

PassReport CodeEngine::fastPass() {
    if (copiesUndecided()) {
        PassReport undecided;
        undecided.status = PassStatus::Undecided;
        return undecided;
    }
    followBase();
    return run(fastCodes_, &fastStart_);
}

namespace {

/// Why a pass writes nothing, from what the look-up found.
PassStatus refusal(AttachmentModel::EmulatorCheck::Kind kind) {
    using Check = AttachmentModel::EmulatorCheck;
    switch (kind) {
    case Check::NoName:
        return PassStatus::NoEmulator;
    case Check::NotRunning:
        return PassStatus::NotRunning;
    case Check::OnlyOlder:
        return PassStatus::OnlyOlder;
    case Check::Restarted:
        return PassStatus::Restarted;
    case Check::BaseUnreadable:
        return PassStatus::BaseUnreadable;
    case Check::NoBase:
    case Check::Ready:
        break;
    }
    return PassStatus::NoStartAddress;
}

} // namespace

PassReport CodeEngine::run(const CodeProgram& program, std::optional<std::int64_t>* start) {
    PassReport report;
    // Filled in before the checks so that a pass that writes nothing still reports them.
    report.lastLine = program.lastLine();
    report.refused = program.refused;
    if (searching_) {
        report.status = PassStatus::Searching;
        return report;
    }
    const AttachmentModel::EmulatorCheck check = model_.checkEmulator();
    if (check.kind != AttachmentModel::EmulatorCheck::Ready) {
        report.status = refusal(check.kind);
        report.restartedPid = check.pid;
        return report;
    }
    // Delays count from the first pass that reaches the emulator.
    std::optional<std::int64_t> elapsed;
    if (start) {
        const std::int64_t now = clock_();
        // If the first pass gets here at 5000 ms, elapsed is 0 then and 250 at 5250 ms. Refused
        // passes return above, so they do not start the count.
        if (!*start)
            *start = now;
        elapsed = now - **start;
    }
    const ProgramRun run = runProgram(model_.api(), check.target->get(), program, elapsed);
    report.written = run.written;
    report.failed = run.failed;
    // The emulator ended during the pass: the rest was passed over.
    if (run.ended)
        report.status = PassStatus::NotRunning;
    return report;
}

} // namespace tobimaru
