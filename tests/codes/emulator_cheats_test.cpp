// The emulators' cheat files: telling the forms apart, reading each form's cheats, the check that
// refuses lines the writer cannot carry out, filling "?" digits, and where the files are.

#include "codes/code_collection.h"
#include "codes/emulator_cheats.h"
#include "codes/text_file.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace tobimaru {

/// Shows a cheat in a failure message.
void PrintTo(const Cheat& cheat, std::ostream* os) {
    // GoogleTest finds this overload through the namespace of Cheat, so it has to stay outside the
    // unnamed namespace below.
    std::ostream& out = *os;
    out << cheat.name.toStdString() << (cheat.enabled ? " (on)" : "") << ":";
    // Each line gets its own brackets, so two codes wrongly joined into one line look different
    // from two separate lines in the message.
    for (const QString& line : cheat.lines)
        out << " [" << line.toStdString() << "]";
    for (const CheatOption& option : cheat.options)
        out << " {" << option.label.toStdString() << "=" << option.value.toStdString() << "}";
}

namespace {

// Puts the literals of the parser tests through the same decoding and splitting step, so line ends
// and non-ASCII names are part of what those cases cover. A view made from a plain char pointer
// ends at the first NUL.
QStringList linesOf(const char* text) {
    return splitTextLines(QByteArrayView(text), TextEncoding::Utf8OrAnsi);
}

// Name and content decide together. A text that opens with a bracketed header is a collection
// under the name "Example" but the header form under a ".cht" name, and a ".txt" file counts as
// the hash form only when it has a "#" line. Blank lines and a ";" note before the first telling
// line must not mislead the check.
TEST(CheatFileForm, ByNameAndContent) {
    struct Case {
        const char* label;
        const char* name;
        const char* text;
        CheatFileForm form;
    } const cases[] = {
        {"collection file", "Example", "[A]\n80000000 0001\n", CheatFileForm::Collection},
        {"count key", "Game (USA).cht", "cheats = 1\n", CheatFileForm::Keys},
        {"cheat keys, no count", "Game.CHT", "\ncheat0_desc = \"A\"\n", CheatFileForm::Keys},
        {"headers with keys", "SLUS-00001.cht", "; note\n[Group\\A]\nType = Gameshark\n",
         CheatFileForm::Headers},
        {"headers only", "SLUS-00001.cht", "[*A]\n80000000 0001\n", CheatFileForm::Headers},
        {"hash headers", "SLUS_000.01.txt", "\n#Infinite\n80000000 0001\n", CheatFileForm::Hashes},
        {"text without hash", "notes.txt", "80000000 0001\n", CheatFileForm::Collection},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(cheatFileForm(QString::fromUtf8(c.name), linesOf(c.text)), c.form);
    }
}

// The mark is found in parentheses or bare, in either case, with or without the blank in "game
// buster", and in ".txt" names too. Another device's name in the same place, as in "(GameShark)",
// does not refuse the file.
TEST(CartridgeOnlyFiles, RecognisedByName) {
    struct Case {
        const char* name;
        bool refused;
    } const cases[] = {
        {"Game (USA) (Xploder).cht", true},    {"Game (GameBuster).cht", true},
        {"game (game buster).cht", true},      {"XPLODER codes.txt", true},
        {"Game (USA) (GameShark).cht", false}, {"Game (USA).cht", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(isCartridgeOnlyCheatFile(QString::fromUtf8(c.name)), c.refused);
    }
}

// Keys with the same number form one cheat. The code text is cut at "+" and at blanks alike and
// the pieces are paired up, so 8009A5D4+03E7+3009A5D8+0063 gives two lines. A last piece without a
// partner stays as a line of its own, and a missing enable key means off. The stated count neither
// limits nor pads the result, and cheats come in numeric order: 2 before 10, which a sort by text
// would reverse.
TEST(KeyCheats, Forms) {
    struct Case {
        const char* label;
        const char* text;
        // The initialisers below follow the member order: name, code lines, options, enabled.
        std::vector<Cheat> cheats;
    } const cases[] = {
        {"plus between address, value and lines",
         "cheats = 1\n\ncheat0_desc = \"Max HP\"\ncheat0_code = \"8009A5D4+03E7+3009A5D8+0063\"\n"
         "cheat0_enable = false\n",
         {{"Max HP", {"8009A5D4 03E7", "3009A5D8 0063"}, {}, false}}},
        {"blank between address and value",
         "cheats = 1\ncheat0_desc = \"Cond\"\ncheat0_code = \"D0014A40 52AD+80131E0A 0040\"\n"
         "cheat0_enable = true\n",
         {{"Cond", {"D0014A40 52AD", "80131E0A 0040"}, {}, true}}},
        {"CRLF, other keys ignored",
         "cheats = 1\r\ncheat0_desc = \"A\"\r\ncheat0_handler = \"1\"\r\n"
         "cheat0_code = \"80000000+0001\"\r\ncheat0_enable = false\r\n",
         {{"A", {"80000000 0001"}, {}, false}}},
        {"count too low, numeric order",
         "cheats = 1\ncheat10_desc = \"Ten\"\ncheat10_code = \"8000000A+000A\"\n"
         "cheat2_desc = \"Two\"\ncheat2_code = \"80000002+0002\"\n",
         {{"Two", {"80000002 0002"}, {}, false}, {"Ten", {"8000000A 000A"}, {}, false}}},
        {"count too high",
         "cheats = 5\ncheat0_desc = \"Only\"\ncheat0_code = \"80000000+0001\"\n",
         {{"Only", {"80000000 0001"}, {}, false}}},
        {"UTF-8 name, value to fill",
         "cheats = 1\ncheat0_desc = \"お金\"\ncheat0_code = \"8009A5D4+????\"\n",
         {{"お金", {"8009A5D4 ????"}, {}, false}}},
        {"odd piece kept alone",
         "cheat0_desc = \"Odd\"\ncheat0_code = \"80000000+0001+80000004\"\n",
         {{"Odd", {"80000000 0001", "80000004"}, {}, false}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Whole lists are compared, so a cheat that is extra, missing or out of order fails the
        // case as well as a wrong field.
        EXPECT_EQ(parseKeyCheats(linesOf(c.text)), c.cheats);
    }
}

// A bracketed line starts a cheat, and code lines met before the first one belong to no cheat and
// are dropped. The "*" in "[*On]" turns the cheat on and is not kept in its name, while the group
// part before a backslash is kept. Type and Activation leave no trace in the result. An option's
// value stays text here, so "0x1F" is not yet a number; optionValue converts it. A run of blanks
// inside a code line shrinks to one.
TEST(HeaderCheats, Forms) {
    struct Case {
        const char* label;
        const char* text;
        std::vector<Cheat> cheats;
    } const cases[] = {
        {"keys, comments, options",
         "; Game title\n\n[Items\\Max Money]\nType = Gameshark\nActivation = EndFrame\n"
         "80012345 03E7\n30012347 0063\n\n[Stage Select]\nType = Gameshark\n"
         "Activation = Manual\nOption = Stage 1:1\nOption = Stage 2:2\nOption = Final:0x1F\n"
         "800B1234 00??\n",
         {{"Items\\Max Money", {"80012345 03E7", "30012347 0063"}, {}, false},
          {"Stage Select",
           {"800B1234 00??"},
           {{"Stage 1", "1"}, {"Stage 2", "2"}, {"Final", "0x1F"}},
           false}}},
        {"older comments before the header, CRLF",
         "#type=Gameshark\r\n#activation=EndFrame\r\n[Infinite HP]\r\n80010000 0064\r\n",
         {{"Infinite HP", {"80010000 0064"}, {}, false}}},
        {"headers only, marked on",
         "[*On]\n80000000 0001\n[Off]\n80000004   0002\n",
         {{"On", {"80000000 0001"}, {}, true}, {"Off", {"80000004 0002"}, {}, false}}},
        {"lines before any header",
         "80000000 0001\n[A]\n80000004 0002\n",
         {{"A", {"80000004 0002"}, {}, false}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(parseHeaderCheats(linesOf(c.text)), c.cheats);
    }
}

// The rest of a "#" line is the name, and the lines up to the next "#" are its codes. A name
// followed at once by another still gives a cheat, with no lines, and the last code needs no line
// end after it. This form yields cheats that are off.
TEST(HashCheats, Forms) {
    struct Case {
        const char* label;
        const char* text;
        std::vector<Cheat> cheats;
    } const cases[] = {
        {"two cheats, CRLF",
         "#Infinite HP\r\n80010000 0064\r\n\r\n#Max Money\r\n80020000 FFFF\r\n30020002 000F\r\n",
         {{"Infinite HP", {"80010000 0064"}, {}, false},
          {"Max Money", {"80020000 FFFF", "30020002 000F"}, {}, false}}},
        {"LF, no code",
         "#Empty\n#Next\n80000000 0001",
         {{"Empty", {}, {}, false}, {"Next", {"80000000 0001"}, {}, false}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(parseHashCheats(linesOf(c.text)), c.cheats);
    }
}

// The final line end must not add an empty second line: both expected lists hold exactly one
// entry.
TEST(CheatFileText, Utf8OrCodePage) {
    // "お金" in UTF-8 and in CP932: each reads back the same.
    EXPECT_EQ(splitTextLines("#\xE3\x81\x8A\xE9\x87\x91\n", TextEncoding::Utf8OrAnsi),
              QStringList{QStringLiteral("#お金")});
    // The byte 82 cannot begin a UTF-8 character, so this text has to be read through the code
    // page. The case therefore depends on the ANSI side being CP932.
    EXPECT_EQ(splitTextLines("#\x82\xA8\x8B\xE0\n", TextEncoding::Utf8OrAnsi),
              QStringList{QStringLiteral("#お金")});
}

// The shape is strict: eight hex digits, one blank, then four or eight hex digits, in either case.
// Three or five value digits, a second blank or a "+" are refused, and so is a "?" that has not
// been filled yet. The shape alone is not enough, because the leading digits count too: D0 passes
// while D4, D7, 1F and A5 do not.
TEST(ApplicableCodeLine, Cases) {
    struct Case {
        const char* line;
        bool applicable;
    } const cases[] = {
        {"80012345 03E7", true},   {"30012345 00ff", true},
        {"50000A02 0002", true},   {"80012345 0000FFFF", true},
        {"D0012345 0001", true},   {"D4000000 0001", false},
        {"d7000000 0001", false},  {"1F800000 0001", false},
        {"A5000000 0001", false},  {"80012345 03E", false},
        {"80012345 03E7F", false}, {"80012345  03E7", false},
        {"8001234G 03E7", false},  {"80012345 ????", false},
        {"80012345", false},       {"", false},
        {"80012345+03E7", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(isApplicableCodeLine(QString::fromUtf8(c.line)), c.applicable);
    }
}

TEST(FillValue, RunsTakeTheirDigits) {
    struct Case {
        const char* label;
        QStringList lines;
        quint32 value;
        std::optional<QStringList> filled;
    } const cases[] = {
        {"two digits", {"800B1234 00??"}, 0x1F, QStringList{"800B1234 001F"}},
        {"four digits, every line",
         {"80000000 ????", "80000002 ????"},
         0x3e7,
         QStringList{"80000000 03E7", "80000002 03E7"}},
        {"lines without runs kept",
         {"D0000000 0001", "80000000 ??00"},
         5,
         QStringList{"D0000000 0001", "80000000 0500"}},
        {"too large for the run", {"800B1234 00??"}, 0x100, std::nullopt},
        {"eight digits", {"80000000 ????????"}, 0xFFFFFFFF, QStringList{"80000000 FFFFFFFF"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(fillValue(c.lines, c.value), c.filled);
    }
    EXPECT_FALSE(needsValue({"A", {"80000000 0001"}, {}, false}));
    // The run is in the second line, so looking at the first line alone would miss it.
    EXPECT_TRUE(needsValue({"A", {"80000000 0001", "80000002 ??01"}, {}, false}));
}

// The "0x" prefix alone selects hex. Blanks around the number are ignored, and a text that is no
// number gives no value instead of 0, which would be a valid choice.
TEST(OptionValue, DecimalOrHex) {
    EXPECT_EQ(optionValue(QStringLiteral("12")), 12u);
    EXPECT_EQ(optionValue(QStringLiteral("0x1F")), 0x1Fu);
    EXPECT_EQ(optionValue(QStringLiteral(" 7 ")), 7u);
    // Without the prefix this is read as decimal, where F is not a digit.
    EXPECT_EQ(optionValue(QStringLiteral("1F")), std::nullopt);
    EXPECT_EQ(optionValue(QString()), std::nullopt);
}

// The second argument holds lines of RetroArch's settings. A folder named there is added to the
// four standard ones and replaces none of them.
TEST(EmulatorCheatFolders, HomeAndConfiguredFolder) {
    const QString home = QStringLiteral("/home/player");
    const QStringList standard{"/home/player/.config/retroarch/cheats",
                               "/home/player/.local/share/duckstation/cheats",
                               "/home/player/.pcsxr/cheats", "/home/player/.epsxe/cheats"};
    EXPECT_EQ(emulatorCheatFolders(home, {}), standard);
    // The word "default" stands for no folder of the user's own, so it must not turn into a path.
    EXPECT_EQ(emulatorCheatFolders(home, {"cheat_database_path = \"default\""}), standard);
    // The setting is found after an unrelated line, "~" becomes the home folder and the closing
    // slash goes. The folder takes its place directly behind RetroArch's standard one.
    EXPECT_EQ(emulatorCheatFolders(
                  home, {"video_driver = \"gl\"", "cheat_database_path = \"~/games/cheats/\""}),
              (QStringList{"/home/player/.config/retroarch/cheats", "/home/player/games/cheats",
                           "/home/player/.local/share/duckstation/cheats",
                           "/home/player/.pcsxr/cheats", "/home/player/.epsxe/cheats"}));
    EXPECT_EQ(emulatorCheatFolders(
                  home, {"cheat_database_path = \"/home/player/.config/retroarch/cheats\""}),
              standard)
        << "the configured folder is the standard one";
}

// Only names ending in ".cht" or ".txt" are taken, in either case, so "Collection" and "cover.png"
// drop out. Within a folder the order ignores case: "b (USA).cht" comes before "SLUS_000.01.txt",
// where a plain byte order would put the capital S first.
TEST(CheatFiles, ListedByNameAndFiltered) {
    QTemporaryDir first;
    QTemporaryDir second;
    ASSERT_TRUE(first.isValid() && second.isValid());
    for (const auto& [dir, name] : {std::pair{&first, "b (USA).cht"},
                                    {&first, "A (Japan).CHT"},
                                    {&first, "SLUS_000.01.txt"},
                                    {&first, "Collection"},
                                    {&first, "cover.png"},
                                    {&second, "SLUS-00001.cht"}}) {
        // The files stay empty, since listing goes by name. Each one is closed when its QFile goes
        // out of scope.
        QFile f(dir->filePath(QString::fromUtf8(name)));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    // The list holds a folder that does not exist, which adds nothing, and the first folder again
    // with a closing slash, which must not list its files twice.
    const auto files = cheatFiles({first.path(), second.filePath("missing"), second.path(),
                                   first.path() + QStringLiteral("/")});
    // Folder order outranks name order: the second folder's file comes last whatever its name.
    std::vector<CollectionFile> expected{
        {"A (Japan).CHT", first.filePath("A (Japan).CHT")},
        {"b (USA).cht", first.filePath("b (USA).cht")},
        {"SLUS_000.01.txt", first.filePath("SLUS_000.01.txt")},
        {"SLUS-00001.cht", second.filePath("SLUS-00001.cht")},
    };
    EXPECT_EQ(files, expected);

    // A collection folder gives its ".cht" files first, not its notes; one that is also a cheat
    // folder is listed once, with the cheat folders.
    QTemporaryDir collection;
    // The ".txt" file is left out here, although the same ending is accepted in a cheat folder
    // above.
    for (const char* name : {"Mine.cht", "notes.txt", "Codes"}) {
        QFile f(collection.filePath(QString::fromUtf8(name)));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    std::vector<CollectionFile> withCollection{{"Mine.cht", collection.filePath("Mine.cht")}};
    withCollection.insert(withCollection.end(), expected.begin(), expected.end());
    // The second folder is in both arguments. Its file has to keep its place at the end and not
    // move to the front with the collection's.
    EXPECT_EQ(cheatFiles({first.path(), second.path()}, {collection.path(), second.path()}),
              withCollection);

    struct Case {
        const char* text;
        // The result holds positions in the file list, not the files. The search ignores case, and
        // an empty text keeps everything: "slus" gives 2 and 3, but "SLUS-" gives just 3, because
        // the name at 2 has an underscore there.
        std::vector<qsizetype> kept;
    } const cases[] = {
        {"", {0, 1, 2, 3}}, {"usa", {1}}, {"slus", {2, 3}}, {"SLUS-", {3}}, {"zzz", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(filterFiles(files, QString::fromUtf8(c.text)), c.kept);
    }
}

// Both lists share one file, so this goes through the disk: joined, written, read back and split
// again. The note and the empty last line of the "both" case have to survive, as lines are kept
// whether or not they are codes.
TEST(CodeTextLists, BothListsRoundTrip) {
    struct Case {
        const char* label;
        QStringList normal;
        QStringList automatic;
    } const cases[] = {
        {"both", {"80000000 0001", "'note", ""}, {"D0000000 0001", "80000002 0002"}},
        {"automatic only", {}, {"80000002 0002"}},
        {"normal only", {"80000000 0001"}, {}},
        {"empty", {}, {}},
    };
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // The label serves as the file name, so no case reads what another one wrote.
        const QString path = dir.filePath(QString::fromUtf8(c.label) + ".txt");
        ASSERT_TRUE(writeTextFileLines(path, codeTextLines(c.normal, c.automatic)).ok);
        const TextFileLines read = readTextFileLines(path);
        ASSERT_EQ(read.problem, TextFileProblem::None);
        const CodeTextLists lists = splitCodeText(read.lines);
        EXPECT_EQ(lists.normal, c.normal);
        EXPECT_EQ(lists.automatic, c.automatic);
    }
    EXPECT_EQ(codeTextLines({"80000000 0001"}, {}), QStringList{"80000000 0001"})
        << "a file without automatic lines is an ordinary code text file";
    // A line in brackets is not enough to start the automatic part; it stays an ordinary line and
    // is counted.
    EXPECT_EQ(splitCodeText({"80000000 0001", "[無限]"}).normal.size(), 2)
        << "a file without the marker is all normal lines";
    // The missing folder is not created for the caller, who learns of the failure from the result.
    EXPECT_FALSE(writeTextFileLines(dir.filePath("no-such-folder/x.txt"), {"a"}).ok);
}

} // namespace
} // namespace tobimaru
