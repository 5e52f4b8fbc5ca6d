// Printing through the real program, headless: the PaintJet print to a file
// rendered with pcl2png, pngdrv run from a driver list file, a driver that is
// missing, and driver names that a shell would read as commands. Each test
// runs a copy of the program from a bin/ directory of its own, with the driver
// list file beside the copy, so that the build directory is never touched.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/png_file.h"
#include "tests/support/run_program.h"
#include "tools/lib/gif_encoder.h"

namespace {

using namespace test_support;
namespace fs = std::filesystem;
using Pixel = PngImage::Pixel;

const fs::path Tools = KAVELO_TOOLS_DIR;
constexpr Pixel Paper{255, 255, 255};
const std::string Signed = "key Enter\n";  // closes the sign-on box

// Colour i with 6-bit levels spread over 0 to 63, the two low bits of each
// 8-bit value varied so that they must be dropped; neighbouring pixels differ.
gifenc::Image MakePicture(int width, int height, int colours) {
    gifenc::Image image{width, height, std::vector<uint8_t>(size_t(width) * height), {}};
    for (int i = 0; i < colours; ++i) {
        const int low = i % 4;
        image.palette.push_back({uint8_t(i % 64 * 4 + low), uint8_t((i * 5 + 17) % 64 * 4 + low),
                                 uint8_t((63 - i * 3 % 64) * 4 + 3 - low)});
    }
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x)
            image.pixels[size_t(y) * width + x] = uint8_t((x + 3 * y) % colours);
    }
    return image;
}

// The colour a PaintJet print gives a palette entry, in printer units, as
// pcl2png shows it: scaled to 0..255 against paper white (90, 88, 85).
Pixel PrintedColour(const gifenc::Rgb& rgb) {
    auto level = [](int units, int white) { return uint8_t(std::lround(units * 255.0 / white)); };
    return {level(int(rgb.r / 4 * 1.365) + 4, 90), level(int(rgb.g / 4 * 1.333) + 4, 88),
            level(int(rgb.b / 4 * 1.25) + 6, 85)};
}

// The colour the picture's palette entry shows on the screen, 6 bits scaled to 8.
Pixel ScreenColour(const gifenc::Rgb& rgb) {
    auto level = [](uint8_t v) { return uint8_t(v / 4 * 255 / 63); };
    return {level(rgb.r), level(rgb.g), level(rgb.b)};
}

// Every pixel of `png` against `expected(x, y)`; the first few differences are
// reported with their place.
template <typename Expected>
void ExpectPixels(const PngImage& png, Expected expected) {
    int differences = 0;
    for (int y = 0; y < png.height; ++y) {
        for (int x = 0; x < png.width; ++x) {
            const Pixel want = expected(x, y), got = png.At(x, y);
            if (got == want) continue;
            if (++differences <= 5) {
                ADD_FAILURE() << "at " << x << "," << y << ": (" << int(got.r) << "," << int(got.g)
                              << "," << int(got.b) << ") instead of (" << int(want.r) << ","
                              << int(want.g) << "," << int(want.b) << ")";
            }
        }
    }
    EXPECT_EQ(differences, 0);
}

bool Shows(const std::string& dump, const std::string& text) {
    return dump.find(text) != std::string::npos;
}

