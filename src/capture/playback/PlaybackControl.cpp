#include "playback/PlaybackControl.h"

#include <ofLog.h>

#include <Poco/ScopedLock.h>

#include <algorithm>
#include <chrono>

namespace depthview {

namespace {
const char* const kLogName = "PlaybackControl";  // each part of the library logs under its own name
// How long a request waits for the capture thread: a paced player returns from its wait
// within a frame, and a held capture thread looks every few milliseconds.
constexpr long kAnswerTimeoutMs = 1000;
// A request the capture thread has taken is carried out at once; this bounds a stalled one.
constexpr long kUnderWayTimeoutMs = 5000;
constexpr long kIdleMs = 10;
constexpr double kSlowest = 1.0 / 16.0;
constexpr double kFastest = 16.0;
}  // namespace

PlaybackControl::PlaybackControl() : requestPosted(true), answerReady(true) {}

void PlaybackControl::attach(xn::Context& playing, xn::Player& recordingPlayer, xn::DepthGenerator* depth,
                             xn::ImageGenerator* image) {
    if (!recordingPlayer.IsValid()) return;
    context = &playing;
    player = &recordingPlayer;
    int index = 0;
    for (xn::Generator* node : {static_cast<xn::Generator*>(depth), static_cast<xn::Generator*>(image)}) {
        if (node == nullptr || !node->IsValid()) continue;
        XnUInt32 count = 0;
        if (player->GetNumFrames(node->GetName(), count) != XN_STATUS_OK) continue;
        nodes[index] = node;
        nodeFrameCounts[index] = count;
        ++index;
    }
    if (index == 0) return;
    frameNode = nodes[0];
    frameCount = nodeFrameCounts[0];
    double recorded = player->GetPlaybackSpeed();
    if (recorded > 0.0) speed = recorded;
    attached = true;
}

bool PlaybackControl::request(Action action, long frames, double newSpeed) {
    if (!attached || !captureRunning) return false;
    Request posted;
    {
        Poco::ScopedLock<Poco::FastMutex> guard(mutex);
        posted.id = ++nextId;
        posted.action = action;
        posted.frames = frames;
        posted.speed = newSpeed;
        pending = posted;
        hasPending = true;
    }
    requestPosted.set();
    const auto start = std::chrono::steady_clock::now();
    auto deadline = start + std::chrono::milliseconds(kAnswerTimeoutMs);
    bool withdrawn = false;
    for (;;) {
        {
            Poco::ScopedLock<Poco::FastMutex> guard(mutex);
            if (answeredId == posted.id) return answer;
            const bool late = std::chrono::steady_clock::now() >= deadline || !captureRunning;
            if (late && hasPending && pending.id == posted.id) {
                hasPending = false;  // never carried out
                withdrawn = true;
                break;
            }
            // Taken by the capture thread and under way: its answer is the truth, so it is
            // waited for, within a longer bound.
            if (late && (deadline - start >= std::chrono::milliseconds(kUnderWayTimeoutMs) || !captureRunning)) break;
            if (late) deadline = start + std::chrono::milliseconds(kUnderWayTimeoutMs);
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        answerReady.tryWait(std::max<long>(1, left.count()));
    }
    if (withdrawn) {
        ofLogWarning(kLogName) << "the playback did not answer within " << kAnswerTimeoutMs << " ms; nothing changed";
    } else {
        ofLogWarning(kLogName) << "the playback took a request and did not finish it within " << kUnderWayTimeoutMs << " ms";
    }
    return false;
}

void PlaybackControl::captureEnded() {
    captureRunning = false;
    answerReady.set();
}

void PlaybackControl::idle() { requestPosted.tryWait(kIdleMs); }

void PlaybackControl::runPending(const std::function<void()>& takeFrame) {
    Request taken;
    {
        Poco::ScopedLock<Poco::FastMutex> guard(mutex);
        if (!hasPending) return;
        taken = pending;
        hasPending = false;
    }
    const bool done = carryOut(taken, takeFrame);
    {
        Poco::ScopedLock<Poco::FastMutex> guard(mutex);
        answeredId = taken.id;
        answer = done;
    }
    answerReady.set();
}

bool PlaybackControl::carryOut(const Request& request, const std::function<void()>& takeFrame) {
    switch (request.action) {
        case Action::Pause:
            paused = true;
            takeFrame();  // what arrived before the pause is shown, so the frame shown is the one the playback is at
            return true;
        case Action::Resume: paused = false; return true;
        case Action::Loop:
            looping = request.frames != 0;
            if (looping) held = false;
            return true;
        case Action::Speed: {
            if (!(request.speed >= kSlowest && request.speed <= kFastest)) return false;
            if (player->SetPlaybackSpeed(request.speed) != XN_STATUS_OK) return false;
            speed = request.speed;
            return true;
        }
        case Action::Step:
            if (!paused || request.frames == 0) return false;
            return seekTo(static_cast<long>(frame) + request.frames, takeFrame);
        case Action::Seek: return seekTo(request.frames, takeFrame);
    }
    return false;
}

bool PlaybackControl::seekTo(long target, const std::function<void()>& takeFrame) {
    if (target < 1 || target > static_cast<long>(frameCount)) return false;
    const XnStatus status = player->SeekToFrame(frameNode->GetName(), static_cast<XnInt32>(target), XN_PLAYER_SEEK_SET);
    if (status != XN_STATUS_OK) {
        ofLogWarning(kLogName) << "cannot go to frame " << target << ": " << xnGetStatusString(status)
                               << "; the playback stays where it was";
        return false;
    }
    // The sought frame becomes the node's data with the next wait; OpenNI puts the other
    // stream on its frame recorded with it or the one before. Where there is none before
    // (the first frame) the other stream is left without a frame, or with one from after:
    // the next wait on it brings its first.
    context->WaitOneUpdateAll(*frameNode);
    xn::Generator* other = nodes[1];
    if (other != nullptr && (other->GetFrameID() == 0 || other->GetTimestamp() > frameNode->GetTimestamp())) {
        context->WaitOneUpdateAll(*other);
    }
    takeFrame();
    held = false;
    afterWait();
    return true;
}

void PlaybackControl::afterWait() {
    XnUInt32 position = 0;
    if (player->TellFrame(frameNode->GetName(), position) == XN_STATUS_OK) frame = position;
    if (!looping && atEnd()) held = true;
}

bool PlaybackControl::atEnd() {
    for (int i = 0; i < 2; ++i) {
        if (nodes[i] == nullptr) continue;
        XnUInt32 position = 0;
        if (player->TellFrame(nodes[i]->GetName(), position) != XN_STATUS_OK || position < nodeFrameCounts[i]) return false;
    }
    return true;
}

}  // namespace depthview
