// The real program's command line, headless: a directory or a picture to
// start on, the arguments it refuses, "~" in the Directory command, and the
// catalogue printed for other tools (--catalogue, --json).
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/run_program.h"
#include "tools/lib/gif_encoder.h"

namespace {

using namespace test_support;
namespace fs = std::filesystem;

const std::string Kavelo = KAVELO_BINARY;

// Builds a palette of `colours` grey-green entries and cycles the pixel indices through them, so
// each colour is used once the picture has at least that many pixels; for 40 x 30 with 16 colours
// the 1200 pixels run 0..15 over and over.
void WritePicture(const fs::path& path, int width, int height, int colours) {
    gifenc::Image image{width, height, std::vector<uint8_t>(size_t(width) * height), {}};
    for (int i = 0; i < colours; ++i) image.palette.push_back({uint8_t(i), uint8_t(i), 0});
    for (size_t i = 0; i < image.pixels.size(); ++i) image.pixels[i] = uint8_t(i % colours);
    ASSERT_TRUE(gifenc::EncodeToFile(path.string(), image));
}

// Rows count from 1: it skips row-1 newlines, then takes the text up to the next one. Row 24 is
// the status row that holds the "GIF's" count.
std::string Line(const std::string& dump, int row) {
    size_t start = 0;
    for (int r = 1; r < row; ++r) start = dump.find('\n', start) + 1;
    return dump.substr(start, dump.find('\n', start) - start);
}

bool Shows(const std::string& dump, const std::string& text) {
    return dump.find(text) != std::string::npos;
}

// Every file under `root` with its contents, to see that a run wrote nothing.
std::vector<std::pair<std::string, std::string>> Snapshot(const fs::path& root) {
    // Only regular files are kept, so directories and symlinks never make two snapshots differ.
    std::vector<std::pair<std::string, std::string>> files;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        if (entry.is_regular_file()) files.emplace_back(entry.path(), ReadFile(entry.path()));
    }
    // Sorting by path makes two snapshots equal whatever order the directory iterator gives.
    std::sort(files.begin(), files.end());
    return files;
}

// Each test gets a fresh start directory whose "pics" folder holds three pictures and one file
// that is no picture.
class CommandLineTest : public ::testing::Test {
protected:
    TempDir dir;  // where the program is started
    // Initialised from `dir`, which is declared first and so is constructed first.
    fs::path pics = dir.path() / "pics";

    void SetUp() override {
        fs::create_directory(pics);
        WritePicture(pics / "CAT.GIF", 40, 30, 16);
        WritePicture(pics / "Holiday Photos.gif", 64, 48, 4);
        WritePicture(pics / "ZEBRA.GIF", 20, 10, 2);
        WriteFile(pics / "notes.txt", "not a picture\n");
    }

    // The script file is rewritten on each call. The headless front end and script come first, and
    // the caller's settings are appended after them. The program runs in `dir`, so dump paths in a
    // script land there.
    RunResult Run(const std::vector<std::string>& arguments, const std::string& script,
                  const std::vector<std::string>& environment = {}) {
        WriteFile(dir.path() / "script.txt", script);
        std::vector<std::string> env{"KAVELO_FRONTEND=headless",
                                     "KAVELO_SCRIPT=" + (dir.path() / "script.txt").string()};
        env.insert(env.end(), environment.begin(), environment.end());
        return RunProgram(Kavelo, arguments, dir.path(), env);
    }
    // Reads a file that a script's dump command wrote, by its path relative to the start
    // directory.
    std::string Dump(const std::string& name) { return ReadFile(dir.path() / name); }
};

