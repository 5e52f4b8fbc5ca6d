// The window destroyed by another client (xdotool windowclose, a crashed
// window manager's clean-up, xkill on some desktops). Xlib's default answer to
// the requests on the dead window that follow is to print an X error and exit
// with code 1, losing what the user typed. Here the destruction is noticed,
// both from the window's DestroyNotify and from the errors its requests draw,
// and the program is asked to close as if the window had been closed.
//
// Here too: the full view's frames through the X server's shared memory
// (MIT-SHM). SDL's window update waits for the server's answer after every
// frame, which wakes the program a second time each frame; these frames are
// handed over and not waited for. Two images take turns, so the one drawn
// into was handed over a frame before the last; it is waited for only when
// the server has not said it took it and that was moments ago.
#include "frontends/window_internal.h"

#if defined(SDL_VIDEO_DRIVER_X11)
#include <SDL_syswm.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <array>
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
    // While a shared image is attached, an error means the server cannot
    // share memory with this process (a display on another machine).
    bool attaching = false;
    bool attachFailed = false;
};

Watch TheWatch;

int OnXError(Display* display, XErrorEvent* error) {
    auto& w = TheWatch;
    if (w.attaching) {
        w.attachFailed = true;
        return 0;
    }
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

// ---- Shared-memory frames -----------------------------------------------------

using GetAttributes = Status (*)(Display*, Window, XWindowAttributes*);
using CreateGc = GC (*)(Display*, Drawable, unsigned long, XGCValues*);
using FreeGc = int (*)(Display*, GC);
using Flush = int (*)(Display*);
using ShmQuery = Bool (*)(Display*);
using ShmCreate = XImage* (*)(Display*, Visual*, unsigned int, int, char*, XShmSegmentInfo*,
                              unsigned int, unsigned int);
using ShmAttachDetach = Bool (*)(Display*, XShmSegmentInfo*);
using ShmPut = Bool (*)(Display*, Drawable, GC, XImage*, int, int, int, int, unsigned int,
                        unsigned int, Bool);

// An image handed over this recently, and not yet known to be taken, is
// waited for before it is drawn into again.
constexpr uint64_t TakenAfterMs = 20;

struct SharedImage {
    XImage* image = nullptr;
    XShmSegmentInfo segment{};
    SDL_Surface* surface = nullptr;  // over the image's pixels
    bool handedOver = false;
    unsigned long request = 0;  // the request that handed it over
    uint64_t handedAtMs = 0;
};

struct Shared {
    bool tried = false;
    bool usable = false;
    void* library = nullptr;
    GetAttributes getAttributes = nullptr;
    CreateGc createGc = nullptr;
    FreeGc freeGc = nullptr;
    Flush flush = nullptr;
    ShmCreate create = nullptr;
    ShmAttachDetach attach = nullptr;
    ShmAttachDetach detach = nullptr;
    ShmPut put = nullptr;
    GC gc = nullptr;
    Visual* visual = nullptr;
    int depth = 0;
    int width = 0;
    int height = 0;
    std::array<SharedImage, 2> images;
    int drawn = 0;  // the image drawn into last
};

Shared TheShared;

template <typename Function>
bool Load(void* library, const char* name, Function& function) {
    function = reinterpret_cast<Function>(SDL_LoadFunction(library, name));
    return function != nullptr;
}

// The functions, the window's visual, and whether the server shares memory.
bool LoadShared() {
    auto& s = TheShared;
    auto& w = TheWatch;
    if (s.tried) return s.usable;
    s.tried = true;
    if (!w.active) return false;
    s.library = SDL_LoadObject("libXext.so.6");
    if (s.library == nullptr) return false;
    ShmQuery query = nullptr;
    XWindowAttributes attributes{};
    s.usable = Load(w.library, "XGetWindowAttributes", s.getAttributes) &&
               Load(w.library, "XCreateGC", s.createGc) && Load(w.library, "XFreeGC", s.freeGc) &&
               Load(w.library, "XFlush", s.flush) && Load(s.library, "XShmQueryExtension", query) &&
               Load(s.library, "XShmCreateImage", s.create) &&
               Load(s.library, "XShmAttach", s.attach) && Load(s.library, "XShmDetach", s.detach) &&
               Load(s.library, "XShmPutImage", s.put) && query(w.display) &&
               s.getAttributes(w.display, w.window, &attributes) != 0;
    // The pixels must be what the full view draws: 0xXXRRGGBB.
    const Visual* visual = attributes.visual;
    s.usable = s.usable && visual != nullptr && visual->red_mask == 0xFF0000 &&
               visual->green_mask == 0xFF00 && visual->blue_mask == 0xFF;
    if (s.usable) {
        s.visual = attributes.visual;
        s.depth = attributes.depth;
        s.gc = s.createGc(w.display, w.window, 0, nullptr);
        s.usable = s.gc != nullptr;
    }
    return s.usable;
}

void DestroyImage(SharedImage& image) {
    if (image.surface != nullptr) SDL_FreeSurface(image.surface);
    if (image.image != nullptr) {
        image.image->data = nullptr;
        XDestroyImage(image.image);
    }
    if (image.segment.shmaddr != nullptr) shmdt(image.segment.shmaddr);
    image = SharedImage{};
}

// The segment is marked for removal at once: it goes when both sides let go.
bool CreateImage(SharedImage& image, int width, int height) {
    auto& s = TheShared;
    auto& w = TheWatch;
    image.image = s.create(w.display, s.visual, unsigned(s.depth), ZPixmap, nullptr, &image.segment,
                           unsigned(width), unsigned(height));
    if (image.image == nullptr || image.image->bits_per_pixel != 32 ||
        image.image->byte_order != LSBFirst) {
        DestroyImage(image);
        return false;
    }
    const std::size_t bytes = std::size_t(image.image->bytes_per_line) * unsigned(height);
    image.segment.shmid = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
    if (image.segment.shmid < 0) {
        DestroyImage(image);
        return false;
    }
    void* address = shmat(image.segment.shmid, nullptr, 0);
    shmctl(image.segment.shmid, IPC_RMID, nullptr);
    if (address == reinterpret_cast<void*>(-1)) {
        DestroyImage(image);
        return false;
    }
    image.segment.shmaddr = image.image->data = static_cast<char*>(address);
    image.segment.readOnly = False;
    w.attaching = true;
    w.attachFailed = false;
    s.attach(w.display, &image.segment);
    w.sync(w.display, False);
    w.attaching = false;
    if (w.attachFailed) {
        DestroyImage(image);
        return false;
    }
    image.surface =
        SDL_CreateRGBSurfaceWithFormatFrom(image.image->data, width, height, 32,
                                           image.image->bytes_per_line, SDL_PIXELFORMAT_ARGB8888);
    return image.surface != nullptr;
}

void DropImages() {
    auto& s = TheShared;
    auto& w = TheWatch;
    bool attached = false;
    for (auto& image : s.images) {
        if (image.surface == nullptr) continue;
        s.detach(w.display, &image.segment);
        attached = true;
    }
    if (attached) w.sync(w.display, False);
    for (auto& image : s.images) DestroyImage(image);
    s.width = s.height = 0;
}

bool ImagesOfSize(int width, int height) {
    auto& s = TheShared;
    if (s.width == width && s.height == height) return true;
    DropImages();
    for (auto& image : s.images) {
        if (!CreateImage(image, width, height)) {
            DropImages();
            s.usable = false;
            return false;
        }
    }
    s.width = width;
    s.height = height;
    return true;
}

}  // namespace

