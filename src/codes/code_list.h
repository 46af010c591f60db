#pragma once
// Walking the code lists of the main code window: which poke texts a pass writes, and which line
// each write belongs to. Pure functions over the lines, so the window's handlers only carry out
// the result (PokeCode, the current line, yields).

#include "locate/translation.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace tobimaru {

/// What the automatic modes do with repeat pairs ("Code ON" writes them, the others skip them).
enum class RepeatPairs { Write, Skip };

/// One step of a walk over a code list.
struct CodeStep {
    /// The single-write line this step took, which becomes the list's current line; -1 for a
    /// repeat pair (the current line does not move for it).
    int lineIndex = -1;
    /// The text to hand to PokeCode; nullopt when there is nothing to write (the conversion
    /// failed, a repeat pair is skipped or has no partner or a count of 0).
    std::optional<QString> pokeText;
    /// Index of the line to take next.
    int next = 0;
};

/// The step for line `index` of `lines`. A repeat line takes the next line as its partner, and
/// the walk continues after the partner whether or not a partner exists. An index beyond the
/// list reads as an empty line, which does not convert (a handler that yields between lines may
/// find its list shorter than when it started).
CodeStep codeStepAt(const QStringList& lines, int index, const BaseAddress& base,
                    RepeatPairs repeatPairs);
/// The same step from line `index` itself and the line after it (nullopt when the list ends
/// there), for a walk that reads its list one line at a time instead of copying it per line.
CodeStep codeStepAt(int index, const QString& line, const std::optional<QString>& nextLine,
                    const BaseAddress& base, RepeatPairs repeatPairs);

/// The steps of one "Code ON" pass over `list1`, in order. A single-write line whose conversion
/// fails still has its step (with no poke text): the pass makes each single line current as it
/// reaches it, written or passed over.
std::vector<CodeStep> codeOnPlan(const QStringList& list1, const BaseAddress& base);

/// The fast work list: the poke texts of the automatic codes, repeat pairs skipped and lines
/// that do not convert passed over.
QStringList buildFastWorkList(const QStringList& list4, const BaseAddress& base);

} // namespace tobimaru