// An executable shell script that runs `body`, to stand for a driver.
void WriteScript(const fs::path& path, const std::string& body) {
    WriteFile(path, "#!/bin/sh\n" + body);
    fs::permissions(path, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
}

class PrintProgramTest : public ::testing::Test {
protected:
    TempDir dir;  // where the program starts
    fs::path bin = dir.path() / "bin";
    fs::path start = fs::canonical(dir.path());

    void SetUp() override {
        fs::create_directory(bin);
        fs::copy_file(KAVELO_BINARY, bin / "kavelo");
    }

    // `name` the driver list file's name beside the program, in any case.
    void WriteDriverList(const std::string& lines, const std::string& name = "kavelo.DVR") {
        WriteFile(bin / name, lines);
    }

    void AddPicture(const fs::path& path, const gifenc::Image& image) {
        ASSERT_TRUE(gifenc::EncodeToFile(path.string(), image));
    }

    // The user's own driver list, kept out of the tests' way.
    fs::path config = dir.path() / "config";

    RunResult Run(const std::string& script, std::vector<std::string> environment = {}) {
        environment.insert(environment.begin(), "XDG_CONFIG_HOME=" + config.string());
        auto result = RunHeadless((bin / "kavelo").string(), dir.path(), script, environment);
        EXPECT_EQ(result.exitCode, 0) << result.output;
        return result;
    }

    std::string Dump(const std::string& name) { return ReadFile(dir.path() / name); }
};

// ---- The PaintJet print, to a file ----------------------------------------------

TEST_F(PrintProgramTest, PaintJetPrintRenderedByPcl2pngShowsThePrintColours) {
    struct Case {
        const char* name;
        int width, height, colours;
        int sheetWidth, sheetHeight;
    };
    // In the pick list's order: names sort.
    const Case cases[] = {
        // One pass, each pixel 2 x 2 dots.
        {"A16", 50, 30, 16, 640, 60},
        // 18 passes; their raster width of 639 dots cuts the last dot.
        {"B256", 160, 40, 256, 639, 80},
        // One dot a pixel; 200 rows or fewer go twice.
        {"C16WIDE", 400, 120, 16, 640, 240},
        // 3 passes; over 200 rows each goes once.
        {"D32WIDE", 401, 201, 32, 639, 201},
    };
    std::vector<gifenc::Image> images;
    for (const auto& c : cases) {
        images.push_back(MakePicture(c.width, c.height, c.colours));
        AddPicture(dir.path() / (std::string(c.name) + ".GIF"), images.back());
    }
    // Each picture in turn: picked, "PaintJet ", Enter at the prompt.
    std::string script = Signed + "key P\n";
    for (size_t i = 0; i < std::size(cases); ++i) {
        script += std::string(i > 0 ? "key Right\n" : "") + "key Enter\nkey Enter\nkey Enter\n";
    }
    const auto printer = dir.path() / "print.pcl";
    Run(script + "key Esc\n", {"KAVELO_PRINTER=" + printer.string()});

    const auto rendered =
        RunProgram((Tools / "pcl2png").string(), {printer.string(), "sheet"}, dir.path(), {});
    ASSERT_EQ(rendered.exitCode, 0) << rendered.output;
    EXPECT_FALSE(fs::exists(dir.path() / "sheet-5.png"));  // the start-up palette draws nothing
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        const gifenc::Image& image = images[i];
        SCOPED_TRACE(c.name);
        PngImage sheet;
        ASSERT_TRUE(
            ReadPng((dir.path() / ("sheet-" + std::to_string(i + 1) + ".png")).string(), sheet));
        ASSERT_EQ(sheet.width, c.sheetWidth);
        ASSERT_EQ(sheet.height, c.sheetHeight);
        const bool narrow = c.width <= 320;
        const int dots = narrow ? 2 : 1;
        const int repeats = c.sheetHeight / c.height;
        ExpectPixels(sheet, [&](int x, int y) {
            const int column = x / dots, row = y / repeats;
            if (column < c.width) {
                return PrintedColour(image.palette[image.pixels[size_t(row) * c.width + column]]);
            }
            // Past a narrow picture the dots keep index 0, which a single pass
            // gives colour 0 and the passes paper white. A wide picture's pages
            // hold colour 0 there, and every dot of its 640 is printed.
            return narrow && c.colours > 16 ? Paper : PrintedColour(image.palette[0]);
        });
    }
}

// ---- pngdrv, from the driver list file ---------------------------------------------

