#pragma once
// Quitting in order on a signal, with or without a window.

// Makes SIGINT, SIGTERM and SIGHUP (a closed terminal or SSH session) end the main loop
// in order, as closing the window does; a second such signal while the program is still
// shutting down ends it at once, with status 128 + the signal. Call it first in main(),
// so a signal in the first milliseconds is handled too. Without it, SDL's own handlers
// take SIGINT and SIGTERM once the window is open.
void ofHandleQuitSignals();
// Whether such a signal has come: for a program that runs without a window and polls.
bool ofQuitSignalled();
// Whether ofHandleQuitSignals() was called.
bool ofQuitSignalsHandled();
