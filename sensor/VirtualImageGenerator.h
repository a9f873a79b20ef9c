#pragma once
// The virtual sensor's colour node: the synthetic scene's colours in RGB24, YUV422
// (U Y V Y) or 8-bit greyscale.
#include "CameraRig.h"
#include "PacedMapGenerator.h"

namespace VirtualSensor {

class VirtualImageGenerator : public virtual xn::ModuleImageGenerator, public PacedMapGenerator {
public:
    VirtualImageGenerator() = default;
    ~VirtualImageGenerator() override;

    XnUInt8* GetImageMap() override;
    XnBool IsPixelFormatSupported(XnPixelFormat format) override;
    XnStatus SetPixelFormat(XnPixelFormat format) override;
    XnPixelFormat GetPixelFormat() override;
    XnStatus RegisterToPixelFormatChange(XnModuleStateChangedHandler h, void* c, XnCallbackHandle& hc) override;
    void UnregisterFromPixelFormatChange(XnCallbackHandle hc) override;

protected:
    void render(int frame, const Settings& settings, std::vector<XnUInt8>& out) override;
    std::size_t frameBytes(const Settings& settings) const override;

private:
    XnPixelFormat format = XN_PIXEL_FORMAT_RGB24;  // guarded by the base's mutex
    NodeCallbacks formatChanged;
    // The render thread's own, kept from frame to frame so that a frame allocates nothing.
    std::vector<XnUInt8> rgb;
    CameraRig::ColourScratch scratch;
};

}  // namespace VirtualSensor
