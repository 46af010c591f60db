#pragma once
// Where the emulated console RAM lies in the emulator process. The console kernel keeps a table
// of tables at offset 0x100 of its RAM; its first bytes, as the kernel versions lay them out, are
// the signatures the start-up looks for. The lowest address where one occurs is the base field's
// value, from which every console address is translated (translation.h).

#include "locate/live_copy.h"
#include "process/conversions.h"

#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace tobimaru {

/// The signatures, as hex byte lists (search data in the hex form): the first is tried first.
/// Read as little-endian words, the first is the pairs (A000E004, 20h), (A000E294, 4),
/// (A000E29C, 300h) and one more 00 byte; the second has A000E1EC and A000E1F4 in the second and
/// third pairs and ends after the two low bytes of the last size.
inline const QString kFirstRamSignature =
    QStringLiteral("04 e0 00 a0 20 00 00 00 94 e2 00 a0 04 00 00 00 9C E2 00 A0 00 03 00 00 00");
inline const QString kSecondRamSignature =
    QStringLiteral("04 e0 00 a0 20 00 00 00 ec e1 00 a0 04 00 00 00 f4 e1 00 a0 00 03");

/// The range the start-up scans, as the scan's address fields hold it.
inline const QString kRamScanStart = QStringLiteral("00400000");
inline const QString kRamScanEnd = QStringLiteral("7fffffff");

/// One scan pass for a signature: returns every address where it occurs. The caller scans (and
/// shows the progress and the matches as it likes).
using SignaturePass = std::function<std::vector<WideAdrs>(const QString& signature)>;

/// How the RAM base was found, in the order the start-up tries the ways.
enum class RamFinding {
    SharedMemory,    ///< the emulator's named shared memory object is the RAM
    FirstSignature,  ///< the first kernel-table signature
    SecondSignature, ///< the second kernel-table signature
    TableStructure,  ///< the kernel table's structure (a replacement BIOS)
    HleLayout,       ///< what an emulator's built-in high-level BIOS leaves
    KnownValue,      ///< a value the user knows at a console address he knows
    Typed,           ///< typed into the base field
};

struct RamBaseLocation {
    WideAdrs signatureAddress = 0; ///< the base field's value (the lowest match of a signature)
    QString signature;             ///< the signature that found it; empty for the other ways
    RamFinding finding = RamFinding::FirstSignature;
    QString detail; ///< the shared memory object's name, for SharedMemory
    /// Several writable copies of the RAM of which none changed while the finder looked (the game
    /// was paused): signatureAddress is then the lowest of them, shown meanwhile, but which one
    /// is live is not known. Before code is written there, PendingCopies::decide is to be asked
    /// (through the handle the RAM was found through) until one of them changes, and the base
    /// moved to the copy it names. Empty when the copy is known.
    PendingCopies undecided;
};

/// What the user reads of how the base was found (the base field's tooltip).
QString describeFinding(RamFinding finding, const QString& detail = {});

/// The start-up's search: runs `pass` for the first signature and, when it finds nothing, for
/// the second. The result is the lowest match of the pass that found any; further matches are
/// not used. nullopt when neither signature occurs, or when `stopped` (asked after each pass)
/// says the search was ended.
std::optional<RamBaseLocation> locateRamBase(const SignaturePass& pass,
                                             const std::function<bool()>& stopped = {});

} // namespace tobimaru
