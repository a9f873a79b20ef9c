/*
 * Records depth and colour frames to a file on a thread of its own, so that a slow disk does not
 * hold up capture. open() builds the OpenNI recorder and its mock nodes, then starts the thread;
 * the offer methods copy frames into a bounded queue, and threadedFunction() writes them in order
 * and closes the file. The mutex guards the queue, its byte count and the finishing flag. finish()
 * and the destructor only set that flag and wait: the thread empties the queue before it ends.
 */
#include "StreamRecorder.h"

#include <ofLog.h>

#include <Poco/ScopedLock.h>

#include <sys/statvfs.h>

#include <cstdio>
#include <cstring>
#include <sstream>

namespace {

const char* const kLogName = "OpenNIGrabber";

// The queue holds at most three seconds of a 30 fps pair of streams, and never more than
// this many bytes, whichever comes first.
constexpr std::size_t kMostQueuedFrames = 180;
// 67108864 bytes. A 640 x 480 pair of 16-bit depth and 24-bit colour takes 1536000 bytes, so this
// bound is met after 43 pairs, well before 180 frames.
constexpr std::size_t kMostQueuedBytes = 64u << 20;
// What closing the file needs on disk beyond the frames: OpenNI's seek tables (tens of
// bytes a frame) and end records, with a wide margin.
constexpr unsigned long long kCloseReserve = 256u << 10;
constexpr unsigned long long kCloseReservePerFrame = 64;

// Gives the folder whose file system is asked for free space: "take.oni" gives ".", "/take.oni"
// gives "/" and "/data/take.oni" gives "/data".
std::string folderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

// True means failure, so open() can join steps with || and a later step is not tried once an
// earlier one has failed.
bool failed(XnStatus status, const std::string& step, const std::string& path) {
    if (status == XN_STATUS_OK) return false;
    ofLogError(kLogName) << "cannot record to " << path << ": " << step << ": " << xnGetStatusString(status)
                         << "; nothing is recorded";
    return true;
}

}  // namespace

StreamRecorder::StreamRecorder(std::string path) : destination(std::move(path)), frameQueued(true) {}

// Waits without a time limit, because the thread uses this object's members until close() has
// returned.
StreamRecorder::~StreamRecorder() {
    {
        Poco::ScopedLock<Poco::FastMutex> guard(mutex);
        finishing = true;
    }
    frameQueued.set();
    waitForThread(false);
}

