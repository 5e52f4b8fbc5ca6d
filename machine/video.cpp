/*
 * Runs a VGA card on TheMachine.vga. Its state is the mode, a DAC of six-bit red, green and blue
 * components, a 16-entry attribute palette that selects DAC registers, a linear buffer for
 * 320x200, and four planes written through a graphics controller for the 640-wide modes. SetMode
 * clears the active buffer and resets the controller, map mask, start address and DAC. Writes are
 * noted with their byte count, and those that alter what is shown count a change in vga.changes.
 * ReadInputStatus reports the retrace from the clock, and DacColour and AttributeColours turn
 * registers into 8-bit colours.
 */
#include "machine/video.h"

#include <algorithm>

#include "machine/frontend.h"
#include "machine/mouse.h"

namespace platform::video {
namespace {

Vga& Card() {
    return TheMachine.vga;
}

// The 256-colour mode maps attribute i straight to DAC register i.
constexpr std::array<uint8_t, 16> AttributesIdentity{0, 1, 2,  3,  4,  5,  6,  7,
                                                     8, 9, 10, 11, 12, 13, 14, 15};

constexpr std::array<uint8_t, 3> EgaColour(int i) {
    return {EgaColours[i].red, EgaColours[i].green, EgaColours[i].blue};
}

// The 16 colours of the 200-line modes: bits 2/1/0 red/green/blue, bit 4
// intensity, and colour 6 brown rather than dark yellow.
constexpr std::array<uint8_t, 3> CgaColour(int i) {
    // Bit 4 becomes the intensity bit 3. For example, i=0x14 gives c=12 and red 63, green 21, blue
    // 21. Only c=6 is brown, 42,21,0; c=14 keeps yellow, 63,63,21.
    const int c = (i & 7) | ((i & 0x10) ? 8 : 0);
    const uint8_t bright = (c & 8) ? 21 : 0;
    if (c == 6) return {42, 21, 0};
    return {static_cast<uint8_t>(42 * ((c >> 2) & 1) + bright),
            static_cast<uint8_t>(42 * ((c >> 1) & 1) + bright),
            static_cast<uint8_t>(42 * (c & 1) + bright)};
}

// Registers 64-255 start at 0. Only 640x200 takes the CGA colours for the first 64, and only
// 320x200 fills the rest.
void LoadDefaultDac(uint8_t mode) {
    auto& dac = Card().dac;
    dac.fill(0);
    for (int i = 0; i < 64; ++i) {
        const auto rgb = mode == Mode640x200 ? CgaColour(i) : EgaColour(i);
        std::copy(rgb.begin(), rgb.end(), dac.begin() + 3 * i);
    }
    if (mode != Mode320x200) return;
    // The 256-colour default: the 16 text colours, a grey ramp, then nine
    // blocks of a 24-step colour wheel at three brightnesses and saturations.
    for (int i = 0; i < 16; ++i) {
        // The first 16 registers get the EGA colours that DacTableHighRes selects, matching the
        // text colours.
        const auto rgb = EgaColour(DacTableHighRes[i]);
        std::copy(rgb.begin(), rgb.end(), dac.begin() + 3 * i);
    }
    constexpr std::array<uint8_t, 16> greys{0,  5,  8,  11, 14, 17, 20, 24,
                                            28, 32, 36, 40, 45, 50, 56, 63};
    // Registers 16-31 form a grey ramp from black to full white.
    for (int i = 0; i < 16; ++i)
        dac[3 * (16 + i)] = dac[3 * (16 + i) + 1] = dac[3 * (16 + i) + 2] = greys[i];
    constexpr std::array<std::array<int, 2>, 9> blocks{
        {{63, 0}, {63, 31}, {63, 45}, {28, 0}, {28, 14}, {28, 20}, {16, 0}, {16, 8}, {16, 11}}};
    // Nine blocks of 24 fill registers 32-247, and 248-255 stay black from the fill.
    for (int block = 0; block < 9; ++block) {
        const int high = blocks[block][0], low = blocks[block][1];
        for (int step = 0; step < 24; ++step) {
            const int segment = step / 4, k = step % 4;
            // For example, block 0 (63,0) at step 5 is segment 1, k=1: up=15, down=48, so register
            // 37 is 63,0,48.
            const int up = low + (high - low) * k / 4, down = high - (high - low) * k / 4;
            // Blue, magenta, red, yellow, green, cyan and back to blue.
            const std::array<std::array<int, 3>, 6> wheel{{{up, low, high},
                                                           {high, low, down},
                                                           {high, up, low},
                                                           {down, high, low},
                                                           {low, high, up},
                                                           {low, down, high}}};
            const int reg = 32 + block * 24 + step;
            for (int c = 0; c < 3; ++c) dac[3 * reg + c] = static_cast<uint8_t>(wheel[segment][c]);
        }
    }
}

void Changed() {
    ++Card().changes;
}

}  // namespace

// Gives 0 for the text mode and 320x200, the modes without planes.
int PlanarModeRows(uint8_t mode) {
    switch (mode) {
        case Mode640x200:
            return 200;
        case Mode640x350:
            return 350;
        case Mode640x480:
            return 480;
        default:
            return 0;
    }
}

// An unknown mode returns before anything is changed. A known one clears only its own buffer: the
// text image, screen13 or the planes. It then resets the shared registers, loads the default DAC
// and keeps the mouse inside the new mode.
void SetMode(uint8_t mode) {
    NoteDeviceAccess();
    auto& vga = Card();
    switch (mode) {
        case ModeText:
            vga.attributePalette = DacTableHighRes;
            TheMachine.text.attribute = 0x07;
            for (int i = 0; i < TextImageBytes; i += 2) {
                TheMachine.text.image[i] = ' ';
                TheMachine.text.image[i + 1] = 0x07;
            }
            TheMachine.text.cursorColumn = TheMachine.text.cursorRow = 1;
            TheMachine.text.cursorShape = 0x0607;
            break;
        case Mode320x200:
            vga.attributePalette = AttributesIdentity;
            vga.screen13.fill(0);
            break;
        case Mode640x200:
        case Mode640x350:
        case Mode640x480:
            vga.attributePalette = mode == Mode640x200 ? DacTableLowRes : DacTableHighRes;
            for (auto& plane : vga.planes) plane.fill(0);
            break;
        default:
            return;
    }
    vga.mode = mode;
    vga.gc = GraphicsController{};
    // All four planes are enabled for writes after a mode set.
    vga.mapMask = 0x0F;
    vga.startAddress = 0;
    LoadDefaultDac(mode);
    mouse::ClampToMode();
    Changed();
}

uint8_t CurrentMode() {
    return Card().mode;
}

// 256 registers of three components; each byte keeps only its low six bits.
void LoadDac(std::span<const uint8_t, 768> colours) {
    NoteDeviceAccess();
    std::transform(colours.begin(), colours.end(), Card().dac.begin(),
                   [](uint8_t v) { return static_cast<uint8_t>(v & 63); });
    Changed();
}

void LoadDacRegister(uint8_t index, uint8_t red, uint8_t green, uint8_t blue) {
    NoteDeviceAccess();
    // index*3 goes up to 765, so the three components stay within the 768 bytes.
    auto* reg = &Card().dac[3 * index];
    reg[0] = red & 63;
    reg[1] = green & 63;
    reg[2] = blue & 63;
    Changed();
}

void WriteByte(uint32_t offset, uint8_t value) {
    NoteVideoAccess(1);
    // An out-of-range write is still noted as a video access but changes nothing.
    if (offset >= Mode13Bytes) return;
    Card().screen13[offset] = value;
    Changed();
}

uint8_t ReadByte(uint32_t offset) {
    NoteVideoAccess(1);
    return offset < Mode13Bytes ? Card().screen13[offset] : 0;
}

void WriteBlock(uint32_t offset, std::span<const uint8_t> bytes) {
    NoteVideoAccess(static_cast<uint32_t>(bytes.size()));
    if (offset >= Mode13Bytes) return;
    // Bytes past the end are dropped. For example, 100 bytes at Mode13Bytes-10 write 10 bytes but
    // are noted as 100.
    const auto n = std::min<size_t>(bytes.size(), Mode13Bytes - offset);
    std::copy_n(bytes.begin(), n, Card().screen13.begin() + offset);
    Changed();
}

void WriteGraphicsController(uint8_t index, uint8_t value) {
    NoteDeviceAccess();
    auto& gc = Card().gc;
    // Only set/reset, enable set/reset, mode and bit mask are kept, and the first two are masked
    // to the four planes.
    switch (index) {
        case 0:
            gc.setReset = value & 0x0F;
            break;
        case 1:
            gc.enableSetReset = value & 0x0F;
            break;
        case 5:
            gc.mode = value;
            break;
        case 8:
            gc.bitMask = value;
            break;
        default:
            break;
    }
}

// Loads all four latches, which later writes use in write mode 1 and through the bit mask. Returns
// plane 0's byte.
uint8_t ReadPlanar(uint32_t offset) {
    NoteVideoAccess(1);
    if (offset >= PlaneBytes) return 0;
    auto& vga = Card();
    for (int p = 0; p < 4; ++p) vga.gc.latches[p] = vga.planes[p][offset];
    return vga.gc.latches[0];
}

namespace {

void PutPlanarByte(Vga& vga, uint32_t offset, uint8_t value) {
    const auto& gc = vga.gc;
    // Write mode 1 copies the latches and ignores value and bit mask. Mode 2 spreads bit p of
    // value across plane p. Modes 0 and 3 take value, or the set/reset bit where it is enabled for
    // that plane.
    const int writeMode = gc.mode & 3;
    for (int p = 0; p < 4; ++p) {
        if (((vga.mapMask >> p) & 1) == 0) continue;
        uint8_t data = value;
        if (writeMode == 1) {
            vga.planes[p][offset] = gc.latches[p];
            continue;
        }
        if (writeMode == 2) {
            data = ((value >> p) & 1) ? 0xFF : 0x00;
        } else if ((gc.enableSetReset >> p) & 1) {
            data = ((gc.setReset >> p) & 1) ? 0xFF : 0x00;
        }
        // Bits set in bitMask come from data, the others from the latch. For example, mode 2,
        // value 0x05, bitMask 0x80 gives plane 0 0x80 | (latch0 & 0x7F).
        vga.planes[p][offset] =
            static_cast<uint8_t>((data & gc.bitMask) | (gc.latches[p] & ~gc.bitMask));
    }
}

}  // namespace

void WritePlanar(uint32_t offset, uint8_t value) {
    NoteVideoAccess(1);
    if (offset >= PlaneBytes) return;
    PutPlanarByte(Card(), offset, value);
    Changed();
}

void WritePlanarBlock(uint32_t offset, std::span<const uint8_t> bytes) {
    NoteVideoAccess(static_cast<uint32_t>(bytes.size()));
    if (offset >= PlaneBytes) return;
    const auto n = std::min<size_t>(bytes.size(), PlaneBytes - offset);
    auto& vga = Card();
    const auto& gc = vga.gc;
    // With mode 0, no set/reset on an enabled plane and a full bit mask, PutPlanarByte would store
    // each byte unchanged, so a plain copy gives the same planes.
    if ((gc.mode & 3) == 0 && (gc.enableSetReset & vga.mapMask) == 0 && gc.bitMask == 0xFF) {
        // Each byte as written, into each enabled plane.
        for (int p = 0; p < 4; ++p) {
            if ((vga.mapMask >> p) & 1)
                std::copy_n(bytes.begin(), n, vga.planes[p].begin() + offset);
        }
    } else {
        for (size_t i = 0; i < n; ++i) PutPlanarByte(vga, offset + uint32_t(i), bytes[i]);
    }
    Changed();
}

void WriteSequencer(uint8_t index, uint8_t value) {
    NoteDeviceAccess();
    // Only the map mask, register 2, is kept, limited to the four planes.
    if (index == 2) Card().mapMask = value & 0x0F;
}

void WriteCrtc(uint8_t index, uint8_t value) {
    NoteDeviceAccess();
    auto& start = Card().startAddress;
    // 0x0C holds the high byte and 0x0D the low one, so 0x12 then 0x34 give 0x1234. Only these two
    // count as a change.
    if (index == 0x0C)
        start = static_cast<uint16_t>((start & 0x00FF) | (value << 8));
    else if (index == 0x0D)
        start = static_cast<uint16_t>((start & 0xFF00) | value);
    else
        return;
    Changed();
}

uint16_t StartAddress() {
    return Card().startAddress;
}

uint8_t ReadInputStatus() {
    NoteDeviceAccess();
    // 70 frames a second; the retrace takes the first 600 µs of each frame.
    // A read takes 50 µs of the virtual clock, so waits for the retrace end.
    constexpr uint64_t frameMicros = 1'000'000 / 70;
    constexpr uint64_t retraceMicros = 600;
    // The virtual clock moves on 50 µs per read, so a loop polling for the end of the retrace
    // finishes within 12 reads.
    if (TheMachine.clock.isVirtual) TheMachine.clock.virtualMicros += 50;
    // frameMicros is 14285. Bit 3 (0x08) is set for the first 600 µs of each frame.
    return (ClockMicros() % frameMicros) < retraceMicros ? 0x08 : 0x00;
}

Rgb DacColour(uint8_t index) {
    const auto* reg = &Card().dac[3 * index];
    // Stretches six bits to eight: 63 gives 255, 42 gives 170 and 21 gives 85.
    auto scale = [](uint8_t v) { return static_cast<uint8_t>((v & 63) * 255 / 63); };
    return {scale(reg[0]), scale(reg[1]), scale(reg[2])};
}

std::array<Rgb, 16> AttributeColours() {
    std::array<Rgb, 16> colours;
    // Each attribute goes through the attribute palette to its DAC register, so a change to either
    // is seen here.
    for (int i = 0; i < 16; ++i) colours[i] = DacColour(Card().attributePalette[i]);
    return colours;
}

}  // namespace platform::video
