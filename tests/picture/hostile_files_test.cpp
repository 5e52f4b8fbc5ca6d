// Broken and hostile files through LoadPicture, in every display mode: a file that ends in its
// header, colour table or image descriptor is refused; one whose image data is short, absent or
// nonsense, or whose size no screen or page can hold, loads what its data gives and keeps to the
// pages and video memory. Built with the sanitizers, these also show that nothing is read or
// written out of bounds.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <string>
#include <vector>

#include "fuzz/lzw_stream_file.h"
#include "machine/dos.h"
#include "machine/machine.h"
#include "machine/settings.h"
#include "machine/video.h"
#include "picture/picture.h"
#include "tests/support/gif_files.h"
#include "tests/support/machine_fixture.h"
#include "tools/lib/gif_encoder.h"

namespace {

using Bytes = std::vector<uint8_t>;
using picture::DisplayMcga;
using picture::DisplaySmart;
using picture::DisplayVga;

constexpr std::string_view Name = "HOSTILE ";
constexpr std::string_view FileName = "HOSTILE.GIF";

// Screen descriptor of a GIF89a file with `packed` as its packed byte.
Bytes Header(uint8_t packed) {
    return {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, packed, 0, 0};
}

void Append(Bytes& to, const Bytes& more) {
    to.insert(to.end(), more.begin(), more.end());
}

// A header with a global table of four colours, and an image descriptor.
Bytes UpToImageData(uint16_t width, uint16_t height) {
    Bytes file = Header(0x81);
    Append(file, {0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255});
    Append(file, {0x2C, 0, 0, 0, 0, uint8_t(width), uint8_t(width >> 8), uint8_t(height),
                  uint8_t(height >> 8), 0});
    return file;
}

// `data` in sub-blocks of 255 bytes, the terminator and the trailer.
void AppendImageData(Bytes& file, uint8_t minCodeSize, const Bytes& data) {
    file.push_back(minCodeSize);
    for (size_t at = 0; at < data.size(); at += 255) {
        const size_t n = std::min<size_t>(255, data.size() - at);
        file.push_back(uint8_t(n));
        file.insert(file.end(), data.begin() + long(at), data.begin() + long(at + n));
    }
    Append(file, {0, 0x3B});
}

Bytes Compressed(const Bytes& pixels) {
    std::vector<gifenc::Code> codes;
    EXPECT_TRUE(gifenc::CompressToCodes(pixels, 2, {}, codes));
    return gifenc::PackCodes(codes);
}

// Pixels 0..3 in a pattern that is not the same from one row of 640 to the next.
Bytes Pattern(size_t count) {
    Bytes pixels(count);
    for (size_t i = 0; i < count; ++i) pixels[i] = uint8_t((i / 3 + i / 640) % 4);
    return pixels;
}

Bytes Picture(uint16_t width, uint16_t height, size_t pixels, uint8_t minCodeSize = 2) {
    Bytes file = UpToImageData(width, height);
    AppendImageData(file, minCodeSize, Compressed(Pattern(pixels)));
    return file;
}

Bytes Cut(Bytes file, size_t size) {
    file.resize(size);
    return file;
}

struct Case {
    std::string name;
    Bytes file;
    bool loads = false;
};

std::vector<Case> Cases() {
    const Bytes picture = Picture(40, 30, 1200);
    const size_t header = UpToImageData(1, 1).size();
    Bytes neverEnds = Header(0x00);
    Append(neverEnds, {0x21, 0xF9, 4, 0, 0, 0, 0, 4, 1});
    Bytes trailerOnly = Header(0x00);
    trailerOnly.push_back(0x3B);
    Bytes noise = UpToImageData(100, 100);
    Bytes junk(3000);
    for (size_t i = 0; i < junk.size(); ++i) junk[i] = uint8_t(i * 131 + (i >> 3) * 17);
    AppendImageData(noise, 8, junk);
    // Zero bits are code 0 at any width: 4800 of them, more codes than the table has entries.
    Bytes zeroRun = UpToImageData(100, 100);
    AppendImageData(zeroRun, 0, Bytes(600, 0));
    return {
        {"empty file", {}, false},
        {"signature only", {'G', 'I', 'F', '8', '9', 'a'}, false},
        {"not a GIF", {'P', 'N', 'G', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, false},
        {"header only, no colour table", Header(0x00), false},
        {"header only, table announced", Header(0x87), false},
        {"colour table cut short", Cut(Header(0x87), 13 + 100), false},
        {"image descriptor cut", Cut(picture, 13 + 12 + 5), false},
        {"extension that never ends", neverEnds, false},
        {"trailer where the image should be", trailerOnly, false},
        {"descriptor, then nothing", Cut(picture, header), true},
        {"minimum code size only", Cut(picture, header + 1), true},
        {"cut inside the first sub-block", Cut(picture, header + 10), true},
        {"cut after the first sub-block", Cut(picture, picture.size() - 2), true},
        {"minimum code size 12", Picture(40, 30, 1200, 12), true},
        {"minimum code size 0", Picture(40, 30, 0, 0), true},
        {"minimum code size 0, a long run of code 0", zeroRun, true},
        {"zero-sized image", Picture(0, 0, 100), true},
        {"zero width, tall", Picture(0, 5000, 100), true},
        {"zero height, wide", Picture(5000, 0, 100), true},
        {"65535 x 65535", Picture(65535, 65535, 70000), true},
        {"65535 x 1", Picture(65535, 1, 70000), true},
        {"nonsense codes", noise, true},
    };
}

class HostileFiles : public testing::Test {
protected:
    void SetUp() override {
        platform::TheSettings.memory = 600000;
        test_support::StartHeadless();
        picture::InitRowOffsets();
        picture::InitPages();
        ASSERT_EQ(picture::RowCapacity, 800);
    }
    void TearDown() override { platform::dos::ClearMemoryFiles(); }

    static bool Load(const Bytes& file, uint8_t mode) {
        platform::dos::AddMemoryFile(FileName, file);
        return picture::LoadPicture(Name, mode);
    }
};

TEST_F(HostileFiles, RefusedOrLoadedWithoutHarmInEveryMode) {
    for (const Case& c : Cases()) {
        for (uint8_t mode : {DisplaySmart, DisplayMcga, DisplayVga}) {
            EXPECT_EQ(Load(c.file, mode), c.loads) << c.name << ", mode " << int(mode);
        }
        EXPECT_EQ(picture::ReadPictureHeader(Name), c.loads) << c.name;
    }
    // Sixty-odd loads later the file handles have not run out: none was left open.
    EXPECT_TRUE(Load(Picture(40, 30, 1200), DisplayMcga));
    EXPECT_FALSE(picture::Aborted);
}

// Every input that once crashed a fuzzer (fuzz/crashes/): pictures of load_picture and the
// other targets that load one, and bare code streams of lzw_stream, made into the file that
// target makes of them.
TEST_F(HostileFiles, FuzzerFindingsLoadWithoutHarm) {
    const std::filesystem::path folder = std::filesystem::path(KAVELO_SOURCE_DIR) / "fuzz/crashes";
    int found = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        const Bytes input = test_support::ReadBytes(entry.path());
        const std::string name = entry.path().filename().string();
        Bytes file = input;
        if (entry.path().extension() == ".lzw") fuzz::MakeLzwStreamFile(input, file);
        for (uint8_t mode : {DisplaySmart, DisplayMcga, DisplayVga}) {
            EXPECT_TRUE(Load(file, mode)) << name << ", mode " << int(mode);
        }
        ++found;
    }
    EXPECT_GE(found, 2);
}

// 70000 pixels fill row 0 and start row 1; the wide layout keeps the first 640 columns of each,
// and nothing else.
TEST_F(HostileFiles, HugePictureKeepsWhatThePagesHold) {
    const Bytes pixels = Pattern(70000);
    ASSERT_TRUE(Load(Picture(65535, 65535, pixels.size()), DisplayMcga));
    EXPECT_TRUE(picture::Uses256Colours);
    EXPECT_EQ(picture::PictureInfo.Width, 65535);
    EXPECT_FALSE(picture::Aborted);  // the end code came before the last row
    const uint8_t* pages = picture::PagesRegion;
    EXPECT_TRUE(std::equal(pixels.begin(), pixels.begin() + 640, pages));
    EXPECT_TRUE(std::equal(pixels.begin() + 65535, pixels.begin() + 65535 + 640, pages + 640));
    const uint8_t* end = pages + size_t(picture::PageCount) * picture::PageBytes;
    EXPECT_EQ(std::count(pages + 1280, end, 0), end - (pages + 1280));
}

// On the 16-colour screen the same picture writes the first 640 columns of rows 0 and 1.
TEST_F(HostileFiles, HugePictureOnTheSixteenColourScreen) {
    const Bytes pixels = Pattern(70000);
    ASSERT_TRUE(Load(Picture(65535, 65535, pixels.size()), DisplaySmart));
    EXPECT_FALSE(picture::Uses256Colours);
    EXPECT_EQ(picture::SixteenColourMode, platform::video::Mode640x480);
    const auto& planes = platform::TheMachine.vga.planes;
    for (int row = 0; row < 2; ++row) {
        for (int x = 0; x < 640; ++x) {
            const uint8_t colour = picture::ColourMap[pixels[size_t(row) * 65535 + size_t(x)]];
            for (int k = 0; k < 4; ++k) {
                const bool bit = (planes[size_t(k)][size_t(row * 80 + x / 8)] >> (7 - x % 8)) & 1;
                ASSERT_EQ(bit, bool((colour >> k) & 1))
                    << "row " << row << ", column " << x << ", plane " << k;
            }
        }
    }
    for (int k = 0; k < 4; ++k) {
        const auto& plane = planes[size_t(k)];
        EXPECT_EQ(std::count(plane.begin() + 160, plane.end(), 0), long(plane.size()) - 160);
    }
}

// A cut file keeps the rows before the cut; the rest of the page stays clear.
TEST_F(HostileFiles, CutFileKeepsTheRowsBeforeTheCut) {
    const Bytes pixels = Pattern(200 * 100);
    const Bytes whole = Picture(200, 100, pixels.size());
    ASSERT_TRUE(Load(Cut(whole, whole.size() / 2), DisplayMcga));
    EXPECT_TRUE(picture::Aborted);
    const uint8_t* page = picture::Page(1);
    size_t kept = 0;
    while (kept < pixels.size() && page[kept] == pixels[kept]) ++kept;
    EXPECT_GT(kept, 200u * 10);  // at least ten rows came through
    EXPECT_LT(kept, pixels.size());
    EXPECT_EQ(std::count(page + kept + 16, page + pixels.size(), 0),
              long(pixels.size() - kept - 16));
}

}  // namespace
