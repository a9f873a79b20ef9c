#pragma once
// A structural scan of a whole recording, before OpenNI opens it: OpenNI trusts what a
// recording says while it plays, and crashes on some damage that opening does not reach
// (an unknown codec, a record of an older kind in the middle of the file, a compressed
// frame whose bytes send its decoder past the frame). Every record is checked against
// what the file declared before it: a known type, a node that was added, a codec OpenNI
// has, fields that hold what OpenNI reads from them (RecordFields); every JPEG frame's
// structure (JpegStructure), every other frame's payload against the frame it decodes to
// (FramePayload), and every map size it declares (RecordedMapSize). A file with any of
// these is not handed to OpenNI at all. One pass over the file.
#include "vetting/RecordedMapSize.h"

#include <string>
#include "core/LibraryPrivate.h"

namespace depthview DEPTHVIEW_PRIVATE {

namespace RecordingScan {

struct Damage {
    // A map no sensor sends, which OpenNI would allocate on reading it.
    RecordedMapSize::Claim impossibleMap;
    // Any other damage.
    bool found = false;
    std::string what;        // in a user's words: "colour frame 12 is broken (...)"
    unsigned long long at = 0;  // byte of the record
};

Damage scan(const std::string& path);

}  // namespace RecordingScan

}  // namespace depthview
