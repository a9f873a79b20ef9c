/*
 * Connects the capture to a Foxglove server: start builds the channels, the hub and the server
 * that reads from it, publish encodes frame sets into the hub, and stop ends the server.
 * Publishing without a running server does nothing.
 */
#include "FoxgloveServing.h"

#include "ServedAddresses.h"

#include <FoxgloveChannels.h>
#include <FoxgloveHub.h>
#include <FoxgloveServer.h>
#include <ImageMirroring.h>
#include <ofLog.h>
#include <SensorBaseline.h>

#include <iostream>

namespace {
const char* const kLogName = "depthview";
}  // namespace

// Keeps a reference, not a copy, so the arguments must outlive this object.
FoxgloveServing::FoxgloveServing(const ViewerArguments& chosen) : arguments(chosen) {}

FoxgloveServing::~FoxgloveServing() { stop(); }

bool FoxgloveServing::start(SensorCapture& capture) {
    // Its messages describe the camera as it is: the images too.
    ImageMirroring::keepUnmirrored(capture, "depthview");
    channels = std::make_unique<FoxgloveChannels>();
    hub = std::make_unique<FoxgloveHub>();
    bool reported = false;
    hub->setTransforms(channels->transforms(SensorBaseline::metres(capture, reported)));
    FoxgloveServerOptions options;
    options.address = arguments.foxgloveAddress;
    options.port = arguments.foxglovePort;
    options.token = arguments.serveToken;
    server = std::make_unique<FoxgloveServer>(*hub, options);
    std::string error;
    const std::string where = "ws://" + ServedAddresses::url(options.address, options.port).substr(7);
    if (!server->start(error)) {
        ofLogError(kLogName) << "cannot serve Foxglove on " << where << ": " << error << "; nothing is served";
        server.reset();
        return false;
    }
    ServedAddresses::noticeIfReachable(options.address, server->port(), !options.token.empty(), "Foxglove: ");
    std::cout << "serving Foxglove on ws://" << ServedAddresses::url(options.address, server->port()).substr(7);
    if (!options.token.empty()) std::cout << "; add ?token=<the token> to the address";
    std::cout << std::endl;
    return true;
}

void FoxgloveServing::publish(const FrameSet& frames) {
    if (!server) return;
    FoxgloveHub& messages = *hub;
    // The hub is asked about each channel while encoding; when the batch comes out empty, nothing
    // is passed on.
    auto batch = channels->encode(frames, [&messages](int channel) { return messages.wanted(channel); });
    if (!batch.empty()) messages.publish(std::move(batch));
}

void FoxgloveServing::stop() {
    // The server goes before the hub it refers to. A second call finds no server and does nothing,
    // so the destructor may follow an explicit stop.
    if (server) server->stop();
    server.reset();
}
