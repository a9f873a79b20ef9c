// The window and main loop over SDL2 with an OpenGL ES 1.x context, or 2.0 where the
// driver gives no ES 1 context.
#include "ofAppRunner.h"
#include "ofAppTesting.h"
#include "ofDisplayWatch.h"
#include "ofFramePacer.h"
#include "ofFrameRateMeter.h"
#include "ofGLRenderer.h"
#include "ofGraphics.h"
#include "ofKeys.h"
#include "ofLog.h"
#include "ofLoopWake.h"
#include "ofPngWriter.h"
#include "ofQuitSignalWake.h"
#include "ofRendererState.h"
#include "ofUtils.h"

#include <GLES2/gl2.h>
#include <SDL.h>
#include <SDL_syswm.h>
#include <csignal>
#include <dlfcn.h>
#if defined(__GLIBC__)
#include <malloc.h>
#endif
#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

using namespace ofkit;

namespace {

const char* const kModule = "ofAppSDLWindow";

// Mesa's software renderer (llvmpipe) otherwise starts a rendering thread for every core
// and spreads each frame over all of them, and much of their time goes on handing the
// work round. Measured with the viewer in a 1280 x 720 window (bench/viewer_pace, 15
// cores): one thread costs the process 0.58 x the CPU per frame of fifteen at 320 x 240
// and about 0.8 x at 640 x 480; none (drawing on the loop's own thread) costs about the
// same but takes the main thread 7 to 14 ms a frame, most of a 60 Hz frame, where one
// thread leaves it 3.5 to 7 ms; two or four cost more CPU for little less main-thread time.
const char* const kSoftwareRendererThreads = "1";

const float kSnapshotAfterSeconds = 5.0f;
// A snapshot whose condition never holds is taken anyway after this long.
const float kSnapshotAtTheLatestSeconds = 10.0f;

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
    ofFramePacer pacer;
    ofFrameRateMeter frameRate;
    // Drawing only when something changed: what wakes the loop, the X connection it also
    // sleeps on (-1 for other drivers), and the earliest time a frame was asked for.
    bool drawOnDemand = false;
    ofLoopWake loopWake;
    int displayConnection = -1;
    std::vector<double> framesAskedFor;  // in seconds of ofGetElapsedTimef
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

WindowState& state() {
    static WindowState s;
    return s;
}

// When the X server goes away, Xlib calls its I/O error handler, which may not return
// (Xlib exits if it does); its default one exits at once, with no clean-up. Ours shuts
// the application down in order first (its destructor stops capture and closes what it
// writes) and then ends the process with status 1. Nothing of X is touched again.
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

// Why the console (KMSDRM) cannot be used, in words a user acts on; SDL itself only ever
// says "kmsdrm not available".
std::string whyNoConsole() {
    std::vector<std::string> cards;
    for (int i = 0; i < 8; ++i) {
        const std::string card = "/dev/dri/card" + std::to_string(i);
        if (access(card.c_str(), F_OK) == 0) cards.push_back(card);
    }
    if (cards.empty()) return "there is no DRM device (/dev/dri/card*): no KMS graphics driver is loaded";
    for (const std::string& card : cards) {
        if (access(card.c_str(), R_OK | W_OK) == 0) {
            return "the display is held by another program (a desktop or another viewer)";
        }
    }
    return "no permission to use " + cards.front() + ": add the user to the video group (sudo adduser " +
           std::string(std::getenv("USER") != nullptr ? std::getenv("USER") : "$USER") + " video) and log in again";
}

bool startDriver(const char* driver) {
    // Over SDL_VIDEODRIVER too, for the fallback from a driver the user chose.
    SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, driver, SDL_HINT_OVERRIDE);
    return SDL_Init(SDL_INIT_VIDEO) == 0;
}

bool goOnOffscreen(const std::string& because) {
    if (!startDriver("offscreen")) return false;
    ofLogNotice(kModule) << because << "; going on offscreen";
    return true;
}

