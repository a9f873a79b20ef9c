/*
 * Tells whether a recording can take a given number of further bytes, both on its disk and under
 * the process's file-size limit, with a reserve kept for closing the file. The disk is asked
 * through the folder, so the file need not exist yet. Ignoring the size-limit signal complements
 * this: a write past the limit then fails with an error instead of ending the process.
 */
#include "recording/RecordingRoom.h"

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <sstream>

namespace depthview {

namespace {

// What closing the file needs on disk beyond the frames: OpenNI's seek tables (tens of
// bytes a frame) and end records, with a wide margin.
constexpr unsigned long long kCloseReserve = 256u << 10;
constexpr unsigned long long kCloseReservePerFrame = 64;

}  // namespace

// "a/b.oni" gives "a", "/b.oni" gives "/", and a bare "b.oni" gives the current folder.
std::string recordingFolder(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

bool recordingHasRoom(const std::string& path, unsigned long long bytes, unsigned long long framesSoFar, std::string& why) {
    struct statvfs disk;
    if (statvfs(recordingFolder(path).c_str(), &disk) != 0) {
        why = std::string("cannot ask the disk for free space: ") + std::strerror(errno);
        return false;
    }
    const unsigned long long free = static_cast<unsigned long long>(disk.f_bavail) * disk.f_frsize;
    // After 1000 frames the reserve is 262144 + 64000 = 326144 bytes on top of the bytes asked
    // for.
    const unsigned long long needed = bytes + kCloseReserve + kCloseReservePerFrame * framesSoFar;
    std::ostringstream out;
    if (free < needed) {
        out << "the disk is full (" << free / 1024 << " KB free)";
        why = out.str();
        return false;
    }
    struct rlimit fileSize;
    if (getrlimit(RLIMIT_FSIZE, &fileSize) == 0 && fileSize.rlim_cur != RLIM_INFINITY) {
        struct stat file;
        // A file that does not exist yet counts as empty.
        const unsigned long long size = stat(path.c_str(), &file) == 0 ? static_cast<unsigned long long>(file.st_size) : 0;
        const unsigned long long limit = static_cast<unsigned long long>(fileSize.rlim_cur);
        if (size + needed > limit) {
            out << "the file has reached this process's file-size limit (ulimit -f: " << limit / 1024 << " KB)";
            why = out.str();
            return false;
        }
    }
    return true;
}

void keepFileSizeLimitFromKilling() {
    struct sigaction current;
    // Only the default action is replaced, so a handler the application installed stays in force.
    if (sigaction(SIGXFSZ, nullptr, &current) == 0 && current.sa_handler == SIG_DFL) std::signal(SIGXFSZ, SIG_IGN);
}

}  // namespace depthview
