// The Print command: the pick list, the memory test, loading, the driver menu
// from the driver list file, and drivers run with their eight fields. The
// project's own driver, pngdrv, is run for real from the tools directory.
#include <gtest/gtest.h>

#include <csignal>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "machine/dos.h"
#include "machine/keyboard.h"
#include "machine/printer.h"
#include "machine/settings.h"
#include "machine/text_screen.h"
#include "picture/picture.h"
#include "printing/printing.h"
#include "shell/shell.h"
#include "tests/support/machine_fixture.h"
#include "tests/support/png_file.h"
#include "tests/support/run_program.h"
#include "textui/textui.h"
#include "tools/lib/gif_encoder.h"

namespace {

namespace fs = std::filesystem;
using namespace printing;
using namespace shell;

// Needs colours of at least one, since each pixel is taken modulo it. Pixel (x, y) gets colour (x
// + 3y) mod colours, so neighbouring rows differ and a row shift shows in the pixel checks: with
// width 40 and 16 colours, index 41 is x 1, y 1, giving (1 + 3) mod 16 = 4.
gifenc::Image MakeImage(int width, int height, int colours) {
    // The pixel count is worked out in size_t, so width * height is not formed in int; the palette
    // starts empty and gets exactly `colours` entries.
    gifenc::Image image{width, height, std::vector<uint8_t>(size_t(width) * height), {}};
    for (int i = 0; i < colours; ++i) {
        // Each channel wraps modulo 256 through uint8_t: entry 3 is (111, 222, 303 - 256 = 47).
        image.palette.push_back({uint8_t(i * 37), uint8_t(255 - i * 11), uint8_t(i * 101)});
    }
    for (size_t i = 0; i < image.pixels.size(); ++i) {
        image.pixels[i] = uint8_t((i % size_t(width) + 3 * (i / size_t(width))) % colours);
    }
    return image;
}

// Each test runs in its own temporary directory; TearDown puts back the working directory, the
// in-memory files and a memory setting of 600000, so a test that lowers the memory before Start
// leaves nothing behind for the next one.
class PrintCommandTest : public ::testing::Test {
protected:
    test_support::TempDir dir;
    // Taken when the fixture is built, before Start changes into the temporary directory.
    fs::path previousDirectory = fs::current_path();

    void TearDown() override {
        fs::current_path(previousDirectory);
        platform::dos::ClearMemoryFiles();
        platform::TheSettings.memory = 600000;
    }

    // Dumps of the script land in the temporary directory, the current one.
    void Start(std::string_view script = "") {
        // The directory change comes first, so script dumps and driver output such as NAME.PNG
        // land in the temporary directory.
        fs::current_path(dir.path());
        test_support::StartHeadless(script);
        // Cleared after the headless start, so the only memory files are the ones a test adds
        // through AddPicture or SetDrivers.
        platform::dos::ClearMemoryFiles();
        textui::InitUserInterface();
        picture::InitRowOffsets();
        OpenPrinterChannel();
        picture::InitPages();
        // Written() then holds only what the command under test sends to the printer.
        platform::printer::ForgetWritten();
        const std::string tools = KAVELO_TOOLS_DIR;
        // StartDirectory is a fixed character array: it is zero-filled, then the tools path is
        // copied in, and it stays terminated only while the path is shorter than the array;
        // drivers are looked up from here, which is how pngdrv runs for real.
        std::fill(shell::StartDirectory.begin(), shell::StartDirectory.end(), '\0');
        std::copy(tools.begin(), tools.end(), shell::StartDirectory.begin());
        // No pictures to begin with: a count of 0, slot 0 holding the template and an empty
        // catalogue.
        shell::PictureList = {};
        shell::PictureList[0] = shell::PictureTemplate;
        shell::PictureCount = 0;
        shell::Catalogue = {};
        platform::text::GotoXY(10, 1);
    }

