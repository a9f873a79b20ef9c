#pragma once
// One line saying what the last key did, shown for a few seconds and logged as a notice.
#include <string>

class StatusLine {
public:
    void say(const std::string& message, float nowSeconds);
    // The line to show now, or empty once it has been up long enough.
    std::string current(float nowSeconds) const;
    // When the last line goes (in the past once it has).
    float shownUntil() const;

private:
    std::string message;
    float since = -100.0f;
};