// The user's driver (SDL_VIDEODRIVER), else the display server named by DISPLAY or
// WAYLAND_DISPLAY, else the console (KMSDRM, as on a Raspberry Pi); whichever cannot start
// is said, with why, and the window goes offscreen instead of the program ending.
bool initVideo() {
    if (SDL_WasInit(SDL_INIT_VIDEO) != 0) return true;
    // Ours stay in place: SDL's would replace them and ignore a second signal.
    if (ofQuitSignalsHandled()) SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (const char* chosen = std::getenv("SDL_VIDEODRIVER")) {
        const std::string driver = chosen;
        if (SDL_Init(SDL_INIT_VIDEO) == 0) return true;
        const std::string problem = driver == "kmsdrm" ? whyNoConsole() : SDL_GetError();
        return goOnOffscreen("the video driver SDL_VIDEODRIVER asks for, " + driver + ", cannot start: " + problem);
    }
    const char* x = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    if (x != nullptr || wayland != nullptr) {
        if (x != nullptr && startDriver("x11")) return true;
        if (wayland != nullptr && startDriver("wayland")) return true;
        std::string servers;
        if (x != nullptr) servers = std::string("the X display ") + x + " (DISPLAY)";
        if (wayland != nullptr) servers += std::string(x != nullptr ? " and " : "") + "the Wayland display " + wayland + " (WAYLAND_DISPLAY)";
        return goOnOffscreen(servers + (x != nullptr && wayland != nullptr ? " do" : " does") + " not answer");
    }
    // No display server: the console, instead of SDL's Wayland probe and its error message.
    if (startDriver("kmsdrm")) return true;
    return goOnOffscreen("the console display (KMSDRM) cannot be used: " + whyNoConsole());
}

bool onOffscreenDriver() {
    const char* driver = SDL_GetCurrentVideoDriver();
    return driver != nullptr && std::string(driver) == "offscreen";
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

// The running executable's file name: every window is titled after its program.
std::string programName() {
    char exe[4096];
    const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (n <= 0) return "depthview";
    const std::string path(exe, static_cast<std::size_t>(n));
    return path.substr(path.rfind('/') + 1);
}

float elapsedSeconds() {
    auto micros = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() -
                                                                        state().startTime)
                      .count();
    return static_cast<float>(micros) / 1000000.0f;
}

