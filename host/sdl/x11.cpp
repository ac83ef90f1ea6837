#include "host/sdl/x11.h"

#include <SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xproto.h>

#include <atomic>

namespace retrace::host {

namespace {

// The X display the window is on; null elsewhere (Wayland).
Display* displayOf(SDL_Window* window) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!window || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11)
        return nullptr;
    return info.info.x11.display;
}

std::atomic<bool> lost{false};
std::string watchedName;  // set before the watch starts

// Xlib calls the first as the connection breaks, and then the second, whose default
// ends the program with status 1 after Xlib's own message. Returning from it leaves
// the display marked broken: every later call on it returns at once.
int onBrokenConnection(Display*) {
    return 0;
}
void onDisplayLost(Display*, void*) {
    lost = true;
}

XErrorHandler earlierHandler = nullptr;
int onError(Display* display, XErrorEvent* error) {
    if (error->error_code == BadWindow && error->request_code == X_SendEvent) return 0;
    return earlierHandler ? earlierHandler(display, error) : 0;
}

}  // namespace

void keepMessagesToGoneWindowsQuiet() {
    const XErrorHandler earlier = XSetErrorHandler(onError);
    if (earlier != onError) earlierHandler = earlier;
}

// A window manager that follows the desktop's conventions names its own window on the
// root window. SDL asks it for fullscreen and then waits a tenth of a second for the
// window to change, which without one it never does.
bool windowManagerRuns(SDL_Window* window) {
    Display* display = displayOf(window);
    if (!display) return true;
    const Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", True);
    if (check == None) return false;
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    const int status = XGetWindowProperty(display, DefaultRootWindow(display), check, 0, 1, False,
                                          XA_WINDOW, &type, &format, &count, &after, &data);
    const bool named = status == Success && type == XA_WINDOW && format == 32 && count == 1;
    if (data) XFree(data);
    return named;
}

void watchForDisplayLoss(SDL_Window* window) {
    Display* display = displayOf(window);
    if (!display) return;
    if (const char* name = XDisplayString(display)) watchedName = name;
    XSetIOErrorHandler(onBrokenConnection);
    XSetIOErrorExitHandler(display, onDisplayLost, nullptr);
}

std::string lostDisplay() {
    if (!lost) return {};
    return watchedName.empty() ? std::string("the X server") : watchedName;
}

}  // namespace retrace::host
