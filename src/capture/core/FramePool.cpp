#include "core/FramePool.h"

#include <Poco/ScopedLock.h>

namespace depthview {

namespace {
// More than a reader or two keep at once; past this a frame that comes back is freed.
constexpr std::size_t kSpareFrames = 4;
}  // namespace

template <class Frame>
std::shared_ptr<Frame> FramePool::take(std::vector<std::unique_ptr<Frame>>& spare) {
    std::unique_ptr<Frame> frame;
    {
        Poco::ScopedLock<Poco::FastMutex> guard(mutex);
        if (!spare.empty()) {
            frame = std::move(spare.back());
            spare.pop_back();
        }
    }
    if (!frame) frame = std::make_unique<Frame>();
    // The pool may be gone by the time the last reader lets go: the frame is then freed.
    std::weak_ptr<FramePool> pool = weak_from_this();
    return std::shared_ptr<Frame>(frame.release(), [pool, &spare](Frame* done) {
        if (const std::shared_ptr<FramePool> alive = pool.lock()) {
            alive->giveBack(spare, done);
        } else {
            delete done;
        }
    });
}

template <class Frame>
void FramePool::giveBack(std::vector<std::unique_ptr<Frame>>& spare, Frame* frame) {
    std::unique_ptr<Frame> owned(frame);
    Poco::ScopedLock<Poco::FastMutex> guard(mutex);
    if (spare.size() < kSpareFrames) spare.push_back(std::move(owned));
}

std::shared_ptr<DepthFrame> FramePool::depthFrame() { return take(spareDepth); }

std::shared_ptr<ColourFrame> FramePool::colourFrame() { return take(spareColour); }

}  // namespace depthview
