#pragma once
// The parts of SensorCapture whose types stay inside the library: the conversions and
// measures of the capture thread, the watch on each live stream, the set-up's state,
// the capture cycle's bookkeeping and the hand-off to the readers.
#include "SensorCapture.h"

#include "core/FramePool.h"

#include <Poco/Condition.h>
#include <Poco/Mutex.h>

#include <atomic>

#include "conversion/ColourMapConverter.h"
#include "core/LibraryPrivate.h"
#include "conversion/DepthColourMapper.h"
#include "conversion/DepthGreyConverter.h"
#include "core/StreamRate.h"
#include "core/StreamWatch.h"

struct DEPTHVIEW_PRIVATE SensorCapture::Converters {
    // Built from maxDepth at allocation; read by the capture thread only afterwards.
    depthview::DepthGreyConverter depthToGrey;
    // Capture thread only from here on.
    depthview::DepthColourMapper depthColourMapper;
    depthview::ColourMapConverter colourConverter;  // remembers the last colour problem, so it is logged once
    depthview::StreamRate depthRate, imageRate;
};

struct DEPTHVIEW_PRIVATE SensorCapture::Watches {
    depthview::StreamWatch depth, colour;
};

struct DEPTHVIEW_PRIVATE SensorCapture::Cycle {
    // The frame IDs last taken from OpenNI, so a wait that brought nothing new publishes
    // nothing; which streams have brought a frame since the last publish (arrived), and
    // which of those are converted into the back buffers, under the IDs they came with.
    XnUInt32 lastDepthFrame = 0;
    XnUInt32 lastImageFrame = 0;
    bool depthArrived = false, colourArrived = false;
    bool depthConverted = false, colourConverted = false;
    XnUInt32 backDepthFrame = 0, backImageFrame = 0;
    XnUInt64 backDepthTime = 0, backImageTime = 0;
    // Whether the back depth image holds the back frame (false: only its samples were
    // copied, as setDepthImages(false) asks).
    bool backDepthImageMade = true;
    // The timestamps of the frames that arrived since the last publish.
    XnUInt64 arrivedDepthTime = 0, arrivedColourTime = 0;
    // Whether the frame being put together goes into frame sets only (setFrameSetsOnly),
    // taken when its first stream is converted; and then the frames converted for it, from
    // the pool, until they are published.
    bool frameSetsOnly = false;
    std::shared_ptr<depthview::DepthFrame> depthFrame;
    std::shared_ptr<depthview::ColourFrame> colourFrame;
};

struct DEPTHVIEW_PRIVATE SensorCapture::HandOff {
    // Under the lock, like hasNewPixels: which textures the published frame changes, and
    // the frame IDs the front buffers hold.
    bool hasNewDepth = false;
    bool hasNewRGB = false;
    // Written under the lock with the pointers they describe; read without it.
    std::atomic<XnUInt32> frontDepthFrame{0}, frontImageFrame{0};
    XnUInt64 frontDepthTime = 0, frontImageTime = 0;  // under the lock
    // Frame sets: wanted from the first call that asks for them; the newest one under
    // the lock; waiters woken, outside the lock, by each publish and by shutdown.
    std::atomic<bool> frameSetsWanted{false};
    std::shared_ptr<const FrameSet> latestFrameSet;
    std::uint64_t frameSetsPublished = 0;
    Poco::Condition frameSetPublished;
    std::atomic<int> frameSetWaiters{0};
    // Swapped whole under its own lock, called outside it.
    Poco::FastMutex listenerMutex;
    std::shared_ptr<const std::function<void()>> framePublishedListener;
    // Buffers for frame sets, reused once no reader holds them.
    std::shared_ptr<depthview::FramePool> framePool;
    // The set the last update() took: replaced by update() under the lock, read by the
    // getters with std::atomic_load (they may be called from anywhere, under lock() too).
    std::shared_ptr<const FrameSet> shownFrameSet;
    // The colour image again with alpha (see frontRGBAPixels()), a pair exchanged with
    // the colour pair.
    ofPixels_<unsigned char> rgbaPixels[2];
    ofPixels_<unsigned char>* backRGBAPixels = nullptr;
    ofPixels_<unsigned char>* currentRGBAPixels = nullptr;
};

struct DEPTHVIEW_PRIVATE SensorCapture::Session {
    DeviceChoice deviceChoice;  // main thread, before set-up
    int deviceIndex = -1;       // as listDevices() numbers it; set by set-up
    // The error-state callback's registration, and the last state it reported (written
    // on whichever thread OpenNI calls from).
    XnCallbackHandle errorStateCallback = nullptr;
    std::atomic<XnStatus> lastErrorState{XN_STATUS_OK};
    bool shutDownDone = false;  // main thread
    bool setUpCalled = false;   // main thread
    // Set-up is done once: a second call is refused, as is a wait that no frame can end.
    // Written by the main thread's set-up, read by any thread's wait.
    enum class Stage { NotSetUp, NoStream, Capturing };
    std::atomic<Stage> stage{Stage::NotSetUp};
    // Whether a wait that returned at once has said why (once per capture).
    std::atomic<bool> saidWhyNoFrameWillCome{false};
};
