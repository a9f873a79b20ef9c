/*
 * Passes Python calls on to one SensorCapture and turns its refusals into exceptions. Opening,
 * waiting and recording run the library in an inner block without the GIL, keep the outcome in a
 * local and throw only after the block. The short controls go through shared(), which raises once
 * live is null, and the playback setters hand their result to playbackDone to word the error.
 * lastSequence ties the two frame calls together: the newest set either has handed out is the one
 * the next wait must beat.
 */
#include "PythonCapture.h"

#include "LibraryLines.h"
#include "ModuleErrors.h"

#include <SensorCapture.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <sstream>
#include <utility>

namespace py = pybind11;

namespace depthview_python {

namespace {

// How long one wait inside the library lasts at most: a close() in another thread is
// seen within it.
constexpr std::chrono::milliseconds kWaitSlice(100);

}  // namespace

struct PythonCapture::Shared {
    depthview::SensorCapture capture;
    // Atomic because close() sets it while a wait in another thread reads it without the GIL.
    std::atomic<bool> closed{false};
};

PythonCapture::PythonCapture(const std::string& source, const std::string& fallback, bool depthImages)
    : source(source) {
    std::shared_ptr<Shared> opened;
    std::string failure;
    {
        py::gil_scoped_release unlocked;
        LibraryLines lines;
        opened = std::make_shared<Shared>();
        // An empty fallback leaves the library's own configuration name in place. This and the
        // settings below are made before open(), so they hold from the first frame.
        if (!fallback.empty()) opened->capture.configFileName = fallback;
        // The grey picture only for those who ask (depth_images): arrays want the samples.
        opened->capture.setDepthImages(depthImages);
        opened->capture.setFrameSetsOnly(true);  // arrays are views of frame sets: one copy a frame
        if (!opened->capture.open(source)) {
            // Copied into a string that outlives the block, since lines ends with it and the throw
            // waits until the GIL is held again.
            failure = lines.said("nothing could be opened from '" + source + "'");
            opened.reset();  // lets OpenNI go before the error reaches Python
        } else {
            // Frame sets are made from the first ask on: from now, so that a frame shown
            // before the first wait (a seek while paused) is one.
            opened->capture.latestFrames();
        }
    }
    if (!opened) throw LibraryError(failure);
    // Set only on success: a constructor that throws runs no destructor, so a failed capture has
    // to be gone already, by the reset above.
    live = std::move(opened);
}

PythonCapture::~PythonCapture() {
    // Python's garbage collector holds the GIL; destroying the capture joins its thread.
    if (!live) return;
    py::gil_scoped_release unlocked;
    live->closed = true;
    live.reset();
}

// Raises depthview.Error for a closed capture. Calls that answer a closed capture in another way,
// such as ready() with false and latestFrames() with None, test live themselves.
PythonCapture::Shared& PythonCapture::shared() const {
    if (!live) throw LibraryError("the capture is closed");
    return *live;
}

void PythonCapture::close() {
    if (!live) return;
    // The move leaves live null while the GIL is still held, so a second close() returns at once
    // and other calls find the capture closed before its thread is joined.
    std::shared_ptr<Shared> going = std::move(live);
    going->closed = true;
    py::gil_scoped_release unlocked;
    // Needed although going is about to leave scope: it was declared before unlocked, so its
    // destructor would run after the GIL is taken back, and the join would then block other Python
    // threads.
    going.reset();
}

FrameSetView PythonCapture::waitForFrames(double timeout) {
    if (!live) raiseTimeout("the capture is closed: no frame set will come");
    // Written as !(timeout >= 0) so that NaN, which fails every comparison, is refused along with
    // negative numbers; isfinite refuses infinity.
    if (!(timeout >= 0) || !std::isfinite(timeout)) throw py::value_error("timeout must be a number of seconds, 0 or more");
    std::shared_ptr<Shared> holding = live;  // kept while the GIL is let go
    std::shared_ptr<const depthview::FrameSet> frames;
    std::string why;
    bool interrupted = false;
    {
        py::gil_scoped_release unlocked;
        // The end is fixed once, on a clock that never jumps, so the slices add up to one timeout
        // however many turns the loop takes.
        const auto end = std::chrono::steady_clock::now() +
                         std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(timeout));
        for (;;) {
            if (holding->closed) {
                why = "the capture was closed while waiting";
                break;
            }
            // Rounded up, so a wait that times out has waited its whole timeout.
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
            LibraryLines lines;
            // With a timeout of 0.25 s and no frame, the waits are about 100, 100 and 50 ms, then
            // one of 0 ms before giving up. The max keeps a passed end from giving a negative
            // wait; a timeout of 0 therefore still asks once.
            frames = holding->capture.waitForFrames(lastSequence, std::min(std::max(left, std::chrono::milliseconds(0)), kWaitSlice));
            if (frames) break;
            // Asked only after frames, so a set that came just before the thread stopped is still
            // handed out. Without this test a stopped capture would keep the caller for the whole
            // timeout.
            if (!holding->capture.isThreadRunning()) {
                why = lines.said("the capture thread is stopped; no frame set will come");
                break;
            }
            // Tests the time left before this turn's wait, so the loop gives up only after a wait
            // of 0 ms has also found nothing.
            if (left.count() <= 0) {
                std::ostringstream text;
                text << "no new frame set within " << timeout << " s";
                why = text.str();
                break;
            }
            // Ctrl+C ends a long wait as it ends any other Python call.
            {
                // Python's signal check needs the GIL, so it is taken back for this one call. A
                // result other than 0 means that a handler raised and the Python error is already
                // set.
                py::gil_scoped_acquire held;
                interrupted = PyErr_CheckSignals() != 0;
            }
            if (interrupted) break;
        }
        holding.reset();  // where it was the last reference, the capture goes here, without the GIL
    }
    if (interrupted) throw py::error_already_set();  // KeyboardInterrupt, or what the handler raised
    if (!frames) raiseTimeout(why);
    // Read before the move below empties the pointer.
    lastSequence = frames->sequence;
    return FrameSetView(std::move(frames));
}

