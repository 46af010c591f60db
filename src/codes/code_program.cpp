/*
 * Compiles a code list into operations on process addresses and carries them out on the emulator's
 * memory. compileCodes makes one op from each line, or from a line and its partner, and then links
 * each block's opening op to its end. runProgram walks the ops once per pass, with conditions,
 * blocks and delays deciding what is passed over. A code that cannot be compiled keeps its place
 * as an invalid op, so a condition before it does not fall on the next code instead. shiftProgram
 * moves a compiled program to other addresses, and describeProgram puts it into text.
 */
#include "codes/code_program.h"

#include "codes/code_line.h"
#include "codes/poke_code.h"

#include <array>

namespace tobimaru {

namespace {

// Two type digits and six address digits; a shorter line has no complete address.
constexpr qsizetype kAddressFieldEnd = 8;
// Eight digits, a separator and eight value digits. Less four, it is the 13 characters of a line
// with four value digits.
constexpr qsizetype kLongLineSize = 17;

// Upper-cased so that typed "d0" and "D0" are the same type. The result is shorter than two
// characters for a shorter line, so check the length before indexing it.
QString typeOf(const QString& line) {
    return line.left(2).toUpper();
}

/// True for a 17-character 90 line (the 32-bit write).
bool isLongWrite(const QString& line) {
    return typeOf(line) == QLatin1String("90") && line.size() >= kLongLineSize;
}

/// The process address of a console address, where the base reaches it.
std::optional<WideAdrs> processAddress(const BaseAddress& base, std::uint32_t consoleAddress) {
    const auto address = ParToAdrs(base, consoleAddress);
    if (!address || *address < 0 || *address > highestReachable(base))
        return std::nullopt;
    return address;
}

/// The process address of characters 3 to 8 of `line`.
std::optional<WideAdrs> lineAddress(const QString& line, const BaseAddress& base) {
    if (line.size() < kAddressFieldEnd)
        return std::nullopt;
    const auto console = parseHex32(line.mid(2, 6));
    if (!console)
        return std::nullopt;
    return processAddress(base, *console);
}

// Width 1 gives FF and width 2 gives FFFF. Width 4 is answered separately because shifting a
// 32-bit value by 32 bits is undefined.
std::uint32_t widthMask(int width) {
    return width >= 4 ? 0xFFFFFFFFu : (std::uint32_t{1} << (8 * width)) - 1;
}

/// The last `width` bytes' worth of digits of a line's value field, read as hex.
std::optional<std::uint32_t> valueField(const QString& line, int width) {
    return parseHex32(line.right(2 * width));
}

/// Two hex digits per byte, low byte first.
QString memoryDigits(std::uint32_t value, int width) {
    QString digits;
    for (int k = 0; k < width; ++k)
        digits += Hex2(static_cast<std::int64_t>((value >> (8 * k)) & 0xFF));
    return digits;
}

// Start and last are the same address, so the poke names exactly one copy. A value of 0x1234 with
// width 2 carries the data "3412".
PokeText singlePoke(WideAdrs address, std::uint32_t value, int width) {
    return PokeText{address, address, static_cast<std::uint32_t>(width),
                    memoryDigits(value, width)};
}

// Callers start from this op and set `valid` once all fields are read. The kind is kept because
// runProgram still needs it: an invalid condition guards the code after it, and an invalid block
// start still skips its block.
CodeOp invalid(CodeOp::Kind kind, int line, bool oneLine = true) {
    CodeOp op;
    op.kind = kind;
    op.line = line;
    op.oneLine = oneLine;
    op.valid = false;
    return op;
}

// The value field is as wide as the comparison: the last four digits for 16 bits, the last two for
// 8 bits.
CodeOp compileCondition(const QString& line, int index, const BaseAddress& base, int width,
                        CodeOp::Compare compare) {
    const auto address = lineAddress(line, base);
    const auto value = valueField(line, width);
    if (!address || !value)
        return invalid(CodeOp::Cond, index);
    CodeOp op;
    op.kind = CodeOp::Cond;
    op.line = index;
    op.address = *address;
    op.width = width;
    op.compare = compare;
    op.value = *value;
    return op;
}

// Subtracting 05 from a byte stores FB. Run on a memory byte of 10 (hex), the sum is 10B, of which
// writeValue keeps the low byte 0B, the same as 10 - 05.
CodeOp compileAdd(const QString& line, int index, const BaseAddress& base, int width,
                  bool subtract) {
    const auto address = lineAddress(line, base);
    const auto value = valueField(line, width);
    if (!address || !value)
        return invalid(CodeOp::Add, index);
    CodeOp op;
    op.kind = CodeOp::Add;
    op.line = index;
    op.address = *address;
    op.width = width;
    // A subtraction is the addition of the value's negation, modulo the width.
    op.value = (subtract ? 0u - *value : *value) & widthMask(width);
    return op;
}

/// A slide: the repeat line at `index` and its partner.
CodeOp compileSlide(const QString& repeatLine, const QString& partner, int index,
                    const BaseAddress& base) {
    const auto repeat = readRepeatLine(repeatLine);
    // Increment digits that are not hex leave the plain repeat, as such lines always were.
    const std::uint32_t increment =
        repeatLine.size() >= kLongLineSize - 4 ? parseHex32(repeatLine.right(4)).value_or(0) : 0;
    const bool longPartner = isLongWrite(partner);
    CodeOp op = invalid(CodeOp::Write, index, false);
    if (!repeat)
        return op;
    // A 32-bit partner takes the longer way below even without an increment, because MakeRangeText
    // reads only characters 10 to 13 of the partner as its value.
    if (increment == 0 && !longPartner) {
        // The plain repeat: one poke text for every copy, as it has always been written.
        if (const auto text = MakeRangeText(repeatLine, partner, base))
            if (const auto poke = parsePokeText(*text)) {
                op.pokes.push_back(*poke);
                op.valid = true;
            }
        return op;
    }
    // Characters 10 to 17 hold a 32-bit value and 10 to 13 a 16-bit one; an 8-bit code uses only
    // 12 and 13.
    const int width = longPartner ? 4 : (partner.startsWith(u'3') ? 1 : 2);
    const auto start = lineAddress(partner, base);
    const auto first = longPartner
                           ? parseHex32(partner.mid(9, 8))
                           : parseHex32(width == 1 ? partner.mid(11, 2) : partner.mid(9, 4));
    if (!start || !first || repeat->count == 0)
        return op;
    const WideAdrs highest = highestReachable(base);
    std::uint32_t value = *first;
    // Makes one poke per copy, since each holds another value or is 32 bits wide. 50000302 0001
    // with partner 80012345 1234 writes 1234, 1235 and 1236 at the start, start + 2 and start + 4.
    // The value is masked at each copy, so an increment of FFFF counts down by one in a 16-bit
    // slide.
    for (std::uint32_t k = 0; k < repeat->count; ++k, value += increment) {
        const WideAdrs at = *start + static_cast<WideAdrs>(std::uint64_t{k} * repeat->step);
        // Copies beyond the highest address are dropped rather than wrapped to address 0.
        if (at > highest)
            break;
        op.pokes.push_back(singlePoke(at, value & widthMask(width), width));
    }
    // At least one poke exists here: the count is not 0, and lineAddress has already checked the
    // first copy against the highest address.
    op.valid = true;
    return op;
}

// The first line gives the source address and, in its last four digits, the byte count (at most
// FFFF); the partner gives only the destination. A count of 0 compiles, and runProgram then does
// nothing for it.
CodeOp compileCopy(const QString& copyLine, const QString& partner, int index,
                   const BaseAddress& base) {
    const auto source = lineAddress(copyLine, base);
    const auto destination = lineAddress(partner, base);
    const auto count = parseHex32(copyLine.right(4));
    if (!source || !destination || !count || copyLine.size() < kAddressFieldEnd)
        return invalid(CodeOp::Copy, index, false);
    CodeOp op;
    op.kind = CodeOp::Copy;
    op.line = index;
    op.oneLine = false;
    op.source = *source;
    op.address = *destination;
    op.count = *count;
    return op;
}

// Goes through the poke text so that a line converts by the same rules as in MakePokeText. Value
// digits that parsePokeText does not accept leave the op invalid, and nothing is written.
CodeOp plainWrite(const QString& line, int index, const BaseAddress& base) {
    CodeOp op = invalid(CodeOp::Write, index);
    if (const auto text = MakePokeText(line, base))
        if (const auto poke = parsePokeText(*text)) {
            op.pokes.push_back(*poke);
            op.valid = true;
        }
    return op;
}

/// The one-line code at `index`.
CodeOp compileLine(const QString& line, int index, const BaseAddress& base) {
    if (line.size() < kAddressFieldEnd)
        return invalid(CodeOp::Write, index);
    const QString type = typeOf(line);
    // Tested before the other types. A refused code keeps an op of its own; if it is one of the D
    // types it also guards the next code, because its condition cannot be evaluated and is taken
    // as not met.
    if (isRefusedCodeType(line)) {
        CodeOp op;
        op.kind = CodeOp::Refused;
        op.line = index;
        op.guards = type.startsWith(u'D');
        return op;
    }
    // Value 0000 makes an op that does nothing and FFFF ends a block. With any other value the
    // line falls through to the plain write at console address 0.
    if (line.startsWith(QLatin1String("00000000"))) {
        const QString value = line.mid(kAddressFieldEnd).trimmed();
        if (value == QLatin1String("0000") || value.compare(u"FFFF", Qt::CaseInsensitive) == 0) {
            CodeOp op;
            op.kind = value == QLatin1String("0000") ? CodeOp::Nop : CodeOp::GateEnd;
            op.line = index;
            return op;
        }
    }
    using Compare = CodeOp::Compare;
    // Indexed by the second type digit: 0 equal, 1 not equal, 2 less, 3 greater.
    static const std::array<Compare, 4> kCompares{Compare::Equal, Compare::NotEqual, Compare::Less,
                                                  Compare::Greater};
    const QChar kind = type[0];
    const int which = hexDigitValue(type[1]);
    // D types compare 16 bits and E types 8 bits, so E2 asks whether the byte in memory is less
    // than the code's value.
    if ((kind == u'D' || kind == u'E') && which >= 0 && which <= 3)
        return compileCondition(line, index, base, kind == u'D' ? 2 : 1, kCompares[which]);
    // 10 and 11 add and subtract 16 bits, 20 and 21 do the same with 8 bits.
    if ((kind == u'1' || kind == u'2') && (which == 0 || which == 1))
        return compileAdd(line, index, base, kind == u'1' ? 2 : 1, which == 1);
    // Only the address and the value to compare are known here. Where the block ends is filled in
    // by compileCodes after all lines are compiled.
    if (type == QLatin1String("C0")) {
        const auto address = lineAddress(line, base);
        const auto value = valueField(line, 2);
        CodeOp op = invalid(CodeOp::Gate, index);
        if (address && value) {
            op.valid = true;
            op.address = *address;
            op.value = *value;
        }
        return op;
    }
    if (type == QLatin1String("C1")) {
        const auto units = valueField(line, 2);
        CodeOp op = invalid(CodeOp::Delay, index);
        if (units) {
            op.valid = true;
            // Widened to 64 bits before multiplying, so the product is not cut to 32 bits.
            op.delayMs = std::int64_t{*units} * kDelayUnitMs;
        }
        return op;
    }
    if (isLongWrite(line)) {
        const auto address = lineAddress(line, base);
        const auto value = parseHex32(line.mid(9, 8));
        CodeOp op = invalid(CodeOp::Write, index);
        if (address && value) {
            op.valid = true;
            op.pokes.push_back(singlePoke(*address, *value, 4));
        }
        return op;
    }
    // Everything not recognised above ends here, including a 90 line too short for eight value
    // digits, which is then written as 16 bits.
    return plainWrite(line, index, base);
}

// Memory holds the low byte first, so the bytes are joined from the last to the first: 34 12 reads
// as 0x1234. A short read counts as no value, never as a partly filled one.
std::optional<std::uint32_t> readValue(platform::ProcessApi& api, platform::Handle handle,
                                       WideAdrs address, int width) {
    std::array<std::uint8_t, 4> bytes{};
    const auto size = static_cast<std::size_t>(width);
    if (api.readMemory(handle, toRemote(address), bytes.data(), size) != size)
        return std::nullopt;
    std::uint32_t value = 0;
    for (int k = width - 1; k >= 0; --k)
        value = (value << 8) | bytes[static_cast<std::size_t>(k)];
    return value;
}

// The value from memory stands on the left, and both sides are compared unsigned: Less holds when
// memory is below the code's value.
bool holds(const CodeOp& op, std::uint32_t current) {
    switch (op.compare) {
    case CodeOp::Compare::Equal:
        return current == op.value;
    case CodeOp::Compare::NotEqual:
        return current != op.value;
    case CodeOp::Compare::Less:
        return current < op.value;
    case CodeOp::Compare::Greater:
        return current > op.value;
    }
    return false;
}

// Bits above the width are dropped here, which is what makes an addition wrap around within its
// width.
bool writeValue(platform::ProcessApi& api, platform::Handle handle, WideAdrs address,
                std::uint32_t value, int width) {
    std::array<std::uint8_t, 4> bytes{};
    for (int k = 0; k < width; ++k)
        bytes[static_cast<std::size_t>(k)] = static_cast<std::uint8_t>(value >> (8 * k));
    const auto size = static_cast<std::size_t>(width);
    return api.writeMemory(handle, toRemote(address), bytes.data(), size) == size;
}

} // namespace

bool isRefusedCodeType(const QString& line) {
    const QString type = typeOf(line);

    static const std::array<QLatin1String, 6> kRefused{QLatin1String("D4"), QLatin1String("D5"),
                                                       QLatin1String("D6"), QLatin1String("D7"),
                                                       QLatin1String("1F"), QLatin1String("A5")};
    for (const QLatin1String refused : kRefused)
        if (type == refused)
            return true;
    return false;
}

// Pairs are passed over because the list's current line does not move for them; -1 means that no
// one-line code exists.
int CodeProgram::lastLine() const {
    for (auto op = ops.rbegin(); op != ops.rend(); ++op)
        if (op->oneLine)
            return op->line;
    return -1;
}

// Ops and lines do not match one to one, since a pair takes two lines and gives one op; use
// op.line to get back to the list. A pair line at the very end still advances by two and ends the
// loop.
CodeProgram compileCodes(const QStringList& lines, const BaseAddress& base,
                         RepeatPairs repeatPairs) {
    CodeProgram program;
    program.ops.reserve(static_cast<std::size_t>(lines.size()));
    for (int i = 0; i < lines.size();) {
        const QString& line = lines[i];
        const bool hasPartner = i + 1 < lines.size();
        if (isRepeatLine(line)) {
            // A pair that is not written still leaves an op that does nothing. Without it, a
            // condition standing before the pair would guard the code after it.
            if (repeatPairs == RepeatPairs::Write && hasPartner)
                program.ops.push_back(compileSlide(line, lines[i + 1], i, base));
            else
                program.ops.push_back(invalid(CodeOp::Nop, i, false));
            i += 2;
        } else if (typeOf(line) == QLatin1String("C2") && line.size() >= kAddressFieldEnd) {
            program.ops.push_back(hasPartner ? compileCopy(line, lines[i + 1], i, base)
                                             : invalid(CodeOp::Nop, i, false));
            i += 2;
        } else {
            program.ops.push_back(compileLine(line, i, base));
            ++i;
        }
    }
    program.refused = refusedLine(lines);
    // Each block runs to its first end line, or to the end of the list.
    std::size_t blockEnd = program.ops.size();
    // Walking backwards means the nearest end line is known when a block start is met. With starts
    // at ops 0 and 1 and an end at op 3, both get 3; starts with no end line after them get the
    // number of ops, which finishes the pass.
    for (std::size_t k = program.ops.size(); k-- > 0;) {
        if (program.ops[k].kind == CodeOp::GateEnd)
            blockEnd = k;
        else if (program.ops[k].kind == CodeOp::Gate)
            program.ops[k].end = blockEnd;
    }
    return program;
}

// Belongs to no list line, hence line -1 and not a one-line code, so lastLine ignores it. A text
// that cannot be parsed is kept in `shown`: it is never run, but describeProgram still lists it.
CodeOp writeOpFromPokeText(const QString& pokeText) {
    CodeOp op = invalid(CodeOp::Write, -1, false);
    if (const auto poke = parsePokeText(pokeText)) {
        op.pokes.push_back(*poke);
        op.valid = true;
    } else {
        op.shown = pokeText;
    }
    return op;
}

// Moves the program without compiling it again. Both ends of each poke move together, so the
// number of copies stays as compiled. Ops that use no address are shifted too, but theirs is not
// read.
void shiftProgram(CodeProgram& program, WideAdrs delta) {
    for (CodeOp& op : program.ops) {
        for (PokeText& poke : op.pokes) {
            poke.start += delta;
            poke.last += delta;
        }
        op.address += delta;
        op.source += delta;
    }
}

QStringList describeProgram(const CodeProgram& program) {
    // Indexed by the numeric value of op.compare, so the marks must stay in the order of the
    // Compare enumerators.
    static const char* const kCompareMarks[] = {"=", "!=", "<", ">"};
    QStringList texts;
    for (const CodeOp& op : program.ops) {
        if (!op.valid) {
            if (!op.shown.isEmpty())
                texts.append(op.shown);
            continue;
        }
        const QString at = HexNoPad(toRemote(op.address));
        // Padded to two digits per byte, so a 16-bit comparison with 5 shows 0005.
        const QString value = HexNoPad(op.value).rightJustified(2 * op.width, u'0');
        switch (op.kind) {
        case CodeOp::Write:
            for (const PokeText& poke : op.pokes)
                texts.append(formatPokeText(poke));
            break;
        case CodeOp::Add:
            texts.append(at + QStringLiteral("+=") + value);
            break;
        case CodeOp::Cond:
            texts.append(QStringLiteral("if ") + at +
                         QLatin1String(kCompareMarks[static_cast<int>(op.compare)]) + value);
            break;
        case CodeOp::Gate:
            texts.append(QStringLiteral("if ") + at + u'=' + value + QStringLiteral(" {"));
            break;
        case CodeOp::GateEnd:
            texts.append(QStringLiteral("}"));
            break;
        case CodeOp::Delay:
            texts.append(QStringLiteral("after %1 ms").arg(op.delayMs));
            break;
        case CodeOp::Copy:
            texts.append(QStringLiteral("copy %1>%2:%3")
                             .arg(HexNoPad(toRemote(op.source)), at, HexNoPad(op.count)));
            break;
        case CodeOp::Refused:
            // Lines are stored from 0 and shown from 1.
            texts.append(QStringLiteral("not applied: line %1").arg(op.line + 1));
            break;
        case CodeOp::Nop:
            break;
        }
    }
    return texts;
}

std::optional<RefusedLine> refusedLine(const QStringList& lines) {
    for (int i = 0; i < lines.size(); ++i) {
        const QString& line = lines[i];
        // A partner line is read as part of its pair, whatever its own type digits say.
        if (isRepeatLine(line) ||
            (typeOf(line) == QLatin1String("C2") && line.size() >= kAddressFieldEnd)) {
            // Together with the loop's own increment this steps over the partner, matching how
            // compileCodes pairs lines.
            ++i;
            continue;
        }
        if (line.size() >= kAddressFieldEnd && isRefusedCodeType(line))
            return RefusedLine{
                i, line,
                QStringLiteral("このコードの型は適用できません"
                               "（コントローラのボタンかスクラッチパッドを使う型）。\r%1")
                    .arg(line)};
    }
    return std::nullopt;
}

// Makes one pass over the ops and counts codes, not bytes or pokes: a slide of many copies adds
// one to written or failed. Invalid writes, additions and copies add to neither. The pass stops
// early when the emulator has ended or a delay is not over yet.
ProgramRun runProgram(platform::ProcessApi& api, platform::Handle handle,
                      const CodeProgram& program, std::optional<std::int64_t> elapsedMs) {
    ProgramRun run;
    const std::vector<CodeOp>& ops = program.ops;
    // A write that failed because the emulator ended leaves the rest of the pass undone.
    const auto count = [&](bool whole) {
        if (whole) {
            ++run.written;
            return;
        }
        ++run.failed;
        // Asked only after a failure: an instance id of 0 means the process is gone, while any
        // other failure lets the pass go on with the next code.
        run.ended = api.instanceId(handle) == 0;
    };
    bool skipNext = false; // a condition of the chain before this code did not hold
    for (std::size_t i = 0; i < ops.size() && !run.ended;) {
        const CodeOp& op = ops[i];
        // Refused codes that guard count as conditions, so a chain may mix both kinds and still
        // protect the one code at its end.
        const bool isCondition =
            op.kind == CodeOp::Cond || (op.kind == CodeOp::Refused && op.guards);
        if (skipNext) {
            // The rest of the chain is not read; the code it guards is passed over (a block
            // with all of its codes).
            if (!isCondition) {
                skipNext = false;
                if (op.kind == CodeOp::Gate) {
                    // Continues at the block's end op, which does nothing itself, or behind the
                    // last op. Passing over only the start would let the codes inside the block
                    // run.
                    i = op.end;
                    continue;
                }
            }
            ++i;
            continue;
        }
        switch (op.kind) {
        case CodeOp::Write:
            if (op.valid && !op.pokes.empty()) {
                bool whole = true;
                for (const PokeText& poke : op.pokes) {
                    const PokeResult result = PokeCode(api, handle, poke);
                    if (result.kind != PokeResult::Written) {
                        // The remaining copies are left out and the code counts as failed, though
                        // copies already written stay in memory.
                        whole = false;
                        break;
                    }
                }
                count(whole);
            }
            break;
        case CodeOp::Add:
            if (op.valid) {
                const auto current = readValue(api, handle, op.address, op.width);
                // Without a value read there is no write, and the code counts as failed.
                count(current &&
                      writeValue(api, handle, op.address, *current + op.value, op.width));
            }
            break;
        case CodeOp::Cond: {
            const auto current =
                op.valid ? readValue(api, handle, op.address, op.width) : std::nullopt;
            // A condition that is invalid or whose memory cannot be read counts as not met, so the
            // code it guards is not applied.
            skipNext = !current || !holds(op, *current);
            break;
        }
        case CodeOp::Refused:
            skipNext = op.guards;
            break;
        case CodeOp::Gate: {
            const auto current = op.valid ? readValue(api, handle, op.address, 2) : std::nullopt;
            // An unreadable or invalid block start is treated like a value that differs: the whole
            // block is passed over.
            if (!current || *current != op.value) {
                i = op.end;
                continue;
            }
            break;
        }
        // Without an elapsed time every valid delay counts as over. A delay passed over by a
        // failed condition holds nothing back.
        case CodeOp::Delay:
            // The codes after it wait: nothing later in the list is applied this pass.
            if (!op.valid || (elapsedMs && *elapsedMs < op.delayMs))
                return run;
            break;
        case CodeOp::Copy:
            if (op.valid && op.count > 0) {
                // The whole source is read before anything is written, so overlapping ranges copy
                // the source as it was before.
                std::vector<std::uint8_t> bytes(op.count);
                const bool read = api.readMemory(handle, toRemote(op.source), bytes.data(),
                                                 bytes.size()) == bytes.size();
                count(read && api.writeMemory(handle, toRemote(op.address), bytes.data(),
                                              bytes.size()) == bytes.size());
            }
            break;
        case CodeOp::GateEnd:
        case CodeOp::Nop:
            break;
        }
        ++i;
    }
    return run;
}

} // namespace tobimaru
