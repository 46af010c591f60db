#pragma once
// The emulators' own cheat files, read as collections: each cheat of a file is one section whose
// code lines are added whole. Four forms are read:
//
// - key form (".cht" written by RetroArch-like front ends): "cheats = N", then "cheatK_desc",
//   "cheatK_code", "cheatK_enable" and other keys (ignored). In a code, "+" separates the address
//   from the value and one line from the next, or a blank does. The count N is not trusted: the
//   cheats are the K that have keys, in numeric order.
// - header form with keys (".cht" named after the disc's serial): ";" comments, "[Group\Name]"
//   starts a cheat, "Key = Value" lines ("Type", "Activation", "Option = Label:value", ...), then
//   code lines. Older files carry "#type=" comments before the header.
// - header form without keys (".cht" of PCSX-R-like emulators): "[Name]", or "[*Name]" for a cheat
//   that is on, then code lines. The header-form reader reads both.
// - hash form (".txt" of ePSXe-like emulators): "#Name", then code lines.
//
// A code line's value may hold "?" digits: the user gives the value (or picks one of the cheat's
// options) when it is added. Everything here works on a file's lines; nothing opens a window.

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace tobimaru {

enum class CheatFileForm { Collection, Keys, Headers, Hashes };

/// One value the user may pick for the "?" digits of a cheat.
struct CheatOption {
    QString label;
    /// The value as the file writes it: decimal, or hexadecimal after "0x".
    QString value;

    friend bool operator==(const CheatOption&, const CheatOption&) = default;
};

struct Cheat {
    QString name;
    /// Code lines as "AAAAAAAA VVVV" (address, blank, value), "?" digits kept.
    QStringList lines;
    std::vector<CheatOption> options;
    /// The file marks the cheat as on. Shown only; adding never depends on it.
    bool enabled = false;

    friend bool operator==(const Cheat&, const Cheat&) = default;
};

/// Which form a file is in: by its name's extension and, for ".cht" and ".txt", by its content.
/// A file without an extension is a collection file; ".cht" with "cheats =" or "cheatN_" keys is
/// the key form, other ".cht" the header form; ".txt" whose first meaningful line begins with "#"
/// is the hash form, other ".txt" is read as a collection file.
CheatFileForm cheatFileForm(const QString& fileName, const QStringList& fileLines);

/// True for files whose name says they hold codes of the Xploder or Game Buster cartridges
/// ("(Xploder)", "GameBuster", "Game Buster", any case): those codes are encrypted or come in
/// fragments that only the cartridge puts together, so such files are refused.
bool isCartridgeOnlyCheatFile(const QString& fileName);

std::vector<Cheat> parseKeyCheats(const QStringList& fileLines);
std::vector<Cheat> parseHeaderCheats(const QStringList& fileLines);
std::vector<Cheat> parseHashCheats(const QStringList& fileLines);
/// The cheats of a file in one of the emulators' forms (empty for the collection form).
std::vector<Cheat> parseCheats(CheatFileForm form, const QStringList& fileLines);

/// Whether a code line can be written by the code writer: 8 hex digits, a blank, 4 or 8 hex
/// digits, and not of a type that reads the controller or the scratch pad (D4 to D7, 1F, A5),
/// which this program cannot follow.
bool isApplicableCodeLine(const QString& line);

/// True when any line holds "?" digits to be filled.
bool needsValue(const Cheat& cheat);

/// The cheat's lines with each run of "?" replaced by `value` in as many hex digits as the run
/// has (upper case). nullopt when the value does not fit a run.
std::optional<QStringList> fillValue(const QStringList& lines, quint32 value);

/// An option's value as a number: decimal, or hexadecimal after "0x". nullopt when it is neither.
std::optional<quint32> optionValue(const QString& text);

/// The folders where the emulators keep the user's cheat files, for the home folder `home`:
/// RetroArch's "~/.config/retroarch/cheats" and the folder its "retroarch.cfg" names
/// (`retroarchConfig`, that file's lines), DuckStation's "~/.local/share/duckstation/cheats",
/// PCSX-R's "~/.pcsxr/cheats" and ePSXe's "~/.epsxe/cheats". No folder twice.
QStringList emulatorCheatFolders(const QString& home, const QStringList& retroarchConfig);

/// The folder "cheat_database_path" names in RetroArch's configuration lines, "~" expanded to
/// `home`; empty when it names none.
QString retroarchCheatFolder(const QStringList& retroarchConfig, const QString& home);

} // namespace tobimaru
