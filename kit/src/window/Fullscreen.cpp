// Fullscreen on and off. SDL asks the window manager; where none answers (X without one,
// a kiosk) the window covers the screen itself, without its frame, and goes back to its
// place after. Off X11, SDL's fullscreen is taken as it is.
#include "window/WindowState.h"

#include "ofAppRunner.h"
#include "ofLog.h"

#include <SDL_syswm.h>
#include <dlfcn.h>

namespace ofkit OF_KIT_PRIVATE {
namespace window {

namespace {

// The X window's size as the server has it (SDL's own figure is what it asked for); false
// off X11.
bool serverWindowSize(int& width, int& height) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (SDL_GetWindowWMInfo(state().window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11) return false;
    void* xlib = dlopen("libX11.so.6", RTLD_NOW | RTLD_NOLOAD);
    if (xlib == nullptr) return false;
    using GetGeometry = int (*)(void*, unsigned long, unsigned long*, int*, int*, unsigned*, unsigned*, unsigned*,
                                unsigned*);
    auto getGeometry = reinterpret_cast<GetGeometry>(dlsym(xlib, "XGetGeometry"));
    unsigned long root = 0;
    int x = 0, y = 0;
    unsigned w = 0, h = 0, border = 0, depth = 0;
    const bool ok = getGeometry != nullptr &&
                    getGeometry(info.info.x11.display, info.info.x11.window, &root, &x, &y, &w, &h, &border, &depth) != 0;
    dlclose(xlib);
    width = static_cast<int>(w);
    height = static_cast<int>(h);
    return ok;
}

// Whether the X server made the window as large as `screen` within a moment (a window
// manager does it for SDL's request; without one nothing does).
bool becameScreenSized(const SDL_Rect& screen) {
    for (int i = 0; i < 50; ++i) {
        int w = 0, h = 0;
        if (!serverWindowSize(w, h)) return true;  // not X11: SDL's fullscreen is the screen
        if (w == screen.w && h == screen.h) return true;
        SDL_PumpEvents();
        SDL_Delay(10);
    }
    return false;
}

}  // namespace

}  // namespace window
}  // namespace ofkit

using namespace ofkit::window;

void ofToggleFullscreen() {
    WindowState& s = state();
    if (s.window == nullptr) return;
    const bool wanted = !s.fullscreen;
    if (!wanted && s.fullscreenByHand) {
        SDL_SetWindowBordered(s.window, SDL_TRUE);
        SDL_SetWindowSize(s.window, s.windowedPlace.w, s.windowedPlace.h);
        SDL_SetWindowPosition(s.window, s.windowedPlace.x, s.windowedPlace.y);
        s.fullscreenByHand = false;
        s.fullscreen = false;
        return;
    }
    SDL_Rect windowed{0, 0, 0, 0};
    SDL_GetWindowPosition(s.window, &windowed.x, &windowed.y);
    SDL_GetWindowSize(s.window, &windowed.w, &windowed.h);
    if (SDL_SetWindowFullscreen(s.window, wanted ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0) != 0) {
        ofLogWarning(kModule) << "cannot switch fullscreen " << (wanted ? "on" : "off") << ": " << SDL_GetError()
                              << "; the window stays as it is";
        return;
    }
    s.fullscreen = wanted;
    SDL_Rect screen;
    if (!wanted || SDL_GetDisplayBounds(SDL_GetWindowDisplayIndex(s.window), &screen) != 0 || becameScreenSized(screen)) {
        return;
    }
    // No window manager took the request: the window covers the screen itself, without
    // its frame, and goes back to its place after.
    SDL_SetWindowFullscreen(s.window, 0);
    s.windowedPlace = windowed;
    SDL_SetWindowBordered(s.window, SDL_FALSE);
    SDL_SetWindowPosition(s.window, screen.x, screen.y);
    SDL_SetWindowSize(s.window, screen.w, screen.h);
    s.fullscreenByHand = true;
    ofLogVerbose(kModule) << "no window manager made the window fullscreen: it covers the " << screen.w << " x "
                          << screen.h << " screen itself";
}

bool ofIsFullscreen() { return state().fullscreen; }
