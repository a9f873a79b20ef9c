#pragma once
// depthview --serve: the capture's frames served to browsers (see FrameServer), without a
// window, until Ctrl+C, SIGTERM or a closed SSH session.
#include "ControlDesk.h"
#include "FrameHub.h"
#include "FrameServer.h"
#include "PageControls.h"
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
    // What the page's buttons asked for since the last call, carried out on the capture;
    // the program's thread, once a cycle.
    void carryOutControls(SensorCapture& capture);
    void stop();

    BrowserServing(const BrowserServing&) = delete;
    BrowserServing& operator=(const BrowserServing&) = delete;

private:
    FrameHub hub;
    FrameServerOptions options;
    ControlDesk desk;
    std::unique_ptr<PageControls> controls;
    std::unique_ptr<FrameServer> server;
};
