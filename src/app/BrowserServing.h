#pragma once
// depthview --serve: the grabber without a window, its frames served to browsers (see
// FrameServer), until Ctrl+C, SIGTERM or a closed SSH session.
#include "ViewerArguments.h"

namespace BrowserServing {
// The process's exit status: 0 after serving until asked to stop, 1 when nothing could be
// served (no stream, or the address or port refused).
int run(const ViewerArguments& arguments);
}
