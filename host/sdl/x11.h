#pragma once
// What the window needs of the X display under SDL's, where SDL draws on one: whether
// a window manager runs there, and the display going away. Xlib's names stay in
// x11.cpp (its macros would clash with ours).
#include <SDL.h>

#include <string>

namespace retrace::host {

// True where a window manager runs that takes windows to the whole screen, and on
// displays that are not X (their compositor does).
bool windowManagerRuns(SDL_Window* window);

// Before SDL's video starts: a message sent to a window that is already gone is no
// error that ends the run. SDL wakes its own event wait with a message to the window
// on a second connection, and the server may take that after the window's close on
// the first; every other X error ends the run as before. SDL puts back the handler
// it found when its video ends, so this one is there at the very end too.
void keepMessagesToGoneWindowsQuiet();

// From now on, the X server of `window` going away ends nothing by itself: it is
// noted, for the window's loop to end the run, and Xlib says nothing.
void watchForDisplayLoss(SDL_Window* window);
// The name of the display that went away (":1"); empty while it is there.
std::string lostDisplay();

}  // namespace retrace::host
