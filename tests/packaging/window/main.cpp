// A program built against an installed depthview, with a window: plays a recording,
// draws its depth image and prints the window's top-left pixel once frames have come.
#include <OpenNIGrabber.h>
#include <ofAppRunner.h>
#include <ofAppTesting.h>
#include <ofBaseApp.h>

#include <cstdio>
#include <string>

class Player : public ofBaseApp {
public:
    explicit Player(std::string path) : recording(std::move(path)) {}
    void setup() override { grabber.setupWithFile(recording); }
    void update() override {
        grabber.update();
        framesShown += grabber.isFrameNew;
    }
    void draw() override { grabber.drawDepth(); }

    std::string recording;
    OpenNIGrabber grabber;
    int framesShown = 0;
};

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    ofSetupOpenGL(640, 480, 0);
    auto* app = new Player(argv[1]);
    ofSetFrameHook([app](unsigned long long frame) {
        if (app->framesShown < 3 && frame < 600) return true;
        const ofColor c = ofReadPixel(0, 0);
        std::printf("frames %d, pixel %d %d %d %d\n", app->framesShown, c.r, c.g, c.b, c.a);
        return false;
    });
    ofRunApp(app);
    return 0;
}
