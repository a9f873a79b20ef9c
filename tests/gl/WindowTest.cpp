// The real main loop in a real GLES context (SDL's offscreen driver), read back with
// glReadPixels.
#include "ConsoleCapture.h"
#include "Fixtures.h"
#include "conversion/DepthGreyConverter.h"
#include "GrabberTesting.h"
#include "ControlBar.h"
#include "testApp.h"
#include "ViewerReadouts.h"
#include "XServer.h"

#include <ofAppRunner.h>
#include <ofAppTesting.h>
#include <ofGraphics.h>
#include <ofKeys.h>
#include <ofTexture.h>
#include <ofUtils.h>

#include <GLES/gl.h>
#include <gtest/gtest.h>

#include <SDL.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace depthview;  // the capture library's own helpers

namespace {

const ofColor kBackground(200, 200, 200, 255);

// An application whose draw is given by the test; the frame hook reads the window.
class ScriptedApp : public ofBaseApp {
public:
    std::function<void()> onSetup, onUpdate, onDraw;
    void setup() override {
        if (onSetup) onSetup();
    }
    void update() override {
        if (onUpdate) onUpdate();
    }
    void draw() override {
        if (onDraw) onDraw();
    }
};

// Runs `app` for `frames` frames and calls `inspect` after the last one is drawn.
void runFrames(ofBaseApp* app, unsigned long long frames, const std::function<void()>& inspect) {
    ofSetupOpenGL(1280, 720, 0);
    ofSetFrameHook([frames, inspect](unsigned long long frame) {
        if (frame + 1 < frames) {
            // An application drawing on demand draws the next frame only when asked.
            ofRequestFrameAt(ofGetElapsedTimef());
            return true;
        }
        inspect();
        return false;
    });
    ofRunApp(app);
    ofSetFrameHook(nullptr);
}

TEST(Window, OffscreenKeepsTheSizeAskedForAndIsClearedToTheBackground) {
    auto* app = new ScriptedApp;
    runFrames(app, 2, [] {
        // The offscreen driver's stand-in display is 1024 x 768; the window is not cut to it.
        EXPECT_EQ(ofGetWidth(), 1280);
        EXPECT_EQ(ofGetHeight(), 720);
        for (auto xy : {std::pair<int, int>{0, 0}, {1279, 0}, {0, 719}, {1279, 719}, {640, 100}}) {
            EXPECT_EQ(ofReadPixel(xy.first, xy.second), kBackground) << xy.first << "," << xy.second;
        }
    });
}

TEST(Window, FrameRateTextSitsInABlackBoxAtTheCentre) {
    auto* app = new ScriptedApp;
    app->onDraw = [] { ofDrawBitmapStringHighlight("60", 512, 360, ofColor::black, ofColor::yellow); };
    runFrames(app, 1, [] {
        // Box from (508, 346) to (532, 366): 24 x 20 pixels for two characters.
        int yellow = 0, black = 0;
        for (int y = 346; y < 366; ++y) {
            for (int x = 508; x < 532; ++x) {
                const ofColor c = ofReadPixel(x, y);
                if (c == ofColor(255, 255, 0, 255)) {
                    ++yellow;
                    EXPECT_TRUE(x >= 512 && x < 528 && y >= 349 && y < 363) << x << "," << y;
                } else {
                    EXPECT_EQ(c, ofColor(0, 0, 0, 255)) << x << "," << y;
                    ++black;
                }
            }
        }
        EXPECT_GT(yellow, 20);  // the glyphs of "6" and "0"
        EXPECT_EQ(yellow + black, 24 * 20);
        for (auto xy : {std::pair<int, int>{507, 356}, {532, 356}, {520, 345}, {520, 366}}) {
            EXPECT_EQ(ofReadPixel(xy.first, xy.second), kBackground) << xy.first << "," << xy.second;
        }
        EXPECT_EQ(ofGetCurrentColor(), ofColor::white);  // the style is restored
    });
}

// The box at the window's centre, as wide as its text: the measured rate, or 0 where the
// first frames took more than a second (an emulated machine) with nothing coming.
TEST(Window, ViewerDrawsTheBoxAtTheWindowCentreWithTheMeasuredRate) {
    GrabberTesting::logQuietly();
    auto* app = new testApp;
    app->grabber.configFileName = "window-no-sensor.xml";
    runFrames(app, 3, [app] {
        const std::string text = app->drawnFrameRateText();  // the clock may have moved on since it was drawn
        EXPECT_TRUE(text == "0" || text == ofToString(ofGetFrameRate())) << text;
        const int n = static_cast<int>(text.size());
        const int centreX = ofGetWidth() / 2;
        EXPECT_EQ(ofReadPixel(centreX - 4, 360 - 14), ofColor(0, 0, 0, 255));
        EXPECT_EQ(ofReadPixel(centreX + 8 * n + 3, 360 + 5), ofColor(0, 0, 0, 255));
        EXPECT_EQ(ofReadPixel(centreX + 8 * n + 4, 360), kBackground);
        EXPECT_EQ(ofReadPixel(0, 0), kBackground);  // no sensor: nothing drawn at the images' place
    });
    GrabberTesting::logQuietly();
}

// The box tells the truth when nothing moves: "paused" for a paused recording, and 0 once
// no frame came for a second (no sensor here), instead of the loop's last rate; and with
// no sensor the window says why where the images would be (here: its configuration is
// missing). Read by the box's width: a
// black box one glyph (8 pixels) a character wide, and 3 more.
TEST(Window, TheBoxSaysPausedOrZeroWhenNoFrameComes) {
    GrabberTesting::logQuietly();
    struct Case {
        const char* what;
        std::string configuration;
        bool pause;
        std::string expected;
        std::string why;  // in the notice
    };
    const std::string recording = Fixtures::writeConfigPlaying(
        "window-box.xml", Fixtures::writeRecording("window-box.oni", Fixtures::depthBandsRecording(30)));
    // A recording cut short: OpenNI finds no index and calls it corrupted.
    const std::string cut = Fixtures::writeRecording("window-cut.oni", Fixtures::depthBandsRecording(30));
    std::filesystem::resize_file(cut, std::filesystem::file_size(cut) / 3);
    const Case cases[] = {
        {"no sensor", "window-no-sensor.xml", false, "0", "configuration file not found: "},
        {"a paused recording", recording, true, "paused", ""},
        {"a recording cut short", Fixtures::writeConfigPlaying("window-cut.xml", cut), false, "0",
         "depthview-repair " + cut + " REPAIRED.oni"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto* app = new testApp;
        app->grabber.configFileName = c.configuration;
        std::string shown, notice;
        ofSetupOpenGL(1280, 720, 0);
        bool paused = false;
        ofSetFrameHook([&](unsigned long long) {
            const float now = ofGetElapsedTimef();
            ofRequestFrameAt(6.0f);  // the end, whatever else happens
            if (c.pause && !paused && app->grabber.isDepthFrameNew) {
                app->keyPressed(' ');
                paused = true;
                ofRequestFrame();
                return true;
            }
            // (What the frame just drawn says: drawing under emulation takes long enough for
            // the clock to have moved on past a change of the text.)
            shown = app->drawnFrameRateText();
            if (shown == c.expected || now >= 6.0f) {
                // The box's width: black at its right edge, the background just beyond.
                const int centreX = ofGetWidth() / 2, n = static_cast<int>(c.expected.size());
                EXPECT_EQ(ofReadPixel(centreX + 8 * n + 3, 360 + 5), ofColor(0, 0, 0, 255));
                EXPECT_EQ(ofReadPixel(centreX + 8 * n + 4, 360), kBackground);
                if (!c.pause) {
                    // And why, where the images would be: the log's warning, in a panel.
                    notice = app->noticeText();
                    EXPECT_EQ(ofReadPixel(12, 20), ofColor(0, 0, 0, 255));
                } else {
                    EXPECT_EQ(app->noticeText(), "") << "a pause needs no reason";
                }
                return false;
            }
            return true;
        });
        ofRunApp(app);
        ofSetFrameHook(nullptr);
        EXPECT_EQ(shown, c.expected) << "the box's text when the loop drew last";
        if (!c.pause) {
            EXPECT_NE(notice.find(c.why), std::string::npos) << notice;
        }
    }
    GrabberTesting::logQuietly();
}

// A notice too long for the window breaks at spaces, and a word longer than a line is cut.
TEST(Window, NoticesWrapInsteadOfBeingCut) {
    struct Case {
        std::string text;
        std::size_t columns;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"cannot play the recording: the file is corrupted", 20, {"cannot play the", "recording: the file", "is corrupted"}},
        {"short", 20, {"short"}},
        {"/a/path/longer/than/a/line.oni  next", 10, {"/a/path/lo", "nger/than/", "a/line.oni", "next"}},
        {"", 20, {}},
    };
    for (const Case& c : cases) EXPECT_EQ(LogNotice::wrapped(c.text, c.columns), c.lines) << c.text;
}

// A recording OpenNI cannot play gets the repair command on screen; other lines, and
// lines that name it already, are shown as the log wrote them.
TEST(Window, ARefusedRecordingsNoticeSaysHowToRepairIt) {
    const std::string tail = " REPAIRED.oni keeps the frames before the cut";
    const std::pair<std::string, std::string> cases[] = {
        {"cannot play the recording /m/cut.oni: The file is corrupted!; no stream is running",
         "cannot play the recording /m/cut.oni: The file is corrupted!; no stream is running. If it was cut short "
         "(a crash, a full disk): depthview-repair /m/cut.oni" + tail},
        {"cannot play the recording /m/a b.oni (named in /m/c.xml): The file is corrupted!; no stream is running",
         "cannot play the recording /m/a b.oni (named in /m/c.xml): The file is corrupted!; no stream is running. If it "
         "was cut short (a crash, a full disk): depthview-repair /m/a b.oni" + tail},
        {"the recording /m/x.oni is damaged: ... ('depthview-repair /m/x.oni REPAIRED.oni' keeps ...); no stream",
         "the recording /m/x.oni is damaged: ... ('depthview-repair /m/x.oni REPAIRED.oni' keeps ...); no stream"},
        {"no depth sensor found: is the sensor plugged in?", "no depth sensor found: is the sensor plugged in?"},
    };
    for (const auto& c : cases) EXPECT_EQ(ViewerReadouts::onScreenNotice(c.first), c.second);
}

// In a window narrower than the status line, the line wraps: its last row where one goes,
// the rest above it, instead of being cut at the window's edge.
TEST(Window, TheStatusLineWrapsInANarrowWindow) {
    GrabberTesting::logQuietly();
    const std::string config = Fixtures::writeConfigPlaying(
        "window-narrow.xml", Fixtures::writeRecording("window-narrow.oni", Fixtures::depthBandsRecording(30)));
    auto* app = new testApp;
    app->grabber.configFileName = config;
    ofSetupOpenGL(400, 300, 0);
    bool asked = false;
    ofSetFrameHook([&](unsigned long long) {
        ofRequestFrameAt(10.0f);  // the end, whatever else happens
        if (!asked) {
            if (!app->grabber.isDepthFrameNew) return ofGetElapsedTimef() < 10.0f;
            app->keyPressed('r');  // a recording cannot be registered: a long line says so
            asked = true;
            ofRequestFrame();
            return true;
        }
        // 45 characters a row at 400 pixels: a panel on each row up from 220, over the
        // depth image, and none above them.
        const std::size_t rows = LogNotice::wrapped(app->statusText(), 45).size();
        EXPECT_GE(rows, 2u) << app->statusText();
        for (std::size_t i = 0; i < rows; ++i) {
            EXPECT_EQ(ofReadPixel(40, 220 - 20 * static_cast<int>(i) - 6), ofColor(0, 0, 0, 255)) << "row " << i;
        }
        EXPECT_FALSE(ofReadPixel(40, 220 - 20 * static_cast<int>(rows) - 6) == ofColor(0, 0, 0, 255)) << "above them";
        return false;
    });
    ofRunApp(app);
    ofSetFrameHook(nullptr);
    EXPECT_TRUE(asked);
    GrabberTesting::logQuietly();
}

// Where the images side by side at their size reach beyond the window (640 x 480 streams
// in a Pi touchscreen's 800 x 480), fit turns itself on and the status line says so; in
// the default 1280 x 720 window they fit, and nothing changes.
TEST(Window, ImagesTooLargeForTheWindowAreFittedToIt) {
    GrabberTesting::logQuietly();
    RecordingSpec spec = Fixtures::uniformRecording(30, [](int) -> XnUInt16 { return 2000; }, 90, 60, 30);
    spec.depth.width = spec.image.width = 640;
    spec.depth.height = spec.image.height = 480;
    const std::string config = Fixtures::writeConfigPlaying("window-vga.xml", Fixtures::writeRecording("window-vga.oni", spec));
    struct Case {
        int width, height;
        bool fitted;
    };
    for (const Case& c : {Case{800, 480, true}, Case{1280, 720, false}}) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        auto* app = new testApp;
        app->grabber.configFileName = config;
        ofSetupOpenGL(c.width, c.height, 0);
        std::string said;
        ofColor atColour;
        ofSetFrameHook([&](unsigned long long) {
            ofRequestFrameAt(10.0f);  // the end, whatever else happens
            if (!app->grabber.isRGBFrameNew && ofGetElapsedTimef() < 10.0f) return true;
            said = app->statusText();
            // Fitted at 800 / 1280, the colour image begins at 400; at its size, at 640.
            atColour = ofReadPixel(c.fitted ? 420 : 660, 10);
            return false;
        });
        ofRunApp(app);
        ofSetFrameHook(nullptr);
        EXPECT_EQ(atColour, ofColor(90, 60, 30, 255));
        EXPECT_EQ(said.rfind("the images do not fit the window at their size", 0) == 0, c.fitted) << said;
    }
    GrabberTesting::logQuietly();
}

