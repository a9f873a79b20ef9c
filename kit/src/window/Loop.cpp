// The window and the application's loop: ofSetupOpenGL opens one window (cut to the
// screen, kept at its size offscreen) with an OpenGL ES context, ofRunApp runs setup,
// then update and draw once a frame (paced to the target rate, or on demand), until
// Escape, a quit signal, a closed window or ofExit; then the application goes while the
// GL context still exists, and the window with it. One window per process, main thread.
#include "window/WindowState.h"

#include "ofAppRunner.h"
#include "ofAppTesting.h"
#include "ofGLRenderer.h"
#include "ofGraphics.h"
#include "ofLog.h"
#include "ofQuitSignalWake.h"
#include "ofRendererState.h"

#include <GLES2/gl2.h>
#if defined(__GLIBC__)
#include <malloc.h>
#endif
#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>

namespace ofkit OF_KIT_PRIVATE {
namespace window {

const char* const kModule = "ofAppSDLWindow";

WindowState& state() {
    static WindowState s;
    return s;
}

float elapsedSeconds() {
    auto micros = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() -
                                                                        state().startTime)
                      .count();
    return static_cast<float>(micros) / 1000000.0f;
}

}  // namespace window
}  // namespace ofkit

using namespace ofkit;
using namespace ofkit::window;

