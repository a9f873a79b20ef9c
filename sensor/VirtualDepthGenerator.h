#pragma once
// The virtual sensor's depth node: the synthetic scene in millimetres, a device maximum
// of 10000, a field of view, cropping, and the viewpoint of the virtual image node. In
// that viewpoint each pixel is carried into the colour camera's view by its own depth
// (CameraRig: near things move more), and what only the colour camera sees has no reading.
#include "PacedMapGenerator.h"

namespace VirtualSensor {

class VirtualDepthGenerator : public virtual xn::ModuleDepthGenerator,
                              public PacedMapGenerator,
                              public virtual xn::ModuleAlternativeViewPointInterface,
                              public virtual xn::ModuleCroppingInterface {
public:
    static constexpr XnDepthPixel kDeviceMaxDepth = 10000;

    VirtualDepthGenerator() = default;
    ~VirtualDepthGenerator() override;

    XnBool IsCapabilitySupported(const XnChar* capability) override;
    // "DCRCDIS": the distance from the depth camera to the colour camera, in centimetres,
    // as PrimeSense sensors report it.
    XnStatus GetRealProperty(const XnChar* name, XnDouble& value) const override;

    XnDepthPixel* GetDepthMap() override;
    XnDepthPixel GetDeviceMaxDepth() override { return kDeviceMaxDepth; }
    void GetFieldOfView(XnFieldOfView& fov) override;
    XnStatus RegisterToFieldOfViewChange(XnModuleStateChangedHandler h, void* c, XnCallbackHandle& hc) override;
    void UnregisterFromFieldOfViewChange(XnCallbackHandle hc) override;

    xn::ModuleAlternativeViewPointInterface* GetAlternativeViewPointInterface() override { return this; }
    XnBool IsViewPointSupported(xn::ProductionNode& other) override;
    XnStatus SetViewPoint(xn::ProductionNode& other) override;
    XnBool IsViewPointAs(xn::ProductionNode& other) override;
    XnStatus ResetViewPoint() override;
    XnStatus RegisterToViewPointChange(XnModuleStateChangedHandler h, void* c, XnCallbackHandle& hc) override;
    void UnregisterFromViewPointChange(XnCallbackHandle hc) override;

    xn::ModuleCroppingInterface* GetCroppingInterface() override { return this; }
    XnStatus SetCropping(const XnCropping& cropping) override;
    XnStatus GetCropping(XnCropping& cropping) override;
    XnStatus RegisterToCroppingChange(XnModuleStateChangedHandler h, void* c, XnCallbackHandle& hc) override;
    void UnregisterFromCroppingChange(XnCallbackHandle hc) override;

protected:
    void render(int frame, const Settings& settings, std::vector<XnUInt8>& out) override;
    std::size_t frameBytes(const Settings& settings) const override;

private:
    void farther(XnDepthPixel* depth, std::size_t pixels) const;

    // Guarded by the base's mutex.
    bool registered = false;
    XnCropping cropping = {FALSE, 0, 0, 0, 0};
    NodeCallbacks fieldOfViewChanged, viewPointChanged, croppingChanged;
    // The render thread's own, kept from frame to frame so that a frame allocates nothing.
    std::vector<XnDepthPixel> full, seenByDepthCamera;
};

}  // namespace VirtualSensor
