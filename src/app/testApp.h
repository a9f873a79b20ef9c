#pragma once
// The viewer: one grabber, its depth image at the top-left corner, its colour image
// right of it and the frame rate in a box at the window's centre.
#include "OpenNIGrabber.h"
#include "ViewerArguments.h"

#include <ofBaseApp.h>

class testApp : public ofBaseApp {
public:
    testApp() = default;
    // Where the frames come from; the default is the configuration in the data folder.
    explicit testApp(const ViewerArguments& arguments) : source(arguments.source), sourcePath(arguments.path) {}

    void setup() override;
    void update() override;
    void draw() override;

    void windowResized(int w, int h) override;
    void keyPressed(int key) override;
    void keyReleased(int key) override;
    void mouseMoved(int x, int y) override;
    void mouseDragged(int x, int y, int button) override;
    void mousePressed(int x, int y, int button) override;
    void mouseReleased(int x, int y, int button) override;
    void dragEvent(ofDragInfo dragInfo) override;
    void gotMessage(ofMessage message) override;

    OpenNIGrabber grabber;

private:
    ViewerArguments::Source source = ViewerArguments::Source::DefaultConfiguration;
    std::string sourcePath;
    // Whether a frame of each stream has reached the window yet.
    bool depthShown = false;
    bool colourShown = false;
};
