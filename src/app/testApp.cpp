#include "testApp.h"

#include "ScreenSnapshot.h"
#include "ViewerKeys.h"
#include "ViewerReadouts.h"

#include <ofAppRunner.h>
#include <ofGraphics.h>
#include <ofKeys.h>
#include <ofLog.h>
#include <ofUtils.h>

#include <string>

namespace {
// How far [ ] { } move an end of the rainbow's range.
constexpr int kRangeStep = 250;
const ofColor kPanel(0, 0, 0, 255);
const ofColor kPanelText(255, 255, 255, 255);
}  // namespace

void testApp::setup() {
    ofSetLogLevel(OpenNIGrabber::logName, OF_LOG_VERBOSE);
    ofSetLogLevel(OF_LOG_VERBOSE);
    ofSetWindowTitle("depthview");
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
    drawOverlays();
    if (snapshotRequested) {
        snapshotRequested = false;
        status.say(ScreenSnapshot::take(grabber), ofGetElapsedTimef());
    }
}

void testApp::drawOverlays() {
    const float bottom = static_cast<float>(ofGetHeight());
    if (shown.information) {
        const std::vector<std::string> lines = ViewerReadouts::information(grabber);
        for (std::size_t i = 0; i < lines.size(); ++i) {
            ofDrawBitmapStringHighlight(lines[i], 10, bottom - 10 - 20.0f * static_cast<float>(lines.size() - 1 - i),
                                        kPanel, kPanelText);
        }
    }
    const std::string pointing = pointerText();
    if (!pointing.empty()) {
        ofDrawBitmapStringHighlight(pointing, static_cast<float>(mouseX + 16), static_cast<float>(mouseY + 4), kPanel,
                                    ofColor::yellow);
    }
    const std::string said = statusText();
    if (!said.empty()) ofDrawBitmapStringHighlight(said, 10, bottom - 80, kPanel, ofColor::yellow);
    if (shown.help) {
        float y = 30;
        ofDrawBitmapStringHighlight("depthview keys (any key hides this)", 30, y, kPanel, ofColor::yellow);
        for (const ViewerKey& key : viewerKeys()) {
            y += 20;
            std::string keys = key.keys;
            keys.resize(8, ' ');
            ofDrawBitmapStringHighlight(keys + key.action, 30, y, kPanel, kPanelText);
        }
    }
}

std::string testApp::statusText() const { return status.current(ofGetElapsedTimef()); }

std::string testApp::pointerText() {
    return shown.pointer ? ViewerReadouts::pointer(grabber, mouseX, mouseY) : std::string();
}

void testApp::keyPressed(int key) {
    if (shown.help) {  // any key hides the help, and does nothing else
        shown.help = false;
        return;
    }
    const float now = ofGetElapsedTimef();
    switch (key) {
        case 'h':
        case '?': shown.help = true; break;
        case 'i': shown.information = !shown.information; break;
        case 'p':
            shown.pointer = !shown.pointer;
            if (shown.pointer) ofShowCursor();
            status.say(shown.pointer ? "pointer mode on" : "pointer mode off", now);
            break;
        case '1':
            grabber.setDepthColouring(DepthColouring::Grey);
            status.say("depth colouring: grey", now);
            break;
        case '2':
            grabber.setDepthColouring(DepthColouring::Histogram);
            status.say("depth colouring: histogram equalised", now);
            break;
        case '3':
            grabber.setDepthColouring(DepthColouring::Rainbow);
            changeRainbowRange(0, 0);
            break;
        case '[': changeRainbowRange(0, -kRangeStep); break;
        case ']': changeRainbowRange(0, kRangeStep); break;
        case '{': changeRainbowRange(-kRangeStep, 0); break;
        case '}': changeRainbowRange(kRangeStep, 0); break;
        case 'r': toggleRegistrationAndSay(); break;
        case 'm': toggleMirrorAndSay(); break;
        case 's': snapshotRequested = true; break;
        case 'f':
            ofToggleFullscreen();
            status.say(ofIsFullscreen() ? "fullscreen on" : "fullscreen off", now);
            break;
        default: break;
    }
}

void testApp::changeRainbowRange(int nearStep, int farStep) {
    grabber.setRainbowRange(grabber.getRainbowNear() + nearStep, grabber.getRainbowFar() + farStep);
    const bool active = grabber.getDepthColouring() == DepthColouring::Rainbow;
    status.say("depth colouring: rainbow from " + std::to_string(grabber.getRainbowNear()) + " to " +
                   std::to_string(grabber.getRainbowFar()) + " mm" + (active ? "" : " (press 3 to see it)"),
               ofGetElapsedTimef());
}

void testApp::toggleRegistrationAndSay() {
    const float now = ofGetElapsedTimef();
    if (!grabber.usingDepth || !grabber.usingImage) {
        status.say("registration is not available: it needs a depth and a colour stream", now);
        return;
    }
    if (!grabber.supportsRegistration()) {
        status.say("registration is not available: the depth sensor cannot take the colour camera's viewpoint", now);
        return;
    }
    grabber.toggleRegistration();
    status.say(grabber.isRegistered() ? "registration on: depth seen from the colour camera" : "registration off",
               now);
}

void testApp::toggleMirrorAndSay() {
    const float now = ofGetElapsedTimef();
    if (!grabber.supportsMirror()) {
        status.say("mirror is not available for these streams", now);
        return;
    }
    grabber.setMirror(!grabber.isMirrored());
    status.say(grabber.isMirrored() ? "mirror on" : "mirror off", now);
}

void testApp::mouseMoved(int x, int y) {
    mouseX = x;
    mouseY = y;
}

void testApp::windowResized(int, int) {}
void testApp::keyReleased(int) {}
void testApp::mouseDragged(int x, int y, int) { mouseMoved(x, y); }
void testApp::mousePressed(int, int, int) {}
void testApp::mouseReleased(int, int, int) {}
void testApp::dragEvent(ofDragInfo) {}
void testApp::gotMessage(ofMessage) {}