TEST_F(PrintProgramTest, PngDriverWritesTheDecodedPicture) {
    struct Case {
        const char* name;
        int width, height, colours;
    };
    const Case cases[] = {
        {"NARROW", 150, 90, 256},  // page 2 in the screen layout
        {"WIDE", 500, 230, 64},    // 640-byte rows across three pages
    };
    std::vector<gifenc::Image> images;
    for (const auto& c : cases) {
        images.push_back(MakePicture(c.width, c.height, c.colours));
        AddPicture(dir.path() / (std::string(c.name) + ".GIF"), images.back());
    }
    // A list file written on DOS, named in another case than the program's
    // lookup; the driver reachable from the start directory.
    WriteDriverList("pngdrv\r\n", "KAVELO.dvr");
    fs::create_symlink(Tools / "pngdrv", dir.path() / "pngdrv");
    std::string script = Signed + "key P\n";
    for (size_t i = 0; i < std::size(cases); ++i) {
        script += std::string(i > 0 ? "key Right\n" : "") + "key Enter\nkey Down\nkey Enter\n";
    }
    Run(script + "key Esc\n");

    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        const gifenc::Image& image = images[i];
        SCOPED_TRACE(c.name);
        PngImage png;
        ASSERT_TRUE(ReadPng((dir.path() / (std::string(c.name) + ".PNG")).string(), png));
        ASSERT_EQ(png.width, c.width);
        ASSERT_EQ(png.height, c.height);
        ExpectPixels(png, [&](int x, int y) {
            return ScreenColour(image.palette[image.pixels[size_t(y) * c.width + x]]);
        });
    }
}

TEST_F(PrintProgramTest, DriversRunFromTheStartDirectory) {
    // Not the program's directory, nor the current one after Directory.
    fs::create_directory(dir.path() / "pics");
    AddPicture(dir.path() / "pics" / "PIC.GIF", MakePicture(20, 10, 4));
    WriteDriverList("drv\n");
    for (const auto& [where, name] : {std::pair{dir.path(), "start"}, std::pair{bin, "program"},
                                      std::pair{dir.path() / "pics", "current"}}) {
        WriteScript(where / "drv", std::string("echo ") + name + " >> ran.txt\n");
    }
    Run(Signed + "key D\ntype pics\nkey Enter\nkey P\nkey Enter\nkey Down\nkey Enter\nkey Esc\n");
    // A driver runs in the current directory.
    EXPECT_EQ(ReadFile(dir.path() / "pics" / "ran.txt"), "start\n");
}

TEST_F(PrintProgramTest, DriverListsAndWhereTheirDriversRun) {
    // A driver "drv" may stand in the start directory, beside the program and
    // in the picture folder; each says where it ran.
    struct Case {
        const char* name;
        bool besideList, userList;  // which lists name "drv"
        std::vector<std::string> drivers;
        std::string ran;  // empty: "Unable to Locate"
    };
    const Case cases[] = {
        {"beside: the start directory first", true, true, {"start", "program"}, "start"},
        {"beside: else beside the program", true, false, {"program", "pictures"}, "program"},
        {"user list: beside the program", false, true, {"start", "program", "pictures"}, "program"},
        {"user list: never the start directory", false, true, {"start", "pictures"}, ""},
    };
    const fs::path pictures = dir.path() / "pics";
    fs::create_directory(pictures);
    AddPicture(pictures / "PIC.GIF", MakePicture(20, 10, 4));
    const std::map<std::string, fs::path> places{
        {"start", dir.path()}, {"program", bin}, {"pictures", pictures}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(config);
        fs::remove(bin / "kavelo.DVR");
        for (const auto& [name, where] : places) fs::remove(where / "drv");
        if (c.besideList) WriteDriverList("drv\n");
        if (c.userList) {
            fs::create_directories(config / "kavelo");
            WriteFile(config / "kavelo" / "kavelo.DVR", "drv\n");
        }
        for (const auto& name : c.drivers) {
            WriteScript(places.at(name) / "drv", "echo " + name + " > ran.txt\n");
        }
        fs::remove(pictures / "ran.txt");
        // Started on the picture folder: it is the current directory, not the
        // start directory.
        WriteFile(dir.path() / "script.txt",
                  Signed + "key P\nkey Enter\nkey Down\nkey Enter\ndump text after.txt\n");
        const auto result = RunProgram(
            (bin / "kavelo").string(), {"pics"}, dir.path(),
            {"KAVELO_FRONTEND=headless", "KAVELO_SCRIPT=" + (dir.path() / "script.txt").string(),
             "XDG_CONFIG_HOME=" + config.string()});
        EXPECT_EQ(result.exitCode, 0) << result.output;
        if (c.ran.empty()) {
            EXPECT_TRUE(Shows(Dump("after.txt"), "Unable to Locate")) << Dump("after.txt");
            EXPECT_FALSE(fs::exists(pictures / "ran.txt"));
        } else {
            EXPECT_EQ(ReadFile(pictures / "ran.txt"), c.ran + "\n");
        }
    }
}