void clearToBackground() {
    ofColor bg = ofGetBackgroundColor();
    glClearColor(bg.r / 255.0f, bg.g / 255.0f, bg.b / 255.0f, bg.a / 255.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

// In the working directory, as the viewer's own snapshots: beside the program an ordinary
// user could not write it where the program is installed.
std::string snapshotPath() {
    char folder[4096];
    return getcwd(folder, sizeof folder) != nullptr ? std::string(folder) + "/offscreen-snapshot.png"
                                                   : std::string("offscreen-snapshot.png");
}

bool writeWindow(const std::string& path) {
    WindowState& s = state();
    std::vector<unsigned char> rgba(static_cast<std::size_t>(s.width) * s.height * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, s.width, s.height, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    return ofWritePng(path, rgba.data(), s.width, s.height, true);
}

void writeSnapshot(const std::string& path) {
    if (writeWindow(path)) {
        ofLogNotice(kModule) << "wrote what the window shows to " << path;
    } else {
        ofLogError(kModule) << "could not write the snapshot " << path << "; going on without it";
    }
}

// The key code of a key that does not type a character; 0 for the others (they arrive
// as text).
int specialKey(SDL_Keycode key) {
    switch (key) {
        case SDLK_BACKSPACE: return OF_KEY_BACKSPACE;
        case SDLK_TAB: return OF_KEY_TAB;
        case SDLK_RETURN:
        case SDLK_KP_ENTER: return OF_KEY_RETURN;
        case SDLK_ESCAPE: return OF_KEY_ESC;
        case SDLK_DELETE: return OF_KEY_DEL;
        case SDLK_LEFT: return OF_KEY_LEFT;
        case SDLK_UP: return OF_KEY_UP;
        case SDLK_RIGHT: return OF_KEY_RIGHT;
        case SDLK_DOWN: return OF_KEY_DOWN;
        case SDLK_PAGEUP: return OF_KEY_PAGE_UP;
        case SDLK_PAGEDOWN: return OF_KEY_PAGE_DOWN;
        case SDLK_HOME: return OF_KEY_HOME;
        case SDLK_END: return OF_KEY_END;
        case SDLK_INSERT: return OF_KEY_INSERT;
        default: break;
    }
    if (key >= SDLK_F1 && key <= SDLK_F12) return OF_KEY_F1 + static_cast<int>(key - SDLK_F1);
    return 0;
}

void takeNewSize(ofBaseApp& app) {
    WindowState& s = state();
    int w = 0, h = 0;
    SDL_GL_GetDrawableSize(s.window, &w, &h);
    if (w == s.width && h == s.height) return;
    s.width = w;
    s.height = h;
    app.windowResized(w, h);
}

// Keys and the mouse go to the handlers, in the order they came, between frames.
// Escape and SDL_QUIT (window closed, SIGINT, SIGTERM) end the loop. Returns false when
// the loop is to end; `sawEvent` tells whether anything came.
bool dispatchEvents(ofBaseApp& app, bool& sawEvent) {
    SDL_Event event;
    bool keepRunning = true;
    while (SDL_PollEvent(&event)) {
        sawEvent = true;
        switch (event.type) {
            case SDL_QUIT: keepRunning = false; break;
            case SDL_KEYDOWN: {
                const int key = specialKey(event.key.keysym.sym);
                // As it was when the key came: the application may change it on this very key.
                const bool escapeQuits = state().escapeQuits;
                if (key != 0) app.keyPressed(key);
                if (key == OF_KEY_ESC && escapeQuits) keepRunning = false;
                break;
            }
            case SDL_KEYUP: {
                const int key = specialKey(event.key.keysym.sym);
                const SDL_Keycode sym = event.key.keysym.sym;
                if (key != 0) {
                    app.keyReleased(key);
                } else if (sym >= 32 && sym < 127) {
                    app.keyReleased(static_cast<int>(sym));
                }
                break;
            }
            case SDL_TEXTINPUT:
                // One character a key for the ASCII the viewer's keys use; other text is
                // handed on byte by byte as it came.
                for (const char* c = event.text.text; *c != '\0'; ++c) {
                    app.keyPressed(static_cast<unsigned char>(*c));
                }
                break;
            case SDL_WINDOWEVENT:
                if (event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) takeNewSize(app);
                break;
            case SDL_MOUSEMOTION:
                if (event.motion.state != 0) {
                    app.mouseDragged(event.motion.x, event.motion.y, 0);
                } else {
                    app.mouseMoved(event.motion.x, event.motion.y);
                }
                break;
            case SDL_MOUSEBUTTONDOWN:
                app.mousePressed(event.button.x, event.button.y, event.button.button - 1);
                break;
            case SDL_MOUSEBUTTONUP:
                app.mouseReleased(event.button.x, event.button.y, event.button.button - 1);
                app.mouseReleased();
                break;
            default: break;
        }
    }
    return keepRunning;
}

// Frames asked for with ofRequestFrameAt, kept until drawn; a handful at most in use.
constexpr std::size_t kMostFramesAskedFor = 32;

double earliestFrameAskedFor() {
    const std::vector<double>& asked = state().framesAskedFor;
    return asked.empty() ? std::numeric_limits<double>::infinity() : *std::min_element(asked.begin(), asked.end());
}

void forgetFramesDueBy(double now) {
    std::vector<double>& asked = state().framesAskedFor;
    asked.erase(std::remove_if(asked.begin(), asked.end(), [now](double due) { return due <= now; }), asked.end());
}

// How long the loop may sleep before it must look again without being woken: input on
// the console (KMSDRM) and under Wayland comes in on descriptors SDL keeps to itself, and
// SDL's own quit signal handlers (where the application did not take the signals) only
// queue an event.
int longestSleepMilliseconds() {
    const WindowState& s = state();
    if (s.displayConnection < 0 && !s.offscreen) return 10;
    if (!ofQuitSignalsHandled()) return 100;
    return -1;
}

// Sleeps until something may have changed: an event, a wake, or a frame asked for.
void sleepUntilSomethingChanges() {
    WindowState& s = state();
    SDL_PumpEvents();  // moves what the display already sent into the queue
    if (SDL_HasEvents(SDL_FIRSTEVENT, SDL_LASTEVENT) == SDL_TRUE) return;
    int timeout = longestSleepMilliseconds();
    const double due = earliestFrameAskedFor();
    if (due != std::numeric_limits<double>::infinity()) {
        const double left = std::max(0.0, due - elapsedSeconds());
        const int untilDue = static_cast<int>(std::ceil(left * 1000.0));
        timeout = timeout < 0 ? untilDue : std::min(timeout, untilDue);
    }
    s.loopWake.wait(s.displayConnection, timeout);
}

void wakeTheLoop() { state().loopWake.wake(); }

// The OpenGL ES versions to ask for, in order: DEPTHVIEW_GLES ("2", "1.1 2.0" ...) or
// ES 1.1 and then 2.0. Both draw the same pictures; ES 2 is there for drivers that make
// no ES 1 context (Mesa 25 among them), and the variable for drivers whose ES 1 misbehaves.
// Versions above 2 draw as 2.0 does, on the context of the version asked for.
struct GLVersion {
    int major;
    int minor;
};

std::vector<GLVersion> versionsToTry() {
    const std::vector<GLVersion> standard{{1, 1}, {2, 0}};
    const char* chosen = std::getenv("DEPTHVIEW_GLES");
    if (chosen == nullptr || *chosen == '\0') return standard;
    std::vector<GLVersion> versions;
    std::istringstream words(chosen);
    std::string word;
    while (words >> word) {
        int major = 0, minor = 0;
        char dot = '.';
        std::istringstream version(word);
        version >> major;
        if (!(version >> dot >> minor)) minor = 0;
        if (major >= 1 && dot == '.' && minor >= 0 && version.eof()) {
            versions.push_back({major, minor});
        } else {
            versions.clear();
            break;
        }
    }
    if (versions.empty()) {
        ofLogWarning(kModule) << "DEPTHVIEW_GLES=" << chosen
                              << " is not a list of OpenGL ES versions (such as \"2\" or \"1.1 2.0\"); "
                                 "asking for 1.1, then 2.0";
        return standard;
    }
    return versions;
}

// Opens the window with the first context the driver gives and the renderer for it; a
// refused version costs a new window, since the window's EGL configuration depends on
// the API asked for. Windows are shown only once they have their context: a refused one
// never appears (no flash on the screen, no window that takes the focus and goes).
void openWindowWithContext(int width, int height) {
    WindowState& s = state();
    std::string refusals;
    for (const GLVersion& version : versionsToTry()) {
        const std::string name = std::to_string(version.major) + "." + std::to_string(version.minor);
        SDL_GL_ResetAttributes();
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, version.major);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, version.minor);
        SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
        SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
        SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
        SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 8);
        SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 16);
        SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
        s.window = SDL_CreateWindow(programName().c_str(), 0, 0, width, height, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
        if (s.window == nullptr) {
            ofLogFatalError(kModule) << "cannot open a " << width << " x " << height << " window: " << SDL_GetError()
                                     << "; exiting";
            std::exit(1);
        }
        s.context = SDL_GL_CreateContext(s.window);
        if (s.context != nullptr) {
            std::unique_ptr<ofGLRenderer> renderer =
                version.major == 1 ? ofMakeGLES1Renderer() : ofMakeGLES2Renderer();
            if (renderer->prepare()) {
                ofSetCurrentRenderer(std::move(renderer));
                SDL_ShowWindow(s.window);
                if (!refusals.empty()) {
                    ofLogVerbose(kModule) << "no context of " << refusals << "; drawing with OpenGL ES " << name;
                }
                return;
            }
            SDL_GL_DeleteContext(s.context);
            s.context = nullptr;
            refusals += (refusals.empty() ? "" : "; ") + std::string("OpenGL ES ") + name + ": its shaders failed";
        } else {
            refusals += (refusals.empty() ? "" : "; ") + std::string("OpenGL ES ") + name + ": " + SDL_GetError();
        }
        SDL_DestroyWindow(s.window);
        s.window = nullptr;
    }
    ofLogFatalError(kModule) << "cannot create an OpenGL ES context (" << refusals << "); exiting";
    std::exit(1);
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
    SDL_DisplayMode screen;
    if (!onOffscreenDriver() && SDL_GetCurrentDisplayMode(0, &screen) == 0) {
        if (screen.w > 0 && width > screen.w) width = screen.w;
        if (screen.h > 0 && height > screen.h) height = screen.h;
    }
    // Read by Mesa's software renderer as the window's GL screen is made; only there.
    const char* usersThreads = std::getenv("LP_NUM_THREADS");
    const std::string softwareThreads = usersThreads != nullptr ? usersThreads : kSoftwareRendererThreads;
    if (usersThreads == nullptr) setenv("LP_NUM_THREADS", kSoftwareRendererThreads, 1);
    openWindowWithContext(width, height);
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

void ofSetDrawOnDemand(bool onDemand) {
    state().drawOnDemand = onDemand;
    wakeTheLoop();  // a loop asleep on the old setting looks again
}

bool ofIsDrawingOnDemand() { return state().drawOnDemand; }

void ofRequestFrame() { wakeTheLoop(); }

void ofRequestFrameAt(float elapsed) {
    std::vector<double>& asked = state().framesAskedFor;
    if (std::find(asked.begin(), asked.end(), static_cast<double>(elapsed)) != asked.end()) return;
    if (asked.size() >= kMostFramesAskedFor) {  // the latest makes way: it is asked for again later
        auto latest = std::max_element(asked.begin(), asked.end());
        if (*latest <= elapsed) return;
        asked.erase(latest);
    }
    asked.push_back(elapsed);
}

void ofSetVerticalSync(bool sync) {
    WindowState& s = state();
    if (s.window == nullptr) return;
    s.verticalSync = SDL_GL_SetSwapInterval(sync ? 1 : 0) == 0 && sync;
}

void ofExit() { state().exitRequested = true; }

void ofSetEscapeQuitsApp(bool quits) { state().escapeQuits = quits; }

bool ofIsGLContextCurrent() { return SDL_WasInit(SDL_INIT_VIDEO) != 0 && SDL_GL_GetCurrentContext() != nullptr; }

void ofSetWindowTitle(const std::string& title) {
    if (state().window != nullptr) SDL_SetWindowTitle(state().window, title.c_str());
}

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

bool ofSaveScreen(const std::string& path) { return state().window != nullptr && writeWindow(path); }
void ofShowCursor() { SDL_ShowCursor(SDL_ENABLE); }
void ofHideCursor() { SDL_ShowCursor(SDL_DISABLE); }
void ofRestoreCursor() {
    const char* driver = SDL_GetCurrentVideoDriver();
    SDL_ShowCursor(driver != nullptr && std::string(driver) == "kmsdrm" ? SDL_DISABLE : SDL_ENABLE);
}
void ofSetOffscreenSnapshotCondition(std::function<bool()> ready) { state().snapshotReady = std::move(ready); }

void ofSetFrameHook(std::function<bool(unsigned long long)> hook) { state().frameHook = std::move(hook); }

ofColor ofReadPixel(int x, int y) {
    unsigned char px[4] = {0, 0, 0, 0};
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(x, state().height - 1 - y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, px);
    return ofColor(px[0], px[1], px[2], px[3]);
}
