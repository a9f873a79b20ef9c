// A lost display: when the X server goes away, the application is shut down in order
// (its destructor stops capture and closes what it writes) and the process ends with
// status 1, whether Xlib reports the loss or a swap hangs on the dead connection (the
// watch on the connection, ofDisplayWatch). Only X11; other drivers end as SDL ends them.
#include "window/WindowState.h"

#include "ofBaseApp.h"
#include "ofLog.h"

#include <SDL_syswm.h>
#include <dlfcn.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <string>

namespace ofkit OF_KIT_PRIVATE {
namespace window {

namespace {

// When the X server goes away, Xlib calls its I/O error handler, which may not return
// (Xlib exits if it does); its default one exits at once, with no clean-up. Ours shuts
// the application down in order first and then ends the process with status 1. Nothing
// of X is touched again.
// Shuts the application down in order and exits with status 1. Called again while that
// runs: on the same thread (Xlib losing the display once more from inside the shutdown)
// it exits at once; on another, it waits for the running shutdown to end the process.
thread_local bool shuttingDownHere = false;

void shutDownAfterLosingTheDisplay() {
    static std::atomic<bool> shuttingDown{false};
    if (shuttingDown.exchange(true)) {
        if (shuttingDownHere) _exit(1);
        for (;;) pause();
    }
    shuttingDownHere = true;
    ofLogError(kModule) << "the connection to the display is lost; the application shuts down";
    WindowState& s = state();
    ofBaseApp* app = s.runningApp;
    s.runningApp = nullptr;
    delete app;
    ofLogError(kModule) << "shut down after losing the display; exiting with status 1";
    std::fflush(nullptr);
    _exit(1);
}

int onDisplayLost(void*) {
    shutDownAfterLosingTheDisplay();
    return 0;  // never reached
}

}  // namespace

// SDL opens Xlib itself, privately; its handler is set through the library SDL loaded.
void catchDisplayLoss() {
    if (std::string(SDL_GetCurrentVideoDriver()) != "x11") return;
    void* xlib = dlopen("libX11.so.6", RTLD_NOW | RTLD_NOLOAD);
    if (xlib == nullptr) return;
    using Handler = int (*)(void*);
    using SetHandler = Handler (*)(Handler);
    if (auto set = reinterpret_cast<SetHandler>(dlsym(xlib, "XSetIOErrorHandler"))) set(onDisplayLost);
    // A swap that never returns on a lost display is caught by a watch on the connection.
    using ConnectionNumber = int (*)(void*);
    auto connectionNumber = reinterpret_cast<ConnectionNumber>(dlsym(xlib, "XConnectionNumber"));
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (connectionNumber != nullptr && SDL_GetWindowWMInfo(state().window, &info) == SDL_TRUE &&
        info.subsystem == SDL_SYSWM_X11) {
        state().displayConnection = connectionNumber(info.info.x11.display);
        state().displayWatch.start(state().displayConnection, shutDownAfterLosingTheDisplay);
    }
    // The handle stays open for as long as SDL keeps the library loaded.
}

}  // namespace window
}  // namespace ofkit
