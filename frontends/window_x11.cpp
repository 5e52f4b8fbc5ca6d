// The window destroyed by another client (xdotool windowclose, a crashed
// window manager's clean-up, xkill on some desktops). Xlib's default answer to
// the requests on the dead window that follow is to print an X error and exit
// with code 1, losing what the user typed. Here the destruction is noticed,
// both from the window's DestroyNotify and from the errors its requests draw,
// and the program is asked to close as if the window had been closed.
#include "frontends/window_internal.h"

#if defined(SDL_VIDEO_DRIVER_X11)
#include <SDL_syswm.h>
#endif

namespace platform::window {

#if defined(SDL_VIDEO_DRIVER_X11)
namespace {

using ErrorHandler = int (*)(Display*, XErrorEvent*);
using SetErrorHandler = ErrorHandler (*)(ErrorHandler);
using Sync = int (*)(Display*, int);

struct Watch {
    bool active = false;
    bool gone = false;
    Display* display = nullptr;
    Window window = 0;
    void* library = nullptr;
    SetErrorHandler setHandler = nullptr;
    Sync sync = nullptr;
    ErrorHandler previous = nullptr;
};

Watch TheWatch;

int OnXError(Display* display, XErrorEvent* error) {
    auto& w = TheWatch;
    const bool aboutWindow = error->resourceid == w.window;
    const bool deadWindowError = error->error_code == BadWindow ||
                                 error->error_code == BadDrawable || error->error_code == BadMatch;
    // Once the window is gone, SDL's own clean-up draws more of the same.
    if (aboutWindow || (w.gone && deadWindowError)) {
        w.gone = true;
        return 0;
    }
    return w.previous != nullptr ? w.previous(display, error) : 0;
}

}  // namespace

void WatchWindow(SDL_Window* window) {
    auto& w = TheWatch;
    w = Watch{};
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return;
    // SDL loads Xlib itself; this finds the same copy without linking it.
    w.library = SDL_LoadObject("libX11.so.6");
    if (w.library == nullptr) return;
    w.setHandler =
        reinterpret_cast<SetErrorHandler>(SDL_LoadFunction(w.library, "XSetErrorHandler"));
    w.sync = reinterpret_cast<Sync>(SDL_LoadFunction(w.library, "XSync"));
    if (w.setHandler == nullptr || w.sync == nullptr) {
        SDL_UnloadObject(w.library);
        w = Watch{};
        return;
    }
    w.display = info.info.x11.display;
    w.window = info.info.x11.window;
    w.previous = w.setHandler(OnXError);
    w.active = true;
    SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
}

void HandleSystemEvent(const SDL_SysWMmsg* message) {
    auto& w = TheWatch;
    if (!w.active || message == nullptr || message->subsystem != SDL_SYSWM_X11) return;
    const XEvent& event = message->msg.x11.event;
    if (event.type == DestroyNotify && event.xdestroywindow.window == w.window) w.gone = true;
}

bool WindowGone() {
    return TheWatch.gone;
}

void StopWatching() {
    auto& w = TheWatch;
    if (!w.active) return;
    w.sync(w.display, 0);
    w.setHandler(w.previous);
    SDL_UnloadObject(w.library);
    w = Watch{};
}

#else

void WatchWindow(SDL_Window*) {}
void HandleSystemEvent(const SDL_SysWMmsg*) {}
bool WindowGone() {
    return false;
}
void StopWatching() {}

#endif

}  // namespace platform::window
