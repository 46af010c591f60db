#pragma once
// Code lists compiled into programs: each code of a list becomes one operation with its process
// addresses made from the base, and a pass walks the operations through the emulator's handle.
//
// The code types, by their first two characters (aaaaaa: the console address, six hex digits,
// added to the RAM's process address as a plain write's address is; values low byte first):
//
//   80aaaaaa vvvv        16-bit write; so is any line of a type not named here (70aaaaaa vvvv)
//   3xaaaaaa 00vv        8-bit write
//   90aaaaaa vvvvvvvv    32-bit write (17 characters; a 13-character 90 line writes 16 bits)
//   D0..D3aaaaaa vvvv    the 16-bit value at aaaaaa is equal / not equal / less than / greater
//                        than vvvv: the next code is applied, else passed over. Conditions in a
//                        row form a chain that guards the one code after it; all must hold.
//   E0..E3aaaaaa 00vv    the same on the 8-bit value
//   10 / 11aaaaaa vvvv   add / subtract vvvv to the 16-bit value, wrapping at 16 bits
//   20 / 21aaaaaa 00vv   the same on the 8-bit value
//   5000nnss vvvv        slide, with the next line (8x, 3x or a 32-bit 90 line) as its partner:
//                        nn copies, ss bytes apart, the first holding the partner's value and
//                        each next one vvvv more (wrapping at the partner's width)
//   C0aaaaaa vvvv        the 16-bit value at aaaaaa equals vvvv: the codes after it up to the
//                        next 00000000 FFFF line (or the end of the list) are applied, else
//                        passed over
//   C1000000 nnnn        the codes after it wait until nnnn * 5 ms (kDelayUnitMs) have passed
//                        since their list started being applied
//   C2ssssss nnnn        copy, with the next line tttttt as its partner: nnnn bytes are read
//                        from ssssss and written to tttttt
//   00000000 0000        nothing (it separates slides); 00000000 FFFF ends a C0 block
//   D4..D7, 1F, A5       refused (controller buttons and the scratch pad are beyond a process
//                        write): nothing is written, and D4..D7 guard their next code as a
//                        condition that never holds
//
// A slide or a copy is one code with its partner, so a condition guards the pair. A line shorter
// than eight characters converts to nothing, as does a code whose address or value digits are not
// hex; a condition that cannot be read never holds.

#include "codes/poke_text.h"
#include "locate/translation.h"
#include "platform/process_api.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>
#include <vector>

namespace tobimaru {

/// One delay unit of a C1 line. Players' lists were written for devices where 4000-5000 units
/// held the codes back for about 20-30 seconds, the time a game takes to boot.
inline constexpr std::int64_t kDelayUnitMs = 5;

/// What a pass does with slides: Code ON writes them, the automatic modes pass them over.
enum class RepeatPairs { Write, Skip };

struct CodeOp {
    enum Kind {
        Write,   ///< pokes: a plain write, a 32-bit write, or a slide (one poke per copy)
        Add,     ///< address, width, value: added (the subtraction is compiled as its negation)
        Cond,    ///< address, width, compare, value; valid false: never holds
        Gate,    ///< address, value (16-bit equality); end: the operation after its block
        GateEnd, ///< 00000000 FFFF
        Delay,   ///< delayMs
        Copy,    ///< source, address (destination), count bytes
        Nop,     ///< nothing: 00000000 0000, a repeat pair passed over, an incomplete pair
        Refused, ///< a type that cannot be applied; guards: it stands for a condition
    };
    enum class Compare { Equal, NotEqual, Less, Greater };

    Kind kind = Nop;
    /// The line the code came from (the first of a pair).
    int line = -1;
    /// True for a one-line code: the pass makes such a line the list's current line.
    bool oneLine = true;
    /// False when the code's address or value did not convert: it writes nothing.
    bool valid = true;
    std::vector<PokeText> pokes;
    WideAdrs address = 0;
    WideAdrs source = 0;
    int width = 2;
    std::uint32_t value = 0;
    Compare compare = Compare::Equal;
    std::uint32_t count = 0;
    std::int64_t delayMs = 0;
    std::size_t end = 0;
    bool guards = false;
    /// The text the mirror shows for a write given as a poke text that does not parse.
    QString shown;
};

/// A line of a code type that cannot be applied, and the message that names it.
struct RefusedLine {
    int index = -1;
    QString line;
    QString message;
};

struct CodeProgram {
    std::vector<CodeOp> ops;
    /// The first line of the compiled list that names a code type that cannot be applied.
    std::optional<RefusedLine> refused;
    /// The last one-line code's line (the current line a pass leaves); -1: none.
    int lastLine() const;
};

/// Compiles `lines` with process addresses made from `base`. Repeat pairs passed over (the
/// automatic modes) become Nop, so a condition before one guards nothing else.
CodeProgram compileCodes(const QStringList& lines, const BaseAddress& base,
                         RepeatPairs repeatPairs);

/// A write op from a poke text (the fast work list also takes texts made elsewhere).
CodeOp writeOpFromPokeText(const QString& pokeText);

/// Moves every address of `program` by `delta` (the RAM was found elsewhere).
void shiftProgram(CodeProgram& program, WideAdrs delta);

/// One text per operation that does something, for the fast work list's mirror: poke texts for
/// writes, a short description for the others.
QStringList describeProgram(const CodeProgram& program);

/// True when the line's type (its first two characters) is one that cannot be applied: the
/// controller-button conditions D4-D7 and the scratch-pad types 1F and A5.
bool isRefusedCodeType(const QString& line);

/// The first line of a list that names a code type that cannot be applied.
std::optional<RefusedLine> refusedLine(const QStringList& lines);

struct ProgramRun {
    int written = 0;    ///< codes written whole (writes, slides, additions, copies)
    int failed = 0;     ///< codes not written whole
    bool ended = false; ///< the emulator ended during the pass: the rest was passed over
};

/// One pass of `program` through `handle`. A condition or a block's test reads its 1 or 2 bytes
/// when the pass reaches it. `elapsedMs`: time since the list started being applied, for C1
/// delays; nullopt holds no delay back (a one-off pass is applied when the user asks).
ProgramRun runProgram(platform::ProcessApi& api, platform::Handle handle,
                      const CodeProgram& program, std::optional<std::int64_t> elapsedMs);

} // namespace tobimaru
