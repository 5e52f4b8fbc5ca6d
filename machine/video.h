// The video BIOS and the VGA: mode set, the DAC colour registers, mode-13h
// video memory, the four planes of the 16-colour modes behind the graphics
// controller, the CRTC start address and the retrace bit.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "machine/machine.h"

namespace platform::video {

constexpr uint8_t ModeText = 0x03;
constexpr uint8_t Mode640x200 = 0x0E;
constexpr uint8_t Mode640x350 = 0x10;
constexpr uint8_t Mode640x480 = 0x12;
constexpr uint8_t Mode320x200 = 0x13;

// Interrupt 10h function 00h. Clears the mode's video memory and loads the
// default DAC and attribute-controller state; text mode also clears the text
// screen to light grey on black. Unknown modes are ignored.
void SetMode(uint8_t mode);
uint8_t CurrentMode();
// Rows shown by a 16-colour mode (200, 350 or 480); 0 in other modes.
int PlanarModeRows(uint8_t mode);

// Interrupt 10h function 1012h: all 256 registers from 768 bytes of 6-bit
// red, green, blue.
void LoadDac(std::span<const uint8_t, 768> colours);
// Interrupt 10h function 1010h: one register.
void LoadDacRegister(uint8_t index, uint8_t red, uint8_t green, uint8_t blue);

// Mode-13h video memory at A000h: 64000 bytes, pixel (x, y) at 320 y + x.
// Offsets at or beyond 64000 are ignored on write and read as 0.
void WriteByte(uint32_t offset, uint8_t value);
uint8_t ReadByte(uint32_t offset);
// A block move, cut at the end of the 64000 bytes.
void WriteBlock(uint32_t offset, std::span<const uint8_t> bytes);

// The 16-colour modes: a row of 640 pixels is 80 bytes in each plane.
constexpr uint32_t PlanarRowBytes = 80;
// Rows that lie whole in a 64 KiB plane (0 to 818); below them the display
// wraps round to the top of the planes.
constexpr int PlanarRowsHeld = int(PlaneBytes / PlanarRowBytes);

// Graphics controller, port 3CEh: registers 0 (set/reset), 1 (enable
// set/reset), 5 (mode) and 8 (bit mask); other indexes are ignored.
void WriteGraphicsController(uint8_t index, uint8_t value);
// A read of a planar byte loads the four latches and returns plane 0.
uint8_t ReadPlanar(uint32_t offset);
// A write in write mode 0: in each plane the masked bits take the set/reset
// bit (where enabled) or the written value's bit, the others keep the latches.
void WritePlanar(uint32_t offset, uint8_t value);

// Sequencer, port 3C4h: register 2 (map mask), the planes a planar write
// reaches (bit k for plane k); other indexes are ignored. A mode set enables
// all four.
void WriteSequencer(uint8_t index, uint8_t value);
// Bytes written one after another from `offset`, each as WritePlanar writes
// it: a string move into video memory. Cut at the end of the planes.
void WritePlanarBlock(uint32_t offset, std::span<const uint8_t> bytes);

// CRTC, port 3D4h: registers 0Ch and 0Dh form the start address, the first
// byte of the planes shown at the top left.
void WriteCrtc(uint8_t index, uint8_t value);
uint16_t StartAddress();

// Input status register 1, port 3DAh: bit 3 set during vertical retrace, at
// 70 frames a second of the machine's clock.
uint8_t ReadInputStatus();

// The colour a DAC register shows, each component 0..255 (v * 255 / 63).
struct Rgb {
    uint8_t r = 0, g = 0, b = 0;
};
Rgb DacColour(uint8_t index);
// The 16 colours of the text attributes and the planar modes: colour i shows
// the DAC register that the attribute controller's register i picks.
std::array<Rgb, 16> AttributeColours();

// The attribute controller's registers 0 to 15 as a mode set loads them: the
// DAC register each of the 16 colours shows. Mode 0Eh has the 200-line
// colours; modes 10h, 12h, 13h and text mode the others.
constexpr std::array<uint8_t, 16> DacTableLowRes{0,  1,  2,  3,  4,  5,  6,  7,
                                                 16, 17, 18, 19, 20, 21, 22, 23};
constexpr std::array<uint8_t, 16> DacTableHighRes{0,  1,  2,  3,  4,  5,  20, 7,
                                                  56, 57, 58, 59, 60, 61, 62, 63};

struct Rgb6 {
    uint8_t red = 0, green = 0, blue = 0;  // 0..63
};

// The 64 colours of the 16-colour hardware's palette: for red, green and blue
// in turn, bits 2, 1 and 0 of the index add 42 and bits 5, 4 and 3 add 21.
constexpr std::array<Rgb6, 64> EgaColours = [] {
    std::array<Rgb6, 64> colours{};
    for (int i = 0; i < 64; ++i) {
        auto level = [i](int bit42, int bit21) {
            return uint8_t(42 * ((i >> bit42) & 1) + 21 * ((i >> bit21) & 1));
        };
        colours[i] = {level(2, 5), level(1, 4), level(0, 3)};
    }
    return colours;
}();

}  // namespace platform::video