SDL_Surface* SharedFrame(int width, int height, int& slot) {
    auto& s = TheShared;
    auto& w = TheWatch;
    if (w.gone || !LoadShared() || !ImagesOfSize(width, height)) return nullptr;
    const int index = 1 - s.drawn;
    SharedImage& image = s.images[index];
    const bool taken = !image.handedOver || LastKnownRequestProcessed(w.display) >= image.request ||
                       SDL_GetTicks64() - image.handedAtMs >= TakenAfterMs;
    if (!taken) w.sync(w.display, False);
    s.drawn = index;
    slot = index;
    return image.surface;
}

void PutSharedFrame(const SDL_Rect& rect) {
    auto& s = TheShared;
    auto& w = TheWatch;
    SharedImage& image = s.images[s.drawn];
    if (w.gone || image.surface == nullptr) return;
    image.request = NextRequest(w.display);
    s.put(w.display, w.window, s.gc, image.image, rect.x, rect.y, rect.x, rect.y, unsigned(rect.w),
          unsigned(rect.h), False);
    s.flush(w.display);
    image.handedOver = true;
    image.handedAtMs = SDL_GetTicks64();
}

void DropSharedFrames() {
    auto& s = TheShared;
    if (s.usable && !TheWatch.gone) {
        DropImages();
        s.freeGc(TheWatch.display, s.gc);
    }
    if (s.library != nullptr) SDL_UnloadObject(s.library);
    s = Shared{};
}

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

int DisplayConnection() {
    const auto& w = TheWatch;
    return w.active && !w.gone ? ConnectionNumber(w.display) : -1;
}

void StopWatching() {
    DropSharedFrames();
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
SDL_Surface* SharedFrame(int, int, int&) {
    return nullptr;
}
void PutSharedFrame(const SDL_Rect&) {}
void DropSharedFrames() {}
bool WindowGone() {
    return false;
}
int DisplayConnection() {
    return -1;
}
void StopWatching() {}

#endif

}  // namespace platform::window
