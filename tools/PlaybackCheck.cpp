/*
 * Plays a recording through OpenNI, either handing each frame to a callback or counting frames per
 * stream. playEachFrame does the playing in the calling process. playThrough forks a child that
 * runs it through playAndCount and sends an Answer back over a pipe, while the parent waits up to
 * a limit that grows with the file's size. The parent then turns the child's end, by timeout,
 * signal, exit code or answer, into a PlaybackCount.
 */
#include "PlaybackCheck.h"

#include <XnCppWrapper.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <thread>

namespace {

// Crosses the pipe as raw bytes, so it must stay plain data: a string or pointer in it would mean
// nothing to the parent.
struct Answer {
    XnStatus status = XN_STATUS_ERROR;
    unsigned long long depthFrames = 0;
    unsigned long long colourFrames = 0;
};

Answer playAndCount(const std::string& path) {
    Answer answer;
    answer.status = playEachFrame(path, [&](bool depth, const xn::MapMetaData&) {
        // The conditional yields the counter itself, so the increment lands on the chosen one.
        ++(depth ? answer.depthFrames : answer.colourFrames);
    });
    return answer;
}

// The child: OpenNI and system calls only, and its answer through the pipe.
[[noreturn]] void playInChild(const std::string& path, int pipeEnd) {
    Answer answer;
    // No exception may unwind into the parent's code that the child has a copy of. _exit also
    // skips the exit handlers and buffered output inherited from the parent.
    try {
        answer = playAndCount(path);
    } catch (...) {
        _exit(3);
    }
    // The answer is a few dozen bytes and fits the pipe's buffer, so the child can finish although
    // the parent reads only after it has ended.
    const ssize_t written = write(pipeEnd, &answer, sizeof answer);
    _exit(written == static_cast<ssize_t>(sizeof answer) ? 0 : 2);
}

// Playing at full speed reads a few hundred megabytes a second here; a Raspberry Pi far
// less. Beyond this the player is taken to hang.
std::chrono::seconds timeLimitFor(const std::string& path) {
    struct stat info;
    // A file that cannot be examined counts as 0 bytes and gets the base 30 seconds.
    const long long bytes = stat(path.c_str(), &info) == 0 ? static_cast<long long>(info.st_size) : 0;
    // One second more for each full 4 MiB: 400 MiB gives 30 + 100 = 130 seconds.
    return std::chrono::seconds(30 + bytes / (4 << 20));
}

}  // namespace

XnStatus playEachFrame(const std::string& path, const std::function<void(bool depth, const xn::MapMetaData& frame)>& frame,
                       const std::function<void(xn::DepthGenerator& depth, xn::ImageGenerator& image)>& opened) {
    xn::Context context;
    xn::Player player;
    XnStatus status = context.Init();
    if (status == XN_STATUS_OK) status = context.OpenFileRecording(path.c_str(), player);
    if (status != XN_STATUS_OK) return status;
    // Without this the player would start over at the end, and the loop below, which stops when a
    // wait fails, would not finish.
    player.SetRepeat(FALSE);
    player.SetPlaybackSpeed(XN_PLAYBACK_SPEED_FASTEST);
    xn::DepthGenerator depth;
    xn::ImageGenerator image;
    // A recording may lack either stream; its node then stays invalid, which the IsValid checks
    // below handle.
    context.FindExistingNode(XN_NODE_TYPE_DEPTH, depth);
    context.FindExistingNode(XN_NODE_TYPE_IMAGE, image);
    if (opened) opened(depth, image);
    xn::DepthMetaData depthData;
    xn::ImageMetaData imageData;
    XnUInt32 lastDepth = 0, lastImage = 0;
    auto take = [&](bool isDepth, const xn::MapMetaData& data, XnUInt32& lastId) {
        // A wait returns when any stream has news, so the other may still show its old frame. If
        // depth goes from 5 to 6 while colour stays at 4, only depth 6 is handed on.
        if (data.Data() == nullptr || data.FrameID() == lastId) return;
        lastId = data.FrameID();
        frame(isDepth, data);
    };
    // The wait that reaches the end may still have brought a last frame: each stream is
    // looked at once more after it.
    for (bool more = true; more;) {
        // Any failed wait ends playback, and the function still returns OK; a caller that needs
        // every frame has to compare counts, as the repair does.
        more = context.WaitAnyUpdateAll() == XN_STATUS_OK;
        if (depth.IsValid()) {
            // The same metadata object is filled again on each round, so the callback must take
            // what it needs before it returns.
            depth.GetMetaData(depthData);
            take(true, depthData, lastDepth);
        }
        if (image.IsValid()) {
            image.GetMetaData(imageData);
            take(false, imageData, lastImage);
        }
    }
    image.Release();
    depth.Release();
    player.Release();
    context.Release();
    return XN_STATUS_OK;
}

PlaybackCount playThrough(const std::string& path) {
    PlaybackCount result;
#if defined(__SANITIZE_THREAD__)
    // ThreadSanitizer ends a child of a threaded process that starts threads, as OpenNI
    // does: under it the file is played in this process.
    const Answer here = playAndCount(path);
    result.plays = here.status == XN_STATUS_OK;
    if (!result.plays) result.error = std::string("OpenNI refuses it: ") + xnGetStatusString(here.status);
    result.depthFrames = here.depthFrames;
    result.colourFrames = here.colourFrames;
    return result;
#endif
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0) {
        result.error = "cannot start OpenNI's player in a child process";
        return result;
    }
    const pid_t child = fork();
    if (child < 0) {
        close(pipeEnds[0]);
        close(pipeEnds[1]);
        result.error = "cannot start OpenNI's player in a child process";
        return result;
    }
    if (child == 0) {
        close(pipeEnds[0]);
        // Does not return, so the child never runs the parent's code below.
        playInChild(path, pipeEnds[1]);
    }
    // With the parent's copy of the write end closed, reading from a child that wrote nothing
    // meets the end of the pipe instead of blocking.
    close(pipeEnds[1]);
    const auto limit = timeLimitFor(path);
    const auto end = std::chrono::steady_clock::now() + limit;
    int status = 0;
    bool ended = false;
    // The child is asked about before the clock, so one that has just ended counts as ended even
    // at the limit.
    while (!(ended = waitpid(child, &status, WNOHANG) == child) && std::chrono::steady_clock::now() < end) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    Answer answer;
    // The cases go from the outside in: timeout, signal, exit code, answer, status. The pipe is
    // read only after exit code 0, and the counts are used only when OpenNI accepted the file.
    if (!ended) {
        kill(child, SIGKILL);
        // Waits for the killed child, so that no zombie process is left.
        waitpid(child, &status, 0);
        result.error = "OpenNI's player did not reach its end within " + std::to_string(limit.count()) + " s";
    } else if (WIFSIGNALED(status)) {
        result.error = std::string("OpenNI crashed while playing it (") + strsignal(WTERMSIG(status)) + ")";
    } else if (!(WIFEXITED(status) && WEXITSTATUS(status) == 0 &&
                 read(pipeEnds[0], &answer, sizeof answer) == static_cast<ssize_t>(sizeof answer))) {
        result.error = "OpenNI failed while playing it";
    } else if (answer.status != XN_STATUS_OK) {
        result.error = std::string("OpenNI refuses it: ") + xnGetStatusString(answer.status);
    } else {
        result.plays = true;
        result.depthFrames = answer.depthFrames;
        result.colourFrames = answer.colourFrames;
    }
    close(pipeEnds[0]);
    return result;
}
