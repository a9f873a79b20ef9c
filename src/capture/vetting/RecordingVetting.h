#pragma once
// Whether a recording may be handed to OpenNI, by every check made before OpenNI sees a
// file, in order: a regular file (a FIFO could block the open for ever), map sizes a
// sensor sends (OpenNI allocates what the file declares) and a sound structure (OpenNI
// crashes on some damage while it plays), both in one scan of the file, and an open that neither crashes nor hangs
// OpenNI in a child process. The same for a recording given directly and for one a
// configuration plays.
#include <XnTypes.h>

#include <string>
#include "core/LibraryPrivate.h"

namespace depthview DEPTHVIEW_PRIVATE {

namespace RecordingVetting {

struct Verdict {
    bool refused = false;
    XnStatus status = XN_STATUS_OK;  // what set-up reports for a refused file
    std::string warning;             // the one line saying why, for a refused file
};

// `namedIn`: the configuration that plays it, or empty. A map no sensor sends is also
// said in an error line, here.
Verdict vet(const std::string& recording, const std::string& namedIn = "");

}  // namespace RecordingVetting

}  // namespace depthview
