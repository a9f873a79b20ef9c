#pragma once
// A frame set as Python sees it: its images as NumPy arrays over the frame set's own
// memory (read-only, no copy), each array keeping the frame it shows alive for as long
// as Python holds it, whatever happens to the capture; its points in metres.
#include <FrameSet.h>

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <memory>

namespace depthview_python {

class FrameSetView {
public:
    explicit FrameSetView(std::shared_ptr<const depthview::FrameSet> frames);

    // Height x width uint16 millimetres (0: no reading); None without depth.
    pybind11::object depth() const;
    // Height x width x 4 uint8: the capture's colouring of the depth (grey by default).
    pybind11::object depthImage() const;
    // Height x width x 3 uint8 RGB; None without colour.
    pybind11::object colour() const;

    unsigned depthId() const;
    unsigned colourId() const;
    unsigned long long depthTimestampMicros() const;
    unsigned long long colourTimestampMicros() const;
    unsigned long long sequence() const { return frames->sequence; }
    unsigned playbackFrame() const { return frames->playbackFrame; }
    bool registered() const;
    // The depth's camera (None without depth or where the sensor tells no field of view).
    pybind11::object intrinsics() const;

    // One point a depth pixel, in the depth map's order (row by row), x right, y down,
    // z forward, metres; NaN in all three where there is no reading. N x 3 float32.
    pybind11::object points() const;
    // The points' colours, N x 3 uint8, where the depth is registered to a colour image of
    // its size; None otherwise.
    pybind11::object pointColours() const;

    pybind11::object repr() const;

private:
    std::shared_ptr<const depthview::FrameSet> frames;
};

}  // namespace depthview_python
