#include "testApp.h"

#include "GrabberSource.h"
#include "RecordingName.h"
#include "ScreenSnapshot.h"
#include "ViewerKeys.h"
#include "ViewerReadouts.h"

#include <ofAppRunner.h>
#include <ofGraphics.h>
#include <ofKeys.h>
#include <ofLog.h>
#include <ofUtils.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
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
    // A frame is drawn for each new sensor frame and each input, not 60 times a second.
    ofSetDrawOnDemand(true);
    grabber.setFramePublishedListener([] { ofRequestFrame(); });
    openSource(grabber, source, sourcePath, device);
    // A snapshot of an offscreen run shows a frame of every live stream.
    ofSetOffscreenSnapshotCondition([this] {
        return (!grabber.usingDepth || depthShown) && (!grabber.usingImage || colourShown);
    });
}

void testApp::update() {
    grabber.update();
    const bool recording = grabber.isRecording();
    if (wasRecording && !recording) {
        status.say("recording stopped: see the console", ofGetElapsedTimef());  // a full disk ended it
    }
    wasRecording = recording;
    depthShown = depthShown || grabber.isDepthFrameNew;
    colourShown = colourShown || grabber.isRGBFrameNew;
}

void testApp::draw() {
    const std::string frameRate = ofToString(ofGetFrameRate());
    const float boxX = static_cast<float>(ofGetWidth() / 2), boxY = static_cast<float>(ofGetHeight() / 2);
    ofDrawBitmapStringHighlight(frameRate, boxX, boxY, ofColor::black, ofColor::yellow);
    drawImages(boxX, boxY, frameRate);
    drawOverlays();
    if (snapshotRequested) {
        snapshotRequested = false;
        status.say(ScreenSnapshot::take(grabber), ofGetElapsedTimef());
    }
    askForTimedFrames();
}

namespace {
// Depth over colour: the depth colouring at half strength over the colour image; where
// depth has no reading the colour shows as it is.
constexpr int kOverlayAlpha = 128;
}  // namespace

float testApp::singleScale(int width, int height, bool fills) const {
    if (!fills || width <= 0 || height <= 0) return 1.0f;
    return std::min(static_cast<float>(ofGetWidth()) / width, static_cast<float>(ofGetHeight()) / height);
}

void testApp::drawImages(float boxX, float boxY, const std::string& frameRate) {
    if (view != View::SideBySide) {
        ofPushMatrix();
        if (view == View::DepthAlone) {
            const float s = singleScale(grabber.width, grabber.height, true);
            ofScale(s, s, 1.0f);
            grabber.drawDepth();
        } else if (view == View::ColourAlone) {
            const float s = singleScale(grabber.rgbWidth, grabber.rgbHeight, true);
            ofScale(s, s, 1.0f);
            grabber.drawRGB();
        } else {
            const float s = singleScale(grabber.rgbWidth, grabber.rgbHeight, fit);
            ofScale(s, s, 1.0f);
            grabber.drawRGB();
            // The depth map laid over the colour image's frame, however their sizes differ.
            ofScale(static_cast<float>(grabber.rgbWidth) / grabber.width,
                    static_cast<float>(grabber.rgbHeight) / grabber.height, 1.0f);
            ofSetColor(255, 255, 255, kOverlayAlpha);
            grabber.drawDepth();
            ofSetColor(255, 255, 255, 255);
        }
        ofPopMatrix();
        // These views cover the window's centre: the box goes over them.
        ofDrawBitmapStringHighlight(frameRate, boxX, boxY, ofColor::black, ofColor::yellow);
        return;
    }
    const float scale = imageScale();
    ofPushMatrix();
    // Fitted, the texels stay sharp (the kit's textures sample the nearest): a smoothed
    // depth image would show depths between an edge's two sides that nothing has.
    if (scale != 1.0f) ofScale(scale, scale, 1.0f);
    grabber.drawDepth();
    ofTranslate(static_cast<float>(grabber.width), 0, 0);
    grabber.drawRGB();
    ofPopMatrix();
    // Images that reach the window's centre (640 x 480 ones, fitted ones) would hide the
    // box drawn before them: it is drawn again over them. (Not at 320 x 240: the view
    // stays as it is.)
    const float depthRight = scale * grabber.width, depthBottom = scale * grabber.height;
    const bool depthCovers = grabber.usingDepth && boxX - 4 < depthRight && boxY - 14 < depthBottom;
    const bool colourCovers = grabber.usingImage && boxX + 8.0f * frameRate.size() + 4 > depthRight &&
                              boxX - 4 < depthRight + scale * grabber.rgbWidth && boxY - 14 < scale * grabber.rgbHeight;
    if (depthCovers || colourCovers) ofDrawBitmapStringHighlight(frameRate, boxX, boxY, ofColor::black, ofColor::yellow);
}