    // Picture `position` as the catalogue update leaves it: its name padded to
    // eight characters and a record with its height.
    void AddPicture(int position, const std::string& name, const gifenc::Image& image,
                    int recordedHeight = -1) {
        // The name must be at most eight characters, since the padding is 8 - size spaces: "A"
        // becomes "A       ". A recordedHeight of zero or more puts a height in the record that
        // differs from the image's own.
        std::vector<uint8_t> gif;
        ASSERT_TRUE(gifenc::Encode(image, {}, gif));
        platform::dos::AddMemoryFile(name + ".GIF", gif);
        const std::string padded = name + std::string(8 - name.size(), ' ');
        shell::PictureList[position] = padded;
        shell::Catalogue[position].name = padded;
        shell::Catalogue[position].width = int16_t(image.width);
        shell::Catalogue[position].height =
            int16_t(recordedHeight < 0 ? image.height : recordedHeight);
        // The count is the highest position added, so pictures may be added in any order.
        shell::PictureCount = int16_t(std::max<int>(shell::PictureCount, position));
    }

    void SetDrivers(const std::string& lines) {
        // The bytes go in unchanged, so a test controls the line ends (CR LF) and blank lines that
        // BuildDriverMenu reads.
        platform::dos::AddMemoryFile(
            DriverListPath(), {reinterpret_cast<const uint8_t*>(lines.data()), lines.size()});
    }

    // False when the script ran out before the command ended.
    bool Run(shell::PictureCursorValue& cursor) {
        // A script that runs out throws ScriptEnded; catching it turns a command still waiting for
        // keys into a false result.
        try {
            PrintCommand(cursor);
            return true;
        } catch (const test_support::ScriptEnded&) {
            return false;
        }
    }

