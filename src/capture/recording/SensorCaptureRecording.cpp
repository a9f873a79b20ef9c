// The grabber's recording operations; the writing itself is StreamRecorder's.
#include "SensorCapture.h"

#include "core/CaptureThreadTasks.h"
#include "recording/StreamRecorder.h"

#include <ofLog.h>

#include <Poco/ScopedLock.h>

#include <sys/stat.h>

using depthview::StreamRecorder;

namespace {
// How long stopping waits for the writer to empty its queue (at most a few seconds of
// frames) and close the file.
constexpr long kFinishTimeoutMs = 10000;
// How long starting waits for the capture thread to come out of OpenNI's wait (a stalled
// sensor keeps it there for OpenNI's whole timeout).
constexpr std::chrono::milliseconds kCaptureThreadAnswers(5000);
}  // namespace

std::shared_ptr<StreamRecorder> SensorCapture::currentRecorder() const {
    ScopedLockUnlessHeld guard(*this);  // callable under lock()
    return recorder;
}

bool SensorCapture::startRecording(const std::string& path, RecordingCodec codec) {
    if (const std::shared_ptr<StreamRecorder> running = currentRecorder()) {
        if (running->isWriting()) {
            ofLogError(logName) << "already recording to " << running->path() << "; " << path << " is not started";
            return false;
        }
        stopRecording();  // one a full disk ended: closed, its counts kept
    }
    if (!hasLiveStream()) {
        ofLogError(logName) << "nothing to record to " << path << ": no depth or colour stream is running";
        return false;
    }
    struct stat existing;
    if (path.empty() || stat(path.c_str(), &existing) == 0) {
        ofLogError(logName) << "cannot record to \"" << path << "\": "
                            << (path.empty() ? "no file name given" : "the file exists, and is not overwritten")
                            << "; nothing is recorded";
        return false;
    }
    xn::DepthGenerator noDepth;
    xn::ImageGenerator noImage;
    std::shared_ptr<StreamRecorder> started;
    // The recorder's nodes copy the sensor's current frames, which OpenNI rewrites during
    // the capture thread's wait: they are made between two waits.
    const auto openRecorder = [&] {
        started = StreamRecorder::open(path, codec, usingDepth ? depthGenerator : noDepth, usingImage ? imageGenerator : noImage);
    };
    if (isCurrentThread()) {
        openRecorder();
    } else if (!captureTasks->run(openRecorder, kCaptureThreadAnswers)) {
        ofLogError(logName) << "cannot record to " << path << ": the capture thread did not answer within "
                            << kCaptureThreadAnswers.count() / 1000 << " s; nothing is recorded";
        return false;
    }
    if (!started) return false;
    ofLogNotice(logName) << "recording to " << path
                         << (codec == RecordingCodec::Lossless ? " (uncompressed)" : " (depth 16zT, colour JPEG)");
    Poco::ScopedLock<Poco::FastMutex> guard(mutex);
    recorder = std::move(started);
    lastRecordingCounts = RecordingCounts();
    return true;
}

bool SensorCapture::stopRecording() {
    std::shared_ptr<StreamRecorder> stopping;
    {
        Poco::ScopedLock<Poco::FastMutex> guard(mutex);
        stopping = std::move(recorder);
        recorder.reset();
    }
    if (!stopping) return false;
    if (!stopping->finish(kFinishTimeoutMs)) {
        // Joining a writer stuck in the file system would hang the caller: it is left to
        // finish on its own, for as long as the process runs.
        ofLogWarning(logName) << "the recording " << stopping->path() << " is still being written after "
                              << kFinishTimeoutMs / 1000 << " s; it goes on in the background";
        new std::shared_ptr<StreamRecorder>(stopping);  // deliberately never freed
    }
    const StreamRecorder::Counts counts = stopping->counts();
    Poco::ScopedLock<Poco::FastMutex> guard(mutex);
    lastRecordingCounts.depthFrames = counts.depthFrames;
    lastRecordingCounts.colourFrames = counts.colourFrames;
    lastRecordingCounts.droppedFrames = counts.droppedFrames;
    return true;
}

bool SensorCapture::isRecording() const {
    const std::shared_ptr<StreamRecorder> running = currentRecorder();
    return running && running->isWriting();
}

SensorCapture::RecordingCounts SensorCapture::getRecordingCounts() const {
    ScopedLockUnlessHeld guard(*this);  // callable under lock()
    if (!recorder) return lastRecordingCounts;
    const StreamRecorder::Counts counts = recorder->counts();
    RecordingCounts result;
    result.depthFrames = counts.depthFrames;
    result.colourFrames = counts.colourFrames;
    result.droppedFrames = counts.droppedFrames;
    return result;
}
