/*
 * Records frame sets to an MCAP file on a thread of its own, so that whoever offers frames does
 * not wait for the disk. start() opens the file and launches the thread, offer() queues frame
 * sets, and stop() lets the queue drain, joins the thread and closes the file. A build without
 * MCAP support keeps the same interface, but start() reports an error and gives no recording.
 * McapRecordingSlot shares the current recording between threads.
 */
#include "WindowMcapRecording.h"

#include <ofLog.h>

#ifdef DEPTHVIEW_WITH_MCAP
#include <ImageMirroring.h>
#include <McapRecorder.h>
#include <SensorBaseline.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <thread>
#endif

namespace {
const char* const kLogName = "depthview";
}  // namespace

#ifdef DEPTHVIEW_WITH_MCAP

namespace {
// A second of frame sets at 30 a second.
constexpr std::size_t kMostWaiting = 30;
}  // namespace

// What the two sides share. The recorder belongs to the writing thread while that runs, and to
// stop() only after the join.
struct WindowMcapRecording::Writer {
    std::string path;
    McapRecorder recorder;
    std::thread thread;
    std::mutex mutex;
    std::condition_variable arrived;
    std::deque<std::shared_ptr<const FrameSet>> waiting;  // under the mutex, as the three below
    bool stopping = false;
    std::uint64_t lastSequence = 0, dropped = 0;
    // Atomic because going() reads it without taking the mutex.
    std::atomic<bool> failed{false};
    bool stopped = false;  // the window's thread's own

    void run() {
        for (;;) {
            std::shared_ptr<const FrameSet> next;
            {
                std::unique_lock<std::mutex> guard(mutex);
                // The condition is tested before sleeping, so a frame set queued or a stop asked
                // for before this point is not missed.
                arrived.wait(guard, [this] { return stopping || !waiting.empty(); });
                if (waiting.empty()) return;  // stopping, and everything written
                next = std::move(waiting.front());
                waiting.pop_front();
            }
            if (failed) continue;  // a write failed: the rest is let go
            // Written with the mutex released, so offer() can go on queueing during a slow write.
            if (!recorder.record(*next)) {
                failed = true;
                ofLogError(kLogName) << "recording to " << path << " stopped: " << recorder.failure()
                                     << "; what was written before stays readable";
            }
        }
    }
};

std::shared_ptr<WindowMcapRecording> WindowMcapRecording::start(SensorCapture& capture, const std::string& path,
                                                                bool lz4, std::string& error) {
    // Its messages describe the camera as it is: the images too.
    ImageMirroring::keepUnmirrored(capture, kLogName);
    auto writer = std::make_unique<Writer>();
    writer->path = path;
    bool reported = false;
    // Opened before the thread exists, so a failure can simply return with nothing to join.
    if (!writer->recorder.open(path, SensorBaseline::metres(capture, reported), error,
                               lz4 ? McapCompression::Lz4 : McapCompression::Zstd)) {
        return nullptr;
    }
    // The thread gets the plain address, which stays the same when the unique_ptr is moved into
    // the recording.
    Writer* running = writer.get();
    writer->thread = std::thread([running] { running->run(); });
    return std::make_shared<WindowMcapRecording>(std::move(writer));
}

void WindowMcapRecording::offer(std::shared_ptr<const FrameSet> frames) {
    if (!frames) return;
    {
        std::lock_guard<std::mutex> guard(writer->mutex);
        // The same frame set may be offered repeatedly; only a higher sequence than the last gets
        // in. As that starts at 0, a sequence of 0 is refused.
        if (writer->stopping || frames->sequence <= writer->lastSequence) return;
        writer->lastSequence = frames->sequence;
        // When the disk falls behind, the oldest waiting set makes room: with 30 waiting, the next
        // arrival drops the front one and the queue stays at 30.
        if (writer->waiting.size() >= kMostWaiting) {
            writer->waiting.pop_front();
            ++writer->dropped;
        }
        writer->waiting.push_back(std::move(frames));
    }
    writer->arrived.notify_one();
}

bool WindowMcapRecording::going() const { return !writer->failed; }

WindowMcapRecording::Result WindowMcapRecording::stop() {
    Result result;
    // A second call returns an empty result, so the destructor can call this after an explicit
    // stop.
    if (writer->stopped) return result;
    writer->stopped = true;
    {
        std::lock_guard<std::mutex> guard(writer->mutex);
        // Set under the mutex, so the writer cannot miss it between testing its condition and
        // going to sleep.
        writer->stopping = true;
    }
    writer->arrived.notify_one();
    writer->thread.join();  // it ends once what waits is written, which the disk bounds
    const bool closed = writer->recorder.close();
    result.depthFrames = writer->recorder.depthFrames();
    result.colourFrames = writer->recorder.colourFrames();
    // Final without the lock: the thread has ended, and offer() returns before counting once
    // stopping is set.
    result.dropped = writer->dropped;
    result.kept = result.depthFrames + result.colourFrames > 0;
    if (!result.kept) {
        // A recording that got no frame leaves no file behind.
        std::remove(writer->path.c_str());
    } else if (!closed) {
        ofLogError(kLogName) << "the summary of " << writer->path << " could not be written: " << writer->recorder.failure()
                             << "; depthview-repair " << writer->path << " REPAIRED.mcap writes one";
    }
    return result;
}

#else

struct WindowMcapRecording::Writer {};

std::shared_ptr<WindowMcapRecording> WindowMcapRecording::start(SensorCapture&, const std::string&, bool,
                                                                std::string& error) {
    error = "this depthview was built without Cyclone DDS or zstd, so it records ONI files only";
    return nullptr;
}

void WindowMcapRecording::offer(std::shared_ptr<const FrameSet>) {}
bool WindowMcapRecording::going() const { return false; }
WindowMcapRecording::Result WindowMcapRecording::stop() { return {}; }

#endif

WindowMcapRecording::WindowMcapRecording(std::unique_ptr<Writer> running) : writer(std::move(running)) {}

// Ends the thread in any case, as destroying a std::thread that is still joinable terminates the
// program.
WindowMcapRecording::~WindowMcapRecording() { stop(); }

void McapRecordingSlot::set(std::shared_ptr<WindowMcapRecording> recording) {
    std::shared_ptr<WindowMcapRecording> before;
    {
        std::lock_guard<std::mutex> guard(mutex);
        // Letting go of the last reference runs stop(), which waits for the disk; under the lock
        // that would hold up get() as well.
        before = std::move(running);
        running = std::move(recording);
    }
    // (`before` goes here, outside the lock.)
}

std::shared_ptr<WindowMcapRecording> McapRecordingSlot::get() const {
    std::lock_guard<std::mutex> guard(mutex);
    // The caller's copy keeps the recording alive even if set() replaces it meanwhile.
    return running;
}