    // Dump gives the path of a dump file in the temporary directory; Screen reads that file back.
    std::string Dump(const std::string& name) { return (dir.path() / name).string(); }
    std::string Screen(const std::string& name) {
        return test_support::ReadFile(dir.path() / name);
    }
};

// ---- The driver menu ------------------------------------------------------------

TEST_F(PrintCommandTest, DriverListFileBesideTheProgram) {
    Start();
    // The list file path is built from the program's own path.
    const std::string program = platform::dos::OwnProgramPath();
    // The test program has no extension, so ".DVR" is appended.
    EXPECT_EQ(DriverListPath(), program + ".DVR");
}

TEST_F(PrintCommandTest, DriverMenuFromTheListFile) {
    struct Case {
        const char* name;
        const char* file;  // nullptr: no driver list file
        std::vector<std::string> items;
    };
    // Three hundred lines, so the menu's limit is reached; only the first 253 are expected.
    std::string many;
    for (int i = 1; i <= 300; ++i) many += "d" + std::to_string(i) + "\n";
    std::vector<std::string> first253;
    for (int i = 1; i <= 253; ++i) first253.push_back("d" + std::to_string(i));
    const Case cases[] = {
        {"no file", nullptr, {}},
        {"empty third line ends the menu", "first\nsecond\n\nthird\n", {"first", "second"}},
        {"long line cut to 12", "averyverylongdriver\nnext", {"averyverylon", "next"}},
        {"CR LF line ends", "one\r\ntwo\r\n", {"one", "two"}},
        {"253 drivers at most", many.c_str(), first253},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Start();
        if (c.file != nullptr) SetDrivers(c.file);
        // Junk in every entry first shows that BuildDriverMenu clears the entries after the last
        // driver, not merely that they start empty.
        DriverMenu.fill(kavelo::ListEntry("junk"));
        BuildDriverMenu();
        // The first two entries do not depend on the file; listed drivers start at entry 2, so
        // with 253 drivers the empty entry checked below is entry 255.
        EXPECT_EQ(DriverMenu[0].View(), "#########");
        EXPECT_EQ(DriverMenu[1].View(), "PaintJet ");
        for (size_t i = 0; i < c.items.size(); ++i) EXPECT_EQ(DriverMenu[i + 2].View(), c.items[i]);
        EXPECT_TRUE(DriverMenu[c.items.size() + 2].Empty());
    }
}

// ---- The eight fields --------------------------------------------------------------

TEST_F(PrintCommandTest, FieldsLocateTheNameSizeAndMemory) {
    struct Case {
        const char* name;
        int width, height;
        const char* field1;
        bool pageTwo;
    };
    // Only the width differs between the cases, 320 against 321, and the expected page in field
    // eight follows it.
    const Case cases[] = {
        {"A", 320, 10, "A       ", true},
        {"EIGHTCHR", 321, 10, "EIGHTCHR", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Start();
        AddPicture(1, c.name, MakeImage(c.width, c.height, 4));
        ASSERT_TRUE(picture::LoadPicture(shell::PictureList[1].View(), picture::DisplayMcga));
        // The driver cannot be found, so RunPrintDriver returns 2, yet DriverArguments already
        // holds the eight fields.
        DriverMenu[2] = "missing  ";
        EXPECT_EQ(RunPrintDriver(1, 2), 2);
        const auto& f = DriverArguments;
        // Fields 1 to 4: the padded name, width, height and colour count, all as text.
        EXPECT_EQ(f[0], c.field1);
        EXPECT_EQ(f[1], std::to_string(c.width));
        EXPECT_EQ(f[2], std::to_string(c.height));
        EXPECT_EQ(f[3], "4");
        // Field 5 is only checked to be a non-negative number.
        EXPECT_GE(std::stoi(f[4]), 0);
        EXPECT_EQ(f[5], "17084");
        // A sealed copy of the memory, never the program's own memory file.
        EXPECT_GE(std::stoi(f[6]), 0);
        EXPECT_NE(f[6], std::to_string(platform::dos::ArenaFileDescriptor()));
        const uint8_t* page = picture::Page(c.pageTwo ? 2 : 1);
        // Field 8 is the page's offset within the memory arena.
        EXPECT_EQ(f[7], std::to_string(platform::dos::ArenaOffset(page)));
    }
}

TEST_F(PrintCommandTest, RowsFieldIsCutToTheRowCapacity) {
    // Set before Start, since the row capacity follows from it: 200000 gives 200 rows, as
    // asserted.
    platform::TheSettings.memory = 200000;  // two pages
    Start();
    ASSERT_EQ(picture::RowCapacity, 200);
    // The image has 230 rows but its record says 150; the field reads 200, which is the capacity,
    // neither of the two heights.
    AddPicture(1, "TALL", MakeImage(321, 230, 4), 150);
    ASSERT_TRUE(picture::LoadPicture(shell::PictureList[1].View(), picture::DisplayMcga));
    DriverMenu[2] = "missing";
    RunPrintDriver(1, 2);
    EXPECT_EQ(DriverArguments[2], "200");
}

// ---- pngdrv, run as a driver -------------------------------------------------------

TEST_F(PrintCommandTest, PngDriverWritesThePictureItIsHanded) {
    struct Case {
        const char* name;
        int width, height, colours;
        // The expected PNG height: TALL's 250 rows come out as 200.
        int pngHeight;
    };
    const Case cases[] = {
        {"NARROW", 40, 30, 16, 30},
        {"WIDE", 400, 20, 256, 20},
        {"TALL", 100, 250, 8, 200},  // page 2 holds 200 rows
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Start();
        const auto image = MakeImage(c.width, c.height, c.colours);
        AddPicture(1, c.name, image);
        ASSERT_TRUE(picture::LoadPicture(shell::PictureList[1].View(), picture::DisplayMcga));
        DriverMenu[2] = "pngdrv   ";  // as the menu pads it
        // The driver exits 0 and writes NAME.PNG into the current directory, which is the
        // temporary one.
        ASSERT_EQ(RunPrintDriver(1, 2), 0);

        test_support::PngImage png;
        ASSERT_TRUE(
            test_support::ReadPng((dir.path() / (std::string(c.name) + ".PNG")).string(), png));
        ASSERT_EQ(png.width, c.width);
        ASSERT_EQ(png.height, c.pngHeight);
        // Every seventh row and third column are sampled.
        for (int y = 0; y < png.height; y += 7) {
            for (int x = 0; x < png.width; x += 3) {
                const auto& rgb = image.palette[image.pixels[size_t(y) * c.width + x]];
                // The expected colour goes through six bits and back: 200 becomes 200 / 4 = 50,
                // then 50 * 255 / 63 = 202 in integer arithmetic.
                auto level = [](uint8_t v) { return uint8_t((v / 4) * 255 / 63); };
                ASSERT_EQ(png.At(x, y),
                          (test_support::PngImage::Pixel{level(rgb.r), level(rgb.g), level(rgb.b)}))
                    << x << "," << y;
            }
        }
    }
}

// Esc while a driver runs asks whether to stop it: N lets it run on, Y ends
// it (SIGTERM). Keys typed meanwhile are read by the wait, not left over.
TEST_F(PrintCommandTest, EscWhileADriverRunsOffersToStopIt) {
    struct Case {
        // The keys are queued before the driver starts. In the second case 'x' comes before Esc,
        // and the empty queue at the end shows the wait read it too.
        std::vector<std::pair<uint8_t, uint8_t>> keys;  // character, scan
        bool stopped;
    };
    const Case cases[] = {
        {{{27, 1}, {'y', 21}}, true},
        {{{'x', 45}, {27, 1}, {'n', 49}}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stopped);
        Start();
        // The start directory becomes the temporary one, so the listed driver "sleeper" is found
        // there rather than in the tools directory.
        const std::string start = dir.path().string();
        std::fill(shell::StartDirectory.begin(), shell::StartDirectory.end(), '\0');
        std::copy(start.begin(), start.end(), shell::StartDirectory.begin());
        // Sleeps until stopped; without a stop, it ends on its own after a while.
        test_support::WriteFile(dir.path() / "sleeper", "#!/bin/sh\nexec sleep 1\n");
        // owner_all includes the execute permission the script needs to run.
        fs::permissions(dir.path() / "sleeper", fs::perms::owner_all);
        AddPicture(1, "PIC", MakeImage(20, 10, 4));
        ASSERT_TRUE(picture::LoadPicture(shell::PictureList[1].View(), picture::DisplayMcga));
        // From the list beside the program: run from the start directory.
        SetDrivers("sleeper\n");
        BuildDriverMenu();
        for (const auto& [character, scan] : c.keys) platform::keyboard::PushKey(character, scan);
        // Entry 2 is the first listed driver, sleeper; the call returns 0 whether it was stopped
        // or not.
        ASSERT_EQ(RunPrintDriver(1, 2), 0);
        EXPECT_EQ(platform::dos::LastProgramEnd().signalled, c.stopped);
        // A stopped driver shows as signalled with SIGTERM as its code; one left to run ends with
        // code 0 after its sleep.
        EXPECT_EQ(platform::dos::LastProgramEnd().code, c.stopped ? SIGTERM : 0);
        EXPECT_TRUE(platform::keyboard::QueueEmpty());
    }
}

// ---- The command ----------------------------------------------------------------------

TEST_F(PrintCommandTest, NoPicturesShowsTheBoxAndEnds) {
    Start("dump text none.txt\nkey Esc\n");
    // Cursor 3 with no pictures at all; the box appears and Esc ends the command.
    shell::PictureCursorValue cursor = 3;
    EXPECT_TRUE(Run(cursor));
    EXPECT_NE(Screen("none.txt").find("Sorry, No Gif's Found in Current Directory. Press Esc."),
              std::string::npos);
}

TEST_F(PrintCommandTest, MemoryTestAgainstTheRecordedHeight) {
    struct Case {
        int extraRows;
        bool loads;
    };
    // With the default 600000 of memory the capacity is 800 rows: a recorded height of 800 loads,
    // 801 is refused before any load.
    for (const Case c : {Case{0, true}, Case{1, false}}) {
        SCOPED_TRACE(c.extraRows);
        // Loaded: the driver menu appears and Esc there ends the command.
        // Refused: the message, then the pick list again, and Esc there.
        Start("key Enter\ndump text shown.txt\nkey Esc\n" +
              std::string(c.loads ? "" : "key Esc\n"));
        // The image is only 10 rows; the test is made against the recorded height.
        AddPicture(1, "PIC", MakeImage(20, 10, 4), 800 + c.extraRows);
        ASSERT_EQ(picture::RowCapacity, 800);
        shell::PictureCursorValue cursor = 0;
        EXPECT_TRUE(Run(cursor));
        const std::string screen = Screen("shown.txt");
        EXPECT_EQ(screen.find("PaintJet") != std::string::npos, c.loads) << screen;
        EXPECT_EQ(screen.find("to Load This Image!") != std::string::npos, !c.loads) << screen;
        EXPECT_EQ(cursor, c.loads ? 1 : 255);
    }
}

TEST_F(PrintCommandTest, FailedLoadSaysSoAndGoesBackToTheList) {
    Start("key Enter\ndump text failed.txt\nkey Esc\nkey Esc\n");
    AddPicture(1, "GONE", MakeImage(20, 10, 4));
    // The catalogue still lists GONE, but its file is gone, so the load fails.
    platform::dos::ClearMemoryFiles();  // listed, but the file is not there
    shell::PictureCursorValue cursor = 1;
    EXPECT_TRUE(Run(cursor));
    const std::string screen = Screen("failed.txt");
    EXPECT_NE(screen.find("Paint"), std::string::npos);
    EXPECT_NE(screen.find("Failed!"), std::string::npos);
}

TEST_F(PrintCommandTest, MissingDriverIsReported) {
    // Enter picks picture 1, Down moves from PaintJet to entry 2, the listed driver, and Enter
    // runs it.
    Start("key Enter\nkey Down\nkey Enter\ndump text missing.txt\nkey Esc\nkey Esc\n");
    AddPicture(1, "PIC", MakeImage(20, 10, 4));
    SetDrivers("nosuchdrv\n");
    shell::PictureCursorValue cursor = 1;
    EXPECT_TRUE(Run(cursor));
    const std::string screen = Screen("missing.txt");
    EXPECT_NE(screen.find("Unable to Locate"), std::string::npos) << screen;
    EXPECT_NE(screen.find("Print Driver"), std::string::npos) << screen;
}

TEST_F(PrintCommandTest, DriverThatRunsReturnsToTheListWithoutAMessage) {
    // After the driver: the pick list, where Esc ends the command.
    Start("key Enter\nkey Down\nkey Enter\nkey Esc\n");
    AddPicture(1, "PIC", MakeImage(20, 10, 4));
    SetDrivers("pngdrv\n");
    shell::PictureCursorValue cursor = 1;
    EXPECT_TRUE(Run(cursor));
    // The driver wrote its PNG, nothing went to the printer, and every box was closed.
    EXPECT_TRUE(fs::exists(dir.path() / "PIC.PNG"));
    EXPECT_TRUE(platform::printer::Written().empty());
    EXPECT_EQ(textui::ScreenStack.depth, 0);
}

TEST_F(PrintCommandTest, PaintJetPrintsAndTagsAreOff) {
    Start("key Enter\nkey Enter\nkey Enter\nkey Esc\n");
    AddPicture(1, "ONE", MakeImage(20, 10, 4));
    AddPicture(2, "TWO", MakeImage(20, 10, 4));
    // Tags at 0 and 2 are set before printing and are expected cleared afterwards.
    shell::TagSet[0] = true;
    shell::TagSet[2] = true;
    shell::PictureCursorValue cursor = 255;  // starts again at picture 1
    EXPECT_TRUE(Run(cursor));
    EXPECT_FALSE(shell::TagSet[0]);
    EXPECT_FALSE(shell::TagSet[2]);
    const auto& sent = platform::printer::Written();
    const std::string stream(sent.begin(), sent.end());
    // Only the opening and closing bytes of the printer stream are checked.
    EXPECT_TRUE(stream.starts_with("\x1b*t90R\x1b&a320H"));
    EXPECT_TRUE(stream.ends_with("\x1b*r1B"));
    EXPECT_EQ(picture::PictureInfo.Width, 20);  // picture 1 was printed
    EXPECT_EQ(cursor, 255);
}

TEST_F(PrintCommandTest, AltHotKeyEndsTheCommand) {
    Start("key Alt+S\n");
    AddPicture(1, "PIC", MakeImage(20, 10, 4));
    shell::PictureCursorValue cursor = 1;
    EXPECT_TRUE(Run(cursor));
    // The result packs the hot key's scan code into the high byte and keeps the picture position
    // in the low byte.
    EXPECT_EQ(cursor >> 8, 31);  // the scan code of S
    EXPECT_EQ(cursor & 0xFF, 1);
}

}  // namespace
