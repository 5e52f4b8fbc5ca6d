// The video operations the whole program uses: mode set, colour registers,
// mode-13h pixels and the start address of the 16-colour screen.
#include "machine/video.h"
#include "picture/picture.h"

namespace picture {

namespace {

constexpr uint8_t RetraceBit = 0x08;
constexpr uint8_t CrtcStartHigh = 0x0C;
constexpr uint8_t CrtcStartLow = 0x0D;

void LoadSixteenColours(std::span<const uint8_t, PaletteBytes> palette,
                        const std::array<uint8_t, 16>& registers) {
    for (std::size_t i = 0; i < registers.size(); ++i) {
        platform::video::LoadDacRegister(registers[i], palette[3 * i], palette[3 * i + 1],
                                         palette[3 * i + 2]);
    }
}

}  // namespace

void SetVideoMode(uint8_t mode) {
    platform::video::SetMode(mode);
}

void SetPalette(std::span<const uint8_t, PaletteBytes> palette, PaletteKind kind) {
    switch (kind) {
        case PaletteKind::AllRegisters:
            platform::video::LoadDac(palette);
            break;
        case PaletteKind::SixteenHighRes:
            LoadSixteenColours(palette, DacTableHighRes);
            break;
        case PaletteKind::SixteenLowRes:
            LoadSixteenColours(palette, DacTableLowRes);
            break;
    }
}

PaletteKind SixteenColourPalette() {
    return SixteenColourMode == platform::video::Mode640x200 ? PaletteKind::SixteenLowRes
                                                             : PaletteKind::SixteenHighRes;
}

void PutPixel(uint16_t x, uint16_t y, uint8_t colour) {
    if (y >= ScreenHeight) return;
    platform::video::WriteByte(uint32_t(RowOffsets[y]) + x, colour);
}

// Reads beyond the screen or the pages give 0.
uint8_t GetPixel(uint16_t x, uint16_t y) {
    if (y >= ScreenHeight) return 0;
    const uint32_t offset = uint32_t(RowOffsets[y]) + x;
    if (PixelSource == TheScreen) return platform::video::ReadByte(offset);
    const uint8_t* end = PagesRegion + uint32_t(PageCount) * PageBytes;
    return offset < uint32_t(end - PixelSource) ? PixelSource[offset] : 0;
}

// The new address takes effect at the end of a retrace, which also paces the
// 16-colour scrolling at one step per screen refresh. (On the PC the two CRTC
// writes ran with interrupts disabled; here nothing can come between them.)
void SetStartAddress(uint16_t address) {
    while ((platform::video::ReadInputStatus() & RetraceBit) == 0) {
    }
    while ((platform::video::ReadInputStatus() & RetraceBit) != 0) {
    }
    platform::video::WriteCrtc(CrtcStartHigh, uint8_t(address >> 8));
    platform::video::WriteCrtc(CrtcStartLow, uint8_t(address & 0xFF));
}

}  // namespace picture