TEST_F(PrintProgramTest, MissingDriverShowsTheUnableToLocateBox) {
    AddPicture(dir.path() / "PIC.GIF", MakePicture(20, 10, 4));
    WriteDriverList("nodriver\n");
    Run(Signed +
        "key P\nkey Enter\nkey Down\nkey Enter\ndump text missing.txt\n"
        "key Enter\ndump text still.txt\nkey Esc\ndump text list.txt\nkey Esc\n");
    for (const char* name : {"missing.txt", "still.txt"}) {
        SCOPED_TRACE(name);
        const auto missing = Dump(name);
        EXPECT_TRUE(Shows(missing, "Unable to Locate")) << missing;
        EXPECT_TRUE(Shows(missing, "Print Driver"));
        EXPECT_TRUE(Shows(missing, "Press Esc"));
    }
    // Esc closes it and the pick list is back.
    const auto list = Dump("list.txt");
    EXPECT_FALSE(Shows(list, "Unable to Locate"));
    EXPECT_TRUE(Shows(list, "\u2561 print \u255e")) << list;
}

// ---- Driver names are file names ----------------------------------------------------

TEST_F(PrintProgramTest, ShellMetacharactersInADriverNameAreAFileName) {
    struct Case {
        std::string line;  // as the driver list file holds it
        std::string file;  // the program that must run: the line's first 12 characters
        std::string made;  // what a shell would have made of it
    };
    const std::vector<Case> cases = {
        {"a;touch X", "a;touch X", "X"},
        {"$(touch Y)", "$(touch Y)", "Y"},
        {"`touch Z`", "`touch Z`", "Z"},
        {"e >V", "e >V", "V"},
        {"b|touch W #and more", "b|touch W #a", "W"},
    };
    AddPicture(dir.path() / "PIC.GIF", MakePicture(20, 10, 4));
    std::string lines, script = Signed + "key P\n";
    for (size_t i = 0; i < cases.size(); ++i) {
        lines += cases[i].line + "\n";
        // Its path, its argument count and its first argument.
        WriteScript(dir.path() / cases[i].file,
                    "printf '%s\\n' \"$0\" \"$#\" \"$1\" > ran-" + std::to_string(i + 1) + "\n");
        script += "key Enter\n";
        for (size_t k = 0; k <= i; ++k) script += "key Down\n";
        script += "key Enter\n";
    }
    WriteDriverList(lines);
    Run(script + "dump text after.txt\nkey Esc\n");

    for (size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.line);
        EXPECT_EQ(ReadFile(dir.path() / ("ran-" + std::to_string(i + 1))),
                  (start / c.file).string() + "\n8\nPIC     \n");
        EXPECT_FALSE(fs::exists(dir.path() / c.made));
        EXPECT_FALSE(fs::exists(bin / c.made));
    }
    const auto after = Dump("after.txt");
    EXPECT_TRUE(Shows(after, "\u2561 print \u255e")) << after;
    EXPECT_FALSE(Shows(after, "Unable to Locate"));
}

// ---- Drivers contained --------------------------------------------------------------

