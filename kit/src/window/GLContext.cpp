// The window's OpenGL ES context: ES 1.1, then 2.0 (or the versions DEPTHVIEW_GLES names),
// each on a window of its own, since the window's EGL configuration depends on the API.
// The first the driver gives is kept, with the kit's renderer for it; with none, the
// program ends with one fatal line naming each refusal.
#include "window/WindowState.h"

#include "ofGLRenderer.h"
#include "ofLog.h"

#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace ofkit OF_KIT_PRIVATE {
namespace window {

namespace {

// The running executable's file name: every window is titled after its program.
std::string programName() {
    char exe[4096];
    const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (n <= 0) return "depthview";
    const std::string path(exe, static_cast<std::size_t>(n));
    return path.substr(path.rfind('/') + 1);
}

// The OpenGL ES versions to ask for, in order: DEPTHVIEW_GLES ("2", "1.1 2.0" ...) or
// ES 1.1 and then 2.0. Both draw the same pictures; ES 2 is there for drivers that make
// no ES 1 context (Mesa 25 among them), and the variable for drivers whose ES 1 misbehaves.
// Versions above 2 draw as 2.0 does, on the context of the version asked for.
struct GLVersion {
    int major;
    int minor;
};

std::vector<GLVersion> versionsToTry() {
    const std::vector<GLVersion> standard{{1, 1}, {2, 0}};
    const char* chosen = std::getenv("DEPTHVIEW_GLES");
    if (chosen == nullptr || *chosen == '\0') return standard;
    std::vector<GLVersion> versions;
    std::istringstream words(chosen);
    std::string word;
    while (words >> word) {
        int major = 0, minor = 0;
        char dot = '.';
        std::istringstream version(word);
        version >> major;
        if (!(version >> dot >> minor)) minor = 0;
        if (major >= 1 && dot == '.' && minor >= 0 && version.eof()) {
            versions.push_back({major, minor});
        } else {
            versions.clear();
            break;
        }
    }
    if (versions.empty()) {
        ofLogWarning(kModule) << "DEPTHVIEW_GLES=" << chosen
                              << " is not a list of OpenGL ES versions (such as \"2\" or \"1.1 2.0\"); "
                                 "asking for 1.1, then 2.0";
        return standard;
    }
    return versions;
}

}  // namespace

// Opens the window with the first context the driver gives and the renderer for it; a
// refused version costs a new window, since the window's EGL configuration depends on
// the API asked for. Windows are shown only once they have their context: a refused one
// never appears (no flash on the screen, no window that takes the focus and goes).
void openWindowWithContext(int width, int height, int x, int y) {
    WindowState& s = state();
    std::string refusals;
    for (const GLVersion& version : versionsToTry()) {
        const std::string name = std::to_string(version.major) + "." + std::to_string(version.minor);
        SDL_GL_ResetAttributes();
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, version.major);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, version.minor);
        SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
        SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
        SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
        SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 8);
        SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 16);
        SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
        s.window = SDL_CreateWindow(programName().c_str(), x, y, width, height, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
        if (s.window == nullptr) {
            ofLogFatalError(kModule) << "cannot open a " << width << " x " << height << " window: " << SDL_GetError()
                                     << "; exiting";
            std::exit(1);
        }
        s.context = SDL_GL_CreateContext(s.window);
        if (s.context != nullptr) {
            std::unique_ptr<ofGLRenderer> renderer =
                version.major == 1 ? ofMakeGLES1Renderer() : ofMakeGLES2Renderer();
            if (renderer->prepare()) {
                ofSetCurrentRenderer(std::move(renderer));
                SDL_ShowWindow(s.window);
                if (!refusals.empty()) {
                    ofLogVerbose(kModule) << "no context of " << refusals << "; drawing with OpenGL ES " << name;
                }
                return;
            }
            SDL_GL_DeleteContext(s.context);
            s.context = nullptr;
            refusals += (refusals.empty() ? "" : "; ") + std::string("OpenGL ES ") + name + ": its shaders failed";
        } else {
            refusals += (refusals.empty() ? "" : "; ") + std::string("OpenGL ES ") + name + ": " + SDL_GetError();
        }
        SDL_DestroyWindow(s.window);
        s.window = nullptr;
    }
    ofLogFatalError(kModule) << "cannot create an OpenGL ES context (" << refusals << "); exiting";
    std::exit(1);
}

}  // namespace window
}  // namespace ofkit
