#include "testApp.h"

#include "GrabberSource.h"
#include "RecordingName.h"
#include "ScreenSnapshot.h"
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
#include <limits>
#include <string>

namespace {
// How far [ ] { } move an end of the rainbow's range.
constexpr int kRangeStep = 250;
}  // namespace

void testApp::setup() {
    ofSetLogLevel(OpenNIGrabber::logName, OF_LOG_VERBOSE);
    ofSetLogLevel(OF_LOG_VERBOSE);
    ofSetWindowTitle("depthview");
    // A frame is drawn for each new sensor frame and each input, not 60 times a second.
    ofSetDrawOnDemand(true);
    // (and, while c records MCAP, each frame set goes to its writer from here)
    grabber.setFramePublishedListener([this, slot = mcapSlot] {
        ofRequestFrame();
        if (std::shared_ptr<WindowMcapRecording> recording = slot->get()) recording->offer(grabber.latestFrames());
    });
    openSource(grabber, source, sourcePath, device);
    openedSensor = ViewerReadouts::sensorLine(grabber);
    ofSetWindowTitle(ViewerReadouts::windowTitle(grabber));
    // A snapshot of an offscreen run shows a frame of every live stream.
    ofSetOffscreenSnapshotCondition([this] {
        return (!grabber.usingDepth || depthShown) && (!grabber.usingImage || colourShown);
    });
}

void testApp::update() {
    grabber.update();
    if (mcapRecording && !mcapRecording->going()) stopMcapRecording("recording stopped: see the console");
    const bool recording = recordingNow();
    if (wasRecording && !recording) {
        status.say("recording stopped: see the console", ofGetElapsedTimef());  // a full disk ended it
    }
    wasRecording = recording;
    depthShown = depthShown || grabber.isDepthFrameNew;
    colourShown = colourShown || grabber.isRGBFrameNew;
    if (grabber.isDepthFrameNew || grabber.isRGBFrameNew) {
        lastNewFrameAt = ofGetElapsedTimef();
        noticesBeforeTheLastFrame = notices.count();
    }
    fitWhereTheImagesDoNotFit();
}

void testApp::fitWhereTheImagesDoNotFit() {
    // Once, at the first frame: z gives the user their own size back for good.
    if (fitDecided || !(depthShown || colourShown)) return;
    fitDecided = true;
    if (fit || !layout().sideBySideOverflows()) return;
    fit = true;
    status.say("the images do not fit the window at their size: fitted to it (z: their own size)", ofGetElapsedTimef());
}

std::string testApp::noticeText() const {
    // Only what was said since the last frame: a warning of the start-up is no reason for
    // a pause in the frames later on.
    const bool news = notices.count() > noticesBeforeTheLastFrame;
    return news && frameRateText() == "0" ? ViewerReadouts::onScreenNotice(notices.last()) : std::string();
}

std::string testApp::frameRateText() const {
    if (grabber.isPaused()) return "paused";
    // No new frame for a while (a stalled or missing sensor, a recording held at its end):
    // what the window shows is still, whatever the loop's rate was when it last drew.
    if (ofGetElapsedTimef() - lastNewFrameAt > kStillAfterSeconds) return "0";
    return ofToString(ofGetFrameRate());
}

void testApp::draw() {
    drawImages();
    // The frame rate's box at the window's centre, over the images wherever they reach it
    // (the box is opaque, so drawn once, last, it shows as drawn first and again over them).
    const float boxX = static_cast<float>(ofGetWidth() / 2), boxY = static_cast<float>(ofGetHeight() / 2);
    drawnBoxText = frameRateText();
    ofDrawBitmapStringHighlight(drawnBoxText, boxX, boxY, ofColor::black, ofColor::yellow);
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

ViewLayout testApp::layout() const {
    ViewLayout l;
    l.view = view;
    l.fit = fit;
    l.windowWidth = ofGetWidth();
    l.windowHeight = ofGetHeight();
    l.depth = {grabber.width, grabber.height, grabber.usingDepth};
    l.colour = {grabber.rgbWidth, grabber.rgbHeight, grabber.usingImage};
    return l;
}

void testApp::drawImages() {
    const float s = layout().scale();
    if (view != View::SideBySide) {
        ofPushMatrix();
        ofScale(s, s, 1.0f);
        if (view == View::DepthAlone) {
            grabber.drawDepth();
        } else if (view == View::ColourAlone) {
            grabber.drawRGB();
        } else {
            grabber.drawRGB();
            // The depth map laid over the colour image's frame, however their sizes differ.
            ofScale(static_cast<float>(grabber.rgbWidth) / grabber.width,
                    static_cast<float>(grabber.rgbHeight) / grabber.height, 1.0f);
            ofSetColor(255, 255, 255, kOverlayAlpha);
            grabber.drawDepth();
            ofSetColor(255, 255, 255, 255);
        }
        ofPopMatrix();
        return;
    }
    ofPushMatrix();
    // Fitted, the texels stay sharp (the kit's textures sample the nearest): a smoothed
    // depth image would show depths between an edge's two sides that nothing has.
    if (s != 1.0f) ofScale(s, s, 1.0f);
    grabber.drawDepth();
    ofTranslate(static_cast<float>(grabber.width), 0, 0);
    grabber.drawRGB();
    ofPopMatrix();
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
    if (controls.shownAt(now)) ofRequestFrameAt(controls.hidesAt());
    if (recordingNow()) ofRequestFrameAt(recordingSince + std::floor(now - recordingSince) + 1.0f);
    // What changes by itself only while no frame comes, redrawn then and only then: the
    // information's rates, and the box, which goes to 0 once frames stop.
    float idleAt = std::numeric_limits<float>::infinity();
    if (shown.information) idleAt = now + 0.5f;
    if (now - lastNewFrameAt <= kStillAfterSeconds) idleAt = std::min(idleAt, lastNewFrameAt + kStillAfterSeconds + 0.05f);
    if (idleAt != std::numeric_limits<float>::infinity()) ofRequestIdleFrameAt(idleAt);
}

std::string testApp::statusText() const { return status.current(ofGetElapsedTimef()); }

std::string testApp::pointerText() {
    if (!shown.pointer || mouseX < 0 || mouseY < 0) return std::string();
    int column = 0, row = 0;
    if (!layout().pointerPixel(mouseX, mouseY, column, row)) return std::string();
    return ViewerReadouts::pointer(grabber, column, row);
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
            status.say(fit ? "images fitted to the window (" + ofToString(layout().sideBySideScale()) + " x, sharp)"
                           : "images at their own size",
                       now);
            break;
        default: playbackKey(key); break;
    }
}