py::object PythonCapture::latestFrames() {
    if (!live) return py::none();
    std::shared_ptr<const depthview::FrameSet> frames = live->capture.latestFrames();
    if (!frames) return py::none();
    // Only ever raised: after a wait returned set 7, a newest set 9 makes the next wait look for
    // one after 9, and an older set leaves the mark alone.
    if (frames->sequence > lastSequence) lastSequence = frames->sequence;
    return py::cast(FrameSetView(std::move(frames)));
}

// False rather than an error once closed; the test of live must come first, as it guards the null
// pointer.
bool PythonCapture::ready() const { return live && live->capture.isReady(); }

depthview::DeviceDescription PythonCapture::device() const { return shared().capture.getDeviceDescription(); }

// None stands for a camera the library does not know; a closed capture raises instead.
py::object PythonCapture::depthIntrinsics() const {
    const depthview::CameraIntrinsics camera = shared().capture.getDepthIntrinsics();
    return camera.known() ? py::cast(camera) : py::none();
}

py::object PythonCapture::colourIntrinsics() const {
    const depthview::CameraIntrinsics camera = shared().capture.getColourIntrinsics();
    return camera.known() ? py::cast(camera) : py::none();
}

depthview::CaptureCounts PythonCapture::captureCounts() const { return shared().capture.getCaptureCounts(); }

bool PythonCapture::supportsRegistration() const { return shared().capture.supportsRegistration(); }
bool PythonCapture::registration() const { return shared().capture.isRegistered(); }

// Asking for the state already in force does nothing, whether or not the source supports
// registration. Otherwise success is judged by reading the state back after the call.
void PythonCapture::setRegistration(bool on) {
    depthview::SensorCapture& capture = shared().capture;
    if (capture.isRegistered() == on) return;
    if (!capture.supportsRegistration()) {
        throw LibraryError("registration needs a depth and a colour stream and a depth node that can take the colour "
                           "camera's viewpoint; this source has none");
    }
    LibraryLines lines;
    on ? capture.registerDepthToImage() : capture.unregisterDepthToImage();
    if (capture.isRegistered() != on) throw LibraryError(lines.said("the sensor refused to change its registration"));
}

bool PythonCapture::depthImages() const { return shared().capture.makesDepthImages(); }
void PythonCapture::setDepthImages(bool made) { shared().capture.setDepthImages(made); }

bool PythonCapture::supportsMirror() const { return shared().capture.supportsMirror(); }
bool PythonCapture::mirror() const { return shared().capture.isMirrored(); }

void PythonCapture::setMirror(bool on) {
    LibraryLines lines;
    if (!shared().capture.setMirror(on)) throw LibraryError(lines.said("no stream of this source can be mirrored"));
}

bool PythonCapture::playingRecording() const { return shared().capture.isPlayingRecording(); }
bool PythonCapture::paused() const { return shared().capture.isPaused(); }

