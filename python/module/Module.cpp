// The extension module depthview._depthview: the names Python sees. The package's
// __init__.py takes them in as depthview.*.
#include "FrameSetView.h"
#include "LibraryLines.h"
#include "ModuleErrors.h"
#include "PythonCapture.h"

#include <CameraIntrinsics.h>
#include <CaptureCounts.h>
#include <DeviceChoice.h>
#include <ofLog.h>

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>
#include <pybind11/stl/filesystem.h>

#include <filesystem>
#include <string>

namespace py = pybind11;
using namespace depthview_python;

namespace depthview_python {

// Raises Python's built-in TimeoutError, not the module's own Error, so callers can tell the two
// apart. The Python error is set first and error_already_set then picks it up, carrying it through
// the C++ frames to pybind11, which hands it back to Python. The caller must hold the interpreter
// lock, and the function never returns normally.
void raiseTimeout(const std::string& message) {
    PyErr_SetString(PyExc_TimeoutError, message.c_str());
    throw py::error_already_set();
}

}  // namespace depthview_python

namespace {

// Gives, for example, Device(index=0, serial='', vendor='V', name='N', usb='1/4'), with bus 1 and
// address 4. The usb part is left out when the bus number is negative.
std::string deviceRepr(const depthview::DeviceDescription& device) {
    std::string text = "Device(index=" + std::to_string(device.index) + ", serial='" + device.serial + "', vendor='" +
                       device.vendor + "', name='" + device.name + "'";
    if (device.usbBus >= 0) text += ", usb='" + std::to_string(device.usbBus) + "/" + std::to_string(device.usbAddress) + "'";
    return text + ")";
}

// A negative number stands for an unknown place and becomes None in Python; 0 is passed on as a
// number.
py::object usbPlace(int value) { return value >= 0 ? py::cast(value) : py::none(); }

// Names are matched exactly, in lower case. An unknown one raises ValueError and leaves the level
// as it was.
void setLogLevel(const std::string& name) {
    static const std::pair<const char*, ofLogLevel> levels[] = {
        {"verbose", OF_LOG_VERBOSE}, {"notice", OF_LOG_NOTICE}, {"warning", OF_LOG_WARNING},
        {"error", OF_LOG_ERROR},     {"silent", OF_LOG_SILENT}};
    for (const auto& level : levels) {
        if (name == level.first) {
            ofSetLogLevel(level.second);
            return;
        }
    }
    throw py::value_error("log level '" + name + "' is none of verbose, notice, warning, error, silent");
}

}  // namespace

