#pragma once
// Window, GL context and main loop.
#include "ofBaseApp.h"
#include "ofQuitSignals.h"

#include <functional>
#include <string>


// Opens the window at the screen's top-left corner, each dimension cut to the screen's,
// with an OpenGL ES 1.x context of 8 bits a channel, asking for vertical sync. windowMode
// 0 is windowed. Without a display the window is an offscreen buffer of the size asked.
void ofSetupOpenGL(int width, int height, int windowMode);

// Takes ownership of the application and runs setup, then frames, until the window is
// closed, Escape is pressed or the process gets SIGINT/SIGTERM. The application is then
// destroyed, with the logger and GL context still alive, before the window goes.
void ofRunApp(ofBaseApp* app);

int ofGetWidth();
int ofGetHeight();
float ofGetFrameRate();
// Seconds since the application was handed to ofRunApp.
float ofGetElapsedTimef();
unsigned long long ofGetFrameNum();

// The loop's target rate (default 60; 0 for no limit): the loop never runs faster. Where
// the swap does not wait for the display (no vertical sync, offscreen, software
// renderers) the loop sleeps to keep to it.
void ofSetFrameRate(int targetRate);
// Whether the loop draws only when something changed (off by default, and again once the
// window has closed: a steady loop at the target rate). On, each frame (update, draw, swap) follows an input or window event,
// ofRequestFrame() from any thread, or a time asked for with ofRequestFrameAt(); in
// between the main thread sleeps. The target rate still caps how often it draws.
void ofSetDrawOnDemand(bool onDemand);
bool ofIsDrawingOnDemand();
// Any thread (a capture thread with a new frame, say): a frame as soon as the loop can.
// Wakes that come while a frame is being drawn bring one frame more, not one each.
void ofRequestFrame();
// Main thread: a frame no later than `elapsedSeconds` (on ofGetElapsedTimef's clock), for
// what changes with time alone (a message that times out, a running clock). Kept until a
// frame at or after that time is drawn.
void ofRequestFrameAt(float elapsedSeconds);
// Main thread: a frame at `elapsedSeconds` only should none be drawn before it, for what
// changes with time only while nothing else is drawn (a measured rate that falls once
// frames stop): asked for again from each frame, it costs no frame while others come. One
// such time at once; a later call replaces it.
void ofRequestIdleFrameAt(float elapsedSeconds);
// Asks the display to pace buffer swaps (the default) or not; refused quietly where the
// driver cannot.
void ofSetVerticalSync(bool sync);
// Ends the main loop after the current frame, as a quit would.
void ofExit();
// Whether Escape ends the main loop (it does unless turned off); the key reaches the
// application either way, before the loop ends.
void ofSetEscapeQuitsApp(bool quits);
// On the console (KMSDRM) the pointer starts hidden; elsewhere shown.
void ofShowCursor();
void ofHideCursor();
// The pointer as the window started with it: hidden again on the console, shown elsewhere.
void ofRestoreCursor();
// Offscreen, what the window shows is written to offscreen-snapshot.png in the working
// directory after five seconds, at the first
// frame for which `ready` answers true (every frame when none is set), or after ten
// seconds whatever it answers.
void ofSetOffscreenSnapshotCondition(std::function<bool()> ready);
// The window's title (by default the program's name).
void ofSetWindowTitle(const std::string& title);
// The title the window has now ("" without a window).
std::string ofGetWindowTitle();
// Fullscreen on the window's display, and back; the application's windowResized hears
// of the new size.
void ofToggleFullscreen();
bool ofIsFullscreen();
// Writes what the window shows now (as the last frame drew it) to a PNG file.
bool ofSaveScreen(const std::string& path);
// What draws the window: the GL driver's renderer name, and for Mesa's software renderer
// (llvmpipe) its number of threads, as "llvmpipe (LLVM 15.0.6, 256 bits), 1 thread". The
// window limits those threads to what a frame needs unless LP_NUM_THREADS is set. Empty
// before a window opens.
const std::string& ofGetRendererDescription();
// Whether this thread has a GL context to draw with (a window's); without one, textures
// cannot be made.
bool ofIsGLContextCurrent();