// Returns null when any step fails, and the half-built recorder goes with its last pointer. The
// thread starts last, so nothing else touches the nodes while they are being set up.
std::shared_ptr<StreamRecorder> StreamRecorder::open(const std::string& path, RecordingCodec codec,
                                                     xn::DepthGenerator& depth, xn::ImageGenerator& image) {
    std::shared_ptr<StreamRecorder> recorder(new StreamRecorder(path));
    if (failed(recorder->context.Init(), "OpenNI", path)) return nullptr;
    if (failed(recorder->recorder.Create(recorder->context), "OpenNI's recorder", path)) return nullptr;
    if (failed(recorder->recorder.SetDestination(XN_RECORD_MEDIUM_FILE, path.c_str()), "the file", path)) return nullptr;
    const bool lossless = codec == RecordingCodec::Lossless;
    if (depth.IsValid()) {
        // The mock node takes its settings from the live generator but gets its data from write(),
        // so the recorder stores just the frames that were queued.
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
        // Checked under the same mutex as the thread's last look at the queue, so no frame can
        // slip in after the thread has decided to end.
        if (finishing) return;
        // The new frame is the one given up; those already queued keep their order.
        if (queue.size() >= kMostQueuedFrames || queuedBytes + copy.bytes.size() > kMostQueuedBytes) {
            dropped = true;
        } else {
            queuedBytes += copy.bytes.size();
            queue.push_back(std::move(copy));
        }
    }
    if (dropped) {
        ++droppedFrames;
        // exchange() returns the old value, so only the first dropped frame warns.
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
                // The flag is read only when the queue is empty; reading it earlier would lose
                // frames still waiting to be written.
                done = finishing;
            }
        }
        if (done) break;
        if (!have) {
            // The limit of 100 ms makes the loop look at the queue and the flag again even without
            // a signal.
            frameQueued.tryWait(100);
            continue;
        }
        if (!write(frame)) {
            // After a failed write the waiting frames are discarded, and the flag makes offer()
            // refuse new ones while the file is closed.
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

// False ends the recording. A frame that is merely left out returns true, so the thread goes on to
// the next one.
bool StreamRecorder::write(const Frame& frame) {
    std::string why;
    if (!hasRoomFor(frame.bytes.size(), why)) {
        const Counts written = counts();
        ofLogError(kLogName) << "cannot go on recording to " << destination << ": " << why
                             << "; the recording stops here and keeps the " << written.depthFrames << " depth and "
                             << written.colourFrames << " colour frames written; capture goes on";
        return false;
    }
    // OpenNI's recorder counts time from the first frame it writes and silently leaves out
    // any frame stamped earlier (a colour frame taken just after a newer depth frame as the
    // recording starts): such a frame is not written, nor counted.
    if (!anyWritten) {
        anyWritten = true;
        firstTimestamp = frame.timestamp;
    } else if (frame.timestamp < firstTimestamp) {
        // If the first frame is stamped 1000, one stamped 990 ends here.
        return true;
    }
    const XnUInt32 size = static_cast<XnUInt32>(frame.bytes.size());
    XnStatus status = XN_STATUS_OK;
    if (frame.depth && depthNode.IsValid()) {
        status = depthNode.SetData(frame.frameId, frame.timestamp, size,
                                   reinterpret_cast<const XnDepthPixel*>(frame.bytes.data()));
    } else if (!frame.depth && imageNode.IsValid()) {
        status = imageNode.SetData(frame.frameId, frame.timestamp, size, frame.bytes.data());
    } else {
        return true;
    }
    // SetData() only places the frame in the mock node; Record() sends it on to the file, so it
    // runs only when the first call succeeded.
    if (status == XN_STATUS_OK) status = recorder.Record();
    if (status != XN_STATUS_OK) {
        ofLogError(kLogName) << "cannot go on recording to " << destination << ": " << xnGetStatusString(status)
                             << "; the recording stops here; capture goes on";
        return false;
    }
    ++(frame.depth ? depthFrames : colourFrames);
    return true;
}

bool StreamRecorder::hasRoomFor(std::size_t bytes, std::string& why) const {
    struct statvfs disk;
    if (statvfs(folderOf(destination).c_str(), &disk) != 0) {
        why = std::string("cannot ask the disk for free space: ") + std::strerror(errno);
        return false;
    }
    // f_bavail counts the blocks open to ordinary users, in units of f_frsize; widening first
    // keeps the product from overflowing on a large disk.
    const unsigned long long free = static_cast<unsigned long long>(disk.f_bavail) * disk.f_frsize;
    const unsigned long long framesSoFar = depthFrames + colourFrames + 1;
    // The count includes the frame about to be written. For a frame of 614400 bytes after 999
    // others, 614400 + 262144 + 64 * 1000 = 940544 bytes must be free.
    const unsigned long long needed = bytes + kCloseReserve + kCloseReservePerFrame * framesSoFar;
    if (free >= needed) return true;
    std::ostringstream out;
    out << "the disk is full (" << free / 1024 << " KB free)";
    why = out.str();
    return false;
}

// Runs on the writer thread once its loop has ended, so no write can meet a released node. The
// recorder goes first and the context last, since the nodes were created in it.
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
        ofLogWarning(kLogName) << "no frame reached the recording " << destination
                               << " while it ran (nothing came from the streams); the empty file is removed";
        return;
    }
    ofLogNotice(kLogName) << "recorded " << written.depthFrames << " depth and " << written.colourFrames
                          << " colour frames to " << destination
                          << (written.droppedFrames > 0 ? " (" + std::to_string(written.droppedFrames) + " dropped)" : std::string());
}

// Passes on the answer of waitForThread(). If the time runs out, the thread still goes on emptying
// the queue, and the destructor waits for it again.
bool StreamRecorder::finish(long milliseconds) {
    {
        Poco::ScopedLock<Poco::FastMutex> guard(mutex);
        finishing = true;
    }
    frameQueued.set();
    return waitForThread(false, milliseconds);
}

// The counters are read one after another without the mutex, so during a recording they may not
// belong to the same instant.
StreamRecorder::Counts StreamRecorder::counts() const {
    Counts result;
    result.depthFrames = depthFrames;
    result.colourFrames = colourFrames;
    result.droppedFrames = droppedFrames;
    return result;
}