TEST_F(PrintProgramTest, ADriverCannotChangeWhatTheProgramShowsAfterwards) {
    AddPicture(dir.path() / "PIC.GIF", MakePicture(20, 10, 4));
    WriteDriverList("drv\n");
    // What the text screen shows after a driver has run: the saved screens it
    // is restored from lie in the program's memory, which the driver is handed.
    const auto ScreenAfterDriver = [this](const std::string& body) {
        WriteScript(start / "drv", body);
        Run(Signed + "key P\nkey Enter\nkey Down\nkey Enter\ndump text after.txt\nkey Esc\n");
        return Dump("after.txt");
    };
    const std::string harmless = ScreenAfterDriver("exit 0\n");
    // Writes through the descriptors it was handed, and through fresh opens of
    // them (by /proc), over the data area and the memory; none may land.
    const std::string hostile = ScreenAfterDriver(
        "for fd in $5 $7; do\n"
        "  head -c 700000 /dev/zero | tr '\\000' 'X' > /proc/self/fd/$fd\n"
        "  head -c 700000 /dev/zero | tr '\\000' 'X' | dd of=/proc/self/fd/$fd conv=notrunc\n"
        "  head -c 700000 /dev/zero | tr '\\000' 'X' >&$fd\n"
        "done 2>/dev/null\n"
        "exit 0\n");
    EXPECT_TRUE(Shows(harmless, "\u2561 print \u255e")) << harmless;
    EXPECT_EQ(hostile, harmless);
}

// A driver runs as the user the program runs as, and still cannot reach into
// it: /proc/PPID/mem and each /proc/PPID/fd/N fail to open, and the driver
// holds no descriptor but the standard three and the two it is handed, none
// of those the program's own parent left it. Root may open any process's
// memory, so as root the test runs the program and its driver as nobody, in
// folders of nobody's.
TEST_F(PrintProgramTest, ADriverOfTheSameUserCannotOpenTheProgramsMemoryOrDescriptors) {
    constexpr uid_t Nobody = 65534;
    const fs::path setpriv = "/usr/bin/setpriv";
    const bool asRoot = geteuid() == 0;
    if (asRoot && !fs::exists(setpriv)) GTEST_SKIP() << "setpriv is needed to run as nobody";
    AddPicture(start / "PIC.GIF", MakePicture(20, 10, 4));
    WriteDriverList("drv\n");
    // The driver's shell reads its commands from standard input, so that it
    // holds no descriptor of its own while it lists them.
    WriteFile(start / "probe",
              "n=0; mine=; theirs=\n"
              "while [ $n -lt 256 ]; do\n"
              "  [ -e /proc/$$/fd/$n ] && mine=\"$mine $n\"\n"
              "  ( exec 9<> /proc/$PPID/fd/$n ) 2>/dev/null && theirs=\"$theirs $n\"\n"
              "  n=$((n+1))\n"
              "done\n"
              "( exec 9< /proc/$PPID/mem ) 2>/dev/null && theirs=\"$theirs mem\"\n"
              "( exec 9<> /proc/$PPID/mem ) 2>/dev/null && theirs=\"$theirs mem-rw\"\n"
              "echo \"$5 $7\" > given.txt\n"
              "echo \"$mine\" > mine.txt\n"
              "echo \"$theirs\" > theirs.txt\n");
    WriteScript(start / "drv", "exec /bin/sh -s \"$@\" < " + (start / "probe").string() + "\n");
    WriteFile(start / "script.txt", Signed + "key P\nkey Enter\nkey Down\nkey Enter\nkey Esc\n");
    std::string program = (bin / "kavelo").string();
    std::vector<std::string> arguments;
    if (asRoot) {
        // The whole tree, program copy included, becomes nobody's, and only
        // nobody (and root) may enter it.
        for (const auto& entry : fs::recursive_directory_iterator(start))
            ASSERT_EQ(::lchown(entry.path().c_str(), Nobody, Nobody), 0);
        ASSERT_EQ(::chown(start.c_str(), Nobody, Nobody), 0);
        ASSERT_EQ(::chmod(start.c_str(), 0700), 0);
        const std::string id = std::to_string(Nobody);
        arguments = {"--reuid=" + id, "--regid=" + id, "--clear-groups", "--", program};
        program = setpriv.string();
    }
    // Left open by the program's parent, as a shell or a desktop may.
    const int null = ::open("/dev/null", O_RDONLY);
    const int stray = fcntl(null, F_DUPFD, 200);
    ::close(null);
    ASSERT_GE(stray, 200);
    const auto result =
        RunProgram(program, arguments, start,
                   {"KAVELO_FRONTEND=headless", "KAVELO_SCRIPT=" + (start / "script.txt").string(),
                    "XDG_CONFIG_HOME=" + config.string()});
    ::close(stray);
    EXPECT_EQ(result.exitCode, 0) << result.output;

    std::vector<int> given;
    std::istringstream numbers(ReadFile(start / "given.txt"));
    for (int fd; numbers >> fd;) given.push_back(fd);
    ASSERT_EQ(given.size(), 2u) << ReadFile(start / "given.txt");
    std::sort(given.begin(), given.end());
    EXPECT_EQ(ReadFile(start / "mine.txt"),
              " 0 1 2 " + std::to_string(given[0]) + " " + std::to_string(given[1]) + "\n");
    EXPECT_EQ(ReadFile(start / "theirs.txt"), "\n");
}

