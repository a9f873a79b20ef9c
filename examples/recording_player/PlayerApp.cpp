#include "PlayerApp.h"

#include <ofAppRunner.h>
#include <ofGraphics.h>
#include <ofLog.h>
#include <ofUtils.h>

void PlayerApp::setup() {
    ofSetLogLevel(OpenNIGrabber::logName, OF_LOG_VERBOSE);
    grabber.setupWithFile(recording);
    grabber.setColorPointCloud(true);
    // Draw only when a frame came (or a key, the window), not 60 times a second: the
    // cloud is most of the cost, and nothing else on the screen moves by itself.
    ofSetDrawOnDemand(true);
    grabber.setFramePublishedListener([] { ofRequestFrame(); });
}

void PlayerApp::update() { grabber.update(); }

void PlayerApp::draw() {
    grabber.drawAllScreens();  // colour at (0, 0), depth right of it
    ofDrawBitmapStringHighlight(ofToString(ofGetFrameRate()), 10, ofGetHeight() - 10.0f);
    if (!grabber.usingDepth) return;  // no depth, no cloud

    // The cloud's vertices are (column, row, depth / maximum). Right of the images, it is
    // turned a little about its vertical axis, with depth stretched to kCloudDepth pixels
    // away from the viewer, so the box stands out from the wall.
    const float kCloudDepth = 400.0f;
    const float w = static_cast<float>(grabber.width);
    const float h = static_cast<float>(grabber.height);
    const float imagesRight = w + (grabber.usingImage ? static_cast<float>(grabber.rgbWidth) : 0.0f);
    ofPushMatrix();
    ofTranslate(imagesRight + w / 2.0f + 40.0f, h / 2.0f + 20.0f, -kCloudDepth / 2.0f);
    ofRotateDeg(-30.0f, 0, 1, 0);
    ofScale(1.0f, 1.0f, -kCloudDepth);
    ofTranslate(-w / 2.0f, -h / 2.0f, -0.5f);
    grabber.getPointCloud().draw();
    ofPopMatrix();
}
