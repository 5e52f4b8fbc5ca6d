// The virtual PC: one record that holds the state of every device. The devices
// (text_screen, video, keyboard, mouse, speaker, dos, printer, and the host
// picture channel of the full view) change it through the functions of their
// own headers; frontends only read it to show a frame and feed input through
// the keyboard and mouse functions.
#pragma once

#include <array>
#include <cstdint>

#include "machine/host_picture.h"

namespace platform {

constexpr int TextColumns = 80;
constexpr int TextRows = 25;
constexpr int TextImageBytes = TextColumns * TextRows * 2;  // 4000

struct TextScreen {
    // Row by row, each cell a character byte then an attribute byte.
    std::array<uint8_t, TextImageBytes> image{};
    int cursorColumn = 1;  // 1..80
    int cursorRow = 1;     // 1..25
    // Start scan line in the high byte, end line in the low byte; 0x20 in the
    // start byte hides the cursor.
    uint16_t cursorShape = 0x0607;
    uint8_t attribute = 0x07;
};

constexpr int Mode13Bytes = 320 * 200;
constexpr int PlaneBytes = 65536;

struct GraphicsController {
    uint8_t setReset = 0;        // register 0
    uint8_t enableSetReset = 0;  // register 1
    uint8_t mode = 0;            // register 5: write mode in bits 0-1
    uint8_t bitMask = 0xFF;      // register 8
    std::array<uint8_t, 4> latches{};
};

struct Vga {
    uint8_t mode = 0x03;
    std::array<uint8_t, Mode13Bytes> screen13{};              // mode 13h, byte per pixel
    std::array<std::array<uint8_t, PlaneBytes>, 4> planes{};  // modes 0Eh, 10h, 12h
    GraphicsController gc;
    uint8_t mapMask = 0x0F;     // sequencer register 2: the planes a write reaches
    uint16_t startAddress = 0;  // CRTC registers 0Ch (high) and 0Dh (low)
    uint8_t crtcIndex = 0;
    std::array<uint8_t, 768> dac{};              // 256 registers of 6-bit red, green, blue
    std::array<uint8_t, 16> attributePalette{};  // attribute controller registers 0..15
    // Counts every change of video memory, DAC, mode or start address, so a
    // frontend can tell whether a new frame is needed.
    uint64_t changes = 0;
};

constexpr int KeyQueueSize = 64;

struct KeyCode {
    uint8_t character = 0;
    uint8_t scan = 0;
};

struct Keyboard {
    std::array<KeyCode, KeyQueueSize> queue{};
    int head = 0;
    int count = 0;
    // After a key without a character has been read as 0, its scan code is
    // returned by the next read.
    bool scanPending = false;
    uint8_t pendingScan = 0;
};

struct ButtonCounters {
    uint16_t presses = 0;
    uint16_t releases = 0;
    int16_t pressX = 0, pressY = 0;
    int16_t releaseX = 0, releaseY = 0;
};

struct Mouse {
    bool installed = true;
    int16_t x = 0, y = 0;  // driver units
    uint16_t buttons = 0;  // bit 0 left, bit 1 right
    std::array<ButtonCounters, 2> counters{};
};

struct Clock {
    bool isVirtual = true;
    uint64_t virtualMicros = 0;  // time since the machine started (virtual clock)
};

struct Speaker {
    uint16_t frequency = 0;  // 0: silent
};

// Accounting between the devices and the frontend.
struct Activity {
    // Keyboard, mouse and clock queries in a row with no other device access.
    uint32_t queryRun = 0;
    // Video-bus time owed to the pacing of the window frontend, in nanoseconds.
    uint64_t busNanos = 0;
};

struct Machine {
    TextScreen text;
    Vga vga;
    Keyboard keyboard;
    Mouse mouse;
    Clock clock;
    Speaker speaker;
    Activity activity;
    HostPicture hostPicture;
};

extern Machine TheMachine;

// Puts every device back into its power-on state (tests start from it).
void ResetMachine();

// The machine's clock in microseconds since it started: virtual when headless,
// real time otherwise.
uint64_t ClockMicros();

}  // namespace platform