// A driver that cannot be run gets a box saying so with the system's reason;
// a file of its name in the start directory that cannot be run does not keep
// the one beside the program from running.
TEST_F(PrintProgramTest, ADriverThatCannotBeRunGetsABoxNamingWhy) {
    struct Case {
        const char* name;
        std::function<void(const fs::path&)> make;  // makes "drv" in a folder
        bool inStart;
        bool besideTheProgram;  // a runnable one there too
        const char* shown;      // nullptr: the one beside the program ran
    };
    const auto notExecutable = [](const fs::path& at) {
        WriteFile(at, "#!/bin/sh\necho ran > ran.txt\n");
        fs::permissions(at, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                                fs::perms::others_read);
    };
    const auto folder = [](const fs::path& at) { fs::create_directory(at); };
    const auto noFormat = [](const fs::path& at) {
        WriteFile(at,
                  "\x7f"
                  "ELF, but only so far");
        fs::permissions(at, fs::perms::owner_all);
    };
    const Case cases[] = {
        {"mode 644", notExecutable, true, false, "Permission denied"},
        {"a directory", folder, true, false, "Permission denied"},
        {"no program format", noFormat, true, false, "Exec format error"},
        {"mode 644 beside the program", notExecutable, false, false, "Permission denied"},
        {"mode 644, a runnable one beside the program", notExecutable, true, true, nullptr},
        {"a directory, a runnable one beside the program", folder, true, true, nullptr},
    };
    AddPicture(start / "PIC.GIF", MakePicture(20, 10, 4));
    WriteDriverList("drv\n");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const fs::path& at : {start / "drv", bin / "drv"}) fs::remove_all(at);
        fs::remove(start / "ran.txt");
        c.make(c.inStart ? start / "drv" : bin / "drv");
        if (c.besideTheProgram) WriteScript(bin / "drv", "echo beside > ran.txt\n");
        Run(Signed +
            "key P\nkey Enter\nkey Down\nkey Enter\ndump text box.txt\nkey Esc\n"
            "dump text list.txt\nkey Esc\n");
        const auto box = Dump("box.txt");
        if (c.shown == nullptr) {
            EXPECT_EQ(ReadFile(start / "ran.txt"), "beside\n");
            EXPECT_FALSE(Shows(box, "cannot be run")) << box;
        } else {
            EXPECT_TRUE(Shows(box, "Print driver drv cannot be run:")) << box;
            EXPECT_TRUE(Shows(box, c.shown)) << box;
            EXPECT_TRUE(Shows(box, "Press Esc")) << box;
            EXPECT_FALSE(fs::exists(start / "ran.txt"));
            // Esc closes it and the pick list is back.
            EXPECT_TRUE(Shows(Dump("list.txt"), "\u2561 print \u255e"));
        }
    }
}

