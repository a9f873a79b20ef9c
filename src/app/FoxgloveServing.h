#pragma once
// depthview --foxglove: the capture's streams served to Foxglove (see FoxgloveServer),
// beside the other headless outputs, from the same capture.
#include "SensorCapture.h"
#include "ViewerArguments.h"

#include <memory>

class FoxgloveChannels;
class FoxgloveHub;
class FoxgloveServer;

class FoxgloveServing {
public:
    explicit FoxgloveServing(const ViewerArguments& arguments);
    ~FoxgloveServing();
    // Listens and says where; false (it has said why) when the address or port refused.
    bool start(SensorCapture& capture);
    // Serialises the frame set's new streams once, for the channels somebody watches.
    void publish(const FrameSet& frames);
    void stop();

    FoxgloveServing(const FoxgloveServing&) = delete;
    FoxgloveServing& operator=(const FoxgloveServing&) = delete;

private:
    const ViewerArguments& arguments;
    std::unique_ptr<FoxgloveChannels> channels;
    std::unique_ptr<FoxgloveHub> hub;
    std::unique_ptr<FoxgloveServer> server;
};
