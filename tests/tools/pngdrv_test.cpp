// pngdrv, the project's own print driver, run as KAVELO runs it: eight fields,
// the data area and the pixels in memory files it inherits.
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

    test_support::RunResult Run(const std::vector<std::string>& fields) {
        return test_support::RunProgram(Driver, fields, dir.path(), {});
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
    }
    // The same fields, well formed, are printed.
    EXPECT_EQ(Run(good).exitCode, 0);
    EXPECT_TRUE(fs::exists(dir.path() / "PIC.PNG"));
}

}  // namespace
