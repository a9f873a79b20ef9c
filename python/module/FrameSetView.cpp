/*
 * Turns the parts of a shared, constant frame set into Python objects. Images become NumPy arrays
 * that point into the frame's own memory, each with a capsule as its base that holds a reference
 * to that depth or colour frame. Points and their colours are instead computed or copied into new
 * arrays that Python owns. A missing stream gives None for objects, 0 for ids and timestamps, and
 * false for registered().
 */
#include "FrameSetView.h"

#include <CameraIntrinsics.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace py = pybind11;

namespace depthview_python {

namespace {

// A capsule that holds one reference to `owner`: the array's base, so the frame stays
// alive while any array (or view of one) over its memory does.
template <class Owner>
py::capsule holding(std::shared_ptr<const Owner> owner) {
    // The shared pointer itself lives on the heap, because a capsule carries only a raw pointer;
    // its destructor deletes it and so drops the reference.
    auto* held = new std::shared_ptr<const Owner>(std::move(owner));
    return py::capsule(held, [](void* pointer) { delete static_cast<std::shared_ptr<const Owner>*>(pointer); });
}

// A read-only array over an image's samples: rows x columns (x channels, where more than one).
template <class Sample, class Owner>
py::object imageArray(const ofPixels_<Sample>& pixels, std::shared_ptr<const Owner> owner) {
    if (!pixels.isAllocated()) return py::none();
    const py::ssize_t w = pixels.getWidth(), h = pixels.getHeight(), channels = pixels.getNumChannels();
    const py::ssize_t sample = sizeof(Sample);
    // Strides are in bytes, outermost first. A 640 x 480 RGB image has shape 480, 640, 3 and
    // strides 1920, 3, 1; its depth in 16 bits has shape 480, 640 and strides 1280, 2.
    std::vector<py::ssize_t> shape{h, w}, strides{w * channels * sample, channels * sample};
    if (channels > 1) {
        shape.push_back(channels);
        strides.push_back(sample);
    }
    // Passing a base object is what makes pybind11 refer to the memory; without one it would copy
    // the samples.
    py::array_t<Sample> array(shape, strides, pixels.getPixels(), holding(std::move(owner)));
    // The frame is const and may be shared with other holders, so Python must not write through
    // the array.
    array.attr("setflags")(py::arg("write") = false);
    return py::object(std::move(array));
}

}  // namespace

FrameSetView::FrameSetView(std::shared_ptr<const depthview::FrameSet> frames) : frames(std::move(frames)) {}

py::object FrameSetView::depth() const {
    if (!frames->depth) return py::none();
    // The array holds the depth frame alone, not the whole set, so keeping it does not keep the
    // colour image.
    return imageArray(frames->depth->millimetres, frames->depth);
}

py::object FrameSetView::depthImage() const {
    if (!frames->depth) return py::none();
    return imageArray(frames->depth->image, frames->depth);
}

py::object FrameSetView::colour() const {
    if (!frames->colour) return py::none();
    return imageArray(frames->colour->rgb, frames->colour);
}

unsigned FrameSetView::depthId() const { return frames->depth ? frames->depth->frameId : 0; }
unsigned FrameSetView::colourId() const { return frames->colour ? frames->colour->frameId : 0; }
unsigned long long FrameSetView::depthTimestampMicros() const { return frames->depth ? frames->depth->timestamp : 0; }
unsigned long long FrameSetView::colourTimestampMicros() const {
    return frames->colour ? frames->colour->timestamp : 0;
}
bool FrameSetView::registered() const { return frames->depth && frames->depth->registered; }

py::object FrameSetView::intrinsics() const {
    if (!frames->depth || !frames->depth->intrinsics.known()) return py::none();
    return py::cast(frames->depth->intrinsics);
}

py::object FrameSetView::points() const {
    if (!frames->depth || !frames->depth->millimetres.isAllocated() || !frames->depth->intrinsics.known()) {
        return py::none();
    }
    const depthview::DepthFrame& depth = *frames->depth;
    const int w = depth.millimetres.getWidth(), h = depth.millimetres.getHeight();
    // Widened before multiplying, so the pixel count is computed in the array's own size type.
    py::array_t<float> points({static_cast<py::ssize_t>(w) * h, py::ssize_t{3}});
    float* out = points.mutable_data();
    const std::uint16_t* millimetres = depth.millimetres.getPixels();
    // The arithmetic is the library's, one pixel at a time, straight into the array.
    {
        // Other Python threads may run during the loop. Nothing inside it may touch a Python
        // object, which is why both raw pointers are taken beforehand.
        py::gil_scoped_release unlocked;
        for (int row = 0; row < h; ++row) {
            // Both pointers advance with the column and are not reset by row, so the samples are
            // read as one run without padding.
            for (int column = 0; column < w; ++column, ++millimetres, out += 3) {
                const depthview::MetricPoint point = depthview::pointAt(depth.intrinsics, column, row, *millimetres);
                out[0] = point.x;
                out[1] = point.y;
                out[2] = point.z;
            }
        }
    }
    return py::object(std::move(points));
}

py::object FrameSetView::pointColours() const {
    // The check comes first because what follows reads frames->colour without testing it.
    if (!depthview::hasColouredPoints(*frames)) return py::none();
    const ofPixels_<unsigned char>& rgb = frames->colour->rgb;
    const py::ssize_t count = static_cast<py::ssize_t>(rgb.getWidth()) * rgb.getHeight();
    py::array_t<std::uint8_t> colours({count, py::ssize_t{3}});
    // A copy, so unlike colour() the result can be written to and holds no frame.
    std::memcpy(colours.mutable_data(), rgb.getPixels(), static_cast<std::size_t>(count) * 3);
    return py::object(std::move(colours));
}

py::object FrameSetView::repr() const {
    std::string text = "<depthview.FrameSet " + std::to_string(frames->sequence);
    if (frames->depth) {
        text += ": depth " + std::to_string(frames->depth->frameId) + " (" +
                std::to_string(frames->depth->millimetres.getWidth()) + "x" +
                std::to_string(frames->depth->millimetres.getHeight()) + ")";
    }
    if (frames->colour) {
        // The colon comes before whichever stream is first: "<depthview.FrameSet 7: depth 12
        // (640x480), colour 9 (640x480)>", or "<depthview.FrameSet 7: colour 9 (640x480)>" without
        // depth.
        text += std::string(frames->depth ? "," : ":") + " colour " + std::to_string(frames->colour->frameId) + " (" +
                std::to_string(frames->colour->rgb.getWidth()) + "x" + std::to_string(frames->colour->rgb.getHeight()) +
                ")";
    }
    return py::str(text + ">");
}

}  // namespace depthview_python