TEST_F(PrintProgramTest, ADriverThatFailsGetsABoxNamingHowItEnded) {
    struct Case {
        const char* body;
        const char* shown;
    };
    const Case cases[] = {
        {"exit 3\n", "Exit Code 3"},
        {"kill -SEGV $$\n", "Signal 11 (SEGV)"},
    };
    AddPicture(dir.path() / "PIC.GIF", MakePicture(20, 10, 4));
    WriteDriverList("drv\n");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        WriteScript(start / "drv", c.body);
        Run(Signed +
            "key P\nkey Enter\nkey Down\nkey Enter\ndump text failed.txt\nkey Esc\n"
            "dump text list.txt\nkey Esc\n");
        const auto failed = Dump("failed.txt");
        EXPECT_TRUE(Shows(failed, "Print Driver Failed")) << failed;
        EXPECT_TRUE(Shows(failed, c.shown)) << failed;
        EXPECT_TRUE(Shows(Dump("list.txt"), "\u2561 print \u255e"));
    }
}

// A driver that never ends, and a description that could not be written when
// it was typed: SIGTERM to the program stops the driver and closes the
// program as asked, exit code 0, with the description saved.
TEST_F(PrintProgramTest, SigtermEndsAHungDriverAndTheProgramSavesDescriptions) {
    AddPicture(dir.path() / "PIC.GIF", MakePicture(20, 10, 4));
    WriteDriverList("lock\nhang\n");
    // Drivers run in the picture directory: the first makes GIF.DTA read-only,
    // so that Info cannot write the description; the second gives it back and
    // sleeps for good.
    WriteScript(start / "lock", "chmod 444 GIF.DTA\n");
    WriteScript(start / "hang", "chmod 644 GIF.DTA\necho $$ > hang.pid\nexec sleep 100000\n");
    const std::string script = Signed +
                               "key P\nkey Enter\nkey Down\nkey Enter\nkey Esc\n"
                               // The failed save's box, Info's list, the box again as
                               // Info is left and the save is tried once more.
                               "key I\nkey Enter\ntype Sunset\nkey Enter\nkey Esc\nkey Esc\n"
                               "key Esc\n"
                               "key P\nkey Enter\nkey Down\nkey Down\nkey Enter\n"
                               "wait 1\n";
    WriteFile(dir.path() / "script.txt", script);
    const pid_t pid = SpawnProgram(
        (bin / "kavelo").string(), {}, dir.path(),
        {"KAVELO_FRONTEND=headless", "KAVELO_SCRIPT=" + (dir.path() / "script.txt").string()},
        dir.path() / "output.txt");
    ASSERT_GT(pid, 0);
    const auto pidFile = dir.path() / "hang.pid";
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (ReadFile(pidFile).empty() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    const std::string driverPid = ReadFile(pidFile);
    ASSERT_FALSE(driverPid.empty()) << ReadFile(dir.path() / "output.txt");
    std::this_thread::sleep_for(std::chrono::milliseconds(100));  // the program polls on
    ASSERT_EQ(kill(pid, SIGTERM), 0);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status)) << ReadFile(dir.path() / "output.txt");
    EXPECT_EQ(WEXITSTATUS(status), 0) << ReadFile(dir.path() / "output.txt");
    EXPECT_NE(kill(std::stoi(driverPid), 0), 0);  // the driver is gone
    const std::string catalogue = ReadFile(dir.path() / "GIF.DTA");
    EXPECT_NE(catalogue.find("Sunset"), std::string::npos);
}

// ---- The printer ------------------------------------------------------------------------

// A FIFO nobody reads is no reason to wait: the sign-on comes, and a print to
// it ends with a box saying that its bytes did not reach the printer.
TEST_F(PrintProgramTest, AFifoWithoutAReaderNeitherBlocksNorFailsInSilence) {
    AddPicture(dir.path() / "PIC.GIF", MakePicture(20, 10, 4));
    const auto fifo = dir.path() / "printer";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    Run("dump text signon.txt\n" + Signed +
            "key P\nkey Enter\nkey Enter\nkey Enter\ndump text lost.txt\nkey Esc\nkey Esc\n",
        {"KAVELO_PRINTER=" + fifo.string()});
    EXPECT_TRUE(Shows(Dump("signon.txt"), "VGA and MCGA GIF viewer"));
    const auto lost = Dump("lost.txt");
    EXPECT_TRUE(Shows(lost, "Printer Error")) << lost;
    EXPECT_TRUE(Shows(lost, "did not reach the printer")) << lost;
}

}  // namespace
