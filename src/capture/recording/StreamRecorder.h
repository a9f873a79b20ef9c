#pragma once
// Writes the grabber's frames to an OpenNI recording through OpenNI's own recorder, on a
// thread of its own, so a slow disk never stalls capture. The recorder sits in a context
// of its own with mock nodes made from the live nodes (same modes, formats and
// properties); the capture thread hands each new frame over as a copy in a bounded queue
// and never waits; a frame that finds the queue full is dropped and counted.
//
// OpenNI's recorder does not report a failed write, and crashes while closing a file it
// could not write: so before each frame the writer checks that the disk, and the
// process's file-size limit, have room for it and for what closing the file writes, and
// stops in time, leaving a file that plays.
//
// OpenNI's recorder also silently leaves out a frame stamped earlier than the stream's
// last one, as every frame after a played recording loops back to its start would be.
// Each stream's timestamps are therefore written rising: after a jump back (a loop, a
// step or seek back) the recorded stamps go on from the last one written, one frame
// period later, moved by one offset shared by both streams so depth and colour keep
// their relation. Every frame counted is in the file.
#include "RecordingCodec.h"

#include <ofThread.h>

#include <XnCppWrapper.h>

#include <Poco/Event.h>

#include <atomic>
#include <deque>
#include <memory>
#include <string>
#include <vector>
#include "core/LibraryPrivate.h"

namespace depthview DEPTHVIEW_PRIVATE {

class StreamRecorder : public ofThread {
public:
    struct Counts {
        unsigned long long depthFrames = 0;
        unsigned long long colourFrames = 0;
        unsigned long long droppedFrames = 0;
    };

    // Prepares the recording at `path` of the given nodes (either may be invalid) and
    // starts writing; nullptr after one error line when OpenNI or the file refuses.
    static std::shared_ptr<StreamRecorder> open(const std::string& path, RecordingCodec codec,
                                                xn::DepthGenerator& depth, xn::ImageGenerator& image);
    ~StreamRecorder() override;

    // Capture thread: copies the frame into the queue; never waits.
    void offerDepth(const xn::DepthMetaData& frame);
    void offerColour(const xn::ImageMetaData& frame);

    // Writes what is queued, closes the file and logs what it holds. Waits at most
    // `milliseconds`; false when the writer has not finished by then (it goes on).
    bool finish(long milliseconds);
    // Whether frames are still being taken: false after finish() or a failure.
    bool isWriting() const { return writing; }
    Counts counts() const;
    const std::string& path() const { return destination; }

private:
    struct Frame {
        bool depth = true;
        XnUInt32 frameId = 0;
        XnUInt64 timestamp = 0;
        std::vector<XnUInt8> bytes;
    };

    explicit StreamRecorder(std::string path);
    void offer(bool depth, const xn::OutputMetaData& frame);
    void threadedFunction() override;
    bool write(const Frame& frame);
    // The timestamp the frame is written with: rising per stream (see above).
    XnUInt64 risingTimestamp(const Frame& frame);
    bool hasRoomFor(std::size_t bytes, std::string& why) const;
    void close();

    const std::string destination;
    // Writer thread only, after open().
    xn::Context context;
    xn::MockDepthGenerator depthNode;
    xn::MockImageGenerator imageNode;
    xn::Recorder recorder;
    bool anyWritten = false;
    XnUInt64 firstTimestamp = 0;
    bool stoppedByFailure = false;  // a write failure ended the recording (and was reported)
    // Per stream (0 depth, 1 colour): the last timestamp it came with, how many jumps back
    // it has made, and its last frame period; the offsets that each jump's frames get.
    struct StreamClock {
        bool started = false;
        XnUInt64 lastSource = 0;
        XnUInt64 period = 0;
        std::size_t jumps = 0;
    };
    StreamClock clocks[2];
    std::vector<XnUInt64> jumpOffsets{0};
    XnUInt64 latestWritten = 0;

    // Under the thread base's mutex.
    std::deque<Frame> queue;
    std::size_t queuedBytes = 0;
    bool finishing = false;

    Poco::Event frameQueued;
    std::atomic<bool> writing{true};
    std::atomic<bool> warnedDropping{false};
    std::atomic<unsigned long long> depthFrames{0}, colourFrames{0}, droppedFrames{0};
};

}  // namespace depthview
