// The window frontend: the virtual PC in an SDL2 window that looks like a VGA
// screen, with the keyboard, the mouse and the speaker of the host. The
// machine's clock is real time, and video traffic is paced at the speed of a
// period video bus.
#pragma once

#include <cstdint>
#include <string>

namespace platform::window {

// Opens the window and installs the window frontend. False, with a message
// for the user, when there is no display or the window cannot be opened.
bool Start(std::string& error);

// A rectangle of the window, in pixels.
struct Area {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

// Where a picture of the given native size is drawn in a window of the given
// size: the largest 4:3 area (the shape of the CRT, whatever the mode),
// centred, each side snapped to a whole multiple of the native size when one
// lies within a few per cent, so that pixels come out even.
Area PictureArea(int windowWidth, int windowHeight, int nativeWidth, int nativeHeight);

// The size of the image the window scales: text mode has nine-pixel cells
// (720x400); the graphics modes have their own size.
void NativeSize(uint8_t mode, int& width, int& height);

// Frames presented since the window opened.
uint64_t PresentedFrames();

}  // namespace platform::window
