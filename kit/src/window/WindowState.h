#pragma once
// What the window's files share: the one window's state, and the few helpers one part
// calls in another. The window is the kit's only platform layer: these files, and no
// others, talk to SDL. One window per process, used from the main thread only.
#include "ofDisplayWatch.h"
#include "ofFramePacer.h"
#include "ofFrameRateMeter.h"
#include "ofLoopWake.h"
#include "ofPrivate.h"

#include <SDL.h>

#include <chrono>
#include <functional>
#include <string>
#include <limits>
#include <vector>

class ofBaseApp;

namespace ofkit OF_KIT_PRIVATE {
namespace window {

extern const char* const kModule;

// Offscreen, what the window shows after this long goes to a snapshot ...
constexpr float kSnapshotAfterSeconds = 5.0f;
// ... and a snapshot whose condition never holds is taken anyway after this long.
constexpr float kSnapshotAtTheLatestSeconds = 10.0f;

struct WindowState {
    SDL_Window* window = nullptr;
    SDL_GLContext context = nullptr;
    int width = 0;
    int height = 0;
    bool offscreen = false;
    bool verticalSync = false;
    bool exitRequested = false;
    bool escapeQuits = true;
    bool fullscreen = false;
    // Fullscreen made by hand, where no window manager answers SDL's request (X without
    // one, a kiosk): the windowed place and size to go back to.
    bool fullscreenByHand = false;
    SDL_Rect windowedPlace{0, 0, 0, 0};
    // The part of the screen windows may use (empty offscreen), and whether the window
    // manager's frame around the window has been seen to fit inside it.
    SDL_Rect usableArea{0, 0, 0, 0};
    bool frameFitted = false;
    ofFramePacer pacer;
    ofFrameRateMeter frameRate;
    // Drawing only when something changed: what wakes the loop, the X connection it also
    // sleeps on (-1 for other drivers), and the earliest time a frame was asked for.
    bool drawOnDemand = false;
    ofLoopWake loopWake;
    int displayConnection = -1;
    std::vector<double> framesAskedFor;  // in seconds of ofGetElapsedTimef
    // The frame asked for only should no other be drawn before it (infinity: none).
    double idleFrameDue = std::numeric_limits<double>::infinity();
    std::function<bool()> snapshotReady;
    std::chrono::steady_clock::time_point startTime = std::chrono::steady_clock::now();
    unsigned long long frameNumber = 0;
    std::function<bool(unsigned long long)> frameHook;
    // The running application, for a shutdown forced by losing the display.
    ofBaseApp* runningApp = nullptr;
    ofDisplayWatch displayWatch;
    // GL_RENDERER, and the software renderer's thread count where it is the one drawing.
    std::string rendererDescription;
};

WindowState& state();

// Seconds since the application's loop started (Loop.cpp).
float elapsedSeconds();

// VideoDriver.cpp: starts SDL's video on the driver the machine offers, or offscreen.
bool initVideo();
bool onOffscreenDriver();

// GLContext.cpp: opens the (hidden, then shown) window with the first OpenGL ES context
// the driver gives, and makes the kit's renderer for it; exits with a fatal line when
// none can be made.
// At (x, y) on the screen.
void openWindowWithContext(int width, int height, int x, int y);

// WorkArea.cpp: the part of the screen windows may use (the window manager's work area,
// or the whole screen); and, once the window manager has framed the window, the window
// shrunk where it with its frame is larger than that area. True once the frame is known.
bool usableArea(SDL_Rect& area);
bool keepTheFrameInside();

// DisplayLoss.cpp: a lost X display shuts the application down in order.
void catchDisplayLoss();

// Events.cpp: hands what came to the application; false when the loop is to end.
bool dispatchEvents(ofBaseApp& app, bool& sawEvent);

// FrameSchedule.cpp: the frames asked for, and the loop's sleep while drawing on demand.
double earliestFrameAskedFor();
void forgetFramesDueBy(double now);
void sleepUntilSomethingChanges();
void wakeTheLoop();

// Snapshot.cpp: the offscreen snapshot, in the working directory.
std::string snapshotPath();
void writeSnapshot(const std::string& path);

}  // namespace window
}  // namespace ofkit
