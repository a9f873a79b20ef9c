#pragma once
// For a child the test forks, called in the child before exec: it is killed when the
// test process ends, however the test ends (a failed assertion that returns before the
// test's own stop, a crash), so no test leaves a process behind.
#include <csignal>
#include <sys/prctl.h>
#include <unistd.h>

inline void endWithTheTest(pid_t testProcess) {
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != testProcess) _exit(125);  // the test ended before the call
}
