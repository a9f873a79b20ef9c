// How a test starts a program: by posix_spawn, so no code of the test runs in the child
// between fork and exec. Under ThreadSanitizer a forked child that runs instrumented code
// (a setenv, a freopen) can hang before it ever execs; a spawned one cannot.
#pragma once

#include <csignal>
#include <string>
#include <sys/types.h>
#include <utility>
#include <vector>

struct ChildLaunch {
    // The program (a path, or a name looked up on the PATH) and its arguments.
    std::vector<std::string> command;
    // Where it runs; empty: where the test runs.
    std::string workingDirectory;
    // Variables set for it; an empty value unsets one.
    std::vector<std::pair<std::string, std::string>> environment;
    // Files its output goes to, emptied first; the same path for both puts both in one.
    std::string standardOutput = "/dev/null";
    std::string standardError = "/dev/null";
    // Sent to it when the test process ends, however the test ends, so none is left behind.
    int deathSignal = SIGKILL;
    // In a process group of its own, to be signalled with its children.
    bool ownProcessGroup = false;
    // Descriptors of the test's to close in the child (the far end of a pipe).
    std::vector<int> closeInChild;
};

// Its process id; -1 (and a line on stderr) when it could not be started.
pid_t startChild(const ChildLaunch& launch);

// What a child is doing, for a failure message: the program it runs now (the test's own
// binary still, had it never reached exec), its state, and where each thread waits.
std::string describeChild(pid_t pid);
