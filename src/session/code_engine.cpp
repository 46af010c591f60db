#include "session/code_engine.h"

#include "codes/code_line.h"
#include "codes/code_list.h"
#include "codes/poke_code.h"

#include <algorithm>

namespace tobimaru {

CodeEngine::CodeEngine(AttachmentModel& model) : model_(model) {
    // Everything made from the base follows it, whatever changed it.
    connect(&model_, &AttachmentModel::baseChanged, this, [this] {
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
        automaticStale_ = true;
    emit linesAppended(list, lines);
}

void CodeEngine::appendLine(CodeList list, const QString& line) {
    append(list, QStringList{line});
}

void CodeEngine::setLine(CodeList list, int row, const QString& text) {
    QStringList& target = linesOf(list);
    if (row < 0 || row >= target.size() || target[row] == text)
        return;
    target[row] = text;
    if (list == CodeList::Automatic)
        automaticStale_ = true;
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
    automaticStale_ = true;
    emit linesRemoved(from, rows);
    append(from == CodeList::Normal ? CodeList::Automatic : CodeList::Normal, moved);
}

void CodeEngine::clearLists() {
    normal_.clear();
    automatic_.clear();
    automaticStale_ = true;
    emit listCleared(CodeList::Normal);
    emit listCleared(CodeList::Automatic);
}

// ---- The fast work list --------------------------------------------------------------------

void CodeEngine::buildFastWork() {
    fastWork_ = buildFastWorkList(automatic_, model_.baseAddress());
    fastRamBase_ = model_.ramBase();
    fastCodes_.clear();
    for (const QString& text : fastWork_)
        fastCodes_.push_back({parsePokeText(text), -1});
    emit fastWorkChanged(fastWork_);
}

void CodeEngine::appendFastWork(const QString& pokeText) {
    if (fastWork_.isEmpty())
        fastRamBase_ = model_.ramBase();
    fastWork_.append(pokeText);
    fastCodes_.push_back({parsePokeText(pokeText), -1});
    emit fastWorkChanged(fastWork_);
}

void CodeEngine::clearFastWork() {
    fastWork_.clear();
    fastCodes_.clear();
    emit fastWorkChanged(fastWork_);
}

void CodeEngine::followBase() {
    const std::optional<WideAdrs> now = model_.ramBase();
    // Without a base nothing is written (the pass says why); the list waits for the next one.
    if (!now || now == fastRamBase_)
        return;
    if (fastRamBase_ && !fastWork_.isEmpty()) {
        const WideAdrs delta = *now - *fastRamBase_;
        for (qsizetype i = 0; i < fastWork_.size(); ++i) {
            std::optional<PokeText>& poke = fastCodes_[static_cast<std::size_t>(i)].poke;
            if (!poke)
                continue;
            poke->start += delta;
            poke->last += delta;
            fastWork_[i] = formatPokeText(*poke);
        }
        emit fastWorkChanged(fastWork_);
    }
    fastRamBase_ = now;
}

// ---- Passes --------------------------------------------------------------------------------

CodeEngine::Prepared CodeEngine::prepareLines(const QStringList& lines, bool repeatPairs) const {
    Prepared prepared;
    prepared.reserve(static_cast<std::size_t>(lines.size()));
    const BaseAddress base(model_.baseAddress());
    for (int i = 0; i < lines.size();) {
        const CodeStep step =
            codeStepAt(lines, i, base, repeatPairs ? RepeatPairs::Write : RepeatPairs::Skip);
        i = step.next;
        if (step.lineIndex < 0 && !step.pokeText)
            continue; // a repeat pair passed over writes nothing and moves no current line
        prepared.push_back(
            {step.pokeText ? parsePokeText(*step.pokeText) : std::nullopt, step.lineIndex});
    }
    return prepared;
}

bool CodeEngine::copiesUndecided() {
    return !searching_ && model_.settleCopies() == AttachmentModel::CopyState::Undecided;
}

PassReport CodeEngine::codeOn() {
    if (copiesUndecided())
        return undecided(normal_);
    return run(prepareLines(normal_, true));
}

PassReport CodeEngine::undecided(const QStringList& lines) const {
    PassReport report;
    report.status = PassStatus::Undecided;
    for (int i = 0; i < lines.size(); ++i)
        if (!isRepeatLine(lines[i]))
            report.lastLine = i;
        else
            ++i;
    return report;
}

PassReport CodeEngine::automaticPass() {
    if (copiesUndecided())
        return undecided(automatic_);
    if (automaticStale_ || automaticEpoch_ != model_.baseEpoch()) {
        automaticCodes_ = prepareLines(automatic_, false);
        automaticEpoch_ = model_.baseEpoch();
        automaticStale_ = false;
    }
    return run(automaticCodes_);
}

PassReport CodeEngine::fastPass() {
    if (copiesUndecided())
        return PassReport{PassStatus::Undecided};
    followBase();
    return run(fastCodes_);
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

PassReport CodeEngine::run(const Prepared& codes) {
    PassReport report;
    for (const PreparedCode& code : codes)
        if (code.line >= 0)
            report.lastLine = code.line;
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
    platform::ProcessApi& api = model_.api();
    const platform::Handle handle = check.target->get();
    for (const PreparedCode& code : codes) {
        if (!code.poke)
            continue;
        const PokeResult result = PokeCode(api, handle, *code.poke);
        if (result.kind == PokeResult::Written) {
            ++report.written;
            continue;
        }
        ++report.failed;
        // The emulator ended during the pass: the rest is passed over.
        if (result.kind == PokeResult::WriteFailed && api.instanceId(handle) == 0) {
            report.status = PassStatus::NotRunning;
            break;
        }
    }
    return report;
}

} // namespace tobimaru
