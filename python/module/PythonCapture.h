#pragma once
// depthview.Capture: one opened sensor or recording. Opening, waiting and closing run
// without the GIL, so other Python threads go on; everything else is short and holds it,
// which also keeps the capture's controls to one caller at a time.
//
// Lifetime. The capture lives in a shared state that each wait holds a reference to:
// close() marks it closed and lets go of its own reference, a wait in another thread
// sees the mark within one slice of its wait and leaves, and whoever lets go last
// destroys the capture (joining its thread), never while a wait is still inside it.
#include "FrameSetView.h"

#include <CaptureCounts.h>
#include <DeviceChoice.h>

#include <pybind11/pybind11.h>

#include <memory>
#include <optional>
#include <string>

namespace depthview_python {

class PythonCapture {
public:
    // Raises depthview.Error with the library's lines when nothing opens. `fallback` is
    // the configuration to open for an empty source where the library's own rule would
    // find none (the build tree's copy).
    // `depthImages`: whether frame sets carry the depth's grey picture from the first frame.
    PythonCapture(const std::string& source, const std::string& fallback, bool depthImages);
    ~PythonCapture();
    PythonCapture(const PythonCapture&) = delete;
    PythonCapture& operator=(const PythonCapture&) = delete;

    // A frame set newer than the last one this capture handed out (by either call);
    // raises TimeoutError after `timeout` seconds, at once once closed.
    FrameSetView waitForFrames(double timeout);
    // The newest frame set, or None before the first and once closed.
    pybind11::object latestFrames();
    void close();
    bool closed() const { return !live; }

    bool ready() const;
    depthview::DeviceDescription device() const;
    pybind11::object depthIntrinsics() const;
    pybind11::object colourIntrinsics() const;
    depthview::CaptureCounts captureCounts() const;

    bool supportsRegistration() const;
    bool registration() const;
    void setRegistration(bool on);
    bool depthImages() const;
    void setDepthImages(bool made);
    bool supportsMirror() const;
    bool mirror() const;
    void setMirror(bool on);

    bool playingRecording() const;
    bool paused() const;
    void setPaused(bool paused);
    void step(int frames);
    void seek(unsigned frame);
    double speed() const;
    void setSpeed(double speed);
    bool looping() const;
    void setLooping(bool looping);
    unsigned playbackFrame() const;
    unsigned playbackFrameCount() const;

    void startRecording(const std::string& path, bool lossless);
    depthview::RecordingCounts stopRecording();
    bool recording() const;
    depthview::RecordingCounts recordingCounts() const;

    std::string repr() const;

private:
    struct Shared;
    std::shared_ptr<Shared> live;
    std::string source;
    std::uint64_t lastSequence = 0;

    Shared& shared() const;  // raises when closed
};

}  // namespace depthview_python