bool testApp::recordingNow() const { return grabber.isRecording() || (mcapRecording && mcapRecording->going()); }

// Stops the MCAP recording c started and says what it wrote (or `why`, where given).
void testApp::stopMcapRecording(const char* why) {
    mcapSlot->set(nullptr);  // the capture thread hands it nothing more
    const WindowMcapRecording::Result done = mcapRecording->stop();
    mcapRecording.reset();
    wasRecording = false;
    std::string said = !done.kept ? std::string("recording stopped: no frame came, so no file is kept")
                                  : "recording stopped: " + std::to_string(done.depthFrames) + " depth and " +
                                        std::to_string(done.colourFrames) + " colour frames";
    if (done.dropped > 0) said += " (" + std::to_string(done.dropped) + " frame sets lost: the disk was too slow)";
    // The console has it too, as the ONI recorder says it.
    if (done.kept) {
        ofLogNotice("depthview") << "recorded " << done.depthFrames << " depth and " << done.colourFrames
                                 << " colour frames to " << mcapName;
    }
    status.say(why != nullptr ? std::string(why) : said, ofGetElapsedTimef());
}

testApp::~testApp() {
    if (mcapRecording) stopMcapRecording(nullptr);
}

void testApp::toggleRecordingAndSay() {
    const float now = ofGetElapsedTimef();
    if (mcapRecording) {
        stopMcapRecording(nullptr);
        return;
    }
    if (mcapRecordings) {
        const std::string name = newRecordingName(std::time(nullptr), ".mcap");
        std::string error;
        mcapRecording = WindowMcapRecording::start(grabber, name, lz4Recordings, error);
        if (!mcapRecording) {
            ofLogError("depthview") << "cannot record to " << name << ": " << error << "; nothing is recorded";
            status.say("cannot record: see the console", now);
            return;
        }
        mcapSlot->set(mcapRecording);
        mcapName = name;
        ofLogNotice("depthview") << "recording to " << name << " (MCAP)";
        recordingSince = now;
        wasRecording = true;
        status.say("recording to " + name + (grabber.isPaused() ? "; paused: frames are written once it plays" : ""), now);
        return;
    }
    if (grabber.isRecording()) {
        grabber.stopRecording();
        const OpenNIGrabber::RecordingCounts counts = grabber.getRecordingCounts();
        // A recording without a frame cannot be played, and the recorder keeps no file.
        status.say(counts.depthFrames + counts.colourFrames == 0
                       ? std::string("recording stopped: no frame came, so no file is kept")
                       : "recording stopped: " + std::to_string(counts.depthFrames) + " depth and " +
                             std::to_string(counts.colourFrames) + " colour frames",
                   now);
        wasRecording = false;
        return;
    }
    grabber.stopRecording();  // closes one a full disk ended, if any
    const std::string name = newRecordingName(std::time(nullptr));
    if (grabber.startRecording(name, losslessRecordings ? RecordingCodec::Lossless : RecordingCodec::Compressed)) {
        recordingSince = now;
        wasRecording = true;
        status.say("recording to " + name + (losslessRecordings ? " (uncompressed)" : "") +
                       (grabber.isPaused() ? "; paused: frames are written once it plays" : ""),
                   now);
    } else {
        status.say("cannot record: see the console", now);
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
void testApp::mousePressed(int x, int y, int) {
    // A finger or a click: the control bar, and the action of its button under it.
    const int key = controls.press(x, y, ofGetHeight(), ofGetElapsedTimef());
    if (key != 0) keyPressed(key);
}
void testApp::mouseReleased(int, int, int) {}
void testApp::dragEvent(ofDragInfo) {}
void testApp::gotMessage(ofMessage) {}
