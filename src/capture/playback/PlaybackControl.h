#pragma once
// Pause, step, seek, speed and looping for a grabber that plays a recording. OpenNI's
// player may only be driven by the thread that waits on its context, so the
// application's thread posts a request and the capture thread carries it out between
// two waits; the caller waits for the answer, at most a second.
//
// Looping is done here, not by OpenNI: a player that reaches the end of its file with
// repeat off closes it, and refuses every seek afterwards. With looping off the capture
// thread instead holds at the last frame, from where the recording can still be stepped,
// sought or looped again.
#include <XnCppWrapper.h>

#include <Poco/Event.h>
#include <Poco/Mutex.h>

#include <atomic>
#include <functional>
#include "core/LibraryPrivate.h"

namespace depthview DEPTHVIEW_PRIVATE {

class PlaybackControl {
public:
    enum class Action { Pause, Resume, Step, Seek, Speed, Loop };

    PlaybackControl();

    // Main thread, before capture starts: the player and the streams it plays (null for a
    // stream not used). Depth, or colour without depth, numbers the frames.
    void attach(xn::Context& context, xn::Player& player, xn::DepthGenerator* depth, xn::ImageGenerator* image);
    bool isAttached() const { return attached; }

    // Application's thread: carries out one request on the capture thread. `frames` is
    // the step (Step), the frame (Seek) or 1/0 (Loop); `speed` is for Speed. False when
    // it cannot be done (nothing changes), or when the capture thread did not answer in time.
    bool request(Action action, long frames = 0, double speed = 1.0);
    // Called by the grabber when its capture thread ends, so requests stop waiting for it.
    void captureEnded();

    bool isPaused() const { return paused; }
    bool isLooping() const { return looping; }
    double getSpeed() const { return speed; }
    // The frame shown (1-based; 0 before the first) and how many the recording holds.
    XnUInt32 getFrame() const { return frame; }
    XnUInt32 getFrameCount() const { return frameCount; }

    // Capture thread. Runs a posted request; `takeFrame` converts and publishes the
    // frame a seek brought.
    void runPending(const std::function<void()>& takeFrame);
    // Whether the capture thread should leave OpenNI alone (paused, or held at the end).
    bool holds() const { return paused || held; }
    // Sleeps until a request comes, at most a few milliseconds.
    void idle();
    // After each wait: where the playback is, and whether it has reached its end.
    void afterWait();

private:
    struct Request {
        unsigned long id = 0;
        Action action = Action::Pause;
        long frames = 0;
        double speed = 1.0;
    };
    bool carryOut(const Request& request, const std::function<void()>& takeFrame);
    bool seekTo(long target, const std::function<void()>& takeFrame);
    bool atEnd();

    xn::Context* context = nullptr;
    xn::Player* player = nullptr;
    xn::Generator* frameNode = nullptr;
    xn::Generator* nodes[2] = {nullptr, nullptr};
    XnUInt32 nodeFrameCounts[2] = {0, 0};
    bool attached = false;

    std::atomic<bool> paused{false}, looping{true}, held{false}, captureRunning{true};
    std::atomic<double> speed{1.0};
    std::atomic<XnUInt32> frame{0}, frameCount{0};

    // The mailbox: one request and one answer, matched by id.
    Poco::FastMutex mutex;
    Request pending;
    bool hasPending = false;
    unsigned long answeredId = 0;
    bool answer = false;
    unsigned long nextId = 0;  // application's thread only
    Poco::Event requestPosted, answerReady;
};

}  // namespace depthview
