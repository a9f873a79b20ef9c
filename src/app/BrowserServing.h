#pragma once
// depthview --serve: the capture's frames served to browsers (see FrameServer), without a
// window, until Ctrl+C, SIGTERM or a closed SSH session.
#include "FrameHub.h"
#include "FrameServer.h"
#include "SensorCapture.h"
#include "ViewerArguments.h"

#include <memory>

class BrowserServing {
public:
    explicit BrowserServing(const ViewerArguments& arguments);
    ~BrowserServing();
    // Listens and says where; false (it has said why) when the address or port refused.
    bool start();
    // Each new frame set goes to the clients as it is: nothing is copied for them.
    void publish(SensorCapture& capture, std::shared_ptr<const FrameSet> frames);
    void stop();

    BrowserServing(const BrowserServing&) = delete;
    BrowserServing& operator=(const BrowserServing&) = delete;

private:
    FrameHub hub;
    FrameServerOptions options;
    std::unique_ptr<FrameServer> server;
};
