/*
 * Walks a code list and turns its lines into poke texts, one step at a time. codeStepAt converts
 * and says which index comes next; both builders follow that index, so a repeat line and its
 * partner are one step. codeOnPlan keeps every step, while buildFastWorkList keeps only the texts.
 */
#include "codes/code_list.h"

#include "codes/code_line.h"

namespace tobimaru {

CodeStep codeStepAt(int index, const QString& line, const std::optional<QString>& nextLine,
                    const BaseAddress& base, RepeatPairs repeatPairs) {
    if (!isRepeatLine(line))
        return CodeStep{index, MakePokeText(line, base), index + 1};

    // A pair at index 3 gives next 5. If the list has only four lines, 5 lies past its end and
    // stops the loops below.
    CodeStep step{-1, std::nullopt, index + 2};
    if (repeatPairs == RepeatPairs::Write && nextLine)
        step.pokeText = MakeRangeText(line, *nextLine, base);
    return step;
}

CodeStep codeStepAt(const QStringList& lines, int index, const BaseAddress& base,
                    RepeatPairs repeatPairs) {
    const auto lineAt = [&](int i) -> std::optional<QString> {
        if (i >= 0 && i < lines.size())
            return lines[i];
        return std::nullopt;
    };
    return codeStepAt(index, lineAt(index).value_or(QString()), lineAt(index + 1), base,
                      repeatPairs);
}

std::vector<CodeStep> codeOnPlan(const QStringList& list1, const BaseAddress& base) {
    std::vector<CodeStep> plan;
    for (int i = 0; i < list1.size();) {
        CodeStep step = codeStepAt(list1, i, base, RepeatPairs::Write);
        i = step.next;
        plan.push_back(std::move(step));
    }
    return plan;
}

QStringList buildFastWorkList(const QStringList& list4, const BaseAddress& base) {
    QStringList work;
    for (int i = 0; i < list4.size();) {
        const CodeStep step = codeStepAt(list4, i, base, RepeatPairs::Skip);
        if (step.pokeText)
            work.append(*step.pokeText);
        i = step.next;
    }
    return work;
}

} // namespace tobimaru
