// The devices of the virtual PC: text screen, VGA, keyboard and mouse driver.
#include <gtest/gtest.h>

#include <array>
#include <string>

#include "machine/frontend.h"
#include "machine/keyboard.h"
#include "machine/machine.h"
#include "machine/mouse.h"
#include "machine/text_screen.h"
#include "machine/video.h"

namespace {

using namespace platform;

class DevicesTest : public ::testing::Test {
protected:
    // No frontend: nothing delivers input or ends the run while these poll.
    void SetUp() override {
        InstallFrontend(Frontend{});
        // The reset comes after the empty frontend is installed, so each test starts from the
        // machine's default state.
        ResetMachine();
    }
};

std::string RowText(int row) {
    // One char per column up to TextColumns, taken from the stored character codes.
    std::string s;
    for (int column = 1; column <= TextColumns; ++column)
        s += static_cast<char>(text::CharAt(column, row));
    return s;
}

TEST_F(DevicesTest, TextWritesWrapAndScroll) {
    struct Case {
        int column, row;
        int length;
        int endColumn, endRow;
        bool scrolled;
    };
    // From 78,3 five cells fill columns 78 to 80 and wrap to columns 1 and 2 of row 4, leaving the
    // cursor at 3,4; from 76,25 five cells reach column 80, the screen scrolls, and five more
    // leave the cursor at 6,25.
    const Case cases[] = {
        {10, 1, 5, 15, 1, false},    // plain write
        {78, 3, 5, 3, 4, false},     // wraps to the next row after column 80
        {79, 25, 1, 80, 25, false},  // the last-but-one cell
        {80, 25, 1, 1, 25, true},    // passing the last cell scrolls up
        {76, 25, 10, 6, 25, true},   // a write that runs off the bottom
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "at " << c.column << "," << c.row << " length " << c.length);
        // Each case resets the screen so TOP is back on row 1 before the write.
        ResetMachine();
        text::GotoXY(1, 1);
        text::WriteText("TOP");
        text::GotoXY(c.column, c.row);
        text::WriteText(std::string(static_cast<size_t>(c.length), 'x'));
        EXPECT_EQ(text::WhereX(), c.endColumn);
        EXPECT_EQ(text::WhereY(), c.endRow);
        // A scroll moves row 1 away; without one it stays.
        EXPECT_EQ(RowText(1).substr(0, 3) == "TOP", !c.scrolled || c.row == 1);
    }
}

TEST_F(DevicesTest, ScrollBlanksTheNewRowInTheCurrentAttribute) {
    // Writing the last cell scrolls, so the A ends up on row 24 and the new bottom row is blank in
    // attribute 0x1E.
    text::SetAttribute(0x1E);
    text::GotoXY(80, 25);
    text::WriteChar('A');
    EXPECT_EQ(text::CharAt(80, 24), 'A');
    EXPECT_EQ(text::CharAt(1, 25), ' ');
    EXPECT_EQ(text::AttributeAt(1, 25), 0x1E);
}

TEST_F(DevicesTest, AttributeMasking) {
    struct Case {
        int textColour, background;
        uint8_t attribute;
    };
    // The attribute is background times 16 plus colour: 16 on 4 sets blink, keeps 16 & 15 = 0 and
    // background 4, giving 0xC0; 7 on 8 keeps 8 & 7 = 0, giving 0x07.
    const Case cases[] = {
        {15, 1, 0x1F},  {1, 15, 0x71},  // background keeps its low three bits
        {255, 0, 0x8F},                 // above 15: blink and colour & 15
        {16, 4, 0xC0},  {7, 8, 0x07},
    };
    for (const auto& c : cases) {
        // Clearing the attribute first keeps one case's bits out of the next.
        text::SetAttribute(0);
        text::SetTextColor(c.textColour);
        text::SetTextBackground(c.background);
        EXPECT_EQ(text::Attribute(), c.attribute) << c.textColour << " on " << c.background;
    }
    // A later colour below 16 clears the blink again.
    text::SetTextColor(255);
    text::SetTextColor(3);
    EXPECT_EQ(text::Attribute() & 0x80, 0);
}

TEST_F(DevicesTest, RectanglesCharactersAndImage) {
    text::SetAttribute(0x2A);
    // The rectangle runs from corner 3,2 to corner 5,4, both included; cells outside keep the
    // reset attribute 0x07.
    text::ClearRect(3, 2, 5, 4);
    EXPECT_EQ(text::AttributeAt(3, 2), 0x2A);
    EXPECT_EQ(text::AttributeAt(5, 4), 0x2A);
    EXPECT_EQ(text::AttributeAt(6, 4), 0x07);
    EXPECT_EQ(text::AttributeAt(3, 5), 0x07);

    text::SetAllChars(176);
    EXPECT_EQ(text::CharAt(1, 1), 176);
    EXPECT_EQ(text::CharAt(80, 25), 176);
    EXPECT_EQ(text::AttributeAt(4, 3), 0x2A);  // attributes kept

    std::array<uint8_t, TextImageBytes> image{};
    text::ReadImage(image);
    // The image holds two bytes per cell, character then attribute, row by row: column 3 of row 2
    // has its attribute at ((2-1)*80 + 2)*2 + 1 = 165.
    EXPECT_EQ(image[((2 - 1) * 80 + (3 - 1)) * 2 + 1], 0x2A);
    image[0] = 'Q';
    text::WriteImage(image);
    EXPECT_EQ(text::CharAt(1, 1), 'Q');
}

