#include "BrowserServing.h"

#include "FrameHub.h"
#include "FrameServer.h"
#include "GrabberSource.h"
#include "ServedAddresses.h"

#include <ofAppRunner.h>
#include <ofLog.h>

#include <chrono>
#include <ctime>
#include <cstring>
#include <iostream>
#include <thread>
#include <utility>

namespace {

const char* const kLogName = "depthview";

// A copy of the front buffers, taken while no frame is being published; the frame IDs
// read before and after tell a copy that straddled a publish, which is taken again.
std::shared_ptr<ServedFrame> snapshot(OpenNIGrabber& grabber) {
    auto frame = std::make_shared<ServedFrame>();
    for (int attempt = 0; attempt < 3; ++attempt) {
        const XnUInt32 depthBefore = grabber.getDepthFrameID(), colourBefore = grabber.getRGBFrameID();
        grabber.lock();
        if (grabber.usingDepth && grabber.currentDepthRawPixels != nullptr) {
            const auto& raw = *grabber.currentDepthRawPixels;
            frame->depth.assign(raw.getPixels(), raw.getPixels() + raw.size());
            const auto& image = grabber.getDepthPixels();
            frame->depthImage.assign(image.getPixels(), image.getPixels() + image.size());
        }
        if (grabber.usingImage) {
            const auto& colour = grabber.getRGBPixels();
            frame->colour.assign(colour.getPixels(), colour.getPixels() + colour.size());
            frame->colourWidth = colour.getWidth();
            frame->colourHeight = colour.getHeight();
        }
        grabber.unlock();
        frame->depthFrameId = grabber.getDepthFrameID();
        frame->colourFrameId = grabber.getRGBFrameID();
        if (frame->depthFrameId == depthBefore && frame->colourFrameId == colourBefore) break;
    }
    frame->depthWidth = grabber.width;
    frame->depthHeight = grabber.height;
    frame->maxDepth = grabber.maxDepth;
    frame->depthRate = grabber.getDepthFrameRate();
    frame->colourRate = grabber.getRGBFrameRate();
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    frame->takenMicros = static_cast<std::uint64_t>(now.tv_sec) * 1000000u + static_cast<std::uint64_t>(now.tv_nsec) / 1000u;
    return frame;
}

bool isLoopback(const std::string& address) { return address.rfind("127.", 0) == 0 || address == "::1" || address == "localhost"; }

}  // namespace

namespace BrowserServing {

int run(const ViewerArguments& arguments) {
    ofSetLogLevel(OpenNIGrabber::logName, OF_LOG_NOTICE);
    ofSetLogLevel(kLogName, OF_LOG_NOTICE);
    OpenNIGrabber grabber;
    grabber.useTexture = false;  // no window, no GL
    if (!openSource(grabber, arguments.source, arguments.path)) {
        std::cerr << "depthview: nothing to serve" << std::endl;
        return 1;
    }
    FrameHub hub;
    FrameServerOptions options;
    options.address = arguments.serveAddress;
    options.port = arguments.servePort;
    options.token = arguments.serveToken;
    FrameServer server(hub, options);
    std::string error;
    if (!server.start(error)) {
        ofLogError(kLogName) << "cannot serve on " << ServedAddresses::url(options.address, options.port) << ": " << error
                             << "; nothing is served";
        return 1;
    }
    if (!isLoopback(options.address)) {
        ofLogNotice(kLogName) << "listening on " << options.address << ", not only on this machine: anyone who can reach "
                              << "port " << server.port() << " can watch the sensor"
                              << (options.token.empty() ? " (--token-file PATH asks for a token)" : " with the token");
    }
    // The token is never printed: whoever reads the console or a log would have it.
    std::cout << "serving on " << ServedAddresses::url(options.address, server.port());
    if (ServedAddresses::isWildcard(options.address)) {
        std::cout << " (every address of this machine:";
        for (const std::string& host : ServedAddresses::machineAddresses(options.address)) {
            std::cout << " " << ServedAddresses::url(host, server.port());
        }
        std::cout << ")";
    }
    if (!options.token.empty()) std::cout << "; add ?token=<the token> to the address";
    std::cout << std::endl;
    std::pair<XnUInt32, XnUInt32> lastServed{0, 0};  // depth and colour frame IDs
    while (!ofQuitSignalled()) {
        grabber.update();  // takes the frames, and says when a stream goes quiet
        if (grabber.isFrameNew) {
            // A copy can already hold the frame published next; that one is then not sent again.
            std::shared_ptr<ServedFrame> frame = snapshot(grabber);
            const std::pair<XnUInt32, XnUInt32> ids{frame->depthFrameId, frame->colourFrameId};
            if (ids != lastServed) hub.publish(std::move(frame));
            lastServed = ids;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    server.stop();
    return 0;
}

}  // namespace BrowserServing
