/*
 * Turns a failed set-up's status and paths into one sentence for the log. The configuration and
 * recording messages first look at the file on disk, because a missing or unreadable file explains
 * more than OpenNI's status does; only when the file can be read is the status worded. The two
 * messages for damaged recordings skip that look and rely on what the caller found. Nothing is
 * kept between calls.
 */
#include "core/SetupAdvice.h"

#include <XnStatusCodes.h>
#include <XnOpenNI.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sys/stat.h>

namespace depthview {

namespace {

// The set-up code spells out this same ending in its own refusals, so a change of wording has to
// be made there too.
const char* const kNoStream = "no stream is running";

enum class FileState { Readable, Missing, NotAFile, Unreadable };

// Fills `reason` only when a system call fails, so it stays empty for NotAFile and Readable.
FileState inspect(const std::string& path, std::string& reason) {
    struct stat info;
    if (stat(path.c_str(), &info) != 0) {
        reason = std::strerror(errno);
        // ENOTDIR means a parent in the path is a plain file, as in "clip.oni/x", so nothing can
        // exist there.
        return errno == ENOENT || errno == ENOTDIR ? FileState::Missing : FileState::Unreadable;
    }
    // Tested before opening, because opening a FIFO for reading blocks until a writer appears.
    if (!S_ISREG(info.st_mode)) return FileState::NotAFile;
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        reason = std::strerror(errno);
        return FileState::Unreadable;
    }
    return FileState::Readable;
}

}  // namespace

namespace SetupAdvice {

std::string fileProblem(const std::string& what, const std::string& path) {
    std::string reason;
    switch (inspect(path, reason)) {
        case FileState::Readable: return "";
        case FileState::Missing: return what + " not found: " + path;
        case FileState::NotAFile: return what + " is not a file: " + path;
        case FileState::Unreadable: return what + " cannot be read: " + path + " (" + reason + ")";
    }
    return "";
}

// Expects to be called when no stream came up, so XN_STATUS_OK here means the file loaded but gave
// nothing to show. Causes are tried from the most specific: configuration file, recording, then
// status.
std::string forConfiguration(const std::string& path, XnStatus status, const std::string& recording) {
    const std::string problem = fileProblem("configuration file", path);
    if (!problem.empty()) return problem + "; " + kNoStream;

    // With an OK status the recording did open, so the switch below words the result.
    if (!recording.empty() && status != XN_STATUS_OK) {
        const std::string recordingProblem = fileProblem("recording", recording);
        if (!recordingProblem.empty()) {
            return recordingProblem + " (named in " + path + "); " + kNoStream;
        }
        if (status == XN_STATUS_INVALID_OPERATION || status == XN_STATUS_NODE_IS_LOCKED) {
            return "the configuration " + path +
                   " plays a recording and configures nodes as well, which OpenNI refuses: keep only the "
                   "<Recording> element in <ProductionNodes>, or open the recording directly; " + kNoStream;
        }
        return "cannot play the recording " + recording + " (named in " + path + "): " + xnGetStatusString(status) +
               "; " + kNoStream;
    }
    switch (status) {
        case XN_STATUS_OK:
            return "the configuration " + path + " sets up no depth or colour stream that can be shown; " + kNoStream;
        case XN_STATUS_NO_NODE_PRESENT:
            return "no depth sensor found: is the sensor plugged in and its OpenNI driver module installed? "
                   "(README: With a sensor)";
        case XN_STATUS_CORRUPT_FILE:
            return "the configuration file " + path + " is not valid OpenNI XML; " + kNoStream;
        default:
            return "OpenNI could not set up the configuration " + path + ": " + xnGetStatusString(status) + "; " +
                   kNoStream;
    }
}

std::string forBrokenRecording(const std::string& path, const std::string& what) {
    return "the recording " + path + " is damaged: " + what + ", which OpenNI would crash on while playing, so it is not opened " +
           "('depthview-repair " + path + " REPAIRED.oni' keeps the frames before the damage); " + kNoStream;
}

// Any outcome but Crashed reads as a hang, so pass only failed probes. A crash with signal SIGSEGV
// gives "OpenNI crashed while opening it (Segmentation fault)"; signal 0 stands for an exception.
std::string forDamagedRecording(const std::string& path, const RecordingProbe::Result& probe) {
    std::string what = "OpenNI hung while opening it";
    if (probe.outcome == RecordingProbe::Outcome::Crashed) {
        what = probe.signal != 0 ? "OpenNI crashed while opening it (" + std::string(strsignal(probe.signal)) + ")"
                                 : "OpenNI failed with an exception while opening it";
    }
    return "the recording " + path + " is damaged: " + what + ", so it is not opened; " + kNoStream;
}

std::string forRecording(const std::string& path, XnStatus status) {
    const std::string problem = fileProblem("recording", path);
    if (!problem.empty()) return problem + "; " + kNoStream;
    if (status == XN_STATUS_OK) {
        return "the recording " + path + " holds no depth or colour stream that can be shown; " + kNoStream;
    }
    return "cannot play the recording " + path + ": " + xnGetStatusString(status) + "; " + kNoStream;
}

}  // namespace SetupAdvice

}  // namespace depthview
