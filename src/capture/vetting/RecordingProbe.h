#pragma once
// OpenNI crashes, or throws out of its recorder module, on some damaged recordings while
// it opens them, and no check from outside can tell all of those apart. So a recording is
// first opened in a short-lived child process: what happens there (OpenNI's status, a
// crash, a hang) decides whether this process opens it too.
#include <XnTypes.h>

#include <chrono>
#include <string>
#include "core/LibraryPrivate.h"

namespace depthview DEPTHVIEW_PRIVATE {

namespace RecordingProbe {

enum class Outcome { Opens, Refused, Crashed, Hung, NotTried };

struct Result {
    Outcome outcome = Outcome::NotTried;
    XnStatus status = XN_STATUS_OK;  // OpenNI's answer, for Opens and Refused
    int signal = 0;                  // what ended the child, for Crashed
};

// Opens `path` with OpenNI in a child process, giving it `limit` to answer.
Result probe(const std::string& path, std::chrono::milliseconds limit = std::chrono::milliseconds(3000));

}  // namespace RecordingProbe

}  // namespace depthview
