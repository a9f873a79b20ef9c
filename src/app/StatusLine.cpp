/*
 * Holds the last message and its time; a new one restarts the three seconds, and at exactly three
 * current() turns empty.
 */
#include "StatusLine.h"

#include <ofLog.h>

namespace {
constexpr float kShownForSeconds = 3.0f;
}

void StatusLine::say(const std::string& text, float nowSeconds) {
    message = text;
    since = nowSeconds;
    ofLogNotice("depthview") << text;
}

float StatusLine::shownUntil() const { return since + kShownForSeconds; }

std::string StatusLine::current(float nowSeconds) const {
    return nowSeconds - since < kShownForSeconds ? message : std::string();
}
