#pragma once
// How core code and forms talk to the user: message boxes, the text input box and the open-file
// dialog, the save-file dialog. The program shows real dialogs; tests record every call and answer
// from a script.

#include <QString>

#include <deque>
#include <optional>
#include <vector>

namespace tobimaru {

/// The program title, shown by boxes that have no title of their own.
inline const QString kAppTitle = QStringLiteral("Tobimaru");

enum class Buttons { Ok, YesNo };
enum class Answer { Ok, Yes, No };

class Prompter {
public:
    virtual ~Prompter() = default;
    /// A modal message box without icon. An empty title shows the program title.
    virtual Answer message(const QString& text, const QString& title = QString(),
                           Buttons buttons = Buttons::Ok) = 0;
    /// A modal text input box; nullopt when cancelled.
    virtual std::optional<QString> input(const QString& prompt, const QString& title,
                                         const QString& initial) = 0;
    /// A modal open-file dialog. `filter` lists description|pattern pairs separated by '|' (as
    /// "Text Files(*.txt)|*.txt|すべてのファイル(*.*)|*.*|"); the first pair is selected first.
    /// nullopt when cancelled or no file was chosen.
    virtual std::optional<QString> openFile(const QString& filter, const QString& title) = 0;
    /// A modal save-file dialog, with the same filter; it asks before replacing a file. nullopt
    /// when cancelled or no file was named.
    virtual std::optional<QString> saveFile(const QString& filter, const QString& title) = 0;
};

/// Records every call; answers come from scripts (default: Ok / Yes, and cancel for input and the
/// file dialog). File dialogs are recorded apart from the boxes, by their filter.
class RecordingPrompter : public Prompter {
public:
    struct Call {
        QString text;
        QString title;
        Buttons buttons = Buttons::Ok;
    };
    std::vector<Call> calls;
    std::deque<Answer> answers;
    std::deque<std::optional<QString>> inputs;
    std::vector<QString> fileFilters;
    std::deque<std::optional<QString>> files;
    std::vector<QString> saveFilters;
    std::deque<std::optional<QString>> savePaths;

    Answer message(const QString& text, const QString& title, Buttons buttons) override {
        calls.push_back({text, title.isEmpty() ? kAppTitle : title, buttons});
        if (answers.empty())
            return buttons == Buttons::Ok ? Answer::Ok : Answer::Yes;
        Answer a = answers.front();
        answers.pop_front();
        return a;
    }
    std::optional<QString> input(const QString& prompt, const QString& title,
                                 const QString&) override {
        calls.push_back({prompt, title, Buttons::Ok});
        return next(inputs);
    }
    std::optional<QString> openFile(const QString& filter, const QString&) override {
        fileFilters.push_back(filter);
        return next(files);
    }
    std::optional<QString> saveFile(const QString& filter, const QString&) override {
        saveFilters.push_back(filter);
        return next(savePaths);
    }

private:
    /// The next scripted answer (none left: cancelled).
    static std::optional<QString> next(std::deque<std::optional<QString>>& script) {
        if (script.empty())
            return std::nullopt;
        // Unpacked by hand: g++ 12 warns (falsely) on copying an optional<QString> out of a deque.
        const bool answered = script.front().has_value();
        QString text = answered ? *script.front() : QString();
        script.pop_front();
        if (!answered)
            return std::nullopt;
        return text;
    }
};

} // namespace tobimaru