TEST_F(DevicesTest, CursorShapeSurvivesUntilAModeSet) {
    // The shape set by hand is kept as given until the next mode set.
    text::SetCursorShape(0x2607);
    EXPECT_EQ(text::CursorShape(), 0x2607);
    video::SetMode(video::ModeText);
    EXPECT_EQ(text::CursorShape(), 0x0607);
}

TEST_F(DevicesTest, ModeSetClearsMemoryAndLoadsDefaults) {
    video::SetMode(video::Mode320x200);
    video::WriteByte(100, 9);
    // Setting the same mode again still clears the video memory.
    video::SetMode(video::Mode320x200);
    EXPECT_EQ(video::ReadByte(100), 0);

    struct Case {
        uint8_t mode;
        uint8_t attribute6, attribute8;
    };
    // The attribute registers select the DAC registers the display code loads.
    const Case cases[] = {
        {video::Mode640x200, 6, 16}, {video::Mode640x350, 20, 56}, {video::Mode640x480, 20, 56}};
    // Each mode loads its own attribute palette and puts the start address back at 0.
    for (const auto& c : cases) {
        video::SetMode(c.mode);
        EXPECT_EQ(TheMachine.vga.attributePalette[6], c.attribute6);
        EXPECT_EQ(TheMachine.vga.attributePalette[8], c.attribute8);
        EXPECT_EQ(video::StartAddress(), 0);
    }
    video::SetMode(0x42);  // unknown modes change nothing
    EXPECT_EQ(video::CurrentMode(), video::Mode640x480);
}

TEST_F(DevicesTest, Mode13MemoryIsCutAtItsEnd) {
    video::SetMode(video::Mode320x200);
    const std::array<uint8_t, 4> bytes{1, 2, 3, 4};
    // Mode 13h memory is 320 × 200 = 64000 bytes, so of four bytes written at 63998 only the first
    // two are kept.
    video::WriteBlock(63998, bytes);
    EXPECT_EQ(video::ReadByte(63998), 1);
    EXPECT_EQ(video::ReadByte(63999), 2);
    EXPECT_EQ(video::ReadByte(64000), 0);
    video::WriteByte(64000, 7);  // ignored, not a crash
    EXPECT_EQ(video::ReadByte(64000), 0);
}

TEST_F(DevicesTest, PlanarWritesThroughSetResetAndBitMask) {
    struct Case {
        uint8_t colour, mask;
        uint8_t before;  // all four planes hold this before the write
        std::array<uint8_t, 4> after;
    };
    // Worked case: mask 0x3C and colour 0x0A set bits 2 to 5 in planes 1 and 3, giving 0x81 | 0x3C
    // = 0xBD, and clear them in planes 0 and 2, where 0x81 has none of them.
    const Case cases[] = {
        {0x0F, 0x80, 0x00, {0x80, 0x80, 0x80, 0x80}},
        {0x05, 0x80, 0x00, {0x80, 0x00, 0x80, 0x00}},  // colour bit k into plane k
        {0x00, 0x01, 0xFF, {0xFE, 0xFE, 0xFE, 0xFE}},  // other bits keep the latches
        {0x0A, 0x3C, 0x81, {0x81, 0xBD, 0x81, 0xBD}},
    };
    for (const auto& c : cases) {
        video::SetMode(video::Mode640x480);
        for (auto& plane : TheMachine.vga.planes) plane[10] = c.before;
        // Graphics controller registers: 5 selects write mode 0, 1 enables set/reset on all four
        // planes, 8 is the bit mask and 0 the set/reset colour.
        video::WriteGraphicsController(5, 0);
        video::WriteGraphicsController(1, 0x0F);
        video::WriteGraphicsController(8, c.mask);
        video::WriteGraphicsController(0, c.colour);
        // The read loads the latches with the planes' bytes, which supply the bits the mask leaves
        // out.
        video::WritePlanar(10, video::ReadPlanar(10));
        for (int p = 0; p < 4; ++p)
            EXPECT_EQ(TheMachine.vga.planes[p][10], c.after[p]) << "plane " << p;
    }
}