// At 800 x 480, help would cover the information lines' place: while help shows they
// wait, and come back when it goes; in 1280 x 720 both show at once, as before.
TEST(Window, HelpAndInformationNeverOverlap) {
    GrabberTesting::logQuietly();
    const std::string config = Fixtures::writeConfigPlaying(
        "window-help.xml", Fixtures::writeRecording("window-help.oni", Fixtures::depthBandsRecording(30)));
    struct Case {
        int width, height;
        bool bothShow;
    };
    for (const Case& c : {Case{800, 480, false}, Case{1280, 720, true}}) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        auto* app = new testApp;
        app->grabber.configFileName = config;
        ofSetupOpenGL(c.width, c.height, 0);
        int step = 0;
        // The information's last line: its panel's left end, left of the help's.
        const int x = 12, y = c.height - 10 - 4;
        bool infoAlone = false, infoUnderHelp = true, infoAfter = false;
        ofSetFrameHook([&](unsigned long long) {
            ofRequestFrameAt(10.0f);  // the end, whatever else happens
            if (ofGetElapsedTimef() >= 10.0f) return false;
            ofRequestFrame();
            const bool panel = ofReadPixel(x, y) == ofColor(0, 0, 0, 255);
            switch (step++) {
                case 0: app->keyPressed('i'); return true;
                case 1: infoAlone = panel; app->keyPressed('h'); return true;
                case 2: infoUnderHelp = panel; app->keyPressed('h'); return true;
                default: infoAfter = panel; return false;
            }
        });
        ofRunApp(app);
        ofSetFrameHook(nullptr);
        EXPECT_TRUE(infoAlone);
        EXPECT_EQ(infoUnderHelp, c.bothShow);
        EXPECT_TRUE(infoAfter) << "back once help is hidden";
    }
    GrabberTesting::logQuietly();
}

