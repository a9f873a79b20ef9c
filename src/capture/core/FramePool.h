#pragma once
// The buffers of published frames, used again: a frame no reader holds any more comes
// back here (on whichever thread let it go) and the capture thread refills it, so a
// running capture allocates nothing per frame.
#include "FrameSet.h"
#include "core/LibraryPrivate.h"

#include <Poco/Mutex.h>

#include <memory>
#include <vector>

namespace depthview DEPTHVIEW_PRIVATE {

class FramePool : public std::enable_shared_from_this<FramePool> {
public:
    // A frame to fill: one that came back, or a new one. Capture thread.
    std::shared_ptr<DepthFrame> depthFrame();
    std::shared_ptr<ColourFrame> colourFrame();

private:
    template <class Frame>
    std::shared_ptr<Frame> take(std::vector<std::unique_ptr<Frame>>& spare);
    template <class Frame>
    void giveBack(std::vector<std::unique_ptr<Frame>>& spare, Frame* frame);

    Poco::FastMutex mutex;
    std::vector<std::unique_ptr<DepthFrame>> spareDepth;
    std::vector<std::unique_ptr<ColourFrame>> spareColour;
};

}  // namespace depthview
