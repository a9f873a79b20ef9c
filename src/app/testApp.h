#pragma once
// The viewer: one grabber, its depth image at the top-left corner, its colour image
// 320 pixels to the right and the frame rate in a box at the window's centre.
#include "OpenNIGrabber.h"

#include <ofBaseApp.h>

class testApp : public ofBaseApp {
public:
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
};