// A tap (a click) shows the control bar; a tap on its "pause" pauses the recording; the bar
// goes by itself four seconds after the last tap, and the window asks for that frame.
TEST(Window, ATapShowsTheControlBarAndItsButtonsAct) {
    GrabberTesting::logQuietly();
    const std::string config = Fixtures::writeConfigPlaying(
        "window-taps.xml", Fixtures::writeRecording("window-taps.oni", Fixtures::depthBandsRecording(30)));
    auto* app = new testApp;
    app->grabber.configFileName = config;
    ofSetupOpenGL(1280, 720, 0);
    const ControlBar::Box first = ControlBar::boxOf(0, 720), pause = ControlBar::boxOf(2, 720);
    ASSERT_EQ(ControlBar::buttons()[2].label, "pause");
    const auto barShows = [&] { return ofReadPixel(first.x + 2, first.y + 2) == ofColor(0, 0, 0, 255); };
    int step = 0;
    bool hiddenFirst = false, shownAfterTap = false, paused = false, hiddenAtTheEnd = false;
    float tappedAt = 0;
    // When the hook last returned: a frame's drawing starts after it, which `now` (read
    // after the drawing, which under emulation takes a good part of a second) does not tell.
    float lastHookEnded = 0;
    ofSetFrameHook([&](unsigned long long) {
        struct Ended {
            float& at;
            ~Ended() { at = ofGetElapsedTimef(); }
        } ended{lastHookEnded};
        const float now = ofGetElapsedTimef();
        ofRequestFrameAt(20.0f);  // the end, whatever else happens
        if (now >= 20.0f) return false;
        switch (step) {
            case 0:
                if (!app->grabber.isDepthFrameNew) return true;
                hiddenFirst = !barShows();
                app->mousePressed(600, 300, 0);  // anywhere: the bar shows, nothing else
                break;
            case 1:
                shownAfterTap = barShows() && !app->grabber.isPaused();
                app->mousePressed(pause.x + pause.width / 2, pause.y + pause.height / 2, 0);
                tappedAt = ofGetElapsedTimef();  // the bar's four seconds start no later
                break;
            case 2:
                paused = app->grabber.isPaused();
                break;
            default:
                // A frame whose drawing began after the bar's time.
                ofRequestFrameAt(tappedAt + ControlBar::kShownSeconds + 0.1f);
                if (lastHookEnded < tappedAt + ControlBar::kShownSeconds + 0.1f) return true;
                hiddenAtTheEnd = !barShows();
                return false;
        }
        ++step;
        ofRequestFrame();
        return true;
    });
    ofRunApp(app);
    ofSetFrameHook(nullptr);
    EXPECT_TRUE(hiddenFirst) << "no bar before a tap";
    EXPECT_TRUE(shownAfterTap);
    EXPECT_TRUE(paused) << "the pause button pauses the recording";
    EXPECT_TRUE(hiddenAtTheEnd) << "the bar goes by itself";
    GrabberTesting::logQuietly();
}

