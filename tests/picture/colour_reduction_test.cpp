// The reduction of a picture's colours to 16 of the 64 colours of the
// 16-colour hardware.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>

#include "machine/machine.h"
#include "picture/picture.h"
#include "tests/picture/gif_bytes.h"

namespace {

using namespace picture_test;
using picture::Palette;

// Fixture helpers that read and write picture::Palette directly. Each entry takes three bytes, red
// first, so entry i starts at byte 3 * i.
class ColourReduction : public PictureTest {
protected:
    static void SetColour(int i, uint8_t r, uint8_t g, uint8_t b) {
        Palette[3 * i] = r;
        Palette[3 * i + 1] = g;
        Palette[3 * i + 2] = b;
    }
    static picture::Rgb6 Entry(int i) {
        return {Palette[3 * i], Palette[3 * i + 1], Palette[3 * i + 2]};
    }
};

// Compares the three channels one at a time. The tests wrap it in EXPECT_TRUE and stream the index
// or slot into the failure message.
bool Same(picture::Rgb6 a, picture::Rgb6 b) {
    return a.red == b.red && a.green == b.green && a.blue == b.blue;
}

// The cases follow from the index bits. Index 1 gives blue 42 and 8 gives blue 21. Index 20 is
// bits 2 and 4: red 42, green 21. Index 36 is bits 2 and 5, so red gets 42 + 21 = 63. Index 56 is
// bits 3, 4 and 5: 21 on each channel.
TEST_F(ColourReduction, EgaColoursFromTheIndexBits) {
    struct Case {
        int index;
        picture::Rgb6 colour;
    };
    const Case cases[] = {{0, {0, 0, 0}},     {1, {0, 0, 42}},   {8, {0, 0, 21}},
                          {4, {42, 0, 0}},    {20, {42, 21, 0}}, {36, {63, 0, 0}},
                          {56, {21, 21, 21}}, {63, {63, 63, 63}}};
    for (const Case& c : cases)
        EXPECT_TRUE(Same(picture::EgaColours[c.index], c.colour)) << c.index;
}

TEST_F(ColourReduction, SixteenColoursOrFewerKeepTheirOwn) {
    for (uint16_t count : {2, 4, 16}) {
        // Fills all 256 entries with differing values, so any entry the reduction rewrote would
        // show. For example, entry 70 becomes (6, 17, 5).
        for (int i = 0; i < 256; ++i) SetColour(i, uint8_t(i % 64), uint8_t(i / 4), 5);
        const picture::PaletteTable before = Palette;
        picture::PictureInfo.ColourCount = count;
        // 99 marks map entries the reduction never wrote. With count colours or fewer, the first
        // count entries must map to themselves and the rest stay untouched.
        picture::ColourMap.fill(99);
        picture::ReduceTo16Colours();
        EXPECT_EQ(Palette, before);
        for (int i = 0; i < count; ++i) EXPECT_EQ(picture::ColourMap[i], i);
        EXPECT_EQ(picture::ColourMap[count], 99) << "entries beyond the colours are not set";
    }
}

TEST_F(ColourReduction, TwoColourPictureShowsItsColoursExactly) {
    // Two table entries, (8, 100, 252) and (255, 1, 64). The DAC must get each byte divided by 4
    // with the remainder dropped: 255 gives 63 and 1 gives 0.
    Bytes table{8, 100, 252, 255, 1, 64};
    // With 3-bit codes, 4 and 5 are the clear and end codes of minimum code size 2. Between them,
    // the pixels 1 and 0 fill the 2x1 image. The screen descriptor's 0x80 sets the global-table
    // flag with size bits 0, a table of two entries.
    const Bytes codes = CodeStream().Put(4, 3).Put(1, 3).Put(0, 3).Put(5, 3).Finish();
    ASSERT_TRUE(
        Load(Join({ScreenDescriptor(0x80), table, ImageDescriptor(2, 1), ImageData(2, codes)}),
             picture::DisplayVga));
    EXPECT_EQ(picture::ColourMap[0], 0);
    EXPECT_EQ(picture::ColourMap[1], 1);
    const auto& dac = platform::TheMachine.vga.dac;
    const std::array<uint8_t, 6> expected{2, 25, 63, 63, 0, 16};
    for (int i = 0; i < 6; ++i) {
        // DacTableLowRes gives the DAC register of each colour number. i / 3 picks the colour and
        // i % 3 the channel, so i = 4 checks colour 1's green against 1 / 4 = 0.
        EXPECT_EQ(dac[3 * picture::DacTableLowRes[i / 3] + i % 3], expected[i]) << i;
    }
}

// Ten entries near pure red, twelve near white, ten near black: white draws
// the most entries; black and red draw as many, and black, entry 0 of the
// 64, comes before red, entry 36. The other 13 choices are the
// lowest-numbered entries not yet chosen.
TEST_F(ColourReduction, ThirtyTwoColoursNearBlackWhiteAndRed) {
    for (int i = 0; i < 256; ++i) SetColour(i, 30, 31, 32);
    for (int i = 0; i < 10; ++i) SetColour(i, 61, 2, uint8_t(i % 2));
    for (int i = 10; i < 22; ++i) SetColour(i, 60, 62, uint8_t(60 + i % 4));
    for (int i = 22; i < 32; ++i) SetColour(i, uint8_t(i % 3), 1, 0);
    const picture::PaletteTable before = Palette;
    picture::PictureInfo.ColourCount = 32;
    picture::ReduceTo16Colours();

    // Slot k of the reduced palette must hold EgaColours[chosen[k]]: white, black and red by
    // weight, then 1 to 13 in order.
    const int chosen[16] = {63, 0, 36, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13};
    for (int k = 0; k < 16; ++k) {
        EXPECT_TRUE(Same(Entry(k), picture::EgaColours[chosen[k]])) << k;
    }
    EXPECT_TRUE(std::equal(before.begin() + 48, before.end(), Palette.begin() + 48))
        << "entries 16 to 255 keep the picture's colours";
    for (int i = 0; i < 32; ++i) {
        // Each picture entry maps to the slot of its nearest chosen colour. Entry 5, (61, 2, 1),
        // goes to red in slot 2; entry 15 goes to white in slot 0; entry 25 goes to black in slot
        // 1.
        EXPECT_EQ(picture::ColourMap[i], i < 10 ? 2 : i < 22 ? 0 : 1) << i;
    }
}

TEST_F(ColourReduction, ReducedPictureLoadsOnlyHardwareLevels) {
    // The assertion below requires DisplaySmart to choose the 16-colour path for this 700x300,
    // 256-colour diagonal gradient.
    const gifenc::Image image =
        MakeImage(700, 300, 256, [](int x, int y) { return uint8_t(x + y); });
    ASSERT_TRUE(Load(Encode(image), picture::DisplaySmart));
    ASSERT_FALSE(picture::Uses256Colours);
    // SavedPalette must equal Palette as it stands after the load and reduction.
    EXPECT_EQ(picture::SavedPalette, Palette);
    const auto& dac = platform::TheMachine.vga.dac;
    // Every DAC register the high-resolution table uses must hold one of the four levels that the
    // EgaColours cases combine: 0, 21, 42 or 63.
    for (uint8_t r : picture::DacTableHighRes) {
        for (int c = 0; c < 3; ++c) {
            const uint8_t v = dac[3 * r + c];
            EXPECT_TRUE(v == 0 || v == 21 || v == 42 || v == 63) << int(r) << " " << int(v);
        }
    }
    // The map must send every one of the 256 picture colours into the 16 slots.
    for (int i = 0; i < 256; ++i) EXPECT_LT(picture::ColourMap[i], 16);
}

}  // namespace
