// Where on the screen the window may be: inside the window manager's work area, with its
// frame (title bar, borders), so that none of it is under a panel or off the screen.
#include "window/WindowState.h"

#include "ofLog.h"

#include <algorithm>

namespace ofkit {
namespace window {

bool usableArea(SDL_Rect& area) {
    if (SDL_GetDisplayUsableBounds(0, &area) == 0 && area.w > 0 && area.h > 0) return true;
    SDL_DisplayMode screen;
    if (SDL_GetCurrentDisplayMode(0, &screen) != 0) return false;
    area = SDL_Rect{0, 0, screen.w, screen.h};
    return true;
}

bool keepTheFrameInside() {
    WindowState& s = state();
    const SDL_Rect& usable = s.usableArea;
    if (s.window == nullptr || usable.w <= 0 || usable.h <= 0 || s.fullscreen) return false;
    int top = 0, left = 0, bottom = 0, right = 0;
    if (SDL_GetWindowBordersSize(s.window, &top, &left, &bottom, &right) != 0) return false;
    if (top == 0 && left == 0 && bottom == 0 && right == 0) return false;  // no frame (yet)
    int width = 0, height = 0;
    SDL_GetWindowSize(s.window, &width, &height);
    const int fittedWidth = std::min(width, usable.w - left - right);
    const int fittedHeight = std::min(height, usable.h - top - bottom);
    if (fittedWidth <= 0 || fittedHeight <= 0 || (fittedWidth == width && fittedHeight == height)) return true;
    SDL_SetWindowSize(s.window, fittedWidth, fittedHeight);
    SDL_SetWindowPosition(s.window, usable.x + left, usable.y + top);
    ofLogVerbose("ofAppSDLWindow") << "the window is now " << fittedWidth << " x " << fittedHeight
                                << ", so that with its frame it is inside the screen's usable area";
    return true;
}

}  // namespace window
}  // namespace ofkit