// Runs when Python first imports the module. A class must be registered before a value of its type
// can be converted, and pybind11 writes each function's signature into its docstring as it is
// defined, so the classes come before the functions that return them.
PYBIND11_MODULE(_depthview, m) {
    m.doc() = "OpenNI 1.x depth sensors and recordings as NumPy frame sets";
    // Installed before anything can open a device: a LibraryLines object collects nothing unless
    // this listener is there to fill it.
    listenToLibraryLines();
    // From here a LibraryError that leaves any bound function arrives in Python as this module's
    // Error. As it derives from RuntimeError, code that catches RuntimeError catches it too.
    py::register_exception<LibraryError>(m, "Error", PyExc_RuntimeError);

    // No constructor is bound, so Python cannot make a Device itself and only receives those the
    // library returns. The fields are read-only as well: assigning to one raises AttributeError.
    py::class_<depthview::DeviceDescription>(m, "Device", "A sensor OpenNI can open, as depthview --list shows it.")
        .def_readonly("index", &depthview::DeviceDescription::index)
        .def_readonly("serial", &depthview::DeviceDescription::serial, "'' where the sensor does not tell it")
        .def_readonly("vendor", &depthview::DeviceDescription::vendor)
        .def_readonly("name", &depthview::DeviceDescription::name)
        .def_readonly("creation_info", &depthview::DeviceDescription::creationInfo)
        .def_property_readonly("usb_bus", [](const depthview::DeviceDescription& d) { return usbPlace(d.usbBus); })
        .def_property_readonly("usb_address", [](const depthview::DeviceDescription& d) { return usbPlace(d.usbAddress); })
        .def("__repr__", &deviceRepr);

    py::class_<depthview::CameraIntrinsics>(m, "Intrinsics",
                                            "A pinhole camera in pixels; the principal point is the image's centre.")
        .def_readonly("width", &depthview::CameraIntrinsics::width)
        .def_readonly("height", &depthview::CameraIntrinsics::height)
        .def_readonly("fx", &depthview::CameraIntrinsics::fx)
        .def_readonly("fy", &depthview::CameraIntrinsics::fy)
        .def_readonly("cx", &depthview::CameraIntrinsics::cx)
        .def_readonly("cy", &depthview::CameraIntrinsics::cy)
        .def_property_readonly(
            "K",
            [](const depthview::CameraIntrinsics& c) {
                // A new array on every access, so changing it does not change the intrinsics, and
                // code that uses K in a loop does better to keep it.
                py::array_t<double> k({3, 3});
                auto cell = k.mutable_unchecked<2>();
                // Row by row. With fx and fy 570, cx 320 and cy 240 the rows are 570, 0, 320, then
                // 0, 570, 240, then 0, 0, 1.
                const double values[3][3] = {{c.fx, 0, c.cx}, {0, c.fy, c.cy}, {0, 0, 1}};
                for (int r = 0; r < 3; ++r)
                    for (int col = 0; col < 3; ++col) cell(r, col) = values[r][col];
                return k;
            },
            "the 3 x 3 camera matrix")
        .def("__repr__", [](const depthview::CameraIntrinsics& c) {
            // The camera values go through Python's own float repr, which keeps the digits that
            // std::to_string would round off after six decimals: 0.1234567 would turn into
            // 0.123457.
            return "Intrinsics(width=" + std::to_string(c.width) + ", height=" + std::to_string(c.height) +
                   ", fx=" + py::repr(py::float_(c.fx)).cast<std::string>() +
                   ", fy=" + py::repr(py::float_(c.fy)).cast<std::string>() +
                   ", cx=" + py::repr(py::float_(c.cx)).cast<std::string>() +
                   ", cy=" + py::repr(py::float_(c.cy)).cast<std::string>() + ")";
        });

    py::class_<depthview::CaptureCounts>(m, "CaptureCounts")
        .def_readonly("depth_conversions", &depthview::CaptureCounts::depthConversions)
        .def_readonly("colour_conversions", &depthview::CaptureCounts::colourConversions)
        .def_readonly("frames_published", &depthview::CaptureCounts::framesPublished);
    // Like CaptureCounts above, plain numbers that Python can read and not set; the repr lets a
    // script print the result of a recording directly.
    py::class_<depthview::RecordingCounts>(m, "RecordingCounts")
        .def_readonly("depth_frames", &depthview::RecordingCounts::depthFrames)
        .def_readonly("colour_frames", &depthview::RecordingCounts::colourFrames)
        .def_readonly("dropped_frames", &depthview::RecordingCounts::droppedFrames)
        .def("__repr__", [](const depthview::RecordingCounts& c) {
            return "RecordingCounts(depth_frames=" + std::to_string(c.depthFrames) +
                   ", colour_frames=" + std::to_string(c.colourFrames) +
                   ", dropped_frames=" + std::to_string(c.droppedFrames) + ")";
        });

    // The images are properties because a read only wraps existing memory, though each read makes
    // a new array object. The points and their colours are methods because each call fills a whole
    // new array, so a caller should keep the result instead of calling again.
    py::class_<FrameSetView>(m, "FrameSet", "The newest frame of each stream, at one moment; immutable.")
        .def_property_readonly("depth", &FrameSetView::depth, "height x width uint16 millimetres, 0 for no reading")
        .def_property_readonly("depth_image", &FrameSetView::depthImage,
                               "height x width x 4 uint8: the depth coloured, where the capture's depth_images is on")
        .def_property_readonly("colour", &FrameSetView::colour, "height x width x 3 uint8 RGB")
        .def_property_readonly("depth_id", &FrameSetView::depthId)
        .def_property_readonly("colour_id", &FrameSetView::colourId)
        .def_property_readonly("depth_timestamp_us", &FrameSetView::depthTimestampMicros)
        .def_property_readonly("colour_timestamp_us", &FrameSetView::colourTimestampMicros)
        .def_property_readonly("sequence", &FrameSetView::sequence)
        .def_property_readonly("playback_frame", &FrameSetView::playbackFrame)
        .def_property_readonly("registered", &FrameSetView::registered)
        .def_property_readonly("intrinsics", &FrameSetView::intrinsics)
        .def("points", &FrameSetView::points)
        .def("point_colours", &FrameSetView::pointColours)
        .def("__repr__", &FrameSetView::repr);

    // Objects come only from _open below, as no constructor is bound. The settings with a setter
    // run C++ code on assignment, so an assignment such as capture.mirror = True can raise. In a
    // with statement __enter__ gives back the same object and __exit__ closes it, whatever
    // arguments it gets; it returns None, so an exception from the body carries on to the caller.
    py::class_<PythonCapture>(m, "Capture", "An opened sensor or recording, capturing on its own thread.")
        .def("wait_for_frames", &PythonCapture::waitForFrames, py::arg("timeout") = 1.0)
        .def("latest_frames", &PythonCapture::latestFrames)
        .def("close", &PythonCapture::close)
        .def_property_readonly("closed", &PythonCapture::closed)
        .def_property_readonly("ready", &PythonCapture::ready)
        .def_property_readonly("device", &PythonCapture::device)
        .def_property_readonly("depth_intrinsics", &PythonCapture::depthIntrinsics)
        .def_property_readonly("colour_intrinsics", &PythonCapture::colourIntrinsics)
        .def_property_readonly("capture_counts", &PythonCapture::captureCounts)
        .def_property_readonly("supports_registration", &PythonCapture::supportsRegistration)
        .def_property("registration", &PythonCapture::registration, &PythonCapture::setRegistration)
        .def_property("depth_images", &PythonCapture::depthImages, &PythonCapture::setDepthImages,
                      "whether frame sets carry depth_image, the depth in grey (off: the samples only, cheaper)")
        .def_property_readonly("supports_mirror", &PythonCapture::supportsMirror)
        .def_property("mirror", &PythonCapture::mirror, &PythonCapture::setMirror)
        .def_property_readonly("playing_recording", &PythonCapture::playingRecording)
        .def_property("paused", &PythonCapture::paused, &PythonCapture::setPaused)
        .def("step", &PythonCapture::step, py::arg("frames") = 1)
        .def("seek", &PythonCapture::seek, py::arg("frame"))
        .def_property("speed", &PythonCapture::speed, &PythonCapture::setSpeed)
        .def_property("looping", &PythonCapture::looping, &PythonCapture::setLooping)
        .def_property_readonly("playback_frame", &PythonCapture::playbackFrame)
        .def_property_readonly("playback_frame_count", &PythonCapture::playbackFrameCount)
        .def("start_recording",
             [](PythonCapture& capture, const std::filesystem::path& path, bool lossless) {
                 // The parameter is a filesystem path so that Python may pass a str or any path
                 // object such as pathlib.Path; the capture itself takes a string.
                 capture.startRecording(path.string(), lossless);
             },
             py::arg("path"), py::arg("lossless") = false)
        .def("stop_recording", &PythonCapture::stopRecording)
        .def_property_readonly("recording", &PythonCapture::recording)
        .def_property_readonly("recording_counts", &PythonCapture::recordingCounts)
        .def("__enter__", [](py::object self) { return self; })
        .def("__exit__", [](PythonCapture& capture, py::args) { capture.close(); })
        .def("__repr__", &PythonCapture::repr);

    // The underscore marks it as internal to the package, which is why its arguments have no
    // defaults here.
    m.def("_open", [](const std::string& source, const std::string& fallback, bool depthImages) {
        // Ownership passes to the Python object, so the capture is destroyed with it. If the
        // constructor throws, no object reaches Python and the exception is translated as for any
        // other call.
        return std::make_unique<PythonCapture>(source, fallback, depthImages);
    }, py::arg("source"), py::arg("fallback"), py::arg("depth_images"));
    m.def("devices", [] {
        // Declared outside the inner block, because the list must outlive it: the conversion to
        // Python objects happens on return and needs the interpreter lock, which the end of the
        // block takes back.
        std::vector<depthview::DeviceDescription> found;
        {
            py::gil_scoped_release unlocked;  // OpenNI enumerates the USB bus
            // Only C++ values are touched while the lock is released. Should this throw, the lock
            // is taken back on the way out, before the exception is turned into a Python one.
            found = depthview::listDevices();
        }
        // Becomes a Python list of Device objects, and an empty vector an empty list, so finding
        // no sensor is not an error.
        return found;
    }, "The sensors OpenNI can open now, in its order; [] where there is none.");
    // A function of the module, not of a Capture: the level is not set per capture, and it can be
    // chosen before one is opened.
    m.def("set_log_level", &setLogLevel, py::arg("level"),
          "How much of the library's log reaches standard error: verbose, notice (the default), warning, error, silent. "
          "Above warning, errors raised carry no line of the library's.");
}
