#pragma once
// Hooks for tests that run the real main loop: they change nothing unless set.
#include "ofColor.h"

#include <functional>

// Called after each frame's draw and before the buffer swap, with the frame's number
// (0 for the first). Returning false ends the loop as a quit would.
void ofSetFrameHook(std::function<bool(unsigned long long frame)> hook);
// The window pixel at (x, y), counted from the top-left corner, as GL last drew it.
ofColor ofReadPixel(int x, int y);
