// The real program, run headless on scripts in directories of generated
// pictures: start-up, the catalogue GIF.DTA, the main menu and its commands.
#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/catalogue_file.h"
#include "tests/support/run_program.h"
#include "tools/lib/gif_encoder.h"

namespace {

using namespace test_support;
namespace fs = std::filesystem;

// Path of the built program, given by the build as KAVELO_BINARY.
const std::string Kavelo = KAVELO_BINARY;

using Record = CatalogueRecord;

// Rows are 1-based: each pass moves past one newline, so row 2 of "a\nb\nc" starts at index 2 and
// gives "b".
std::string Line(const std::string& dump, int row) {
    size_t start = 0;
    for (int r = 1; r < row; ++r) start = dump.find('\n', start) + 1;
    return dump.substr(start, dump.find('\n', start) - start);
}

// `count` cells of a dump line from column `column` (1-based); the dump is
// UTF-8, a character a cell.
std::string Cells(const std::string& line, int column, int count) {
    size_t start = 0;
    for (int c = 1; c < column && start < line.size(); ++c) {
        do ++start;
        while (start < line.size() && (line[start] & 0xC0) == 0x80);
    }
    size_t end = start;
    for (int c = 0; c < count && end < line.size(); ++c) {
        do ++end;
        while (end < line.size() && (line[end] & 0xC0) == 0x80);
    }
    return line.substr(start, end - start);
}

// Whether the text dump of a run shows `text`.
bool Shows(const std::string& dump, const std::string& text) {
    return dump.find(text) != std::string::npos;
}

// The name field the tests expect in every unused catalogue record.
const std::string Marker = "\xfe       ";
// Padded with spaces to 32 characters, as a typed description is read back from the catalogue.
const std::string Sunset = "Sunset" + std::string(26, ' ');

class ProgramTest : public ::testing::Test {
protected:
    TempDir dir;
    // Runs the program headless in the temporary directory and checks its exit code, printing its
    // output when the code differs.
    RunResult Run(const std::string& script, const std::vector<std::string>& environment = {},
                  int exitCode = 0) {
        auto result = RunHeadless(Kavelo, dir.path(), script, environment);
        EXPECT_EQ(result.exitCode, exitCode) << result.output;
        return result;
    }
    // GIF.DTA is the catalogue the program keeps in the picture directory.
    std::string Catalogue() { return ReadFile(dir.path() / "GIF.DTA"); }
    std::string Dump(const std::string& name) { return ReadFile(dir.path() / name); }
};

TEST_F(ProgramTest, FirstRunCreatesTheCatalogue) {
    WritePicture(dir.path() / "CAT.GIF", 40, 30, 16);
    // A lower-case file name comes back upper case and padded to eight characters.
    WritePicture(dir.path() / "dog.gif", 320, 200, 256);
    Run("key Enter\ndump text menu.txt\n");

    const auto catalogue = Catalogue();
    ASSERT_EQ(catalogue.size(), CatalogueBytes);
    const auto cat = ReadRecord(catalogue, 1);
    EXPECT_EQ(cat.name, "CAT     ");
    EXPECT_EQ(cat.width, 40);
    EXPECT_EQ(cat.height, 30);
    EXPECT_EQ(cat.colours, 16);
    EXPECT_EQ(cat.description, "No Description Available   ");
    const auto dog = ReadRecord(catalogue, 2);
    EXPECT_EQ(dog.name, "DOG     ");
    EXPECT_EQ(dog.colours, 256);
    // Every record after the two pictures, up to 255, holds the unused marker.
    for (int k = 3; k <= 255; ++k) EXPECT_EQ(ReadRecord(catalogue, k).name, Marker) << k;

    const auto menu = Dump("menu.txt");
    EXPECT_EQ(Line(menu, 1).substr(0, 26), " Show  Print  Directory  I");
    // Row 24, from column 34, shows the picture count.
    EXPECT_EQ(Cells(Line(menu, 24), 34, 11), "   2 GIF's ");
}

TEST_F(ProgramTest, DescriptionsSurviveChangesToTheDirectory) {
    struct Case {
        std::string name;
        std::vector<std::string> before;  // pictures present when the description is typed
        std::vector<std::string> after;   // pictures present at the restart
        // Positions are 1-based; the cases move CAT by adding, removing or keeping a picture that
        // sorts before it.
        int typedAt, foundAt;             // CAT's position then and now
    };
    const Case cases[] = {
        {"restart", {"CAT", "DOG"}, {"CAT", "DOG"}, 1, 1},
        {"new picture sorting before", {"CAT", "DOG"}, {"BEE", "CAT", "DOG"}, 1, 2},
        {"deleted picture before", {"AAA", "CAT", "DOG"}, {"CAT", "DOG"}, 2, 1},
        {"unreadable picture before", {"BAD", "CAT"}, {"BAD", "CAT"}, 2, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir here;
        // BAD.GIF holds plain text, so its header cannot be read.
        auto put = [&here](const std::string& name) {
            if (name == "BAD")
                WriteFile(here.path() / "BAD.GIF", "this is not a picture");
            else
                WritePicture(here.path() / (name + ".GIF"), 16, 8);
        };
        for (const auto& name : c.before) put(name);
        std::string script = "key Enter\nkey I\n";
        for (int i = 1; i < c.typedAt; ++i) script += "key Right\n";
        script += "key Enter\ntype Sunset\nkey Enter\nkey Esc\n";
        ASSERT_EQ(RunHeadless(Kavelo, here.path(), script).exitCode, 0);
        ASSERT_EQ(ReadRecord(ReadFile(here.path() / "GIF.DTA"), c.typedAt).description, Sunset);

        // The directory is changed between runs; the two restarts must find CAT's description
        // under its new position.
        for (const auto& name : c.before) fs::remove(here.path() / (name + ".GIF"));
        for (const auto& name : c.after) put(name);
        ASSERT_EQ(RunHeadless(Kavelo, here.path(), "key Enter\n").exitCode, 0);
        // The description survives a second restart too.
        ASSERT_EQ(RunHeadless(Kavelo, here.path(), "key Enter\n").exitCode, 0);
        const auto catalogue = ReadFile(here.path() / "GIF.DTA");
        ASSERT_EQ(catalogue.size(), CatalogueBytes);
        const auto cat = ReadRecord(catalogue, c.foundAt);
        EXPECT_EQ(cat.name, "CAT     ");
        EXPECT_EQ(cat.description, Sunset);
        // An unreadable file keeps record 1 with the unused marker, width 0 and a message as its
        // description.
        if (c.name == "unreadable picture before") {
            const auto bad = ReadRecord(catalogue, 1);
            EXPECT_EQ(bad.name, Marker);
            EXPECT_EQ(bad.width, 0);
            EXPECT_EQ(bad.description, "Unable to read file header.");
        }
    }
}

TEST_F(ProgramTest, EscInTheDescriptionBoxKeepsTheOldOne) {
    WritePicture(dir.path() / "CAT.GIF", 16, 8);
    // Rain is typed, then Esc closes the box, so the record keeps its default description.
    Run("key Enter\nkey I\nkey Enter\ntype Rain\nkey Esc\ndump text info.txt\nkey Esc\n");
    EXPECT_EQ(ReadRecord(Catalogue(), 1).description,
              "No Description Available" + std::string(8, ' '));
    // The list's info line shows the picture's record.
    EXPECT_TRUE(Shows(Line(Dump("info.txt"), 1),
                      " CAT      16 x 8 in 16 colors.       No Description Available"));
}

TEST_F(ProgramTest, TheInfoLineShowsATypedDescription) {
    WritePicture(dir.path() / "CAT.GIF", 16, 8);
    Run("key Enter\nkey I\nkey Enter\ntype Sunset\nkey Enter\ndump text info.txt\nkey Esc\n");
    EXPECT_TRUE(Shows(Line(Dump("info.txt"), 1), "16 colors.       " + Sunset + "      "));
}

TEST_F(ProgramTest, ThreeHundredPicturesGiveTheLimitWarning) {
    // Three hundred copies of one tiny two-colour picture, named P000 to P299.
    std::vector<uint8_t> bytes;
    gifenc::Image image{2, 2, {0, 1, 1, 0}, {{0, 0, 0}, {255, 255, 255}}};
    ASSERT_TRUE(gifenc::Encode(image, {}, bytes));
    for (int i = 0; i < 300; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "P%03d.GIF", i);
        gifenc::WriteFile((dir.path() / name).string(), bytes);
    }
    Run("key Enter\ndump text menu.txt\n");
    EXPECT_EQ(Cells(Line(Dump("menu.txt"), 24), 22, 26), " Warning! - 254 Gif Limit ");
    const auto catalogue = Catalogue();
    // Only 254 pictures are catalogued: record 254 holds P253, the 254th name, and record 255 is
    // unused.
    EXPECT_EQ(ReadRecord(catalogue, 254).name, "P253    ");
    EXPECT_EQ(ReadRecord(catalogue, 255).name, Marker);
}

TEST_F(ProgramTest, DirectoryCommand) {
    WritePicture(dir.path() / "CAT.GIF", 16, 8);
    WritePicture(dir.path() / "DOG.GIF", 16, 8);
    fs::create_directory(dir.path() / "empty");
    // A path that does not exist gives the message and leaves the directory as it was; the empty
    // directory then shows 0 pictures and gets no catalogue.
    Run("key Enter\nkey D\ntype /no/such/place\nkey Enter\ndump text invalid.txt\nkey Esc\n"
        "dump text kept.txt\nkey D\ntype empty\nkey Enter\ndump text empty.txt\n");
    EXPECT_TRUE(Shows(Dump("invalid.txt"), "Invalid Path. Press Esc."));
    EXPECT_EQ(Cells(Line(Dump("kept.txt"), 24), 34, 11), "   2 GIF's ");
    EXPECT_EQ(Cells(Line(Dump("empty.txt"), 24), 34, 11), "   0 GIF's ");
    EXPECT_FALSE(fs::exists(dir.path() / "empty" / "GIF.DTA"));
}

TEST_F(ProgramTest, AltKeysInAPickListJumpToAnotherCommand) {
    WritePicture(dir.path() / "CAT.GIF", 16, 8);
    WritePicture(dir.path() / "DOG.GIF", 24, 8);
    // S opens the Show pick list and Right moves to DOG; Alt+P jumps to Print on the same picture,
    // then Alt+X brings up the closing notice, which Enter does not close.
    Run("key Enter\nkey S\nkey Right\nkey Alt+P\ndump text print.txt\nkey Alt+X\ndump text "
        "notice.txt\n"
        "key Enter\ndump text still.txt\nkey Esc\ndump text bye.txt\n");
    const auto print = Dump("print.txt");
    EXPECT_TRUE(Shows(print, "\u2561 print \u255e"));
    EXPECT_TRUE(Shows(Line(print, 1), " DOG      24 x 8"));
    EXPECT_TRUE(Shows(Dump("notice.txt"), "Thank you for using KAVELO"));
    // Only Esc or a mouse button closes the notice.
    EXPECT_TRUE(Shows(Dump("still.txt"), "Thank you for using KAVELO"));
}

TEST_F(ProgramTest, OptionsAndModeOpenOnTheCurrentItem) {
    WritePicture(dir.path() / "CAT.GIF", 16, 8);
    // Down and Enter change the Options choice, so the second time Options opens on Zip Up; Mode
    // opens on Smart.
    Run("key Enter\nkey O\ndump attributes options1.hex\ndump text options1.txt\nkey Down\nkey "
        "Enter\n"
        "key O\ndump attributes options2.hex\ndump text options2.txt\nkey Esc\n"
        "key M\ndump attributes mode.hex\ndump text mode.txt\nkey Esc\n");
    struct Case {
        std::string text, attributes, item;
    };
    const Case cases[] = {{"options1.txt", "options1.hex", "Replace"},
                          {"options2.txt", "options2.hex", "Zip Up"},
                          {"mode.txt", "mode.hex", "Smart"}};
    for (const auto& c : cases) {
        const auto text = Dump(c.text), attributes = Dump(c.attributes);
        bool highlighted = false;
        // Only rows 2 to 24 of lines with the double vertical border are searched.
        for (int row = 2; row <= 24; ++row) {
            const auto line = Line(text, row);
            const auto at = line.find(" " + c.item);
            // The current item is yellow on magenta.
            if (at != std::string::npos && line.find("\u2551") != std::string::npos) {
                // The column is counted in characters, not bytes; the item starts one cell after
                // its leading space, and the attribute dump takes two hex digits a cell: a space
                // at column 10 gives substr(22, 2).
                const auto column =
                    std::count_if(line.begin(), line.begin() + static_cast<long>(at),
                                  [](char ch) { return (ch & 0xC0) != 0x80; });
                highlighted =
                    Line(attributes, row).substr(static_cast<size_t>(column + 1) * 2, 2) == "5E";
            }
        }
        EXPECT_TRUE(highlighted) << c.item;
    }
}

// The two thresholds the README gives: the screen buffers (refused at start)
// and the picture pages (the sorry box, then an end on an error).
TEST_F(ProgramTest, TooLittleMemoryShowsOnlyTheSorryBox) {
    WritePicture(dir.path() / "CAT.GIF", 16, 8);
    // With 127999 bytes the program ends with code 1 after showing only the sorry box, which Enter
    // does not close, and writes no catalogue.
    Run("dump text sorry.txt\nkey Enter\ndump text still.txt\nkey Esc\n", {"KAVELO_MEMORY=127999"},
        1);
    const auto sorry = Dump("sorry.txt");
    EXPECT_TRUE(Shows(sorry, "Not Enough Memory For KAVELO"));
    EXPECT_FALSE(Shows(sorry, "Show"));
    EXPECT_TRUE(Shows(Dump("still.txt"), "SORRY"));
    EXPECT_FALSE(fs::exists(dir.path() / "GIF.DTA"));
}

TEST_F(ProgramTest, MemoryThresholds) {
    WritePicture(dir.path() / "CAT.GIF", 16, 8);
    struct Case {
        const char* memory;
        int exitCode;
        const char* message;  // on standard error; "" for none
        bool sorryBox;
    };
    // Below 16000 the program refuses at start with code 2 and no screen; from 16000 to 143999 it
    // shows the sorry box and ends with 1; 144000 runs normally with no output.
    const Case cases[] = {
        {"15999", 2, "the screen buffers need 16000 bytes", false},
        {"16000", 1, "the picture pages need 144000 bytes", true},
        {"143999", 1, "the picture pages need 144000 bytes", true},
        {"144000", 0, "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.memory);
        fs::remove(dir.path() / "shown.txt");
        const auto result = Run("dump text shown.txt\nkey Esc\n",
                                {std::string("KAVELO_MEMORY=") + c.memory}, c.exitCode);
        EXPECT_NE(result.output.find(c.message), std::string::npos) << result.output;
        if (c.exitCode == 0) {
            EXPECT_TRUE(result.output.empty()) << result.output;
        }
        // The dump exists only when the screen was shown, that is, the exit code is not 2.
        EXPECT_EQ(fs::exists(dir.path() / "shown.txt"), c.exitCode != 2);
        if (c.exitCode != 2) {
            EXPECT_EQ(Shows(Dump("shown.txt"), "Not Enough Memory For KAVELO"), c.sorryBox);
        }
    }
}

TEST_F(ProgramTest, ThePrinterReceivesTheDefaultsAtStart) {
    WritePicture(dir.path() / "CAT.GIF", 16, 8);
    const auto printer = dir.path() / "printer.out";
    Run("key Enter\n", {"KAVELO_PRINTER=" + printer.string()});
    // The whole start-up byte sequence is compared.
    EXPECT_EQ(ReadFile(printer),
              "\x1b*v90A\x1b*v88B\x1b*v85C\x1b*v0I\x1b*v4A\x1b*v4B\x1b*v6C\x1b*v7I");
    // A regular file is appended to, never truncated.
    Run("key Enter\n", {"KAVELO_PRINTER=" + printer.string()});
    // The sequence is 43 bytes, so two runs appended to the same file give 86.
    EXPECT_EQ(ReadFile(printer).size(), 86u);
}

TEST_F(ProgramTest, NoPicturesLeavesTheCatalogueAlone) {
    Run("key Enter\ndump text menu.txt\nkey S\ndump text sorry.txt\nkey Esc\n");
    EXPECT_EQ(Cells(Line(Dump("menu.txt"), 24), 34, 11), "   0 GIF's ");
    EXPECT_TRUE(Shows(Dump("sorry.txt"), "Sorry, No Gif's Found in Current Directory. Press Esc."));
    EXPECT_FALSE(fs::exists(dir.path() / "GIF.DTA"));
}

// Each bad setting is named on standard error with exit code 2, before
// anything is shown (the script's first dump is never taken).
TEST_F(ProgramTest, BadSettingsEndBeforeAnythingIsShown) {
    WritePicture(dir.path() / "CAT.GIF", 16, 8);
    // Read-only with mode 0444, for the "may not be written" case.
    const auto readOnly = dir.path() / "read-only.pcl";
    WriteFile(readOnly, "");
    ::chmod(readOnly.c_str(), 0444);
    // A single 5000-character line is over the 4096 limit, as is the unending line read from
    // /dev/zero.
    WriteFile(dir.path() / "long.txt", std::string(5000, 'x') + "\n");
    struct Case {
        std::string setting;
        std::string message;
    };
    const Case cases[] = {
        {"KAVELO_MEMORY=15999", "the screen buffers need 16000 bytes"},
        {"KAVELO_MEMORY=lots", "KAVELO_MEMORY must be a number"},
        {"KAVELO_SPEED=1e-30", "KAVELO_SPEED must be a plain decimal"},
        {"KAVELO_SPEED=0x10", "KAVELO_SPEED must be a plain decimal"},
        {"KAVELO_SPEED= 1", "KAVELO_SPEED must be a plain decimal"},
        {"KAVELO_SPEED=0.001", "from 0.01 to 1000"},
        {"KAVELO_SPEED=1000.5", "from 0.01 to 1000"},
        {"KAVELO_SPEED=-1", "KAVELO_SPEED must be a plain decimal"},
        {"KAVELO_SCRIPT=" + dir.path().string(), "is a directory, not a script"},
        {"KAVELO_SCRIPT=/no/such/script", "KAVELO_SCRIPT: cannot read /no/such/script"},
        {"KAVELO_SCRIPT=/dev/zero", "script line 1: longer than 4096 characters"},
        {"KAVELO_SCRIPT=" + (dir.path() / "long.txt").string(), "longer than 4096"},
        {"KAVELO_PRINTER=/no/such/directory/printer", "does not exist, nor does its directory"},
        {"KAVELO_PRINTER=" + dir.path().string(), "is a directory, not a printer"},
        {"KAVELO_PRINTER=" + readOnly.string(), "may not be written"},
        {"KAVELO_FRONTEND=teletype", "KAVELO_FRONTEND must be"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.setting);
        const auto result = Run("dump text shown.txt\n", {c.setting}, 2);
        EXPECT_NE(result.output.find("kavelo: "), std::string::npos) << result.output;
        EXPECT_NE(result.output.find(c.message), std::string::npos) << result.output;
        EXPECT_FALSE(fs::exists(dir.path() / "shown.txt"));
    }
}

// A close signal that comes before the program has done anything, even
// before its own code runs, ends it as asked (exit code 0, nothing shown),
// not by the signal. The test holds the signal back from the moment the
// program starts: the program is started with it blocked and sent it at once,
// so that it is pending when the program's first instruction runs.
TEST_F(ProgramTest, ACloseSignalAtTheStartEndsTheProgramAsAsked) {
    WritePicture(dir.path() / "CAT.GIF", 16, 8);
    WriteFile(dir.path() / "script.txt", "dump text shown.txt\nkey Enter\n");
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
        for (int run = 0; run < 3; ++run) {
            SCOPED_TRACE(std::string(sigabbrev_np(signal)) + " " + std::to_string(run));
            // The signal is blocked in this thread before the spawn, so the child inherits it
            // blocked and it stays pending; the mask is restored right after.
            sigset_t held, before;
            sigemptyset(&held);
            sigaddset(&held, signal);
            ASSERT_EQ(pthread_sigmask(SIG_BLOCK, &held, &before), 0);
            const pid_t pid =
                SpawnProgram(Kavelo, {}, dir.path(),
                             {"KAVELO_FRONTEND=headless",
                              "KAVELO_SCRIPT=" + (dir.path() / "script.txt").string()},
                             dir.path() / "output.txt");
            pthread_sigmask(SIG_SETMASK, &before, nullptr);
            ASSERT_GT(pid, 0);
            ASSERT_EQ(kill(pid, signal), 0);
            int status = 0;
            ASSERT_EQ(waitpid(pid, &status, 0), pid);
            const std::string output = ReadFile(dir.path() / "output.txt");
            // The program must have ended by exit, not by the signal, with code 0, before dumping
            // the screen or writing a catalogue.
            ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status) << output;
            EXPECT_EQ(WEXITSTATUS(status), 0) << output;
            EXPECT_FALSE(fs::exists(dir.path() / "shown.txt"));
            EXPECT_FALSE(fs::exists(dir.path() / "GIF.DTA"));
        }
    }
}

