/*
 * Turns SIGINT, SIGTERM and SIGHUP into a quit request that the program can ask about; the first
 * one also calls the wake function, if set, and a second ends the process.
 */
#include "ofQuitSignals.h"
#include "ofQuitSignalWake.h"

#include <atomic>
#include <csignal>
#include <initializer_list>
#include <unistd.h>

namespace {

// Signals asking the program to quit, counted by the handler (async-signal-safe).
std::atomic<int> quitSignals{0};
std::atomic<bool> handlingQuitSignals{false};
std::atomic<void (*)()> wakeOnQuit{nullptr};

void onQuitSignal(int signal) {
    // fetch_add() gives the count before this signal, so the second sees 1; for SIGINT, number 2,
    // the exit status is 130.
    if (quitSignals.fetch_add(1) >= 1) _exit(128 + signal);  // asked twice: no more waiting
    if (void (*wake)() = wakeOnQuit.load()) wake();
}

}  // namespace

void ofHandleQuitSignals() {
    struct sigaction action {};
    action.sa_handler = onQuitSignal;
    sigemptyset(&action.sa_mask);
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) sigaction(signal, &action, nullptr);
    handlingQuitSignals = true;
}

void ofkit::setQuitSignalWake(void (*wake)()) { wakeOnQuit = wake; }

bool ofQuitSignalled() { return quitSignals > 0; }

bool ofQuitSignalsHandled() { return handlingQuitSignals; }
