#pragma once
// What the virtual depth and image generators share: the output modes (320 x 240 and
// 640 x 480 at 30 frames a second), mirroring, an error state that a test can set
// through the int property "depthview.ErrorState", and a thread that renders frame n at
// its time on the device's clock and tells OpenNI it is there. OpenNI's UpdateData then
// makes the newest rendered frame current, with ID n + 1 and timestamp n / fps: a reader
// that misses frames sees the IDs jump. While a node of the device is in an error state
// (as unplugged) no node sends frames.
#include "NodeCallbacks.h"

#include <XnModuleCppInterface.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace VirtualSensor {

constexpr const char* kVendor = "depthview";
constexpr const char* kDeviceName = "VirtualDevice";
constexpr const char* kDepthName = "VirtualDepth";
constexpr const char* kImageName = "VirtualImage";
constexpr const char* kErrorStateProperty = "depthview.ErrorState";

class PacedMapGenerator : public virtual xn::ModuleMapGenerator,
                          public virtual xn::ModuleMirrorInterface,
                          public virtual xn::ModuleErrorStateInterface {
public:
    PacedMapGenerator();
    ~PacedMapGenerator() override;
    // Which of the module's devices the node belongs to (1 or 2), before it generates:
    // the second sees the scene from a metre further back, in other colours, so the two
    // can be told apart.
    void setUnit(int deviceUnit) { unit = deviceUnit; }

    XnBool IsCapabilitySupported(const XnChar* capability) override;
    XnStatus SetIntProperty(const XnChar* name, XnUInt64 value) override;
    XnStatus GetIntProperty(const XnChar* name, XnUInt64& value) const override;
    xn::ModuleErrorStateInterface* GetErrorStateInterface() override { return this; }
    xn::ModuleMirrorInterface* GetMirrorInterface() override { return this; }

    // Generator
    XnStatus StartGenerating() override;
    XnBool IsGenerating() override;
    void StopGenerating() override;
    XnStatus RegisterToGenerationRunningChange(XnModuleStateChangedHandler h, void* c, XnCallbackHandle& hc) override;
    void UnregisterFromGenerationRunningChange(XnCallbackHandle hc) override;
    XnStatus RegisterToNewDataAvailable(XnModuleStateChangedHandler h, void* c, XnCallbackHandle& hc) override;
    void UnregisterFromNewDataAvailable(XnCallbackHandle hc) override;
    XnBool IsNewDataAvailable(XnUInt64& timestamp) override;
    XnStatus UpdateData() override;
    XnUInt32 GetDataSize() override;
    XnUInt64 GetTimestamp() override;
    XnUInt32 GetFrameID() override;

    // Map generator
    XnUInt32 GetSupportedMapOutputModesCount() override;
    XnStatus GetSupportedMapOutputModes(XnMapOutputMode modes[], XnUInt32& count) override;
    XnStatus SetMapOutputMode(const XnMapOutputMode& mode) override;
    XnStatus GetMapOutputMode(XnMapOutputMode& mode) override;
    XnStatus RegisterToMapOutputModeChange(XnModuleStateChangedHandler h, void* c, XnCallbackHandle& hc) override;
    void UnregisterFromMapOutputModeChange(XnCallbackHandle hc) override;

    // Mirror
    XnStatus SetMirror(XnBool mirror) override;
    XnBool IsMirrored() override;
    XnStatus RegisterToMirrorChange(XnModuleStateChangedHandler h, void* c, XnCallbackHandle& hc) override;
    void UnregisterFromMirrorChange(XnCallbackHandle hc) override;

    // Error state
    XnStatus GetErrorState() override;
    XnStatus RegisterToErrorStateChange(XnModuleStateChangedHandler h, void* c, XnCallbackHandle& hc) override;
    void UnregisterFromErrorStateChange(XnCallbackHandle hc) override;

protected:
    // Renders frame `frame` (counted from 0) into `out`, sized by the node; called on the
    // rendering thread with a copy of the settings taken under the lock.
    struct Settings {
        XnMapOutputMode mode;
        bool mirrored;
    };
    virtual void render(int frame, const Settings& settings, std::vector<XnUInt8>& out) = 0;
    // Bytes of one frame as the node delivers it now; called under the lock.
    virtual std::size_t frameBytes(const Settings& settings) const = 0;
    // Stops the rendering thread; each final node class calls it from its destructor,
    // before its own part of the object goes.
    void stopRendering();
    // Call after a setting that changes the frame size, with the lock held: drops a
    // rendered frame of the old size. The current frame stays as it is, because OpenNI
    // and its callers hold pointers into it until the next UpdateData.
    void discardPendingLocked();
    const XnUInt8* currentData() const { return current.data(); }

    mutable std::mutex mutex;  // guards the settings and the frame buffers below
    Settings settings{{320, 240, 30}, false};
    int unit = 1;
    NodeCallbacks modeChanged;

private:
    void renderLoop();

    std::vector<XnUInt8> current;  // the frame OpenNI reads
    std::vector<XnUInt8> pending;  // the newest rendered frame, not yet made current
    bool pendingReady = false;
    XnUInt64 pendingTimestamp = 0;  // frame n's scheduled time on the device clock, in microseconds
    XnUInt64 currentTimestamp = 0;
    XnUInt32 pendingFrameId = 0;    // n + 1: frames are numbered as the device produces them
    XnUInt32 frameId = 0;
    XnStatus errorState = XN_STATUS_OK;

    std::thread renderer;
    std::condition_variable wakeRenderer;
    bool stopRequested = false;
    bool generating = false;

    NodeCallbacks generationChanged, newData, mirrorChanged, errorStateChanged;
};

}  // namespace VirtualSensor
