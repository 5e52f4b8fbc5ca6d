// The project's own print drivers, pngdrv and lpdrv, run as KAVELO runs them:
// eight fields, the data area and the pixels in memory files they inherit.
// lpdrv runs a stand-in `lp`, first on PATH, that records what it was given.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/png_file.h"
#include "tests/support/run_program.h"

namespace {

namespace fs = std::filesystem;

const std::string Driver = std::string(KAVELO_TOOLS_DIR) + "/pngdrv";
const std::string LpDriver = std::string(KAVELO_TOOLS_DIR) + "/lpdrv";
constexpr int PaletteOffset = 17084;

// A memory file the driver inherits (not close-on-exec), closed at the end.
struct MemoryFile {
    int fd = -1;
    explicit MemoryFile(const std::vector<uint8_t>& bytes) {
        fd = memfd_create("pngdrv-test", 0);
        EXPECT_EQ(write(fd, bytes.data(), bytes.size()), ssize_t(bytes.size()));
    }
    ~MemoryFile() { close(fd); }
    std::string Number() const { return std::to_string(fd); }
};

// Colour i: red 4i, green 63 - i, blue i mod 64, as 6-bit values.
std::vector<uint8_t> DataArea() {
    std::vector<uint8_t> data(PaletteOffset + 768, 0);
    for (int i = 0; i < 256; ++i) {
        data[PaletteOffset + 3 * i] = uint8_t(i % 16 * 4);
        data[PaletteOffset + 3 * i + 1] = uint8_t(63 - i % 64);
        data[PaletteOffset + 3 * i + 2] = uint8_t(i % 64);
    }
    return data;
}

uint8_t Level(int v) {
    return uint8_t(v * 255 / 63);
}

test_support::PngImage::Pixel ColourOf(int i) {
    return {Level(i % 16 * 4), Level(63 - i % 64), Level(i % 64)};
}

class PngDriverTest : public ::testing::Test {
protected:
    test_support::TempDir dir;
    MemoryFile data{DataArea()};
    // The stand-in lp and what it records: its arguments one a line, a copy
    // of the file it was given, and that file's mode.
    fs::path stubs = dir.path() / "stubs";
    fs::path record = dir.path() / "record";
    fs::path temporary = dir.path() / "tmp";

    void SetUp() override {
        for (const auto& folder : {stubs, record, temporary}) fs::create_directory(folder);
        test_support::WriteFile(stubs / "lp",
                                "#!/bin/sh\n"
                                "printf '%s\\n' \"$@\" > \"$LP_RECORD/args\"\n"
                                "for file; do :; done\n"
                                "cp \"$file\" \"$LP_RECORD/file.png\"\n"
                                "stat -c %a \"$file\" > \"$LP_RECORD/mode\"\n"
                                "exit \"${LP_EXIT:-0}\"\n");
        fs::permissions(stubs / "lp", fs::perms::owner_all);
    }