TEST_F(DevicesTest, WriteWithoutAReadUsesStaleLatches) {
    video::SetMode(video::Mode640x480);
    for (auto& plane : TheMachine.vga.planes) plane[0] = 0xFF;
    video::ReadPlanar(0);  // latches 0xFF
    video::WriteGraphicsController(1, 0x0F);
    video::WriteGraphicsController(0, 0);
    video::WriteGraphicsController(8, 0x0F);
    video::WritePlanar(5, 0);  // byte 5 holds zeros but takes the latches' high bits
    // Mask 0x0F takes the low four bits from colour 0 and the high four from the 0xFF latches,
    // giving 0xF0.
    EXPECT_EQ(TheMachine.vga.planes[2][5], 0xF0);
}

// The map mask keeps a write out of the planes it leaves out; a block write is the same
// writes one after another, cut at the end of the planes; a mode set enables all planes again.
TEST_F(DevicesTest, MapMaskAndBlockWritesReachOnlyTheEnabledPlanes) {
    video::SetMode(video::Mode640x480);
    for (auto& plane : TheMachine.vga.planes) plane[100] = plane[101] = 0x11;
    video::WriteGraphicsController(5, 0);
    // Set/reset is off and the bit mask is 0xFF, so each written byte goes to the enabled planes
    // unchanged.
    video::WriteGraphicsController(1, 0);
    video::WriteGraphicsController(8, 0xFF);
    // Sequencer register 2 is the map mask; 0x05 enables planes 0 and 2 only.
    video::WriteSequencer(2, 0x05);
    const std::array<uint8_t, 2> bytes{0xA5, 0x3C};
    video::WritePlanarBlock(100, bytes);
    for (int p = 0; p < 4; ++p) {
        const bool enabled = p == 0 || p == 2;
        EXPECT_EQ(TheMachine.vga.planes[p][100], enabled ? 0xA5 : 0x11) << "plane " << p;
        EXPECT_EQ(TheMachine.vga.planes[p][101], enabled ? 0x3C : 0x11) << "plane " << p;
    }
    video::WriteSequencer(2, 0x0F);
    // Starting at the last byte of the planes, only the first of the two bytes is stored.
    video::WritePlanarBlock(platform::PlaneBytes - 1, bytes);
    EXPECT_EQ(TheMachine.vga.planes[3][platform::PlaneBytes - 1], 0xA5);
    video::WriteSequencer(2, 0x01);
    video::SetMode(video::Mode640x480);
    video::WritePlanar(7, 0x81);
    for (int p = 0; p < 4; ++p) EXPECT_EQ(TheMachine.vga.planes[p][7], 0x81) << "plane " << p;
}

TEST_F(DevicesTest, StartAddressFromTwoCrtcRegisters) {
    // Register 0x0C gives the high byte and 0x0D the low byte of the start address.
    video::WriteCrtc(0x0C, 0x12);
    video::WriteCrtc(0x0D, 0x34);
    EXPECT_EQ(video::StartAddress(), 0x1234);
    video::WriteCrtc(0x0D, 0x00);
    EXPECT_EQ(video::StartAddress(), 0x1200);
    video::WriteCrtc(0x0E, 0x55);  // other registers leave it
    EXPECT_EQ(video::StartAddress(), 0x1200);
}

TEST_F(DevicesTest, DacLoadsAndScales) {
    std::array<uint8_t, 768> colours{};
    colours[3 * 5] = 63;
    colours[3 * 5 + 1] = 32;
    colours[3 * 5 + 2] = 0xFF;  // only six bits are kept
    video::LoadDac(colours);
    const auto c = video::DacColour(5);
    // Each six-bit value v becomes v * 255 / 63, so 63 and the masked 0xFF both give 255.
    EXPECT_EQ(c.r, 255);
    EXPECT_EQ(c.g, 32 * 255 / 63);
    EXPECT_EQ(c.b, 255);
    // The DAC stores three bytes per register, so register 200 starts at 600.
    video::LoadDacRegister(200, 1, 2, 3);
    EXPECT_EQ(TheMachine.vga.dac[600], 1);
    EXPECT_EQ(TheMachine.vga.dac[602], 3);
}

TEST_F(DevicesTest, RetraceBitFollowsTheVirtualClock) {
    // The loop ends only because the virtual clock moves on as the status port is read.
    TheMachine.clock.isVirtual = true;
    int starts = 0;
    uint8_t last = video::ReadInputStatus() & 8;
    const uint64_t begin = TheMachine.clock.virtualMicros;
    while (TheMachine.clock.virtualMicros - begin < 1'000'000) {
        // Bit 3 of the input status is the vertical retrace; counting its rising edges over one
        // virtual second gives about 70.
        const uint8_t now = video::ReadInputStatus() & 8;
        if (now && !last) ++starts;
        last = now;
    }
    EXPECT_NEAR(starts, 70, 1);
}