TEST(Window, TexturesDrawAtTheirSizeUnderTheMatrixStack) {
    auto* app = new ScriptedApp;
    auto texture = std::make_shared<ofTexture>();
    app->onSetup = [texture] {
        texture->allocate(320, 240, GL_RGB);
        ofPixels_<unsigned char> pixels;
        pixels.allocate(320, 240, OF_IMAGE_COLOR);
        for (std::size_t i = 0; i < pixels.size(); i += 3) {
            pixels[i] = 10;
            pixels[i + 1] = 20;
            pixels[i + 2] = 30;
        }
        texture->loadData(pixels);
        ofPixels_<unsigned char> oversized;
        oversized.allocate(640, 480, OF_IMAGE_COLOR);
        ConsoleCapture capture;
        texture->loadData(oversized);
        EXPECT_EQ(capture.errLines().size(), 1u) << capture.err();
        EXPECT_EQ(texture->getWidth(), 320.0f);
    };
    app->onDraw = [texture] {
        ofPushMatrix();
        ofTranslate(320, 0, 0);
        texture->draw(0, 0);
        ofPopMatrix();
        texture->draw(0, 300);  // the translation is gone again
    };
    runFrames(app, 2, [texture] {
        const ofColor colour(10, 20, 30, 255);
        EXPECT_EQ(ofReadPixel(320, 0), colour);
        EXPECT_EQ(ofReadPixel(639, 239), colour);
        EXPECT_EQ(ofReadPixel(319, 0), kBackground);
        EXPECT_EQ(ofReadPixel(640, 100), kBackground);
        EXPECT_EQ(ofReadPixel(400, 240), kBackground);
        EXPECT_EQ(ofReadPixel(0, 300), colour);
        EXPECT_EQ(ofReadPixel(319, 539), colour);
        EXPECT_EQ(ofReadPixel(320, 300), kBackground);
        texture->clear();
    });
}

