#pragma once
// Whether a recording is one depthview opens: the checks a capture makes before OpenNI
// sees a file (every record's fields, every frame's payload, the map sizes it declares),
// then OpenNI opening it in a child process. For a tool that writes recordings, before it
// says the file is good, and for a program that wants to know before it opens one.
#include <string>

namespace depthview {

struct RecordingCheck {
    bool opens = false;
    // Why not, in a user's words ("colour frame 12 is broken (...)"); empty when it opens.
    std::string problem;
    // The byte where the first damaged record begins; 0 where no record is damaged (the
    // file may still be cut short, or refused by OpenNI).
    unsigned long long damagedAt = 0;
};

RecordingCheck checkRecording(const std::string& path);

}  // namespace depthview

// The names as programs have always used them; a program that defines
// DEPTHVIEW_NO_GLOBAL_NAMES before its includes keeps them to depthview::.
#ifndef DEPTHVIEW_NO_GLOBAL_NAMES
using depthview::RecordingCheck;
using depthview::checkRecording;
#endif