namespace {

// A playback control the library refused: for a live sensor, or out of range.
void playbackDone(bool done, const depthview::SensorCapture& capture, const LibraryLines& lines, const std::string& what) {
    // Shared ending of the playback setters. The live sensor is ruled out first, so its error
    // names the real cause and not just a refusal.
    if (done) return;
    if (!capture.isPlayingRecording()) throw LibraryError(what + " needs a recording; this capture is a live sensor");
    // said() is called here, after the control has run, because the caller's arguments are
    // evaluated before this body starts.
    throw LibraryError(lines.said(what + " was refused"));
}

}  // namespace

void PythonCapture::setPaused(bool paused) {
    LibraryLines lines;
    depthview::SensorCapture& capture = shared().capture;
    playbackDone(capture.setPaused(paused), capture, lines, paused ? "pausing" : "playing on");
}

void PythonCapture::step(int frames) {
    LibraryLines lines;
    depthview::SensorCapture& capture = shared().capture;
    // A live sensor passes this test on purpose and gets playbackDone's message about needing a
    // recording.
    if (capture.isPlayingRecording() && !capture.isPaused()) throw LibraryError("stepping needs a paused recording");
    playbackDone(capture.stepFrames(frames), capture, lines, "stepping by " + std::to_string(frames) + " frames");
}

void PythonCapture::seek(unsigned frame) {
    LibraryLines lines;
    depthview::SensorCapture& capture = shared().capture;
    // Built before the seek, for the error only; the library decides what is in range. Frame 900
    // of 300 reads "seeking to frame 900 (of 1 to 300)".
    std::string what = "seeking to frame " + std::to_string(frame);
    if (capture.isPlayingRecording()) what += " (of 1 to " + std::to_string(capture.getPlaybackFrameCount()) + ")";
    playbackDone(capture.seekToFrame(frame), capture, lines, what);
}

double PythonCapture::speed() const { return shared().capture.getPlaybackSpeed(); }

void PythonCapture::setSpeed(double speed) {
    LibraryLines lines;
    depthview::SensorCapture& capture = shared().capture;
    std::ostringstream what;
    // A stream prints 0.5 as "0.5", where std::to_string would give "0.500000".
    what << "a playback speed of " << speed << " (from 1/16 to 16)";
    playbackDone(capture.setPlaybackSpeed(speed), capture, lines, what.str());
}

bool PythonCapture::looping() const { return shared().capture.isLooping(); }

void PythonCapture::setLooping(bool looping) {
    LibraryLines lines;
    depthview::SensorCapture& capture = shared().capture;
    playbackDone(capture.setLooping(looping), capture, lines, looping ? "looping" : "stopping at the end");
}

unsigned PythonCapture::playbackFrame() const { return shared().capture.getPlaybackFrame(); }
unsigned PythonCapture::playbackFrameCount() const { return shared().capture.getPlaybackFrameCount(); }

void PythonCapture::startRecording(const std::string& path, bool lossless) {
    // Fetched with the GIL held, so a closed capture raises before any file is made.
    depthview::SensorCapture& capture = shared().capture;
    std::string failure;
    {
        // Making the file may wait for the disk.
        py::gil_scoped_release unlocked;
        LibraryLines lines;
        if (!capture.startRecording(path, lossless ? depthview::RecordingCodec::Lossless
                                                   : depthview::RecordingCodec::Compressed)) {
            failure = lines.said("the recording to " + path + " could not start");
        }
    }
    if (!failure.empty()) throw LibraryError(failure);
}

depthview::RecordingCounts PythonCapture::stopRecording() {
    depthview::SensorCapture& capture = shared().capture;
    bool stopped = false;
    {
        // Writes what is still queued.
        py::gil_scoped_release unlocked;
        stopped = capture.stopRecording();
    }
    if (!stopped) throw LibraryError("nothing is being recorded");
    // Read after the stop, once the queue has been written out.
    return capture.getRecordingCounts();
}

bool PythonCapture::recording() const { return shared().capture.isRecording(); }
depthview::RecordingCounts PythonCapture::recordingCounts() const { return shared().capture.getRecordingCounts(); }

// Works on a closed capture too, so it tests live and not shared(): "<depthview.Capture of
// 'hall.oni', closed>".
std::string PythonCapture::repr() const {
    std::string text = "<depthview.Capture";
    if (!source.empty()) text += " of '" + source + "'";
    return text + (live ? "" : ", closed") + ">";
}

}  // namespace depthview_python
