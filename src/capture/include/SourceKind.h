#pragma once
// Whether a file a user names is an OpenNI XML configuration or an OpenNI recording, by
// one rule for every program: the extension decides where it says (.xml, .oni, in any
// case), the first byte that is not white space otherwise ('<': a configuration; a
// recording is binary). A file that is not a regular file is never read to decide.
#include <string>

namespace depthview {

enum class SourceKind { Configuration, Recording };

SourceKind sourceKindOf(const std::string& path);

}  // namespace depthview

// The names as programs have always used them; a program that defines
// DEPTHVIEW_NO_GLOBAL_NAMES before its includes keeps them to depthview::.
#ifndef DEPTHVIEW_NO_GLOBAL_NAMES
using depthview::SourceKind;
using depthview::sourceKindOf;
#endif