TEST_F(DevicesTest, KeysWithoutACharacterReadAsZeroThenScanCode) {
    keyboard::PushCharacter('a');
    keyboard::PushExtended(keyboard::ScanUp);
    keyboard::PushKey(0, keyboard::AltScanCode('s'));
    ASSERT_TRUE(keyboard::KeyWaiting());
    // A plain character reads as one byte; Up and Alt+S read as 0 and then scan codes 72 and 31.
    const std::array<uint8_t, 5> expected{'a', 0, 72, 0, 31};
    for (uint8_t code : expected) EXPECT_EQ(keyboard::ReadKey(), code);
    EXPECT_FALSE(keyboard::KeyWaiting());
}

TEST_F(DevicesTest, ScanCodesOfKeys) {
    struct Case {
        char key;
        uint8_t scan;
    };
    const Case alt[] = {{'q', 16}, {'P', 25}, {'a', 30}, {'l', 38},
                        {'z', 44}, {'m', 50}, {'x', 45}, {'1', 0}};
    // Alt codes follow the key, not its case, so uppercase P gives 25; the digit 1 gives 0.
    for (const auto& c : alt) EXPECT_EQ(keyboard::AltScanCode(c.key), c.scan) << c.key;
    const Case typed[] = {{'\r', 28}, {27, 1},   {' ', 57}, {'!', 2},
                          {'A', 30},  {'?', 53}, {'\b', 14}};
    for (const auto& c : typed)
        EXPECT_EQ(keyboard::ScanCodeOf(static_cast<uint8_t>(c.key)), c.scan) << int(c.key);
}

TEST_F(DevicesTest, KeyQueueDropsKeysWhenFull) {
    // Five keys more than the queue holds are pushed; the extra ones are dropped and exactly
    // KeyQueueSize are read back.
    for (int i = 0; i < KeyQueueSize + 5; ++i) keyboard::PushCharacter('k');
    int read = 0;
    while (keyboard::KeyWaiting()) {
        keyboard::ReadKey();
        ++read;
    }
    EXPECT_EQ(read, KeyQueueSize);
}

TEST_F(DevicesTest, MouseCountersClearedByTheirOwnQuery) {
    uint16_t buttons = 0;
    ASSERT_TRUE(mouse::Reset(buttons));
    EXPECT_EQ(buttons, 2);
    mouse::SetPosition(100, 50);
    mouse::Press(0);
    mouse::Move(40, 8);
    mouse::Release(0);
    mouse::Press(1);

    // Presses reports the count since its last call with the position of the last press and the
    // buttons down now, then clears the count.
    auto left = mouse::Presses(0);
    EXPECT_EQ(left.count, 1);
    EXPECT_EQ(left.x, 100);
    EXPECT_EQ(left.y, 50);
    EXPECT_EQ(left.buttons, 2);  // the right button is still down
    EXPECT_EQ(mouse::Presses(0).count, 0);

    // Releases count apart from presses, with the position of the release.
    auto released = mouse::Releases(0);
    EXPECT_EQ(released.count, 1);
    // The release came after the move: 100 + 40 = 140 and 50 + 8 = 58.
    EXPECT_EQ(released.x, 140);
    EXPECT_EQ(released.y, 58);
    EXPECT_EQ(mouse::Releases(0).count, 0);
    EXPECT_EQ(mouse::Presses(1).count, 1);

    const auto now = mouse::Read();
    EXPECT_EQ(now.x, 140);
    EXPECT_EQ(now.buttons, 2);
}

TEST_F(DevicesTest, MousePositionStaysInTheModesRange) {
    struct Case {
        uint8_t mode;
        int maxY;
    };
    const Case cases[] = {{video::ModeText, 199},
                          {video::Mode320x200, 199},
                          {video::Mode640x350, 349},
                          {video::Mode640x480, 479}};
    // x is held to 0..639 in every listed mode, while the top y depends on the mode: 199 in the
    // text and 320x200 modes.
    for (const auto& c : cases) {
        video::SetMode(c.mode);
        mouse::SetPosition(0, 0);
        mouse::Move(-10, -10);
        EXPECT_EQ(mouse::Read().x, 0);
        mouse::Move(5000, 5000);
        EXPECT_EQ(mouse::Read().x, 639);
        EXPECT_EQ(mouse::Read().y, c.maxY);
    }
}

TEST_F(DevicesTest, NoMouseAnswersNotPresent) {
    TheMachine.mouse.installed = false;
    // Without a mouse, Reset returns false and sets the button count to 0, and presses are not
    // counted.
    uint16_t buttons = 7;
    EXPECT_FALSE(mouse::Reset(buttons));
    EXPECT_EQ(buttons, 0);
    mouse::Press(0);
    EXPECT_EQ(mouse::Presses(0).count, 0);
}

}  // namespace
