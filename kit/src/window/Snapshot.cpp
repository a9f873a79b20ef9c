// What the window shows, read back from GL: the offscreen snapshot (a PNG in the working
// directory, written once by the loop after five seconds, or once the application's
// condition holds, at the latest after ten), ofSaveScreen, and ofReadPixel. The whole
// window is read at once; fine for one picture, not for every frame.
#include "window/WindowState.h"

#include "ofAppTesting.h"
#include "ofAppRunner.h"
#include "ofLog.h"
#include "ofPngWriter.h"

#include <GLES2/gl2.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace ofkit OF_KIT_PRIVATE {
namespace window {

// In the working directory, as the viewer's own snapshots: beside the program an ordinary
// user could not write it where the program is installed.
std::string snapshotPath() {
    char folder[4096];
    return getcwd(folder, sizeof folder) != nullptr ? std::string(folder) + "/offscreen-snapshot.png"
                                                   : std::string("offscreen-snapshot.png");
}

bool writeWindow(const std::string& path) {
    WindowState& s = state();
    std::vector<unsigned char> rgba(static_cast<std::size_t>(s.width) * s.height * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, s.width, s.height, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    return ofWritePng(path, rgba.data(), s.width, s.height, true);
}

void writeSnapshot(const std::string& path) {
    if (writeWindow(path)) {
        ofLogNotice(kModule) << "wrote what the window shows to " << path;
    } else {
        ofLogError(kModule) << "could not write the snapshot " << path << "; going on without it";
    }
}

}  // namespace window
}  // namespace ofkit

using namespace ofkit::window;

bool ofSaveScreen(const std::string& path) { return state().window != nullptr && writeWindow(path); }

void ofSetOffscreenSnapshotCondition(std::function<bool()> ready) { state().snapshotReady = std::move(ready); }

ofColor ofReadPixel(int x, int y) {
    unsigned char px[4] = {0, 0, 0, 0};
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(x, state().height - 1 - y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, px);
    return ofColor(px[0], px[1], px[2], px[3]);
}
