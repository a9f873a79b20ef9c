#pragma once
// depthview --record: records from the sensor (or a recording) without a window, for a
// number of seconds or until Ctrl+C, then says how many frames each stream wrote. This is
// how a computer without a screen records.
#include "ViewerArguments.h"

namespace HeadlessRecording {
// The process's exit status: 0 when the recording was made and closed as asked, 1 when
// nothing could be recorded or the disk filled up.
int run(const ViewerArguments& arguments);
}