// Settings at their edges are taken.
TEST_F(ProgramTest, GoodSettingsAtTheirEdgesAreTaken) {
    WritePicture(dir.path() / "CAT.GIF", 16, 8);
    // Each edge is taken: speed 0, both speed limits, a trailing decimal point, the memory
    // minimum, and a printer file that does not exist yet.
    const std::vector<std::string> settings = {
        "KAVELO_SPEED=0",
        "KAVELO_SPEED=0.01",
        "KAVELO_SPEED=1000",
        "KAVELO_SPEED=2.",
        "KAVELO_MEMORY=144000",
        "KAVELO_PRINTER=" + (dir.path() / "new.pcl").string(),  // a new file is created
    };
    for (const std::string& setting : settings) {
        SCOPED_TRACE(setting);
        fs::remove(dir.path() / "shown.txt");
        Run("dump text shown.txt\nkey Enter\n", {setting});
        EXPECT_TRUE(fs::exists(dir.path() / "shown.txt"));
    }
}

// A comment extension of 8 MB in one-byte sub-blocks, before the image: the
// catalogue's header read at start-up and the load both read it through the
// read-ahead, not one file read per sub-block. The bound is generous (a
// machine shared with other work); it took over ten seconds when each
// sub-block was a read of its own.
TEST_F(ProgramTest, AHugeCommentExtensionLoadsQuickly) {
    const auto plain = dir.path() / "plain.gif";
    WritePicture(plain, 16, 8, 16);
    std::string file = ReadFile(plain);
    fs::remove(plain);
    // The image separator follows the 13-byte GIF header and a 16-entry colour table of 3 bytes
    // each: 13 + 48 = 61.
    const std::size_t image = 13 + 3 * 16;  // after the header and the global colour table
    ASSERT_EQ(file[image], ',');
    // The GIF comment extension label follows the extension introducer.
    std::string comment = "\x21\xfe";
    // Each sub-block is one length byte and one data byte: 4 Mi sub-blocks of two bytes make 8
    // MiB.
    for (int i = 0; i < 4 * 1024 * 1024; ++i) comment += "\x01X";
    // A zero-length sub-block ends the extension.
    comment += '\0';
    file.insert(image, comment);
    WriteFile(dir.path() / "BIG.GIF", file);

    const auto begin = std::chrono::steady_clock::now();
    // S and Enter show the first picture, BIG; the dump is taken while it is still on screen.
    Run("key Enter\nkey S\nkey Enter\ndump text shown.txt\nkey Esc\nkey Esc\n");
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    EXPECT_LT(seconds, 8.0);
    // A width of 16 in the record shows the header was read past the comment.
    EXPECT_EQ(ReadRecord(Catalogue(), 1).width, 16);
    EXPECT_FALSE(Shows(Dump("shown.txt"), "Show"));  // the picture, not the menu, was shown
}

}  // namespace
