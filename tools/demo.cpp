// The platform demo: a small program on the virtual PC that shows each device
// at work. It writes to the text screen, waits for a key, draws a 256-colour
// pattern in mode 13h, waits for a key, draws on a 16-colour planar screen
// through the graphics controller, waits again and ends.
#include <array>
#include <cstdint>
#include <string>

#include "frontends/start.h"
#include "machine/dos.h"
#include "machine/keyboard.h"
#include "machine/speaker.h"
#include "machine/startup.h"
#include "machine/text_screen.h"
#include "machine/version.h"
#include "machine/video.h"

namespace {

using namespace platform;

void DrawTextScreen() {
    text::SetTextColor(11);
    text::SetTextBackground(1);
    text::ClearScreen();
    text::SetAllChars(176);
    text::SetTextColor(15);
    text::GotoXY(1, 1);
    text::WriteRepeated(' ', 80);
    text::GotoXY(3, 1);
    text::WriteText("KAVELO platform demo");
    text::SetTextBackground(2);
    text::ClearRect(20, 8, 60, 14);
    text::GotoXY(22, 10);
    text::WriteText("The virtual PC is running.");
    text::GotoXY(22, 12);
    text::WriteText("Press any key for mode 13h.");
    text::GotoXY(1, 25);
    text::SetTextBackground(1);
    text::WriteText("Version ");
    text::WriteText(ProgramVersion);
}

void WaitForKey() {
    if (keyboard::ReadKey() == 0) keyboard::ReadKey();
}

void DrawMode13() {
    video::SetMode(video::Mode320x200);
    std::array<uint8_t, 768> palette{};
    for (int i = 0; i < 256; ++i) {
        palette[3 * i] = static_cast<uint8_t>(i / 4);
        palette[3 * i + 1] = static_cast<uint8_t>((i * 3 / 4) % 64);
        palette[3 * i + 2] = static_cast<uint8_t>(63 - i / 4);
    }
    video::LoadDac(palette);
    std::array<uint8_t, 320> row{};
    for (int y = 0; y < 200; ++y) {
        for (int x = 0; x < 320; ++x) row[x] = static_cast<uint8_t>((x ^ y) + y / 2);
        video::WriteBlock(static_cast<uint32_t>(y) * 320, row);
    }
}

// One pixel through the graphics controller: set/reset colour, bit mask, and
// a read that loads the latches before the write.
void PutPlanarPixel(int x, int y, uint8_t colour) {
    video::WriteGraphicsController(8, static_cast<uint8_t>(0x80 >> (x % 8)));
    video::WriteGraphicsController(0, colour);
    const uint32_t at = static_cast<uint32_t>(y) * 80 + static_cast<uint32_t>(x) / 8;
    video::WritePlanar(at, video::ReadPlanar(at));
}

void DrawPlanar() {
    video::SetMode(video::Mode640x480);
    video::WriteGraphicsController(5, 0);
    video::WriteGraphicsController(1, 0x0F);
    for (int y = 0; y < 480; y += 2) {
        for (int x = 0; x < 640; x += 2)
            PutPlanarPixel(x, y, static_cast<uint8_t>((x / 40 + y / 30) % 16));
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (const int code = StartMachine(argc, argv); code >= 0) return code;
    if (const int code = StartFrontend(); code >= 0) return code;
    DrawTextScreen();
    WaitForKey();
    DrawMode13();
    speaker::StartTone(440);
    speaker::Delay(40);
    speaker::StopTone();
    WaitForKey();
    DrawPlanar();
    WaitForKey();
    video::SetMode(video::ModeText);
    dos::EndProgram(0);
}
