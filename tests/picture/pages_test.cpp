// The picture pages, the display copy and the video operations.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>

#include "machine/machine.h"
#include "machine/video.h"
#include "picture/picture.h"
#include "tests/picture/gif_bytes.h"

namespace {

using namespace picture_test;

class Pages : public PictureTest {
protected:
    // Reads the 320x200 screen as one byte per pixel at 320 * y + x, so pixel (5, 2) is byte 645.
    static uint8_t Screen(int x, int y) { return platform::video::ReadByte(uint32_t(320 * y + x)); }
};

// Each case starts the machine with the given memory, then checks the page count, the
// out-of-memory flag, 100 rows of capacity per page, and that page k begins (k - 1) pages into the
// region.
TEST_F(Pages, PagesTakenByMemory) {
    struct Case {
        uint32_t memory;
        // Zero means Start must report out of memory and take no pages.
        int pages;  // 0: out of memory
    };
    constexpr uint32_t page = picture::PageBytes;
    // Under two pages of memory gives none; exactly three pages still gives two, since a third is
    // taken only when more than a page is left; ten pages gives eight.
    const Case cases[] = {
        {2 * page - 1, 0},
        {2 * page, 2},
        // One more page only while more than a page is left.
        {3 * page, 2},
        {3 * page + 1, 3},
        {6 * page + 1, 6},
        {10 * page, 8},
    };
    for (const Case& c : cases) {
        Start(c.memory);
        EXPECT_EQ(picture::OutOfMemory, c.pages == 0) << c.memory;
        EXPECT_EQ(picture::PageCount, c.pages) << c.memory;
        EXPECT_EQ(picture::RowCapacity, 100 * c.pages) << c.memory;
        // With no pages there is no Page(k) to check.
        if (c.pages == 0) continue;
        for (int k = 1; k <= c.pages; ++k) {
            EXPECT_EQ(picture::Page(k), picture::PagesRegion + (k - 1) * page);
        }
    }
}

TEST_F(Pages, ClearPagesZeroesEveryPage) {
    // Filling with 9 first makes any byte that ClearPages skips show up as nonzero.
    std::fill_n(picture::PagesRegion, picture::PageCount * picture::PageBytes, uint8_t(9));
    picture::ClearPages();
    const uint8_t* begin = picture::PagesRegion;
    const uint8_t* end = begin + picture::PageCount * picture::PageBytes;
    EXPECT_TRUE(std::all_of(begin, end, [](uint8_t b) { return b == 0; }));
}

TEST_F(Pages, NarrowPictureIsPlacedAtItsLeftColumn) {
    gifenc::Options options;
    // With left 10, screen column x shows image column x - 10; columns 0 to 9, 310 to 319 and rows
    // 150 to 199 stay 0.
    options.left = 10;
    const gifenc::Image image =
        MakeImage(300, 150, 256, [](int x, int y) { return uint8_t(1 + (x + y) % 250); });
    ASSERT_TRUE(Load(Encode(image, options)));
    picture::DisplayPicture(picture::DisplayKind::ToScreen, 0, 0);
    EXPECT_EQ(platform::video::CurrentMode(), platform::video::Mode320x200);
    // DAC byte 16 is the second component of register 5, so this checks that the picture's palette
    // was loaded as well.
    EXPECT_EQ(platform::TheMachine.vga.dac[3 * 5 + 1], picture::Palette[3 * 5 + 1]);
    for (int y = 0; y < 200; ++y) {
        for (int x = 0; x < 320; ++x) {
            const bool inside = y < 150 && x >= 10 && x < 310;
            const uint8_t expected = inside ? image.pixels[300 * y + x - 10] : 0;
            ASSERT_EQ(Screen(x, y), expected) << x << "," << y;
        }
    }
}

TEST_F(Pages, FullWidthPictureIsCopiedWhole) {
    gifenc::Options options;
    options.left = 40;  // not applied to a 320-wide picture
    options.screenWidth = 360;
    const gifenc::Image image =
        MakeImage(320, 120, 256, [](int x, int y) { return uint8_t(x ^ y); });
    ASSERT_TRUE(Load(Encode(image, options)));
    picture::DisplayPicture(picture::DisplayKind::ToScreen, 0, 0);
    // Every seventh row at column 5; with left ignored, screen column 5 is image column 5.
    for (int y = 0; y < 120; y += 7) EXPECT_EQ(Screen(5, y), image.pixels[320 * y + 5]);
}

// IntoPageTwo copies the picture into page 2 as 320-byte rows, leaves page 1 as it was, switches
// to text mode and sets DisplayTarget back to Screen.
TEST_F(Pages, KindOneRendersIntoPageTwoAndLeavesTheRest) {
    const gifenc::Image image =
        MakeImage(200, 100, 256, [](int x, int y) { return uint8_t(1 + (x * y) % 200); });
    ASSERT_TRUE(Load(Encode(image)));
    // A copy of page 1 taken before the display, to show the display does not change it.
    const std::vector<uint8_t> page1(Page1(), Page1() + picture::PageBytes);
    picture::DisplayPicture(picture::DisplayKind::IntoPageTwo, 0, 0);
    EXPECT_EQ(platform::video::CurrentMode(), platform::video::ModeText);
    // The next copy goes to the screen again.
    EXPECT_EQ(picture::DisplayTarget, picture::Target::Screen);
    EXPECT_TRUE(std::equal(page1.begin(), page1.end(), Page1()));
    const uint8_t* page2 = picture::Page(2);
    for (int y = 0; y < 100; ++y) {
        for (int x = 0; x < 320; ++x) {
            // Columns 200 to 319 of each page-2 row lie outside the picture and must be 0.
            const uint8_t expected = x < 200 ? image.pixels[200 * y + x] : 0;
            ASSERT_EQ(page2[320 * y + x], expected) << x << "," << y;
        }
    }
}

// A picture 400 rows high lies in the wide layout: its rows 100 to 199 are in
// page 2, which the kind-1 copy also writes. Every row still lands right.
TEST_F(Pages, TallNarrowPictureRendersWholeIntoPageTwo) {
    const gifenc::Image image =
        MakeImage(320, 400, 256, [](int x, int y) { return uint8_t(x / 2 + y); });
    ASSERT_TRUE(Load(Encode(image)));
    picture::DisplayPicture(picture::DisplayKind::IntoPageTwo, 0, 0);
    const uint8_t* page2 = picture::Page(2);
    // Only the first 200 rows fit in page 2; every third column is sampled.
    for (int y = 0; y < 200; ++y) {
        for (int x = 0; x < 320; x += 3) {
            ASSERT_EQ(page2[320 * y + x], image.pixels[320 * y + x]) << x << "," << y;
        }
    }
}

TEST_F(Pages, KindTwoShowsTheScrollPosition) {
    const gifenc::Image image =
        MakeImage(640, 480, 256, [](int x, int y) { return uint8_t(x / 4 + y * 3); });
    ASSERT_TRUE(Load(Encode(image)));
    picture::DisplayPicture(picture::DisplayKind::ToScreen, 0, 0);
    for (int y = 0; y < 200; y += 9) {
        for (int x = 0; x < 320; x += 11) {
            ASSERT_EQ(Screen(x, y), image.pixels[640 * y + x]) << x << "," << y;
        }
    }
    // The two numbers are the first row and the first column shown: screen (0, 0) becomes image
    // pixel 640 * 100 + 320.
    picture::DisplayPicture(picture::DisplayKind::Scrolled, 100, 320);
    for (int y = 0; y < 200; y += 9) {
        for (int x = 0; x < 320; x += 11) {
            ASSERT_EQ(Screen(x, y), image.pixels[640 * (y + 100) + x + 320]) << x << "," << y;
        }
    }
}

// The 300-wide rows at left 100 end at column 400, so each one runs 80 bytes into the next page-2
// row. Row 198 starts at 320 * 198 + 100 and ends at 320 * 199 + 80, covering byte 320 * 199 + 50.
// Row 199 would end past page 2 and is cut there.
TEST_F(Pages, RowsRunningPastTheTargetAreCut) {
    gifenc::Options options;
    options.left = 100;
    options.screenWidth = 400;
    const gifenc::Image image = MakeImage(300, 200, 4, [](int, int) { return uint8_t(3); });
    ASSERT_TRUE(Load(Encode(image, options)));
    // Page 3 is filled with 7 so any write beyond the end of page 2 would show.
    std::fill_n(picture::Page(3), picture::PageBytes, uint8_t(7));
    picture::DisplayPicture(picture::DisplayKind::IntoPageTwo, 0, 0);
    const uint8_t* page2 = picture::Page(2);
    EXPECT_EQ(page2[320 * 199 + 50], 3) << "row 198 runs on into row 199";
    EXPECT_EQ(page2[picture::PageBytes - 1], 3);
    EXPECT_EQ(picture::Page(3)[0], 7);
    EXPECT_EQ(picture::Page(3)[picture::PageBytes - 1], 7);
}

TEST_F(Pages, PaletteKinds) {
    picture::PaletteTable palette;
    // i % 64 keeps every component within the 6-bit DAC range of 0 to 63.
    for (int i = 0; i < 768; ++i) palette[i] = uint8_t(i % 64);
    const auto& dac = platform::TheMachine.vga.dac;
    auto register0 = [&](int r) { return dac[3 * r]; };

    platform::video::SetMode(platform::video::Mode320x200);
    picture::SetPalette(palette, picture::PaletteKind::AllRegisters);
    EXPECT_TRUE(std::equal(palette.begin(), palette.end(), dac.begin()));

    // The sixteen-colour kinds write colour i to register table[i] for i below 16 only. Only first
    // components are compared, and at most 16 registers may change.
    for (auto kind : {picture::PaletteKind::SixteenHighRes, picture::PaletteKind::SixteenLowRes}) {
        platform::video::SetMode(platform::video::Mode320x200);
        // A snapshot of the DAC, used to count the registers that SetPalette changes.
        const auto before = dac;
        picture::SetPalette(palette, kind);
        const auto& table = kind == picture::PaletteKind::SixteenHighRes ? picture::DacTableHighRes
                                                                         : picture::DacTableLowRes;
        for (int i = 0; i < 16; ++i) EXPECT_EQ(register0(table[i]), palette[3 * i]) << i;
        int changed = 0;
        for (int r = 0; r < 256; ++r) changed += dac[3 * r] != before[3 * r];
        EXPECT_LE(changed, 16);
    }
}

// PutPixel writes to the screen, while GetPixel reads from wherever PixelSource points. Byte 320 *
// 3 + 4 of page 2 is pixel (4, 3).
TEST_F(Pages, PixelsOfTheScreenAndOfAPage) {
    platform::video::SetMode(platform::video::Mode320x200);
    picture::PutPixel(319, 199, 42);
    picture::PutPixel(0, 0, 7);
    EXPECT_EQ(Screen(319, 199), 42);
    EXPECT_EQ(picture::GetPixel(319, 199), 42);
    picture::Page(2)[320 * 3 + 4] = 99;
    picture::PixelSource = picture::Page(2);
    EXPECT_EQ(picture::GetPixel(4, 3), 99);
    // PixelSource is pointed back at the screen before the last read.
    picture::PixelSource = picture::TheScreen;
    EXPECT_EQ(picture::GetPixel(0, 0), 7);
}

TEST_F(Pages, StartAddressTakesBothBytes) {
    platform::video::SetMode(platform::video::Mode640x480);
    // 80 * 321 is 25680, more than one byte holds, so this value reads back only if both the high
    // and the low byte are written; setting 0 afterwards shows both are cleared.
    picture::SetStartAddress(80 * 321);
    EXPECT_EQ(platform::video::StartAddress(), 80 * 321);
    picture::SetStartAddress(0);
    EXPECT_EQ(platform::video::StartAddress(), 0);
}

}  // namespace
