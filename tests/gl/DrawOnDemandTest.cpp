// The main loop that draws only when something changed, and the pacer under it, in the
// real loop: the viewer on a recording, an idle viewer on a private X server woken by
// real key presses (xdotool) and by its window being mapped again, and a steady loop
// whose start is slow.
#include "Fixtures.h"
#include "XServer.h"
#include "testApp.h"

#include <ofAppRunner.h>
#include <ofAppTesting.h>

#include <SDL.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

namespace {

testApp* viewerOn(const std::string& source) {
    const char* argv[] = {"depthview", source.c_str()};
    return new testApp(ViewerArguments::parse(2, argv, std::cout, std::cerr));
}

// This test's own X server, as the display SDL uses, for the test's length.
struct OnXServer {
    XServer server;
    std::string savedDriver = std::getenv("SDL_VIDEODRIVER") ? std::getenv("SDL_VIDEODRIVER") : "";
    OnXServer() {
        setenv("SDL_VIDEODRIVER", "x11", 1);
        setenv("DISPLAY", server.display.c_str(), 1);
    }
    ~OnXServer() {
        unsetenv("DISPLAY");
        setenv("SDL_VIDEODRIVER", savedDriver.c_str(), 1);
    }
};

bool canUseAnXServer(const char* also = nullptr) {
#ifdef DEPTHVIEW_CROSS_BUILD
    (void)also;
    return false;  // the host's X server and an emulated X client are not tried together
#else
    return haveProgram("Xvfb") && (also == nullptr || haveProgram(also));
#endif
}

// On a 30 fps recording the viewer draws about once for each new frame, not at the
// loop's 60 a second: also with the information lines shown, whose rates are redrawn by
// time only while no frame comes.
TEST(DrawOnDemand, TheViewerDrawsOnceForEachNewFrame) {
    const std::string recording = Fixtures::writeRecording("on-demand.oni", Fixtures::depthBandsRecording(30));
    for (const bool information : {false, true}) {
        SCOPED_TRACE(information ? "information shown" : "the default view");
        testApp* app = viewerOn(recording);
        ofSetupOpenGL(1280, 720, 0);
        unsigned long long drawn = 0, withNewDepth = 0;
        // Until forty new frames were drawn, however long a busy or emulated machine takes
        // for them, within a bound that only a viewer without frames reaches.
        constexpr unsigned long long kNewFrames = 40;
        constexpr float kAtTheLatest = 60.0f;
        bool informationAsked = false;
        ofSetFrameHook([&](unsigned long long) {
            const float now = ofGetElapsedTimef();
            if (information && !informationAsked) {
                app->keyPressed('i');
                informationAsked = true;
            }
            if (now < 1.0f) return true;  // set-up and the first frames left out
            ++drawn;
            if (app->grabber.isDepthFrameNew) ++withNewDepth;
            if (withNewDepth >= kNewFrames || now >= kAtTheLatest) return false;
            ofRequestFrameAt(kAtTheLatest);  // the end comes even if the frames stop
            return true;
        });
        ofRunApp(app);
        ofSetFrameHook(nullptr);
        EXPECT_GE(withNewDepth, kNewFrames) << "the recording's frames reach the window";
        std::cout << drawn << " frames drawn for " << withNewDepth << " new depth frames\n";
        // Generous: a new frame whose pair came a moment apart, or a status line, may add one.
        EXPECT_LE(static_cast<double>(drawn), 1.1 * static_cast<double>(withNewDepth) + 3)
            << drawn << " frames drawn for " << withNewDepth << " new depth frames";
    }
}

// With nothing to show (no sensor) the viewer sleeps: it draws a handful of frames while
// idle, draws at once for a key (before anything else would have woken it), draws again
// when the key's status line is due to go (and it has gone), and when its window is
// mapped again (an expose).
TEST(DrawOnDemand, AnIdleViewerSleepsAndWakesForAKeyItsStatusLineAndAnExpose) {
    if (!canUseAnXServer("xdotool")) GTEST_SKIP() << "needs Xvfb and xdotool (and the host's own build)";
    OnXServer x;
    ASSERT_FALSE(x.server.display.empty()) << "Xvfb did not start";
    testApp* app = viewerOn(Fixtures::dataPath("no-such-recording.oni"));
    ofSetupOpenGL(640, 480, 0);

    struct Drawn {
        float at;
        std::string status;
        bool exposedBefore;
    };
    std::vector<Drawn> frames;
    std::atomic<bool> exposed{false};
    SDL_AddEventWatch(
        [](void* flag, SDL_Event* event) {
            if (event->type == SDL_WINDOWEVENT && event->window.event == SDL_WINDOWEVENT_EXPOSED) {
                static_cast<std::atomic<bool>*>(flag)->store(true);
            }
            return 0;
        },
        &exposed);
    std::atomic<float> keyAt{-1.0f};
    std::atomic<bool> keySent{false};
    float remappedAt = -1.0f;
    const float kIdleFrom = 1.0f, kKeyAfter = 2.0f, kEnd = 9.0f;
    ofSetFrameHook([&](unsigned long long) {
        const float now = ofGetElapsedTimef();
        frames.push_back({now, app->statusText(), exposed.exchange(false)});
        ofRequestFrameAt(kEnd);  // the test ends, whatever else happens
        if (keySent) ofRequestFrameAt(keyAt + 3.5f);  // the frame that maps the window again
        if (keySent && remappedAt < 0 && now >= keyAt + 3.5f) {
            // Unmapped and mapped again: the X server sends the window an expose.
            SDL_HideWindow(SDL_GL_GetCurrentWindow());
            SDL_ShowWindow(SDL_GL_GetCurrentWindow());
            remappedAt = now;
            ofRequestFrameAt(now + 2.0f);  // a frame to look at should the expose not come
        }
        return now < kEnd;
    });
    std::thread keys([&] {
        x.server.waitForWindow("depthview");
        while (ofGetElapsedTimef() < kKeyAfter) std::this_thread::sleep_for(std::chrono::milliseconds(20));
        keyAt = ofGetElapsedTimef();
        x.server.xdotool("key p");  // the only window has the keyboard
        keySent = true;
    });
    ofRunApp(app);
    ofSetFrameHook(nullptr);
    keys.join();
    ASSERT_TRUE(keySent);

    std::size_t idle = 0;
    for (const Drawn& frame : frames) idle += frame.at >= kIdleFrom && frame.at < keyAt ? 1 : 0;
    EXPECT_LE(idle, 6u) << "frames drawn while idle for " << keyAt - kIdleFrom << " s";

    const Drawn* keyFrame = nullptr;
    const Drawn* lineGone = nullptr;
    std::size_t whileShown = 0;
    for (const Drawn& frame : frames) {
        if (frame.at < keyAt) continue;
        if (keyFrame == nullptr && frame.status == "pointer mode on") keyFrame = &frame;
        if (keyFrame != nullptr && lineGone == nullptr) {
            if (frame.status.empty()) lineGone = &frame;
            else ++whileShown;
        }
    }
    ASSERT_NE(keyFrame, nullptr) << "no frame showed the key's status line";
    EXPECT_LT(keyFrame->at - keyAt, 2.5f) << "the key was drawn only when something else woke the loop";
    ASSERT_NE(lineGone, nullptr) << "no frame after the status line's three seconds";
    EXPECT_GE(lineGone->at - keyFrame->at, 2.9f);
    EXPECT_LE(whileShown, 8u) << "frames drawn while only the status line was up";

    ASSERT_GE(remappedAt, 0.0f);
    bool drawnForExpose = false;
    for (const Drawn& frame : frames) drawnForExpose = drawnForExpose || (frame.at > remappedAt && frame.exposedBefore);
    EXPECT_TRUE(drawnForExpose) << "no frame followed the window's expose";
}

// A frame asked for only while no other is drawn: alone, it comes on time, again and
// again; beside frames woken every 100 ms by another thread, it never adds one (asked
// for as an ordinary timed frame, each would bring one more, between two wakes).
TEST(DrawOnDemand, AnIdleFrameComesOnlyWhileNoOtherIsDrawn) {
    struct AsksWhenIdle : ofBaseApp {
        void setup() override { ofSetDrawOnDemand(true); }
        void update() override { ofRequestIdleFrameAt(ofGetElapsedTimef() + 0.3f); }
    };
    using Clock = std::chrono::steady_clock;
    for (const bool woken : {false, true}) {
        SCOPED_TRACE(woken ? "woken by another thread" : "alone");
        auto* app = new AsksWhenIdle;
        ofSetupOpenGL(320, 240, 0);
        const Clock::time_point start = Clock::now();
        const auto seconds = [start](Clock::time_point t) { return std::chrono::duration<double>(t - start).count(); };
        std::atomic<bool> running{true};
        std::vector<Clock::time_point> wakes;  // the waker's until it is joined
        std::thread waker;
        if (woken) {
            waker = std::thread([&] {
                while (running) {
                    wakes.push_back(Clock::now());
                    ofRequestFrame();
                    std::this_thread::sleep_for(std::chrono::milliseconds(100));
                }
            });
        }
        std::vector<Clock::time_point> frames;
        ofSetFrameHook([&](unsigned long long) {
            frames.push_back(Clock::now());
            ofRequestFrameAt(3.5f);  // the end, whatever else happens
            return ofGetElapsedTimef() < 3.5f;
        });
        ofRunApp(app);
        ofSetFrameHook(nullptr);
        running = false;
        if (waker.joinable()) waker.join();
        const auto within = [&](const std::vector<Clock::time_point>& times) {
            unsigned long long n = 0;
            for (const Clock::time_point t : times) n += seconds(t) >= 1.0 && seconds(t) < 3.0;
            return n;
        };
        if (woken) {
            // A wake 300 ms late (a busy machine) lets one idle frame in.
            EXPECT_LE(within(frames), within(wakes) + 3) << "frames, for " << within(wakes) << " wakes";
        } else {
            EXPECT_GE(within(frames), 3u) << "frames 0.3 s apart in two seconds";
            EXPECT_LE(within(frames), 8u);
        }
    }
}

// A steady loop (not on demand) whose first frames are slow keeps to its target rate
// once they are over: nothing decided during a slow start holds for good. On an X
// server whose swap does not wait for a display.
TEST(DrawOnDemand, ASteadyLoopWithASlowStartIsStillPaced) {
    if (!canUseAnXServer()) GTEST_SKIP() << "needs Xvfb (and the host's own build)";
    OnXServer x;
    ASSERT_FALSE(x.server.display.empty()) << "Xvfb did not start";
    struct SlowStart : ofBaseApp {
        unsigned long long frames = 0;
        void update() override {
            if (++frames <= 40) std::this_thread::sleep_for(std::chrono::milliseconds(60));
        }
    };
    auto* app = new SlowStart;
    ofSetupOpenGL(640, 480, 0);
    float countFrom = -1.0f;
    unsigned long long counted = 0;
    ofSetFrameHook([&](unsigned long long) {
        if (app->frames <= 40) return true;
        const float now = ofGetElapsedTimef();
        if (countFrom < 0) countFrom = now;
        ++counted;
        return now - countFrom < 3.0f;
    });
    ofRunApp(app);
    ofSetFrameHook(nullptr);
    // A busy machine draws fewer, never more.
    EXPECT_LE(counted, static_cast<unsigned long long>(3 * 60 * 1.05 + 3)) << "frames in 3 s after the slow start";
}

}  // namespace
