#include "BrowserServing.h"

#include "ServedAddresses.h"

#include <ofLog.h>

#ifdef DEPTHVIEW_WITH_JPEG
#include <CompressedImages.h>
#endif

#include <ctime>
#include <iostream>
#include <utility>

namespace {

const char* const kLogName = "depthview";
#ifdef DEPTHVIEW_WITH_JPEG
// The page's colour: as the ROS nodes' compressed topic, about a tenth of the raw bytes.
constexpr int kJpegQuality = 80;
#endif

// A frame set of the capture's, with what the page shows beside it.
std::shared_ptr<ServedFrame> served(SensorCapture& capture, std::shared_ptr<const FrameSet> frames) {
    auto frame = std::make_shared<ServedFrame>();
    frame->frames = std::move(frames);
    frame->maxDepth = capture.maxDepth;
    frame->depthRate = capture.getDepthFrameRate();
    frame->colourRate = capture.getRGBFrameRate();
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    frame->takenMicros = static_cast<std::uint64_t>(now.tv_sec) * 1000000u + static_cast<std::uint64_t>(now.tv_nsec) / 1000u;
    return frame;
}

}  // namespace

BrowserServing::BrowserServing(const ViewerArguments& arguments) {
    options.address = arguments.serveAddress;
    options.port = arguments.servePort;
    options.token = arguments.serveToken;
    options.controls = &desk;
    // Recording fills the Pi's disk: from this machine, or with the token, not from anyone
    // on the network.
    options.recordingFromThePage = !options.token.empty() || ServedAddresses::isLoopback(options.address);
#ifdef DEPTHVIEW_WITH_JPEG
    options.encodeColour = [](const ColourFrame& colour) { return CompressedImages::colourJpeg(colour, kJpegQuality); };
#endif
}

BrowserServing::~BrowserServing() { stop(); }

bool BrowserServing::start() {
    server = std::make_unique<FrameServer>(hub, options);
    std::string error;
    if (!server->start(error)) {
        ofLogError(kLogName) << "cannot serve on " << ServedAddresses::url(options.address, options.port) << ": " << error
                             << "; nothing is served";
        server.reset();
        return false;
    }
    ServedAddresses::noticeIfReachable(options.address, server->port(), !options.token.empty());
    // The token is never printed: whoever reads the console or a log would have it.
    std::cout << "serving on " << ServedAddresses::url(options.address, server->port());
    if (ServedAddresses::isWildcard(options.address)) {
        std::cout << " (every address of this machine:";
        for (const std::string& host : ServedAddresses::machineAddresses(options.address)) {
            std::cout << " " << ServedAddresses::url(host, server->port());
        }
        std::cout << ")";
    }
    if (!options.token.empty()) std::cout << "; add ?token=<the token> to the address";
    std::cout << std::endl;
    return true;
}

void BrowserServing::publish(SensorCapture& capture, std::shared_ptr<const FrameSet> frames) {
    hub.publish(served(capture, std::move(frames)));
}

void BrowserServing::carryOutControls(SensorCapture& capture) {
    if (!controls) controls = std::make_unique<PageControls>(capture);
    desk.carryOut([this](const std::string& action) { return controls->carryOut(action); });
}

void BrowserServing::stop() {
    if (server) server->stop();
    server.reset();
}
