/*
 * Turns the lines of a cheat file into Cheat records and prepares a chosen record's lines for the
 * code writer. The caller supplies the file's name and lines: cheatFileForm settles the form from
 * them, and parseCheats hands the lines to the matching reader. Lines that still hold "?" digits
 * go through fillValue, with a number that optionValue can read from an option's text.
 * isApplicableCodeLine comes last, because "?" is not a hex digit and an unfilled line fails it.
 * The folder functions at the end stand apart and work on path text alone.
 */
#include "codes/emulator_cheats.h"

#include "codes/code_program.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include <map>

namespace tobimaru {

namespace {

/// "key = value" with the key and the value trimmed; nullopt for a line without "=".
std::optional<std::pair<QString, QString>> keyValue(const QString& line) {
    // The first "=" splits the line, so a value may hold more of them: "Option = A=B:1" gives
    // "Option" and "A=B:1".
    const qsizetype at = line.indexOf(QChar('='));
    if (at < 0)
        return std::nullopt;
    return std::pair{line.left(at).trimmed(), line.mid(at + 1).trimmed()};
}

QString unquoted(const QString& text) {
    // A lone quote both starts and ends its text; the size test keeps it as it is instead of
    // emptying it.
    if (text.size() >= 2 && text.startsWith(QChar('"')) && text.endsWith(QChar('"')))
        return text.mid(1, text.size() - 2);
    return text;
}

/// A code as the key form writes it, split into lines: "+" and blanks both separate, and the
/// pieces pair up as address and value. An odd piece at the end stays a line of its own, which
/// the check at adding refuses.
QStringList keyCodeLines(const QString& code) {
    static const QRegularExpression separators(QStringLiteral("[+\\s]+"));
    const QStringList pieces = code.split(separators, Qt::SkipEmptyParts);
    QStringList lines;
    // "80012345+0063+80012346+0001" gives "80012345 0063" and "80012346 0001"; without the last
    // piece the second line would be just "80012346".
    for (qsizetype i = 0; i < pieces.size(); i += 2)
        lines << (i + 1 < pieces.size() ? pieces[i] + QChar(' ') + pieces[i + 1] : pieces[i]);
    return lines;
}

/// A code line of the header and hash forms: trimmed, inner blanks made one.
QString codeLine(const QString& line) {
    return line.simplified();
}

bool isHexDigits(QStringView text) {
    for (const QChar c : text)
        if (!isxdigit(c.toLatin1()) || c.unicode() > 0x7F)
            return false;
    return !text.isEmpty();
}

/// The first line that is neither empty nor a ";" comment.
QString firstMeaningfulLine(const QStringList& fileLines) {
    for (const QString& line : fileLines) {
        const QString trimmed = line.trimmed();
        if (!trimmed.isEmpty() && !trimmed.startsWith(QChar(';')))
            return trimmed;
    }
    return QString();
}

} // namespace

CheatFileForm cheatFileForm(const QString& fileName, const QStringList& fileLines) {
    const QString suffix = QFileInfo(fileName).suffix().toLower();
    if (suffix == QStringLiteral("cht")) {
        // One matching line anywhere is enough. Without one, even an empty ".cht" counts as the
        // header form and yields no cheats.
        static const QRegularExpression keys(QStringLiteral("^\\s*(cheats\\s*=|cheat\\d+_)"));
        for (const QString& line : fileLines)
            if (keys.match(line).hasMatch())
                return CheatFileForm::Keys;
        return CheatFileForm::Headers;
    }
    if (suffix == QStringLiteral("txt") && firstMeaningfulLine(fileLines).startsWith(QChar('#')))
        return CheatFileForm::Hashes;
    return CheatFileForm::Collection;
}

bool isCartridgeOnlyCheatFile(const QString& fileName) {
    static const QRegularExpression cartridge(QStringLiteral("xploder|game\\s*buster"),
                                              QRegularExpression::CaseInsensitiveOption);
    // Only the last part of the path is tested, so a folder's name cannot cause a refusal.
    return cartridge.match(QFileInfo(fileName).fileName()).hasMatch();
}

std::vector<Cheat> parseKeyCheats(const QStringList& fileLines) {
    static const QRegularExpression cheatKey(QStringLiteral("^cheat(\\d+)_(\\w+)$"));
    // The map gathers keys that may lie apart or out of order, and sorts by number rather than by
    // text: cheat2 comes before cheat10, and cheat01 is the same cheat as cheat1.
    std::map<quint64, Cheat> byNumber;
    for (const QString& line : fileLines) {
        const auto pair = keyValue(line);
        if (!pair)
            continue;
        const QRegularExpressionMatch match = cheatKey.match(pair->first);
        if (!match.hasMatch())
            continue;
        bool ok = false;
        const quint64 number = match.captured(1).toULongLong(&ok);
        // A number too large for 64 bits fails to convert, and its line is passed over.
        if (!ok)
            continue;
        // The record is made before the key is looked at, so a cheat with only ignored keys is
        // still listed, without lines. When a key is repeated, the later line wins.
        Cheat& cheat = byNumber[number];
        const QString key = match.captured(2);
        const QString value = unquoted(pair->second);
        if (key == QStringLiteral("desc"))
            cheat.name = value;
        else if (key == QStringLiteral("code"))
            cheat.lines = keyCodeLines(value);
        else if (key == QStringLiteral("enable"))
            cheat.enabled = value.compare(QStringLiteral("true"), Qt::CaseInsensitive) == 0;
    }
    std::vector<Cheat> cheats;
    for (auto& [number, cheat] : byNumber) {
        // The fallback name waits until every line is read, since the desc key may come after the
        // others.
        if (cheat.name.isEmpty())
            cheat.name = QStringLiteral("cheat%1").arg(number);
        cheats.push_back(std::move(cheat));
    }
    return cheats;
}

std::vector<Cheat> parseHeaderCheats(const QStringList& fileLines) {
    std::vector<Cheat> cheats;
    for (const QString& raw : fileLines) {
        const QString line = raw.trimmed();
        if (line.isEmpty() || line.startsWith(QChar(';')) || line.startsWith(QChar('#')))
            continue;
        // Headings are tested before "Key = Value" lines, so "[A=B]" starts a cheat named "A=B".
        if (line.startsWith(QChar('[')) && line.endsWith(QChar(']'))) {
            Cheat cheat;
            cheat.name = line.mid(1, line.size() - 2);
            if (cheat.name.startsWith(QChar('*'))) {
                cheat.enabled = true;
                cheat.name.remove(0, 1);
            }
            cheats.push_back(std::move(cheat));
            continue;
        }
        // Lines ahead of the first heading belong to no cheat; back() on an empty vector would be
        // undefined.
        if (cheats.empty())
            continue;
        Cheat& cheat = cheats.back();
        if (const auto pair = keyValue(line)) {
            if (pair->first.compare(QStringLiteral("Option"), Qt::CaseInsensitive) == 0) {
                // The last colon splits, so a label may contain colons: "Stage 1: Boss:0x0A" gives
                // "Stage 1: Boss" and "0x0A". An option without a colon is dropped.
                const qsizetype colon = pair->second.lastIndexOf(QChar(':'));
                if (colon >= 0)
                    cheat.options.push_back({pair->second.left(colon).trimmed(),
                                             pair->second.mid(colon + 1).trimmed()});
            }
            // Any line with "=" ends here, whatever its key, and so never lands among the code
            // lines.
            continue;
        }
        cheat.lines << codeLine(line);
    }
    return cheats;
}

std::vector<Cheat> parseHashCheats(const QStringList& fileLines) {
    std::vector<Cheat> cheats;
    for (const QString& raw : fileLines) {
        const QString line = raw.trimmed();
        if (line.isEmpty())
            continue;
        if (line.startsWith(QChar('#'))) {
            // The values follow the order in which Cheat declares its fields: name, lines,
            // options, enabled. This form has no mark for a cheat that is on.
            cheats.push_back({line.mid(1).trimmed(), {}, {}, false});
            continue;
        }
        if (!cheats.empty())
            cheats.back().lines << codeLine(line);
    }
    return cheats;
}

std::vector<Cheat> parseCheats(CheatFileForm form, const QStringList& fileLines) {
    switch (form) {
    case CheatFileForm::Keys:
        return parseKeyCheats(fileLines);
    case CheatFileForm::Headers:
        return parseHeaderCheats(fileLines);
    case CheatFileForm::Hashes:
        return parseHashCheats(fileLines);
    case CheatFileForm::Collection:
        break;
    }
    return {};
}

bool isApplicableCodeLine(const QString& line) {
    // 8 + 1 + 4 and 8 + 1 + 8 characters. Testing the length first also keeps line[8] within the
    // line.
    if (line.size() != 13 && line.size() != 17)
        return false;
    if (line[8] != QChar(' ') || !isHexDigits(QStringView(line).left(8)) ||
        !isHexDigits(QStringView(line).mid(9)))
        return false;
    return !isRefusedCodeType(line);
}

bool needsValue(const Cheat& cheat) {
    for (const QString& line : cheat.lines)
        if (line.contains(QChar('?')))
            return true;
    return false;
}

std::optional<QStringList> fillValue(const QStringList& lines, quint32 value) {
    static const QRegularExpression run(QStringLiteral("\\?+"));
    QStringList filled;
    for (const QString& line : lines) {
        QString out;
        qsizetype from = 0;
        for (const QRegularExpressionMatch& m : run.globalMatch(line)) {
            const qsizetype digits = m.capturedLength();
            if (digits < 8 && value >> (4 * digits) != 0)
                return std::nullopt;
            out += line.mid(from, m.capturedStart() - from);
            out += QStringLiteral("%1").arg(value, int(digits), 16, QChar('0')).toUpper();
            from = m.capturedEnd();
        }
        // Adds what follows the last run; a line without "?" is copied whole, as `from` is still
        // 0.
        filled << out + line.mid(from);
    }
    return filled;
}

std::optional<quint32> optionValue(const QString& text) {
    const QString trimmed = text.trimmed();
    bool ok = false;
    quint32 value = 0;
    // The base is always explicit, so "010" is 10 and "0x10" is 16. A bare "0x", or a number
    // beyond 32 bits, gives nullopt.
    if (trimmed.startsWith(QStringLiteral("0x"), Qt::CaseInsensitive))
        value = trimmed.mid(2).toUInt(&ok, 16);
    else
        value = trimmed.toUInt(&ok, 10);
    if (!ok)
        return std::nullopt;
    return value;
}

QString retroarchCheatFolder(const QStringList& retroarchConfig, const QString& home) {
    for (const QString& line : retroarchConfig) {
        const auto pair = keyValue(line);
        if (!pair || pair->first != QStringLiteral("cheat_database_path"))
            continue;
        QString folder = unquoted(pair->second);
        // The first line with the key decides, even when it names no folder; later ones are not
        // read.
        if (folder.isEmpty() || folder == QStringLiteral("default"))
            return QString();
        // mid(1) keeps the slash: with home "/home/u", "~/cheats" becomes "/home/u/cheats". A form
        // such as "~name/cheats" is left unexpanded.
        if (folder == QStringLiteral("~") || folder.startsWith(QStringLiteral("~/")))
            folder = home + folder.mid(1);
        return QDir::cleanPath(folder);
    }
    return QString();
}

QStringList emulatorCheatFolders(const QString& home, const QStringList& retroarchConfig) {
    const QDir dir(home);
    QStringList folders{QDir::cleanPath(dir.filePath(QStringLiteral(".config/retroarch/cheats")))};
    const QString configured = retroarchCheatFolder(retroarchConfig, home);
    // Duplicates are found by comparing text, which works because each path has been through
    // cleanPath: a configured folder equal to the default but for a trailing slash is listed once.
    // Whether a folder exists is not checked.
    for (const QString& folder :
         {configured,
          QDir::cleanPath(dir.filePath(QStringLiteral(".local/share/duckstation/cheats"))),
          QDir::cleanPath(dir.filePath(QStringLiteral(".pcsxr/cheats"))),
          QDir::cleanPath(dir.filePath(QStringLiteral(".epsxe/cheats")))})
        if (!folder.isEmpty() && !folders.contains(folder))
            folders << folder;
    return folders;
}

} // namespace tobimaru
