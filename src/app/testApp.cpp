#include "testApp.h"

#include <ofAppRunner.h>
#include <ofGraphics.h>
#include <ofLog.h>
#include <ofUtils.h>

void testApp::setup() {
    ofSetLogLevel(OpenNIGrabber::logName, OF_LOG_VERBOSE);
    ofSetLogLevel(OF_LOG_VERBOSE);
    switch (source) {
        case ViewerArguments::Source::DefaultConfiguration: grabber.setup(); break;
        case ViewerArguments::Source::Configuration:
            grabber.configFileName = sourcePath;
            grabber.setup();
            break;
        case ViewerArguments::Source::Recording: grabber.setupWithFile(sourcePath); break;
    }
    // A snapshot of an offscreen run shows a frame of every live stream.
    ofSetOffscreenSnapshotCondition([this] {
        return (!grabber.usingDepth || depthShown) && (!grabber.usingImage || colourShown);
    });
}

void testApp::update() {
    grabber.update();
    depthShown = depthShown || grabber.isDepthFrameNew;
    colourShown = colourShown || grabber.isRGBFrameNew;
}

void testApp::draw() {
    const std::string frameRate = ofToString(ofGetFrameRate());
    ofDrawBitmapStringHighlight(frameRate, static_cast<float>(ofGetWidth() / 2), static_cast<float>(ofGetHeight() / 2),
                                ofColor::black, ofColor::yellow);
    grabber.drawDepth();
    ofPushMatrix();
    ofTranslate(static_cast<float>(grabber.width), 0, 0);
    grabber.drawRGB();
    ofPopMatrix();
}

void testApp::windowResized(int, int) {}
void testApp::keyPressed(int) {}
void testApp::keyReleased(int) {}
void testApp::mouseMoved(int, int) {}
void testApp::mouseDragged(int, int, int) {}
void testApp::mousePressed(int, int, int) {}
void testApp::mouseReleased(int, int, int) {}
void testApp::dragEvent(ofDragInfo) {}
void testApp::gotMessage(ofMessage) {}
