// The parts of the window frontend: the frames it shows (window_screen.cpp),
// the window that shows them (window_present.cpp), the full view drawn over
// the whole window (window_full_view.cpp), the host input it turns into BIOS
// keys and mouse-driver events (window_input.cpp), the speaker's tone
// (window_sound.cpp), the window's destruction by another X client and the
// full view's frames through shared memory (window_x11.cpp), and the loop
// that ties them to the program's polls and waits (window.cpp).
#pragma once

#define SDL_MAIN_HANDLED
#include <SDL.h>

#include <chrono>
#include <string>

#include "frontends/window.h"
#include "machine/display.h"

namespace platform::window {

using Clock = std::chrono::steady_clock;

// window_screen.cpp
void StartFrames();
// Draws and presents a frame when the machine shows something new (or the
// window needs repainting) and a frame's time has passed since the last one.
void PresentIfDue(Clock::time_point now);
// The window was exposed or resized: repaint at the next chance.
void RequestRepaint();
// Draws and presents at once what changed, whatever the time since the last
// frame: the program is about to sleep.
void PresentNow(Clock::time_point now);
// When the window next has something to show without the program doing
// anything (a blink, the overlay's end), on the machine's clock.
uint64_t NextPresentMicros(uint64_t nowMicros);

// window_present.cpp
bool OpenScreen(std::string& error);
void CloseScreen();
// Shows a native image scaled into the window; only what changed since the
// last one is sent, unless `everything` is asked for. False when nothing was
// shown.
bool ShowImage(const RgbImage& image, bool everything);
void ToggleFullScreen();
// The title tells how to release the mouse while it is captured.
void ShowCaptureInTitle(bool captured);
// Where the picture lies in the window now.
Area ShownArea();
// The size of the window's drawing area, in pixels.
void WindowSize(int& width, int& height);

// The title: KAVELO, the full view's file name, and how to release a captured
// mouse.
void UpdateTitle();
// Shows the full view (TheMachine.hostPicture) in the whole window: only what
// changed since the last time, unless `everything` is asked for. False when
// nothing was shown.
bool ShowFullView(bool everything);

// window_full_view.cpp
// Whether the full view shows something new in a window of this size at
// `nowMicros` (the machine's clock): it changed, or the overlay came or went.
bool FullViewChanged(uint64_t nowMicros, int width, int height);
// When the full view next changes by itself (the overlay's end); UINT64_MAX
// when never.
uint64_t FullViewNextChange(uint64_t nowMicros);
// Draws the full view into `target` (0xAARRGGBB, the window's size), one of
// FullViewSlots images that take turns: what changed since that image was last
// drawn, or all of it. Returns the rectangle to send.
constexpr int FullViewSlots = 3;
SDL_Rect DrawFullView(SDL_Surface* target, int slot, uint64_t nowMicros);
// The window shows something else now: every image is drawn whole next.
void ForgetFullView();

// window_input.cpp
void ResetInput();
void HandleEvent(const SDL_Event& event);
// After a batch of events: delivers an Alt key still waiting for its text.
void AfterEvents();
// The user closed the window, or it was destroyed.
bool CloseWanted();

// window_x11.cpp
// Notices the window's destruction by another X client, and keeps the X
// errors that its requests then draw from ending the program.
void WatchWindow(SDL_Window* window);
void HandleSystemEvent(const SDL_SysWMmsg* message);
bool WindowGone();
// The X connection's file descriptor, to sleep on until the server sends
// something; -1 when the window is not on X.
int DisplayConnection();
// After the window is destroyed and before SDL_Quit (which puts back the
// handler it found): the window's own destruction draws an error too.
void StopWatching();
// For the full view: one of two images of the window's size in memory shared
// with the X server, 0xXXRRGGBB, to draw the next frame into (`slot` tells
// which); null where the display shares no memory (SDL's surface serves then).
SDL_Surface* SharedFrame(int width, int height, int& slot);
// Hands the image drawn into over to the server, the rectangle only, without
// waiting for it.
void PutSharedFrame(const SDL_Rect& rect);
// The images are freed (the window closes, or a new one opens).
void DropSharedFrames();

// window_sound.cpp
// An audio device that cannot be opened leaves the speaker silent.
void OpenSound();
void CloseSound();
void UpdateTone();

}  // namespace platform::window
