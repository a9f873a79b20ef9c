#include "LibraryLines.h"

#include <ofLog.h>

namespace depthview_python {

namespace {

// The innermost collector of the calling thread; lines logged on other threads (the
// capture thread's) are not a call's result and go only to the console.
thread_local LibraryLines* collecting = nullptr;
thread_local std::vector<std::string>* collectingInto = nullptr;

}  // namespace

void listenToLibraryLines() {
    ofSetLogListener([](ofLogLevel level, const std::string& /*module*/, const std::string& message) {
        if (level < OF_LOG_WARNING || collectingInto == nullptr) return;
        collectingInto->push_back(message);
    });
}

LibraryLines::LibraryLines() : outer(collecting) {
    collecting = this;
    collectingInto = &lines;
}

LibraryLines::~LibraryLines() {
    collecting = outer;
    collectingInto = outer != nullptr ? &outer->lines : nullptr;
}

std::string LibraryLines::said(const std::string& fallback) const {
    if (lines.empty()) return fallback;
    std::string text;
    for (const std::string& line : lines) {
        if (!text.empty()) text += "\n";
        text += line;
    }
    return text;
}

}  // namespace depthview_python
