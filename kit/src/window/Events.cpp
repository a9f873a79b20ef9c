// SDL's events to the application's handlers, between frames and in the order they came:
// keys (special keys by code, typed characters as text), the mouse, a new window size.
// Escape (unless the application keeps it) and SDL_QUIT (the window closed, SIGINT,
// SIGTERM) end the loop. US keyboard layout for key releases of printable keys.
#include "window/WindowState.h"

#include "ofBaseApp.h"
#include "ofKeys.h"

namespace ofkit OF_KIT_PRIVATE {
namespace window {

namespace {

// The key code of a key that does not type a character; 0 for the others (they arrive
// as text).
int specialKey(SDL_Keycode key) {
    switch (key) {
        case SDLK_BACKSPACE: return OF_KEY_BACKSPACE;
        case SDLK_TAB: return OF_KEY_TAB;
        case SDLK_RETURN:
        case SDLK_KP_ENTER: return OF_KEY_RETURN;
        case SDLK_ESCAPE: return OF_KEY_ESC;
        case SDLK_DELETE: return OF_KEY_DEL;
        case SDLK_LEFT: return OF_KEY_LEFT;
        case SDLK_UP: return OF_KEY_UP;
        case SDLK_RIGHT: return OF_KEY_RIGHT;
        case SDLK_DOWN: return OF_KEY_DOWN;
        case SDLK_PAGEUP: return OF_KEY_PAGE_UP;
        case SDLK_PAGEDOWN: return OF_KEY_PAGE_DOWN;
        case SDLK_HOME: return OF_KEY_HOME;
        case SDLK_END: return OF_KEY_END;
        case SDLK_INSERT: return OF_KEY_INSERT;
        default: break;
    }
    if (key >= SDLK_F1 && key <= SDLK_F12) return OF_KEY_F1 + static_cast<int>(key - SDLK_F1);
    return 0;
}

void takeNewSize(ofBaseApp& app) {
    WindowState& s = state();
    int w = 0, h = 0;
    SDL_GL_GetDrawableSize(s.window, &w, &h);
    if (w == s.width && h == s.height) return;
    s.width = w;
    s.height = h;
    app.windowResized(w, h);
}

}  // namespace

// Keys and the mouse go to the handlers, in the order they came, between frames.
// Escape and SDL_QUIT (window closed, SIGINT, SIGTERM) end the loop. Returns false when
// the loop is to end; `sawEvent` tells whether anything came.
bool dispatchEvents(ofBaseApp& app, bool& sawEvent) {
    SDL_Event event;
    bool keepRunning = true;
    while (SDL_PollEvent(&event)) {
        sawEvent = true;
        switch (event.type) {
            case SDL_QUIT: keepRunning = false; break;
            case SDL_KEYDOWN: {
                const int key = specialKey(event.key.keysym.sym);
                // As it was when the key came: the application may change it on this very key.
                const bool escapeQuits = state().escapeQuits;
                if (key != 0) app.keyPressed(key);
                if (key == OF_KEY_ESC && escapeQuits) keepRunning = false;
                break;
            }
            case SDL_KEYUP: {
                const int key = specialKey(event.key.keysym.sym);
                const SDL_Keycode sym = event.key.keysym.sym;
                if (key != 0) {
                    app.keyReleased(key);
                } else if (sym >= 32 && sym < 127) {
                    app.keyReleased(static_cast<int>(sym));
                }
                break;
            }
            case SDL_TEXTINPUT:
                // One character a key for the ASCII the viewer's keys use; other text is
                // handed on byte by byte as it came.
                for (const char* c = event.text.text; *c != '\0'; ++c) {
                    app.keyPressed(static_cast<unsigned char>(*c));
                }
                break;
            case SDL_WINDOWEVENT:
                // The window manager frames the window after it is shown, and says so by
                // placing it: only then are the title bar and borders known.
                if (!state().frameFitted) state().frameFitted = keepTheFrameInside();
                if (event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) takeNewSize(app);
                break;
            case SDL_MOUSEMOTION:
                if (event.motion.state != 0) {
                    app.mouseDragged(event.motion.x, event.motion.y, 0);
                } else {
                    app.mouseMoved(event.motion.x, event.motion.y);
                }
                break;
            case SDL_MOUSEBUTTONDOWN:
                app.mousePressed(event.button.x, event.button.y, event.button.button - 1);
                break;
            case SDL_MOUSEBUTTONUP:
                app.mouseReleased(event.button.x, event.button.y, event.button.button - 1);
                app.mouseReleased();
                break;
            default: break;
        }
    }
    return keepRunning;
}

}  // namespace window
}  // namespace ofkit