XnUInt16 depthOfFrame(int frame) { return static_cast<XnUInt16>(1000 * (frame + 1)); }

TEST(Window, OnlyTheNewestOfSeveralCyclesReachesTheTexturesAndDrawAllScreensPlacesThem) {
    GrabberTesting::logQuietly();
    const std::string recording =
        Fixtures::writeRecording("window-frames.oni", Fixtures::uniformRecording(5, depthOfFrame, 90, 60, 30));
    struct GrabberApp : ScriptedApp {
        OpenNIGrabber grabber;
    };
    auto* app = new GrabberApp;
    auto expectedGrey = std::make_shared<int>(-1);
    app->onSetup = [app, recording, expectedGrey] {
        GrabberTesting::setupStopped(app->grabber, recording);
        for (int i = 0; i < 6; ++i) app->grabber.readFrame();  // several cycles, one update
        const int frame = static_cast<int>(GrabberTesting::publishedDepthFrameID(app->grabber));  // published last
        *expectedGrey = static_cast<int>(DepthGreyConverter::literalGrey(depthOfFrame(frame - 1), 10000.0f));
        app->grabber.update();
        EXPECT_TRUE(app->grabber.isFrameNew);
    };
    app->onDraw = [app] { app->grabber.drawAllScreens(); };
    runFrames(app, 2, [app, expectedGrey] {
        EXPECT_EQ(app->grabber.rgbTexture.getInternalFormat(), GL_RGBA);  // colour goes up as RGBA
        const unsigned char g = static_cast<unsigned char>(*expectedGrey);
        EXPECT_EQ(ofReadPixel(0, 0), ofColor(90, 60, 30, 255));      // colour first, at (0, 0)
        EXPECT_EQ(ofReadPixel(319, 239), ofColor(90, 60, 30, 255));
        EXPECT_EQ(ofReadPixel(320, 0), ofColor(g, g, g, 255));       // depth right of it
        EXPECT_EQ(ofReadPixel(639, 239), ofColor(g, g, g, 255));
        EXPECT_EQ(ofReadPixel(640, 0), kBackground);
    });
}