void testApp::nextView() {
    const bool depth = grabber.usingDepth, colour = grabber.usingImage;
    const View order[] = {View::SideBySide, View::DepthOverColour, View::DepthAlone, View::ColourAlone};
    auto available = [&](View v) {
        return v == View::SideBySide || (v == View::DepthOverColour && depth && colour) ||
               (v == View::DepthAlone && depth) || (v == View::ColourAlone && colour);
    };
    int at = 0;
    while (order[at] != view) ++at;
    do {
        at = (at + 1) % 4;
    } while (!available(order[at]));
    view = order[at];
    const float now = ofGetElapsedTimef();
    switch (view) {
        case View::SideBySide: status.say("view: side by side", now); break;
        case View::DepthAlone: status.say("view: depth alone, filling the window", now); break;
        case View::ColourAlone: status.say("view: colour alone, filling the window", now); break;
        case View::DepthOverColour:
            // Laid over each other, the two only line up seen from one camera.
            if (grabber.supportsRegistration() && !grabber.isRegistered()) grabber.toggleRegistration();
            status.say(grabber.isRegistered()
                           ? "view: depth over colour, registered"
                           : "view: depth over colour; registration is not available, so they do not line up exactly",
                       now);
            break;
    }
}

void testApp::askForTimedFrames() {
    const float now = ofGetElapsedTimef();
    if (!statusText().empty()) ofRequestFrameAt(status.shownUntil());
    if (grabber.isRecording()) ofRequestFrameAt(recordingSince + std::floor(now - recordingSince) + 1.0f);
    if (shown.information) ofRequestFrameAt(now + 0.5f);
}

void testApp::drawOverlays() {
    const float bottom = static_cast<float>(ofGetHeight());
    // The status line's place, moved up above the information when that is taller.
    float statusY = bottom - 80;
    if (shown.information) {
        const std::vector<std::string> lines = ViewerReadouts::information(grabber);
        for (std::size_t i = 0; i < lines.size(); ++i) {
            ofDrawBitmapStringHighlight(lines[i], 10, bottom - 10 - 20.0f * static_cast<float>(lines.size() - 1 - i),
                                        kPanel, kPanelText);
        }
        statusY = std::min(statusY, bottom - 10 - 20.0f * static_cast<float>(lines.size()) - 10);
    }
    const std::string pointing = pointerText();
    if (!pointing.empty()) {
        ofDrawBitmapStringHighlight(pointing, static_cast<float>(mouseX + 16), static_cast<float>(mouseY + 4), kPanel,
                                    ofColor::yellow);
    }
    drawRecordingIndicator();
    const std::string said = statusText();
    if (!said.empty()) ofDrawBitmapStringHighlight(said, 10, statusY, kPanel, ofColor::yellow);
    if (shown.help) {
        float y = 30;
        ofDrawBitmapStringHighlight("depthview keys (any key hides this)", 30, y, kPanel, ofColor::yellow);
        for (const std::string& line : viewerHelpLines()) {
            y += 20;
            ofDrawBitmapStringHighlight(line, 30, y, kPanel, kPanelText);
        }
    }
}

std::string testApp::statusText() const { return status.current(ofGetElapsedTimef()); }

std::string testApp::pointerText() {
    if (!shown.pointer || mouseX < 0 || mouseY < 0) return std::string();
    if (view == View::ColourAlone) return std::string();
    if (view == View::DepthAlone) {
        const float s = singleScale(grabber.width, grabber.height, true);
        return ViewerReadouts::pointer(grabber, static_cast<int>(mouseX / s), static_cast<int>(mouseY / s));
    }
    if (view == View::DepthOverColour) {
        // The colour image's pixel under the mouse, and the depth laid over it there.
        const float s = singleScale(grabber.rgbWidth, grabber.rgbHeight, fit);
        const int x = static_cast<int>(mouseX / s), y = static_cast<int>(mouseY / s);
        if (x >= grabber.rgbWidth || y >= grabber.rgbHeight) return std::string();
        return ViewerReadouts::pointer(grabber, x * grabber.width / grabber.rgbWidth, y * grabber.height / grabber.rgbHeight);
    }
    // The images' own pixel under the mouse, whatever their scale.
    const float scale = imageScale();
    return ViewerReadouts::pointer(grabber, static_cast<int>(mouseX / scale), static_cast<int>(mouseY / scale));
}

float testApp::imageScale() const {
    if (!fit) return 1.0f;
    const int across = grabber.width + (grabber.usingImage ? grabber.rgbWidth : 0);
    const int down = std::max(grabber.height, grabber.usingImage ? grabber.rgbHeight : 0);
    if (across <= 0 || down <= 0) return 1.0f;
    return std::min(static_cast<float>(ofGetWidth()) / across, static_cast<float>(ofGetHeight()) / down);
}

