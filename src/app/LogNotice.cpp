/*
 * Keeps the newest log line at warning level or above, with a running count, and breaks a text
 * into lines; the listener and the readers share one Kept under its mutex.
 */
#include "LogNotice.h"

#include <ofLog.h>

LogNotice::LogNotice() : kept(std::make_shared<Kept>()) {
    // The listener holds its own shared_ptr instead of `this`, so Kept outlives the notice while a
    // call still runs.
    std::shared_ptr<Kept> into = kept;
    ofSetLogListener([into](ofLogLevel level, const std::string&, const std::string& message) {
        if (level < OF_LOG_WARNING || level >= OF_LOG_SILENT) return;
        std::lock_guard<std::mutex> guard(into->mutex);
        into->text = message;
        ++into->count;
    });
}

LogNotice::~LogNotice() { ofSetLogListener(nullptr); }

std::string LogNotice::last() const {
    std::lock_guard<std::mutex> guard(kept->mutex);
    return kept->text;
}

unsigned long long LogNotice::count() const {
    std::lock_guard<std::mutex> guard(kept->mutex);
    return kept->count;
}

std::vector<std::string> LogNotice::wrapped(const std::string& text, std::size_t columns) {
    std::vector<std::string> lines;
    if (columns == 0) return lines;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = std::min(text.size(), at + columns);
        if (end < text.size()) {
            // With 10 columns, "no sensor found" breaks at the space at index 9 into "no sensor"
            // and "found"; a word wider than the line is cut.
            const std::size_t space = text.rfind(' ', end);
            if (space != std::string::npos && space > at) end = space;
        }
        lines.push_back(text.substr(at, end - at));
        at = end;
        while (at < text.size() && text[at] == ' ') ++at;
    }
    return lines;
}