// Offscreen the swap never waits, so the loop must pace itself: about 60 frames a second,
// never a spin. (What that costs in CPU is measured on the viewer process.)
TEST(Window, OffscreenLoopIsPacedToSixtyFramesASecond) {
    auto* app = new ScriptedApp;
    ofSetupOpenGL(1280, 720, 0);
    EXPECT_EQ(SDL_GL_GetSwapInterval(), 1);  // vertical sync asked for
    unsigned long long frames = 0;
    ofSetFrameHook([&](unsigned long long frame) {
        frames = frame + 1;
        return ofGetElapsedTimef() < 2.0f;
    });
    ofRunApp(app);
    ofSetFrameHook(nullptr);
    // Generous bounds: a busy machine draws fewer, never more. (The smoothed rate the box
    // shows is not a bound here: on a starved machine, late frames and the short ones
    // after them average to readings well above 60.)
    EXPECT_LE(frames, 2 * 60 * 1.25 + 10) << "the loop is not paced";
    EXPECT_GE(frames, 20u);
}

// On a real X display the window is cut to the screen: a 1024 x 600 Xvfb screen.
TEST(Window, IsCutToAScreenSmallerThanTheWindow) {
#ifdef DEPTHVIEW_CROSS_BUILD
    GTEST_SKIP() << "the host's X server and an emulated X client are not tried together";
#endif
    if (!haveProgram("Xvfb")) GTEST_SKIP() << "Xvfb is not installed";
    XServer server("1024x600x24");
    ASSERT_FALSE(server.display.empty()) << "Xvfb did not start";
    const std::string savedDriver = std::getenv("SDL_VIDEODRIVER") ? std::getenv("SDL_VIDEODRIVER") : "";
    setenv("SDL_VIDEODRIVER", "x11", 1);
    setenv("DISPLAY", server.display.c_str(), 1);
    auto* app = new ScriptedApp;
    runFrames(app, 2, [] {
        EXPECT_EQ(ofGetWidth(), 1024);
        EXPECT_EQ(ofGetHeight(), 600);
        EXPECT_EQ(ofReadPixel(1023, 599), kBackground);
    });
    unsetenv("DISPLAY");
    setenv("SDL_VIDEODRIVER", savedDriver.c_str(), 1);
}

