#pragma once
// What depthview does without a window: one capture of the source, and each output the
// command line asked for (--record, --serve, --foxglove, --ros2) fed from it, until Ctrl+C, SIGTERM,
// a closed SSH session, or the recording's end. OpenNI opens a sensor in one process
// only, so one process is how several consumers share it.
#include "ViewerArguments.h"

namespace HeadlessSession {
// The process's exit status: the recording's (see HeadlessRecording) when there is one,
// else 0 after running until asked to stop; 1 when the source or an output could not be
// opened.
int run(const ViewerArguments& arguments);
}
