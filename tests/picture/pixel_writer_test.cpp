// The pixel writer's three forms: packed rows in file order, wide rows in
// their place across the pages, and planar pixels through the graphics
// controller of the 16-colour screen.
#include <gtest/gtest.h>

#include "machine/dos.h"
#include "machine/machine.h"
#include "machine/video.h"
#include "picture/picture.h"
#include "tests/picture/gif_bytes.h"

namespace {

using namespace picture_test;

class PixelWriter : public PictureTest {
protected:
    static gifenc::Options Interlaced() {
        gifenc::Options options;
        options.interlaced = true;
        return options;
    }
};

// Row r in colour r + 1: file rows 0, 1, 2 are picture rows 0, 2, 1, since
// the second pass has no row in a picture 3 rows high.
TEST_F(PixelWriter, InterlacedThreeRowsPackedInFileOrderWideInPlace) {
    for (int width : {4, 330}) {
        const gifenc::Image image =
            MakeImage(width, 3, 4, [](int, int y) { return uint8_t(y + 1); });
        ASSERT_TRUE(Load(Encode(image, Interlaced())));
        const bool packed = width <= 320;
        const int stride = packed ? width : picture::WideRowBytes;
        const int expected[3] = {1, packed ? 3 : 2, packed ? 2 : 3};
        for (int r = 0; r < 3; ++r) EXPECT_EQ(Page1()[r * stride + 3], expected[r]) << width;
        EXPECT_EQ(picture::PictureInfo.Interlaced, packed) << width;
        if (!packed) continue;
        picture::DisplayPicture(picture::DisplayKind::ToScreen, 0, 0);
        for (int r = 0; r < 3; ++r) EXPECT_EQ(platform::video::ReadByte(320 * r + 3), r + 1);
    }
}

TEST_F(PixelWriter, Interlaced320x200IsShownInPictureOrder) {
    const gifenc::Image image =
        MakeImage(320, 200, 256, [](int x, int y) { return uint8_t(x + 3 * y); });
    ASSERT_TRUE(Load(Encode(image, Interlaced())));
    EXPECT_TRUE(picture::PictureInfo.Interlaced);
    EXPECT_EQ(Page1()[320 * 1], image.pixels[320 * 8]) << "file row 1 is picture row 8";
    picture::DisplayPicture(picture::DisplayKind::ToScreen, 0, 0);
    for (int y = 0; y < 200; ++y) {
        for (int x = 0; x < 320; x += 17) {
            ASSERT_EQ(platform::video::ReadByte(320 * y + x), image.pixels[320 * y + x]) << y;
        }
    }
}

TEST_F(PixelWriter, Interlaced640x480IsStoredInPictureOrder) {
    const gifenc::Image image =
        MakeImage(640, 480, 256, [](int x, int y) { return uint8_t(x / 3 + 5 * y); });
    ASSERT_TRUE(Load(Encode(image, Interlaced())));
    EXPECT_FALSE(picture::PictureInfo.Interlaced);
    for (int y = 0; y < 480; ++y) {
        ASSERT_EQ(Page1()[640 * y + 100], image.pixels[640 * y + 100]) << y;
    }
}

TEST_F(PixelWriter, RowsBeyondThePagesAreDropped) {
    // Four pages: memory for three more than the first two, not for a fifth.
    Start(300000);
    ASSERT_EQ(picture::PageCount, 4);
    ASSERT_EQ(picture::RowCapacity, 400);
    const uint32_t after = platform::dos::LargestFreeBlock();
    const uint8_t* end = picture::Page(4) + picture::PageBytes;
    const gifenc::Image image =
        MakeImage(640, 700, 256, [](int x, int y) { return uint8_t(1 + (x + y) % 255); });
    ASSERT_TRUE(Load(Encode(image)));
    EXPECT_FALSE(picture::Aborted);
    for (int y = 0; y < 400; ++y) ASSERT_EQ(Page1()[640 * y + y], image.pixels[640 * y + y]) << y;
    for (uint32_t i = 0; i < after; ++i) ASSERT_EQ(end[i], 0) << "memory after the pages";
}

// Pixel (x, y) of a 16-colour screen is bit 7 - x mod 8 of byte 80 y + x / 8
// of each plane; bit k of its colour lies in plane k.
int PlanarColour(int x, int y) {
    const auto& planes = platform::TheMachine.vga.planes;
    const size_t at = size_t(80 * y + x / 8);
    int colour = 0;
    for (int k = 0; k < 4; ++k) colour |= ((planes[k][at] >> (7 - x % 8)) & 1) << k;
    return colour;
}

TEST_F(PixelWriter, PlanarPixelsLandInTheirPlaneBits) {
    const gifenc::Image image =
        MakeImage(21, 5, 16, [](int x, int y) { return uint8_t((x * 5 + y) % 16); });
    ASSERT_TRUE(Load(Encode(image), picture::DisplayVga));
    ASSERT_FALSE(picture::Uses256Colours);
    for (int y = 0; y < 5; ++y) {
        for (int x = 0; x < 21; ++x) {
            ASSERT_EQ(PlanarColour(x, y), picture::ColourMap[image.pixels[21 * y + x]]) << x;
        }
        for (int x = 21; x < 640; ++x) ASSERT_EQ(PlanarColour(x, y), 0) << x << "," << y;
    }
}

TEST_F(PixelWriter, PlanarColumnsAndRowsBeyondVideoMemoryAreNotWritten) {
    // Columns 640 and beyond in colour 15, the rest 0: nothing may show.
    const gifenc::Image wide =
        MakeImage(650, 3, 16, [](int x, int) { return uint8_t(x >= 640 ? 15 : 0); });
    ASSERT_TRUE(Load(Encode(wide), picture::DisplayVga));
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 640; ++x) ASSERT_EQ(PlanarColour(x, y), 0) << x << "," << y;
    }
    // Row 818 is the last that fits in a 64 KiB plane.
    const gifenc::Image tall = MakeImage(8, 830, 16, [](int, int) { return uint8_t(15); });
    ASSERT_TRUE(Load(Encode(tall), picture::DisplayVga));
    EXPECT_EQ(picture::SixteenColourMode, platform::video::Mode640x480);
    const auto& planes = platform::TheMachine.vga.planes;
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(planes[k][80 * 818], 0xFF) << k;
        EXPECT_EQ(planes[k][80 * 819], 0) << k;
    }
}

}  // namespace