namespace {

// Mesa's software renderer (llvmpipe) otherwise starts a rendering thread for every core
// and spreads each frame over all of them, and much of their time goes on handing the
// work round. Measured with the viewer in a 1280 x 720 window (bench/viewer_pace, 15
// cores): one thread costs the process 0.58 x the CPU per frame of fifteen at 320 x 240
// and about 0.8 x at 640 x 480; none (drawing on the loop's own thread) costs about the
// same but takes the main thread 7 to 14 ms a frame, most of a 60 Hz frame, where one
// thread leaves it 3.5 to 7 ms; two or four cost more CPU for little less main-thread time.
const char* const kSoftwareRendererThreads = "1";

// Under LeakSanitizer: the leak check normally runs at exit, after SDL has unloaded the
// GL driver, whose blocks then have no module name to be told apart by. Checking once
// here, with the application gone and the drivers still loaded, names them (and turns
// the check at exit off).
void checkLeaksWhileDriversAreLoaded() {
#if defined(__SANITIZE_ADDRESS__)
    __lsan_do_leak_check();  // a no-op where leak detection is off
#endif
}

// The GL driver (Mesa's software renderer, at least) allocates and frees large buffers
// every frame. glibc then raises its threshold for serving large blocks by mmap, moves
// them into the heap, and the heap's resident size creeps up by a megabyte every few
// minutes without anything being leaked. A fixed threshold keeps large blocks mapped
// and the resident size flat.
void keepLargeBlocksMapped() {
#if defined(__GLIBC__)
    mallopt(M_MMAP_THRESHOLD, 128 * 1024);
#endif
}

void teardownWindow() {
    WindowState& s = state();
    s.displayWatch.stop();
    if (s.context != nullptr) SDL_GL_DeleteContext(s.context);
    if (s.window != nullptr) SDL_DestroyWindow(s.window);
    s.context = nullptr;
    s.window = nullptr;
    s.displayConnection = -1;
    s.drawOnDemand = false;  // a window opened later starts with a steady loop
    SDL_Quit();
}

void clearToBackground() {
    ofColor bg = ofGetBackgroundColor();
    glClearColor(bg.r / 255.0f, bg.g / 255.0f, bg.b / 255.0f, bg.a / 255.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

}  // namespace

void ofSetupOpenGL(int width, int height, int windowMode) {
    keepLargeBlocksMapped();
    (void)windowMode;  // only windowed mode exists here
    WindowState& s = state();
    if (s.window != nullptr) {
        ofLogWarning(kModule) << "a window is open already; keeping it";
        return;
    }
    if (!initVideo()) {
        ofLogFatalError(kModule) << "no video driver could start: " << SDL_GetError() << "; exiting";
        std::exit(1);
    }
    // Offscreen, the "screen" is SDL's stand-in, and the window keeps the size asked for.
    // Elsewhere it is the part of the screen windows may use: the window manager's work
    // area (without a desktop's panels), or the whole screen where there is none.
    SDL_Rect usable{0, 0, 0, 0};
    const bool onScreen = !onOffscreenDriver() && usableArea(usable);
    if (onScreen) {
        s.usableArea = usable;
        if (usable.w > 0 && width > usable.w) width = usable.w;
        if (usable.h > 0 && height > usable.h) height = usable.h;
    }
    // Read by Mesa's software renderer as the window's GL screen is made; only there.
    const char* usersThreads = std::getenv("LP_NUM_THREADS");
    const std::string softwareThreads = usersThreads != nullptr ? usersThreads : kSoftwareRendererThreads;
    if (usersThreads == nullptr) setenv("LP_NUM_THREADS", kSoftwareRendererThreads, 1);
    openWindowWithContext(width, height, usable.x, usable.y);
    if (usersThreads == nullptr) unsetenv("LP_NUM_THREADS");  // not handed on to programs started later
    SDL_GL_GetDrawableSize(s.window, &s.width, &s.height);
    s.offscreen = onOffscreenDriver();
    const char* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    s.rendererDescription = renderer != nullptr ? renderer : "an unknown renderer";
    if (s.rendererDescription.rfind("llvmpipe", 0) == 0) {
        s.rendererDescription += ", " + softwareThreads + (softwareThreads == "1" ? " thread" : " threads");
    }
    s.rendererDescription += ", " + ofCurrentRenderer().name();
    catchDisplayLoss();
    s.verticalSync = SDL_GL_SetSwapInterval(1) == 0;
    // On the console nothing else draws a pointer: it shows only where the application asks.
    if (std::string(SDL_GetCurrentVideoDriver()) == "kmsdrm") SDL_ShowCursor(SDL_DISABLE);

    ofResetRendererState();
    ofCurrentRenderer().setViewportAndPerspective(s.width, s.height);
    clearToBackground();
    ofLogVerbose(kModule) << "window " << s.width << " x " << s.height << " on the " << SDL_GetCurrentVideoDriver()
                          << " driver, " << reinterpret_cast<const char*>(glGetString(GL_VERSION));
    if (s.offscreen) {
        ofLogNotice(kModule) << "no display found: running offscreen; what the window shows after "
                             << kSnapshotAfterSeconds << " seconds goes to " << snapshotPath();
    }
}

void ofRunApp(ofBaseApp* appPointer) {
    std::unique_ptr<ofBaseApp> app(appPointer);
    WindowState& s = state();
    if (s.window == nullptr) ofSetupOpenGL(1024, 768, 0);

    s.startTime = std::chrono::steady_clock::now();
    s.frameRate = ofFrameRateMeter();
    s.frameNumber = 0;
    s.frameRate.start(elapsedSeconds());
    s.exitRequested = false;
    bool snapshotTaken = false;

    s.runningApp = app.get();
    s.framesAskedFor.clear();
    s.idleFrameDue = std::numeric_limits<double>::infinity();
    if (s.offscreen) {  // the snapshot's times
        ofRequestFrameAt(kSnapshotAfterSeconds);
        ofRequestFrameAt(kSnapshotAtTheLatestSeconds);
    }
    setQuitSignalWake(wakeTheLoop);
    app->setup();
    bool firstFrame = true;
    while (true) {
        if (s.drawOnDemand && !firstFrame) sleepUntilSomethingChanges();
        bool sawEvent = false;
        if (!dispatchEvents(*app, sawEvent) || ofQuitSignalled()) break;
        const bool woken = s.loopWake.takeWake();
        const float now = elapsedSeconds();
        const bool askedFor = earliestFrameAskedFor() <= now;
        if (s.drawOnDemand && !(firstFrame || sawEvent || woken || askedFor)) continue;
        firstFrame = false;
        forgetFramesDueBy(now);
        s.frameRate.tick(now);
        app->update();

        ofCurrentRenderer().setViewportAndPerspective(s.width, s.height);
        clearToBackground();
        app->draw();

        bool keepRunning = !s.frameHook || s.frameHook(s.frameNumber);
        if (s.offscreen && !snapshotTaken && elapsedSeconds() >= kSnapshotAfterSeconds) {
            const bool ready = !s.snapshotReady || s.snapshotReady();
            if (ready || elapsedSeconds() >= kSnapshotAtTheLatestSeconds) {
                writeSnapshot(snapshotPath());
                snapshotTaken = true;
            }
        }
        s.displayWatch.beginSwap();
        SDL_GL_SwapWindow(s.window);
        // Keeps at most one frame in flight. Where the swap does not wait (the offscreen
        // driver, software renderers) frames would otherwise queue up without end, and
        // the next texture upload would stall until all of them were drawn.
        glFinish();
        s.displayWatch.endSwap();
        ++s.frameNumber;
        if (!keepRunning || s.exitRequested) break;
        s.pacer.endFrame();
    }
    setQuitSignalWake(nullptr);
    // The application (and what it owns) goes while the logger and GL context still exist.
    s.runningApp = nullptr;
    app.reset();
    s.snapshotReady = nullptr;  // it may refer to the application
    checkLeaksWhileDriversAreLoaded();
    teardownWindow();
}

const std::string& ofGetRendererDescription() { return state().rendererDescription; }

int ofGetWidth() { return state().width; }
int ofGetHeight() { return state().height; }
float ofGetFrameRate() { return state().frameRate.getRate(); }
float ofGetElapsedTimef() { return elapsedSeconds(); }
unsigned long long ofGetFrameNum() { return state().frameNumber; }

void ofSetFrameRate(int targetRate) { state().pacer.setTargetRate(targetRate); }

void ofSetVerticalSync(bool sync) {
    WindowState& s = state();
    if (s.window == nullptr) return;
    s.verticalSync = SDL_GL_SetSwapInterval(sync ? 1 : 0) == 0 && sync;
}

void ofExit() { state().exitRequested = true; }

void ofSetEscapeQuitsApp(bool quits) { state().escapeQuits = quits; }

bool ofIsGLContextCurrent() { return SDL_WasInit(SDL_INIT_VIDEO) != 0 && SDL_GL_GetCurrentContext() != nullptr; }

std::string ofGetWindowTitle() {
    return state().window != nullptr ? std::string(SDL_GetWindowTitle(state().window)) : std::string();
}

void ofSetWindowTitle(const std::string& title) {
    if (state().window != nullptr) SDL_SetWindowTitle(state().window, title.c_str());
}

void ofShowCursor() { SDL_ShowCursor(SDL_ENABLE); }
void ofHideCursor() { SDL_ShowCursor(SDL_DISABLE); }
void ofRestoreCursor() {
    const char* driver = SDL_GetCurrentVideoDriver();
    SDL_ShowCursor(driver != nullptr && std::string(driver) == "kmsdrm" ? SDL_DISABLE : SDL_ENABLE);
}

void ofSetFrameHook(std::function<bool(unsigned long long)> hook) { state().frameHook = std::move(hook); }
