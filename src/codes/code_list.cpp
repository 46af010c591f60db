#include "codes/code_list.h"

#include "codes/code_line.h"

namespace tobimaru {

CodeStep codeStepAt(const QStringList& lines, int index, const QString& baseField,
                    RepeatPairs repeatPairs) {
    const QString line = index >= 0 && index < lines.size() ? lines[index] : QString();
    if (!isRepeatLine(line))
        return CodeStep{index, MakePokeText(line, baseField), index + 1};

    CodeStep step{-1, std::nullopt, index + 2};
    if (repeatPairs == RepeatPairs::Write && index + 1 < lines.size())
        step.pokeText = MakeRangeText(line, lines[index + 1], baseField);
    return step;
}

std::vector<CodeStep> codeOnPlan(const QStringList& list1, const QString& baseField) {
    std::vector<CodeStep> plan;
    for (int i = 0; i < list1.size();) {
        CodeStep step = codeStepAt(list1, i, baseField, RepeatPairs::Write);
        i = step.next;
        plan.push_back(std::move(step));
    }
    return plan;
}

QStringList buildFastWorkList(const QStringList& list4, const QString& baseField) {
    QStringList work;
    for (int i = 0; i < list4.size();) {
        const CodeStep step = codeStepAt(list4, i, baseField, RepeatPairs::Skip);
        if (step.pokeText)
            work.append(*step.pokeText);
        i = step.next;
    }
    return work;
}

} // namespace tobimaru
