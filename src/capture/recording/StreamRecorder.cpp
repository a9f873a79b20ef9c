#include "recording/StreamRecorder.h"

#include "recording/RecordingRoom.h"

#include <ofLog.h>

#include <Poco/ScopedLock.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <sstream>

namespace depthview {

namespace {

const char* const kLogName = "StreamRecorder";  // each part of the library logs under its own name

// The queue holds at most three seconds of a 30 fps pair of streams, and never more than
// this many bytes, whichever comes first.
constexpr std::size_t kMostQueuedFrames = 180;
constexpr std::size_t kMostQueuedBytes = 64u << 20;

// Where no frame period has been seen yet: a sensor's 30 frames a second.
constexpr XnUInt64 kDefaultPeriodMicros = 33333;

bool failed(XnStatus status, const std::string& step, const std::string& path) {
    if (status == XN_STATUS_OK) return false;
    // The file may exist by now, empty or with a header only: it is no recording.
    std::remove(path.c_str());
    ofLogError(kLogName) << "cannot record to " << path << ": " << step << ": " << xnGetStatusString(status)
                         << "; nothing is recorded";
    return true;
}

// A write beyond the process's file-size limit (ulimit -f) raises SIGXFSZ, which ends
// the process by default; ignored, the write fails instead, and the limit is checked
// before each frame like the free space.

}  // namespace

StreamRecorder::StreamRecorder(std::string path) : destination(std::move(path)), frameQueued(true) {}

StreamRecorder::~StreamRecorder() {
    {
        Poco::ScopedLock<Poco::FastMutex> guard(mutex);
        finishing = true;
    }
    frameQueued.set();
    waitForThread(false);
}

std::shared_ptr<StreamRecorder> StreamRecorder::open(const std::string& path, RecordingCodec codec,
                                                     xn::DepthGenerator& depth, xn::ImageGenerator& image) {
    std::shared_ptr<StreamRecorder> recorder(new StreamRecorder(path));
    // A disk without room for the file's start and end refuses before any file is made;
    // a folder that cannot be asked (one that does not exist) is left to OpenNI to report.
    std::string noRoom;
    struct statvfs disk;
    if (statvfs(recordingFolder(path).c_str(), &disk) == 0 && !recorder->hasRoomFor(0, noRoom)) {
        ofLogError(kLogName) << "cannot record to " << path << ": " << noRoom << "; nothing is recorded";
        return nullptr;
    }
    keepFileSizeLimitFromKilling();
    if (failed(recorder->context.Init(), "OpenNI", path)) return nullptr;
    if (failed(recorder->recorder.Create(recorder->context), "OpenNI's recorder", path)) return nullptr;
    if (failed(recorder->recorder.SetDestination(XN_RECORD_MEDIUM_FILE, path.c_str()), "the file", path)) return nullptr;
    const bool lossless = codec == RecordingCodec::Lossless;
    if (depth.IsValid()) {
        if (failed(recorder->context.CreateMockNodeBasedOn(depth, depth.GetName(), recorder->depthNode), "the depth node", path) ||
            failed(recorder->recorder.AddNodeToRecording(recorder->depthNode, lossless ? XN_CODEC_UNCOMPRESSED : XN_CODEC_16Z_EMB_TABLES),
                   "the depth stream", path)) {
            return nullptr;
        }
    }
    if (image.IsValid()) {
        if (failed(recorder->context.CreateMockNodeBasedOn(image, image.GetName(), recorder->imageNode), "the colour node", path) ||
            failed(recorder->recorder.AddNodeToRecording(recorder->imageNode, lossless ? XN_CODEC_UNCOMPRESSED : XN_CODEC_JPEG),
                   "the colour stream", path)) {
            return nullptr;
        }
    }
    recorder->startThread(true, false);
    return recorder;
}

void StreamRecorder::offerDepth(const xn::DepthMetaData& frame) { offer(true, frame); }

void StreamRecorder::offerColour(const xn::ImageMetaData& frame) { offer(false, frame); }

void StreamRecorder::offer(bool depth, const xn::OutputMetaData& frame) {
    if (!writing || frame.Data() == nullptr) return;
    Frame copy;
    copy.depth = depth;
    copy.frameId = frame.FrameID();
    copy.timestamp = frame.Timestamp();
    copy.bytes.assign(frame.Data(), frame.Data() + frame.DataSize());  // copied outside the lock
    bool dropped = false;
    {
        Poco::ScopedLock<Poco::FastMutex> guard(mutex);
        if (finishing) return;
        if (queue.size() >= kMostQueuedFrames || queuedBytes + copy.bytes.size() > kMostQueuedBytes) {
            dropped = true;
        } else {
            queuedBytes += copy.bytes.size();
            queue.push_back(std::move(copy));
        }
    }
    if (dropped) {
        ++droppedFrames;
        if (!warnedDropping.exchange(true)) {
            ofLogWarning(kLogName) << "the disk is too slow for the recording " << destination
                                   << ": frames are dropped from it; capture goes on";
        }
        return;
    }
    frameQueued.set();
}

void StreamRecorder::threadedFunction() {
    for (;;) {
        Frame frame;
        bool have = false, done = false;
        {
            Poco::ScopedLock<Poco::FastMutex> guard(mutex);
            if (!queue.empty()) {
                frame = std::move(queue.front());
                queue.pop_front();
                queuedBytes -= frame.bytes.size();
                have = true;
            } else {
                done = finishing;
            }
        }
        if (done) break;
        if (!have) {
            frameQueued.tryWait(100);
            continue;
        }
        if (!write(frame)) {
            stoppedByFailure = true;
            Poco::ScopedLock<Poco::FastMutex> guard(mutex);
            queue.clear();
            queuedBytes = 0;
            finishing = true;
            break;
        }
    }
    writing = false;
    close();
}

bool StreamRecorder::write(const Frame& frame) {
    if (!(frame.depth ? depthNode.IsValid() : imageNode.IsValid())) return true;
    std::string why;
    if (!hasRoomFor(frame.bytes.size(), why)) {
        const Counts written = counts();
        if (written.depthFrames + written.colourFrames == 0) {
            ofLogError(kLogName) << "cannot record to " << destination << ": " << why
                                 << "; not one frame fit, so nothing is recorded and the file is removed; capture goes on";
        } else {
            ofLogError(kLogName) << "cannot go on recording to " << destination << ": " << why
                                 << "; the recording stops here and keeps the " << written.depthFrames << " depth and "
                                 << written.colourFrames << " colour frames written; capture goes on";
        }
        return false;
    }
    const XnUInt64 timestamp = risingTimestamp(frame);
    // OpenNI's recorder counts time from the first frame it writes and silently leaves out
    // any frame stamped earlier (a colour frame taken just after a newer depth frame as the
    // recording starts): such a frame is not written, nor counted.
    if (!anyWritten) {
        anyWritten = true;
        firstTimestamp = timestamp;
    } else if (timestamp < firstTimestamp) {
        return true;
    }
    const XnUInt32 size = static_cast<XnUInt32>(frame.bytes.size());
    XnStatus status = frame.depth ? depthNode.SetData(frame.frameId, timestamp, size,
                                                      reinterpret_cast<const XnDepthPixel*>(frame.bytes.data()))
                                  : imageNode.SetData(frame.frameId, timestamp, size, frame.bytes.data());
    if (status == XN_STATUS_OK) status = recorder.Record();
    if (status != XN_STATUS_OK) {
        ofLogError(kLogName) << "cannot go on recording to " << destination << ": " << xnGetStatusString(status)
                             << "; the recording stops here; capture goes on";
        return false;
    }
    latestWritten = std::max(latestWritten, timestamp);
    ++(frame.depth ? depthFrames : colourFrames);
    return true;
}

XnUInt64 StreamRecorder::risingTimestamp(const Frame& frame) {
    StreamClock& clock = clocks[frame.depth ? 0 : 1];
    if (clock.started && frame.timestamp <= clock.lastSource) {
        // The first stream to jump back sets where its frames go on; the other, when it
        // jumps back too, takes the same offset.
        ++clock.jumps;
        if (clock.jumps >= jumpOffsets.size()) {
            const XnUInt64 period = clock.period > 0 ? clock.period : kDefaultPeriodMicros;
            jumpOffsets.push_back(latestWritten + period - frame.timestamp);
        }
    } else if (clock.started) {
        clock.period = frame.timestamp - clock.lastSource;
    }
    clock.started = true;
    clock.lastSource = frame.timestamp;
    return frame.timestamp + jumpOffsets[std::min(clock.jumps, jumpOffsets.size() - 1)];
}

bool StreamRecorder::hasRoomFor(std::size_t bytes, std::string& why) const {
    return recordingHasRoom(destination, bytes, depthFrames + colourFrames + 1, why);
}

void StreamRecorder::close() {
    // Releasing the recorder writes the file's end records.
    recorder.Release();
    imageNode.Release();
    depthNode.Release();
    context.Release();
    const Counts written = counts();
    if (written.depthFrames + written.colourFrames == 0) {
        // OpenNI cannot play a recording without a frame: no file is better than that one.
        std::remove(destination.c_str());
        if (stoppedByFailure) return;  // the failure's line has said so
        ofLogWarning(kLogName) << "no frame reached the recording " << destination
                               << " while it ran (nothing came from the streams); the empty file is removed";
        return;
    }
    ofLogNotice(kLogName) << "recorded " << written.depthFrames << " depth and " << written.colourFrames
                          << " colour frames to " << destination
                          << (written.droppedFrames > 0 ? " (" + std::to_string(written.droppedFrames) + " dropped)" : std::string());
}

bool StreamRecorder::finish(long milliseconds) {
    {
        Poco::ScopedLock<Poco::FastMutex> guard(mutex);
        finishing = true;
    }
    frameQueued.set();
    return waitForThread(false, milliseconds);
}

StreamRecorder::Counts StreamRecorder::counts() const {
    Counts result;
    result.depthFrames = depthFrames;
    result.colourFrames = colourFrames;
    result.droppedFrames = droppedFrames;
    return result;
}

}  // namespace depthview
