#include "vetting/RecordingProbe.h"

#include <XnCppWrapper.h>

#include <csignal>
#include <thread>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace depthview {

namespace RecordingProbe {
namespace {

// Far more than OpenNI needs to open any recording of a real sensor's maps (its modules
// and a few buffers of 4096 x 4096 at most), far less than a damaged size would take.
constexpr rlim_t kChildAddressSpace = rlim_t{1} << 30;

// The child: only OpenNI and system calls (no logging, no exit handlers), and its answer
// through the pipe.
[[noreturn]] void openInChild(const std::string& path, int answer, pid_t parent) {
    // It dies with the process that asked (a parent killed while OpenNI here allocates
    // gigabytes must not leave it running), and OpenNI gets a bounded address space: a
    // recording that makes it allocate more has it fail here, not the machine.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != parent) _exit(4);  // the parent went before the line above took effect
#if !defined(__SANITIZE_ADDRESS__)
    // (AddressSanitizer reserves terabytes of address space for itself.)
    const rlimit space{kChildAddressSpace, kChildAddressSpace};
    setrlimit(RLIMIT_AS, &space);
#endif
    XnStatus status = XN_STATUS_ERROR;
    try {
        xn::Context context;
        status = context.Init();
        if (status == XN_STATUS_OK) {
            xn::Player player;
            status = context.OpenFileRecording(path.c_str(), player);
        }
    } catch (...) {
        _exit(3);  // OpenNI threw: as damaged as a crash
    }
    const ssize_t written = write(answer, &status, sizeof status);
    _exit(written == static_cast<ssize_t>(sizeof status) ? 0 : 2);
}

}  // namespace

Result probe(const std::string& path, std::chrono::milliseconds limit) {
    Result result;
#if defined(__SANITIZE_THREAD__)
    // ThreadSanitizer ends a child of a threaded process that starts threads, as OpenNI
    // does: under it, recordings are opened without the probe.
    (void)path;
    (void)limit;
    return result;
#endif
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0) return result;
    const pid_t parent = getpid();
    const pid_t child = fork();
    if (child < 0) {
        close(pipeEnds[0]);
        close(pipeEnds[1]);
        return result;
    }
    if (child == 0) {
        close(pipeEnds[0]);
        openInChild(path, pipeEnds[1], parent);
    }
    close(pipeEnds[1]);
    int status = 0;
    bool ended = false;
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!(ended = waitpid(child, &status, WNOHANG) == child) && std::chrono::steady_clock::now() < end) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (!ended) {
        kill(child, SIGKILL);
        waitpid(child, &status, 0);
        result.outcome = Outcome::Hung;
    } else if (WIFSIGNALED(status)) {
        result.outcome = Outcome::Crashed;
        result.signal = WTERMSIG(status);
    } else if (WIFEXITED(status) && WEXITSTATUS(status) == 0 &&
               read(pipeEnds[0], &result.status, sizeof result.status) == static_cast<ssize_t>(sizeof result.status)) {
        result.outcome = result.status == XN_STATUS_OK ? Outcome::Opens : Outcome::Refused;
    } else {
        // An exception out of OpenNI, or a memory error a checker in this build caught.
        result.outcome = Outcome::Crashed;
    }
    close(pipeEnds[0]);
    return result;
}

}  // namespace RecordingProbe

}  // namespace depthview