void testApp::keyPressed(int key) {
    if (shown.help) {  // any key hides the help (Escape too), and does nothing else
        shown.help = false;
        ofSetEscapeQuitsApp(true);
        return;
    }
    const float now = ofGetElapsedTimef();
    switch (key) {
        case 'h':
        case '?':
            shown.help = true;
            ofSetEscapeQuitsApp(false);  // Escape hides the help first
            break;
        case 'i': shown.information = !shown.information; break;
        case 'p':
            shown.pointer = !shown.pointer;
            // On the console the pointer shows only while pointer mode is on.
            if (shown.pointer) ofShowCursor(); else ofRestoreCursor();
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
        case 'c': toggleRecordingAndSay(); break;
        case 'v': nextView(); break;
        case 'z':
            fit = !fit;
            status.say(fit ? "images fitted to the window (" + ofToString(imageScale()) + " x, sharp)"
                           : "images at their own size",
                       now);
            break;
        default: playbackKey(key); break;
    }
}

void testApp::toggleRecordingAndSay() {
    const float now = ofGetElapsedTimef();
    if (grabber.isRecording()) {
        grabber.stopRecording();
        const OpenNIGrabber::RecordingCounts counts = grabber.getRecordingCounts();
        status.say("recording stopped: " + std::to_string(counts.depthFrames) + " depth and " +
                       std::to_string(counts.colourFrames) + " colour frames",
                   now);
        wasRecording = false;
        return;
    }
    grabber.stopRecording();  // closes one a full disk ended, if any
    const std::string name = newRecordingName(std::time(nullptr));
    if (grabber.startRecording(name)) {
        recordingSince = now;
        wasRecording = true;
        status.say("recording to " + name, now);
    } else {
        status.say("cannot record: see the console", now);
    }
}

bool testApp::playbackKey(int key) {
    const bool isPlaybackKey = key == ' ' || key == '.' || key == ',' || key == '+' || key == '-' || key == 'l' ||
                               key == OF_KEY_PAGE_UP || key == OF_KEY_PAGE_DOWN;
    if (!isPlaybackKey) return false;
    const float now = ofGetElapsedTimef();
    if (!grabber.isPlayingRecording()) {
        status.say("playback controls are for recordings", now);
        return false;
    }
    const long frame = static_cast<long>(grabber.getPlaybackFrame());
    const long count = static_cast<long>(grabber.getPlaybackFrameCount());
    switch (key) {
        case ' ':
            grabber.setPaused(!grabber.isPaused());
            if (grabber.isPaused()) {
                sayPlaybackFrame("paused at ");
            } else {
                status.say("playing", now);
            }
            break;
        case '.':
        case ',':
            if (!grabber.isPaused()) {
                status.say("pause first (space) to step frame by frame", now);
            } else {
                grabber.stepFrames(key == '.' ? 1 : -1);
                sayPlaybackFrame("");
            }
            break;
        case OF_KEY_PAGE_UP: grabber.seekToFrame(static_cast<XnUInt32>(std::max(1L, frame - 10))); sayPlaybackFrame(""); break;
        case OF_KEY_PAGE_DOWN:
            grabber.seekToFrame(static_cast<XnUInt32>(std::min(count, frame + 10)));
            sayPlaybackFrame("");
            break;
        case '+':
        case '-': {
            const double speed = grabber.getPlaybackSpeed();
            const bool changed = grabber.setPlaybackSpeed(key == '+' ? speed * 2 : speed / 2);
            status.say("playback speed " + ViewerReadouts::speed(grabber.getPlaybackSpeed()) +
                           (changed ? "" : (key == '+' ? " (the fastest)" : " (the slowest)")),
                       now);
            break;
        }
        case 'l':
            grabber.setLooping(!grabber.isLooping());
            status.say(grabber.isLooping() ? "loop on" : "loop off: playback stops at the last frame", now);
            break;
        default: break;
    }
    return true;
}

void testApp::sayPlaybackFrame(const std::string& before) {
    status.say(before + "frame " + std::to_string(grabber.getPlaybackFrame()) + " / " +
                   std::to_string(grabber.getPlaybackFrameCount()),
               ofGetElapsedTimef());
}

void testApp::drawRecordingIndicator() {
    if (!grabber.isRecording()) return;
    const int seconds = static_cast<int>(ofGetElapsedTimef() - recordingSince);
    char elapsed[32];
    std::snprintf(elapsed, sizeof elapsed, "REC %d:%02d", seconds / 60, seconds % 60);
    ofDrawBitmapStringHighlight(elapsed, static_cast<float>(ofGetWidth() - 100), 20, ofColor(200, 0, 0, 255),
                                ofColor(255, 255, 255, 255));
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
    if (!grabber.setMirror(!grabber.isMirrored())) {
        // A recording's nodes are locked (OpenNI says so on the console).
        status.say(grabber.isPlayingRecording() ? "mirror is not available for the recording"
                                                : "mirror could not be changed (see the console)",
                   now);
        return;
    }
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