    test_support::RunResult Run(const std::vector<std::string>& fields) {
        return test_support::RunProgram(Driver, fields, dir.path(), {});
    }
    test_support::RunResult RunLp(const std::vector<std::string>& fields, int lpExit = 0,
                                  const std::string& path = "") {
        return test_support::RunProgram(
            LpDriver, fields, dir.path(),
            {"PATH=" + (path.empty() ? stubs.string() + ":/usr/bin:/bin" : path),
             "LP_RECORD=" + record.string(), "LP_EXIT=" + std::to_string(lpExit),
             "TMPDIR=" + temporary.string()});
    }
};

TEST_F(PngDriverTest, WritesTheLayoutItIsHanded) {
    struct Case {
        const char* name;
        int width, rows;
        int stride;
        int pngWidth, pngHeight;
    };
    const Case cases[] = {
        {"NARROW  ", 5, 3, 320, 5, 3},
        {"FULL    ", 320, 240, 320, 320, 200},  // the screen layout holds 200 rows
        {"WIDE", 700, 4, 640, 640, 4},          // the wide layout holds 640 columns
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        constexpr int offset = 1000;
        const int rows = std::min(c.rows, c.stride == 320 ? 200 : c.rows);
        std::vector<uint8_t> memory(offset + size_t(c.stride) * rows, 0);
        for (int y = 0; y < rows; ++y)
            for (int x = 0; x < c.stride; ++x)
                memory[offset + y * c.stride + x] = uint8_t(x * 7 + y);
        MemoryFile pixels(memory);
        const auto result = Run({c.name, std::to_string(c.width), std::to_string(c.rows), "256",
                                 data.Number(), "17084", pixels.Number(), std::to_string(offset)});
        ASSERT_EQ(result.exitCode, 0) << result.output;

        std::string file = c.name;
        file = file.substr(0, file.find(' ')) + ".PNG";
        test_support::PngImage png;
        ASSERT_TRUE(test_support::ReadPng((dir.path() / file).string(), png));
        ASSERT_EQ(png.width, c.pngWidth);
        ASSERT_EQ(png.height, c.pngHeight);
        for (int y = 0; y < png.height; ++y)
            for (int x = 0; x < png.width; x += 5)
                ASSERT_EQ(png.At(x, y), ColourOf(uint8_t(x * 7 + y))) << x << "," << y;
    }
}

// The program's names are in code page 437 (ÉTÉ for été.gif): the file is named
// in UTF-8, as Linux file names are.
TEST_F(PngDriverTest, NamesTheFileInUtf8) {
    std::vector<uint8_t> memory(1000 + 320 * 3, 1);
    MemoryFile pixels(memory);
    const auto result =
        Run({"\x90T\x90", "5", "3", "256", data.Number(), "17084", pixels.Number(), "1000"});
    ASSERT_EQ(result.exitCode, 0) << result.output;
    EXPECT_TRUE(fs::exists(dir.path() / "\u00c9T\u00c9.PNG"));
}

TEST_F(PngDriverTest, RefusesMalformedFields) {
    MemoryFile pixels(std::vector<uint8_t>(64000 + 100, 0));
    const std::vector<std::string> good{"PIC     ",    "320",   "200",           "16",
                                        data.Number(), "17084", pixels.Number(), "100"};
    struct Case {
        int field;  // 1 to 8; 0: the field count
        std::string value;
        const char* message;
    };
    const Case cases[] = {
        {0, "", "expected 8 fields"},
        {1, "", "field 1"},
        {1, "        ", "field 1"},
        {1, "A/B", "field 1"},
        {1, "NINECHARS", "field 1"},
        {1, "A B", "field 1"},
        {2, "0", "field 2"},
        {2, "abc", "field 2"},
        {2, "+5", "field 2"},
        {2, "-5", "field 2"},
        {2, " 5", "field 2"},
        {2, "65536", "field 2"},
        {3, "0", "field 3"},
        {4, "1", "field 4"},
        {4, "257", "field 4"},
        {5, "987", "field 5"},    // not an open descriptor
        {6, "17200", "field 6"},  // the palette runs past the data area
        {7, "987", "field 7"},
        {8, "200", "field 8"},  // 200 rows do not fit after offset
                                // 200
        {8, "99999999999", "field 8"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.field) + " '" + c.value + "'");
        std::vector<std::string> fields = good;
        if (c.field == 0) {
            fields.pop_back();
        } else {
            fields[c.field - 1] = c.value;
        }
        const auto result = Run(fields);
        EXPECT_EQ(result.exitCode, 2);
        EXPECT_NE(result.output.find(c.message), std::string::npos) << result.output;
        EXPECT_FALSE(fs::exists(dir.path() / "PIC.PNG"));
        // lpdrv checks the same fields and prints nothing.
        const auto lp = RunLp(fields);
        EXPECT_EQ(lp.exitCode, 2);
        EXPECT_NE(lp.output.find(c.message), std::string::npos) << lp.output;
        EXPECT_FALSE(fs::exists(record / "args"));
    }
    // The same fields, well formed, are printed.
    EXPECT_EQ(Run(good).exitCode, 0);
    EXPECT_TRUE(fs::exists(dir.path() / "PIC.PNG"));
}

TEST_F(PngDriverTest, LpDriverPrintsAPrivateFileScaledToThePageAndRemovesIt) {
    constexpr int offset = 100;
    std::vector<uint8_t> memory(offset + 320 * 200, 0);
    for (int i = 0; i < 320 * 200; ++i) memory[offset + i] = uint8_t(i % 320 + i / 320);
    MemoryFile pixels(memory);
    const std::vector<std::string> fields{
        "-PIC    ", "40", "30", "256", data.Number(), "17084", pixels.Number(), "100"};
    const auto result = RunLp(fields);
    ASSERT_EQ(result.exitCode, 0) << result.output;

    // The name keeps its dash as a title: it is the argument after -t.
    const std::string args = test_support::ReadFile(record / "args");
    const std::string prefix = "-o\nfit-to-page\n-t\n-PIC\n" + temporary.string() + "/";
    ASSERT_EQ(args.substr(0, prefix.size()), prefix) << args;
    EXPECT_EQ(args.find('\n', prefix.size()), args.size() - 1) << "one file, last";
    EXPECT_EQ(test_support::ReadFile(record / "mode"), "600\n");
    test_support::PngImage png;
    ASSERT_TRUE(test_support::ReadPng((record / "file.png").string(), png));
    ASSERT_EQ(png.width, 40);
    ASSERT_EQ(png.height, 30);
    for (int y = 0; y < png.height; ++y)
        for (int x = 0; x < png.width; x += 3)
            ASSERT_EQ(png.At(x, y), ColourOf(uint8_t(x + y))) << x << "," << y;
    EXPECT_TRUE(fs::is_empty(temporary)) << "the temporary file is removed";
}

TEST_F(PngDriverTest, LpDriverReportsAFailedPrint) {
    MemoryFile pixels(std::vector<uint8_t>(64000 + 100, 0));
    const std::vector<std::string> fields{"PIC",         "320",   "200",           "16",
                                          data.Number(), "17084", pixels.Number(), "100"};
    struct Case {
        const char* name;
        int lpExit;
        std::string path;  // empty: the stand-in lp first
        const char* message;
    };
    const Case cases[] = {
        {"lp fails", 3, "", "lp failed with exit status 3"},
        {"no lp", 0, (dir.path() / "nowhere").string(), "cannot run lp"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto result = RunLp(fields, c.lpExit, c.path);
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_NE(result.output.find(c.message), std::string::npos) << result.output;
        EXPECT_TRUE(fs::is_empty(temporary)) << "the temporary file is removed";
    }
}

}  // namespace
