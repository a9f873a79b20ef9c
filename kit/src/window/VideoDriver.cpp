// Which video driver the window opens on: the user's (SDL_VIDEODRIVER), else the display
// server DISPLAY or WAYLAND_DISPLAY names, else the console (KMSDRM, as on a Raspberry Pi
// without a desktop). Whichever cannot start is said, with why in the user's terms, and
// the window goes offscreen instead of the program ending.
#include "window/WindowState.h"

#include "ofLog.h"
#include "ofQuitSignals.h"

#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace ofkit OF_KIT_PRIVATE {
namespace window {

namespace {

// Why the console (KMSDRM) cannot be used, in words a user acts on; SDL itself only ever
// says "kmsdrm not available".
std::string whyNoConsole() {
    std::vector<std::string> cards;
    for (int i = 0; i < 8; ++i) {
        const std::string card = "/dev/dri/card" + std::to_string(i);
        if (access(card.c_str(), F_OK) == 0) cards.push_back(card);
    }
    if (cards.empty()) return "there is no DRM device (/dev/dri/card*): no KMS graphics driver is loaded";
    for (const std::string& card : cards) {
        if (access(card.c_str(), R_OK | W_OK) == 0) {
            return "the display is held by another program (a desktop or another viewer)";
        }
    }
    return "no permission to use " + cards.front() + ": add the user to the video group (sudo adduser " +
           std::string(std::getenv("USER") != nullptr ? std::getenv("USER") : "$USER") + " video) and log in again";
}

bool startDriver(const char* driver) {
    // Over SDL_VIDEODRIVER too, for the fallback from a driver the user chose.
    SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, driver, SDL_HINT_OVERRIDE);
    return SDL_Init(SDL_INIT_VIDEO) == 0;
}

bool goOnOffscreen(const std::string& because) {
    if (!startDriver("offscreen")) return false;
    ofLogNotice(kModule) << because << "; going on offscreen";
    return true;
}

}  // namespace

// The user's driver (SDL_VIDEODRIVER), else the display server named by DISPLAY or
// WAYLAND_DISPLAY, else the console (KMSDRM, as on a Raspberry Pi); whichever cannot start
// is said, with why, and the window goes offscreen instead of the program ending.
bool initVideo() {
    if (SDL_WasInit(SDL_INIT_VIDEO) != 0) return true;
    // Ours stay in place: SDL's would replace them and ignore a second signal.
    if (ofQuitSignalsHandled()) SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (const char* chosen = std::getenv("SDL_VIDEODRIVER")) {
        const std::string driver = chosen;
        if (SDL_Init(SDL_INIT_VIDEO) == 0) return true;
        const std::string problem = driver == "kmsdrm" ? whyNoConsole() : SDL_GetError();
        return goOnOffscreen("the video driver SDL_VIDEODRIVER asks for, " + driver + ", cannot start: " + problem);
    }
    const char* x = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    if (x != nullptr || wayland != nullptr) {
        if (x != nullptr && startDriver("x11")) return true;
        if (wayland != nullptr && startDriver("wayland")) return true;
        std::string servers;
        if (x != nullptr) servers = std::string("the X display ") + x + " (DISPLAY)";
        if (wayland != nullptr) servers += std::string(x != nullptr ? " and " : "") + "the Wayland display " + wayland + " (WAYLAND_DISPLAY)";
        return goOnOffscreen(servers + (x != nullptr && wayland != nullptr ? " do" : " does") + " not answer");
    }
    // No display server: the console, instead of SDL's Wayland probe and its error message.
    if (startDriver("kmsdrm")) return true;
    return goOnOffscreen("the console display (KMSDRM) cannot be used: " + whyNoConsole());
}

bool onOffscreenDriver() {
    const char* driver = SDL_GetCurrentVideoDriver();
    return driver != nullptr && std::string(driver) == "offscreen";
}

}  // namespace window
}  // namespace ofkit
