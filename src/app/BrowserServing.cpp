#include "BrowserServing.h"

#include "FrameHub.h"
#include "FrameServer.h"
#include "GrabberSource.h"
#include "ServedAddresses.h"

#include <ofQuitSignals.h>
#include <ofLog.h>

#include <chrono>
#include <ctime>
#include <cstring>
#include <iostream>
#include <thread>
#include <utility>

namespace {

const char* const kLogName = "depthview";

// A frame set of the grabber's, with what the page shows beside it.
std::shared_ptr<ServedFrame> served(SensorCapture& grabber, std::shared_ptr<const FrameSet> frames) {
    auto frame = std::make_shared<ServedFrame>();
    frame->frames = std::move(frames);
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
    ofSetLogLevel(SensorCapture::logName, OF_LOG_NOTICE);
    ofSetLogLevel(kLogName, OF_LOG_NOTICE);
    SensorCapture grabber;
    grabber.useTexture = false;  // no window, no GL
    if (!openSource(grabber, arguments.source, arguments.path, arguments.device)) {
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
    std::uint64_t had = 0;
    while (!ofQuitSignalled()) {
        grabber.update();  // says when a stream goes quiet
        // Each new frame set goes to the clients as it is: nothing is copied for them.
        if (std::shared_ptr<const FrameSet> frames = grabber.waitForFrames(had, std::chrono::milliseconds(50))) {
            had = frames->sequence;
            hub.publish(served(grabber, std::move(frames)));
        }
    }
    server.stop();
    return 0;
}

}  // namespace BrowserServing
