#pragma once
// Window, GL context and main loop.
#include "ofBaseApp.h"

// Opens the window at the screen's top-left corner, each dimension cut to the screen's,
// with an OpenGL ES 1.x context of 8 bits a channel. windowMode 0 is windowed.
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