TEST_F(CommandLineTest, APathChoosesWhereToStart) {
    // A picture is shown at once in the full view, and Esc leaves it for the
    // pick list; anything else starts with the sign-on, which a key closes.
    struct Case {
        const char* name;
        std::string argument;
        const char* key;      // what leads past the first screen
        const char* title;    // the box open then; nullptr: the menu bar alone
        const char* infoRow;  // the picture the pick list's top row describes
    };
    const Case cases[] = {
        {"directory", "pics", "Enter", nullptr, nullptr},
        {"absolute directory", pics.string() + "/", "Enter", nullptr, nullptr},
        {"picture", "pics/ZEBRA.GIF", "Esc", "\u2561 show \u255e",
         " ZEBRA    20 x 10 in 2 colors."},
        {"aliased picture", pics.string() + "/Holiday Photos.gif", "Esc", "\u2561 show \u255e",
         " HOLIDA~1 64 x 48 in 4 colors."},
        {"a file that is no picture", "pics/notes.txt", "Enter", nullptr, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Removed before each case, so the check below shows that this run wrote it and not an
        // earlier case.
        fs::remove(pics / "GIF.DTA");
        const auto result =
            Run({c.argument}, "key " + std::string(c.key) + "\ndump text start.txt\n");
        ASSERT_EQ(result.exitCode, 0) << result.output;
        const auto screen = Dump("start.txt");
        // The pictures of the folder are listed, its catalogue written there.
        EXPECT_TRUE(Shows(Line(screen, 24), "   3 GIF's ")) << screen;
        EXPECT_TRUE(fs::exists(pics / "GIF.DTA"));
        // The catalogue belongs to the folder of the pictures, not to the directory the program
        // was started in.
        EXPECT_FALSE(fs::exists(dir.path() / "GIF.DTA"));
        if (c.title == nullptr) {
            EXPECT_FALSE(Shows(screen, "\u2561 show \u255e")) << screen;
        } else {
            EXPECT_TRUE(Shows(screen, c.title)) << screen;
            // rfind with position 0 only matches at the start, so this checks that row 1 begins
            // with the info text.
            EXPECT_EQ(Line(screen, 1).rfind(c.infoRow, 0), 0u) << screen;
        }
    }
}

TEST_F(CommandLineTest, BadArgumentsEndWithExitCodeTwo) {
    struct Case {
        std::vector<std::string> arguments;
        const char* message;
    };
    const Case cases[] = {
        {{"missing"}, "no such directory or file: 'missing'"},
        {{"pics", "pics/CAT.GIF"}, "one directory or picture only"},
        {{"--bogus"}, "unknown option '--bogus'"},
        {{"--catalogue", "pics/CAT.GIF"}, "--catalogue takes a directory"},
        {{"--help", "--bogus"}, "--help takes no other argument, not '--bogus'"},
        {{"--version", "x"}, "--version takes no other argument, not 'x'"},
        {{"pics", "--help"}, "--help takes no other argument, not 'pics'"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        // Taken before the run so the comparison below shows that no file in pics was created,
        // changed or removed.
        const auto before = Snapshot(pics);
        const auto result = Run(c.arguments, "dump text shown.txt\n");
        EXPECT_EQ(result.exitCode, 2);
        EXPECT_TRUE(Shows(result.output, c.message)) << result.output;
        // Nothing was shown or written.
        EXPECT_FALSE(fs::exists(dir.path() / "shown.txt"));
        EXPECT_FALSE(fs::exists(dir.path() / "GIF.DTA"));
        EXPECT_EQ(Snapshot(pics), before);
    }
}

TEST_F(CommandLineTest, HelpNamesTheArguments) {
    // Run without the headless front end or a script: --help has to print and exit before any
    // screen is opened.
    const auto result = RunProgram(Kavelo, {"--help"}, dir.path(), {});
    EXPECT_EQ(result.exitCode, 0);
    for (const char* text : {"[DIRECTORY | FILE.gif]", "--catalogue [--json] [DIRECTORY]"})
        EXPECT_TRUE(Shows(result.output, text)) << text;
}

// How standard output is given to the program.
enum class Output { Closed, Full, File };

// Runs the program in `directory` with standard output as `output` says
// (a file "out.txt" there for File) and standard error into "err.txt" there.
int RunWithOutput(const std::vector<std::string>& arguments, const fs::path& directory,
                  Output output) {
    const std::string out = (directory / "out.txt").string();
    const std::string err = (directory / "err.txt").string();
    std::vector<char*> argv{const_cast<char*>(Kavelo.c_str())};
    for (const auto& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    // The child sets up its descriptors and replaces itself with the program, and the parent waits
    // for it.
    const pid_t pid = fork();
    if (pid == 0) {
        const int errFile = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(errFile, STDERR_FILENO);
        close(errFile);
        // Closing descriptor 1 frees it, and open takes the lowest free number, so /dev/full or
        // out.txt becomes standard output. In the Closed case nothing is opened and descriptor 1
        // stays closed.
        close(STDOUT_FILENO);
        if (output == Output::Full) open("/dev/full", O_WRONLY);
        if (output == Output::File) open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        // If chdir or execv fails, the child ends with 127, which matches neither expected exit
        // code.
        if (chdir(directory.c_str()) == 0) execv(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    // A run killed by a signal gives -1, so it never passes as 0 or 1.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Whatever is asked for on standard output, a closed or full one is a failed
// write: exit code 1 and the reason said, never a success; the closed one's
// number is taken by no file of the program's own, where the output would
// otherwise go.
TEST_F(CommandLineTest, AFailedWriteToStandardOutputEndsWithExitCodeOne) {
    const std::vector<std::vector<std::string>> requests{
        {"--catalogue", "pics"}, {"--catalogue", "--json", "pics"}, {"--help"}, {"--version"}};
    const struct {
        Output output;
        std::string reason;
    } outputs[]{{Output::Closed, "Bad file descriptor"}, {Output::Full, "No space left on device"}};
    for (const auto& arguments : requests) {
        for (const auto& [output, reason] : outputs) {
            // The label is the last argument and the reason, for example "pics No space left on
            // device".
            SCOPED_TRACE(arguments[arguments.size() - 1] + " " + reason);
            EXPECT_EQ(RunWithOutput(arguments, dir.path(), output), 1);
            EXPECT_EQ(ReadFile(dir.path() / "err.txt"),
                      "kavelo: cannot write to standard output: " + reason + "\n");
        }
        SCOPED_TRACE(arguments[arguments.size() - 1]);
        // The same request with a writable file must succeed. err.txt is truncated on each run, so
        // "" means nothing was said this time.
        EXPECT_EQ(RunWithOutput(arguments, dir.path(), Output::File), 0);
        EXPECT_EQ(ReadFile(dir.path() / "err.txt"), "");
        EXPECT_NE(ReadFile(dir.path() / "out.txt"), "");
    }
}

TEST_F(CommandLineTest, TheDirectoryCommandTakesTheHomeFolder) {
    // HOME points at the start directory, so "~/pics" names the folder of three pictures. "~"
    // names the start directory, which holds only the script and dumps and so no GIF.
    const auto home = "HOME=" + dir.path().string();
    for (const char* path : {"~/pics", "~"}) {
        SCOPED_TRACE(path);
        Run({}, "key Enter\nkey D\ntype " + std::string(path) + "\nkey Enter\ndump text d.txt\n",
            {home});
        const int count = std::string(path) == "~" ? 0 : 3;
        EXPECT_TRUE(Shows(Line(Dump("d.txt"), 24), "   " + std::to_string(count) + " GIF's "))
            << Dump("d.txt");
    }
}

// ---- The catalogue for other tools ------------------------------------------------

constexpr size_t RecordBytes = 48;
// 255 records of 48 bytes each: 255 x 48 = 12240.
constexpr size_t CatalogueBytes = 12240;

// A record as a DOS program left it: lengths first, and whatever the memory
// held after each string's length (here 'x's), never read.
void PutRecord(std::string& catalogue, int position, const std::string& name, int width, int height,
               int colours, const std::string& description) {
    // Every byte the strings don't cover stays 'x', so the reader must stop at each length byte.
    std::string record(RecordBytes, 'x');
    record[0] = char(name.size());
    record.replace(1, name.size(), name);
    // Width, height and colours are little-endian 16-bit words at offsets 9, 11 and 13; 40 is
    // stored as 28 00.
    for (const auto& [at, value] : {std::pair{9, width}, {11, height}, {13, colours}}) {
        record[at] = char(value & 0xFF);
        record[at + 1] = char(value >> 8);
    }
    record[15] = char(description.size());
    record.replace(16, description.size(), description);
    // Positions are 1-based: record 4 fills bytes 144 to 191.
    catalogue.replace(size_t(position - 1) * RecordBytes, RecordBytes, record);
}

class CatalogueReportTest : public CommandLineTest {
protected:
    void SetUp() override {
        CommandLineTest::SetUp();
        // Only the six-byte signature, so the report lists it with zero sizes and the header
        // message.
        WriteFile(pics / "broken.gif", "GIF89a");
        std::string catalogue(CatalogueBytes, '\0');
        // Every slot starts as a marker record; the records below then overwrite slots 1, 2 and 4,
        // and slot 3 stays a marker.
        for (int k = 1; k <= 255; ++k) PutRecord(catalogue, k, "\xfe       ", 0, 0, 0, "");
        // Code page 437 letters, a tab, a quote, a backslash and trailing blanks.
        PutRecord(catalogue, 1, "CAT     ", 40, 30, 16, "Caf\x82 au lait\tcat \"Tom\" \\ ");
        // The literal is split so that the hex escape stops before "5"; written as one literal,
        // "\x9b5" would be read as a single escape.
        PutRecord(catalogue, 2, "HOLIDA~1", 64, 48, 4,
                  "\x9b"
                  "5 beach\x01  ");
        // No GONE file exists, so the report must leave this record out.
        PutRecord(catalogue, 4, "GONE    ", 1, 1, 2, "a picture since deleted");
        WriteFile(pics / "GIF.DTA", catalogue);
    }
};

TEST_F(CatalogueReportTest, PrintsTheMergedCatalogueAndWritesNothing) {
    const auto before = Snapshot(dir.path());
    const auto text = RunProgram(Kavelo, {"--catalogue", "pics"}, dir.path(), {});
    ASSERT_EQ(text.exitCode, 0) << text.output;
    // Lines follow the real file names in order. Code page 437 bytes become UTF-8 (0x82 as é, 0x9b
    // as ¢), the tab becomes a blank, and the trailing control byte and blanks are dropped. ZEBRA,
    // which has no record, gets the default text.
    EXPECT_EQ(text.output,
              "broken.gif\tBROKEN\t0\t0\t0\tUnable to read file header.\n"
              "CAT.GIF\tCAT\t40\t30\t16\tCaf\u00e9 au lait cat \"Tom\" \\\n"
              "Holiday Photos.gif\tHOLIDA~1\t64\t48\t4\t\u00a25 beach\n"
              "ZEBRA.GIF\tZEBRA\t20\t10\t2\tNo Description Available\n");

    // Run inside pics with no directory argument, so the current directory is reported.
    const auto json = RunProgram(Kavelo, {"--catalogue", "--json"}, pics, {});
    ASSERT_EQ(json.exitCode, 0) << json.output;
    EXPECT_EQ(json.output,
              "[\n"
              " {\"file\":\"broken.gif\",\"name\":\"BROKEN\",\"width\":0,\"height\":0,"
              "\"colors\":0,\"description\":\"Unable to read file header.\"},\n"
              " {\"file\":\"CAT.GIF\",\"name\":\"CAT\",\"width\":40,\"height\":30,"
              "\"colors\":16,\"description\":\"Caf\u00e9 au lait cat \\\"Tom\\\" \\\\\"},\n"
              " {\"file\":\"Holiday Photos.gif\",\"name\":\"HOLIDA~1\",\"width\":64,"
              "\"height\":48,\"colors\":4,\"description\":\"\u00a25 beach\"},\n"
              " {\"file\":\"ZEBRA.GIF\",\"name\":\"ZEBRA\",\"width\":20,\"height\":10,"
              "\"colors\":2,\"description\":\"No Description Available\"}\n"
              "]\n");
    // Neither report wrote a catalogue, though ZEBRA and broken.gif had no records in it.
    EXPECT_EQ(Snapshot(dir.path()), before);
}

// A two-colour GIF of the given size as far as the catalogue reads it: the
// header and the image descriptor (the pixels are never decoded).
std::string PictureHeader(int width, int height) {
    // Splits a value into its low and high bytes, in the order GIF stores them.
    const auto word = [](int value) { return std::string{char(value & 0xFF), char(value >> 8)}; };
    return "GIF89a" + word(width) + word(height) + std::string("\x80\0\0", 3) +
           std::string("\0\0\0\xFF\xFF\xFF", 6) + "," + word(0) + word(0) + word(width) +
           word(height) + std::string("\0\x02\x02\x4C\x01\0;", 8);
}

TEST_F(CommandLineTest, SizesAreUnsignedUpTo65535) {
    const fs::path big = dir.path() / "big";
    fs::create_directory(big);
    WriteFile(big / "BIG.GIF", PictureHeader(65535, 32768));
    Run({"big"}, "key Enter\nkey S\ndump text list.txt\n");
    // 32768 is past the signed 16-bit range, so showing it unchanged shows that sizes are read as
    // unsigned.
    EXPECT_EQ(Line(Dump("list.txt"), 1).rfind(" BIG      65535 x 32768 in 2 colors.", 0), 0u)
        << Dump("list.txt");
    // Bytes 9 to 12 of the first record are its width and height words.
    const std::string record = ReadFile(big / "GIF.DTA").substr(9, 4);
    EXPECT_EQ(record, std::string("\xFF\xFF\x00\x80", 4));  // little-endian words, as ever
    const auto text = RunProgram(Kavelo, {"--catalogue", "big"}, dir.path(), {});
    EXPECT_TRUE(Shows(text.output, "BIG.GIF\tBIG\t65535\t32768\t2\t")) << text.output;
    const auto json = RunProgram(Kavelo, {"--catalogue", "--json", "big"}, dir.path(), {});
    EXPECT_TRUE(Shows(json.output, "\"width\":65535,\"height\":32768,")) << json.output;
}

TEST_F(CatalogueReportTest, AFolderWithoutPicturesGivesAnEmptyCatalogue) {
    fs::create_directory(dir.path() / "empty");
    // With no pictures the text form prints nothing, and the options are taken in either order.
    EXPECT_EQ(RunProgram(Kavelo, {"--catalogue", "empty"}, dir.path(), {}).output, "");
    EXPECT_EQ(RunProgram(Kavelo, {"--json", "--catalogue", "empty"}, dir.path(), {}).output,
              "[]\n");
}

TEST_F(CatalogueReportTest, FileNamesStayOneValidUtf8Field) {
    const fs::path odd = dir.path() / "odd";
    fs::create_directory(odd);
    // The byte 0xE9 alone is no valid UTF-8, so the report shows it as U+FFFD.
    WritePicture(odd / "caf\xe9.gif", 2, 2, 2);  // Latin-1, no UTF-8
    // The tab in this name must come out as a blank, or it would split the file field in two.
    WritePicture(odd / "tab\there.gif", 2, 2, 2);
    const auto text = RunProgram(Kavelo, {"--catalogue", "odd"}, dir.path(), {});
    const auto json = RunProgram(Kavelo, {"--catalogue", "--json", "odd"}, dir.path(), {});
    for (const auto& [output, file] : {std::pair{text.output, "caf\uFFFD.gif\t"},
                                       {text.output, "\ntab here.gif\t"},
                                       {json.output, "\"file\":\"caf\uFFFD.gif\""},
                                       {json.output, "\"file\":\"tab here.gif\""}}) {
        EXPECT_TRUE(Shows(output, file)) << output;
    }
    // Two newlines mean exactly one line for each of the two pictures.
    EXPECT_EQ(std::count(text.output.begin(), text.output.end(), '\n'), 2) << text.output;
}

}  // namespace