// Keys and the mouse reach the application on the main thread, between frames, in the
// order they came: typed characters as themselves, other keys as OF_KEY_ codes.
TEST(Window, DeliversKeysAndTheMouseInOrderBetweenFrames) {
    struct RecordingApp : ScriptedApp {
        std::vector<std::string> heard;
        unsigned long long frame = 0;
        void keyPressed(int key) override { heard.push_back("press " + std::to_string(key) + " @" + std::to_string(frame)); }
        void keyReleased(int key) override { heard.push_back("release " + std::to_string(key)); }
        void mouseMoved(int x, int y) override { heard.push_back("move " + std::to_string(x) + "," + std::to_string(y)); }
        void update() override { frame = ofGetFrameNum(); }
    };
    auto* app = new RecordingApp;
    std::vector<std::string> heard;
    ofSetupOpenGL(1280, 720, 0);
    ofSetFrameHook([&](unsigned long long frame) {
        if (frame == 1) {
            SDL_Event event{};
            event.type = SDL_TEXTINPUT;
            std::snprintf(event.text.text, sizeof event.text.text, "?");
            SDL_PushEvent(&event);
            event = SDL_Event{};
            event.type = SDL_KEYDOWN;
            event.key.keysym.sym = SDLK_PAGEUP;
            SDL_PushEvent(&event);
            event.key.keysym.sym = SDLK_F5;
            SDL_PushEvent(&event);
            event = SDL_Event{};
            event.type = SDL_MOUSEMOTION;
            event.motion.x = 12;
            event.motion.y = 34;
            SDL_PushEvent(&event);
            event = SDL_Event{};
            event.type = SDL_KEYUP;
            event.key.keysym.sym = SDLK_a;
            SDL_PushEvent(&event);
        }
        if (frame == 3) heard = app->heard;
        return frame < 3;
    });
    ofRunApp(app);
    ofSetFrameHook(nullptr);
    const std::vector<std::string> expected = {
        "press 63 @1",  // '?', handled before frame 2's update (which sets frame to 2)
        "press " + std::to_string(OF_KEY_PAGE_UP) + " @1",
        "press " + std::to_string(OF_KEY_F5) + " @1",
        "move 12,34",
        "release 97",
    };
    EXPECT_EQ(heard, expected);
    EXPECT_EQ(OF_KEY_PAGE_UP, 360);  // the framework's own numbers
    EXPECT_EQ(OF_KEY_F5, 261);
}

TEST(Window, ofExitEndsTheLoopAfterTheFrame) {
    auto* app = new ScriptedApp;
    int updates = 0;
    app->onUpdate = [&] {
        if (++updates == 3) ofExit();
    };
    ofSetupOpenGL(1280, 720, 0);
    ofRunApp(app);
    EXPECT_EQ(updates, 3);
}

}  // namespace
