// The program's text files: code text files and collection files, CP932 bytes read as lines, and
// the collection's sections picked out of those lines. Input: the file's bytes.

#include "codes/code_collection.h"
#include "codes/text_file.h"
#include "fuzz_support.h"

#include <QBuffer>
#include <QByteArray>
#include <QSet>

using namespace tobimaru;
using tobimaru::fuzz::require;

namespace {

TextFileLines readFrom(const QByteArray& bytes, std::int64_t maxBytes) {
    QBuffer buffer;
    buffer.setData(bytes); // shares the bytes: the buffer only reads them
    buffer.open(QIODevice::ReadOnly);
    return readTextLines(buffer, maxBytes);
}

/// Checks the file's lines and returns them.
QStringList checkLines(const QByteArray& bytes) {
    QStringList lines = splitTextLines(bytes);
    for (const QString& line : lines)
        require(!line.contains(u'\n') && !line.contains(u'\r'), "a line holds no line break");
    require(lines.size() <= bytes.size(), "no more lines than bytes");
    require(lines.isEmpty() == bytes.isEmpty(), "only no data has no lines");

    const TextFileLines read = readFrom(bytes, kMaxTextFileBytes);
    if (read.problem == TextFileProblem::None) {
        require(read.lines == lines, "a file reads as its bytes split");
        require(!bytes.contains('\0'), "a file with NULs is refused");
    } else {
        require(read.lines.isEmpty(), "nothing is half loaded");
        require(!textFileMessage(read, QStringLiteral("x")).isEmpty(), "a refusal is explained");
    }
    if (bytes.contains('\0'))
        require(read.problem == TextFileProblem::NotText, "NULs mark a file that is no text");

    if (!bytes.isEmpty()) {
        const TextFileLines small = readFrom(bytes, bytes.size() - 1);
        require(small.problem == TextFileProblem::TooLarge && small.lines.isEmpty(),
                "a file above the limit is refused");
    }
    return lines;
}

void checkSections(const QStringList& lines) {
    const QStringList names = sectionNames(lines);
    // Picking a section walks the file, so only the first sixteen distinct sections and the last
    // one are picked: a file of thousands of headers would otherwise take a walk per header.
    constexpr qsizetype kPicked = 16;
    QStringList picked;
    QSet<QString> seen;
    for (const QString& name : names) {
        require(name.startsWith(u'[') && !name.startsWith(QStringLiteral("[]")),
                "a section name is a header line");
        if (!seen.contains(name) && (picked.size() < kPicked || name == names.last()))
            picked << name;
        seen.insert(name);
    }
    for (const QString& name : picked) {
        const QStringList shown = sectionLines(lines, name);
        for (const QString& line : shown)
            require(!line.startsWith(u'['), "a section ends at the next header");
        const QStringList added = linesToAdd(shown);
        require(added.size() <= shown.size(), "only shown lines are added");
        for (const QString& line : added) {
            require(line.size() <= kCollectionLineLength, "added lines are cut");
            require(!line.startsWith(u'\''), "comments are never added");
        }
    }
    require(sectionLines(lines, QStringLiteral("[\u0001 no such section")).isEmpty() ||
                lines.contains(QStringLiteral("[\u0001 no such section")),
            "a header that is not there has no lines");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    checkSections(checkLines(bytes));
    return 0;
}
