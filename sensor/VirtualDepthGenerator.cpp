/*
 * Produces the depth node's frames by drawing the synthetic scene, moving it back for the second
 * unit, optionally carrying it into the colour camera's view, then mirroring and cropping. The
 * setters change the viewpoint and cropping under the base's mutex, and render copies both at its
 * start. The base's rendering thread calls render and frameBytes, and its size checks catch a crop
 * that changes between sizing a buffer and filling it.
 */
#include "VirtualDepthGenerator.h"

#include "CameraRig.h"

#include "SyntheticScene.h"

#include <algorithm>
#include <cstring>

namespace VirtualSensor {

namespace {
constexpr int kSecondUnitFurther = 1000;  // millimetres

bool isVirtualImage(xn::ProductionNode& node) {
    // An invalid node is turned away before its description is asked for.
    if (!node.IsValid()) return false;
    const xn::NodeInfo info = node.GetInfo();  // the description is read through it
    const XnProductionNodeDescription& description = info.GetDescription();
    return description.Type == XN_NODE_TYPE_IMAGE && std::strcmp(description.strVendor, kVendor) == 0 &&
           std::strcmp(description.strName, kImageName) == 0;
}

}  // namespace

// The thread calls this class's render and uses its buffers, so it must end while both still
// exist; in the base destructor it would be too late.
VirtualDepthGenerator::~VirtualDepthGenerator() { stopRendering(); }

XnBool VirtualDepthGenerator::IsCapabilitySupported(const XnChar* capability) {
    return PacedMapGenerator::IsCapabilitySupported(capability) ||
           std::strcmp(capability, XN_CAPABILITY_ALTERNATIVE_VIEW_POINT) == 0 ||
           std::strcmp(capability, XN_CAPABILITY_CROPPING) == 0;
}

XnDepthPixel* VirtualDepthGenerator::GetDepthMap() {
    // The base stores bytes; render wrote them as depth pixels. The pointer lasts until the next
    // UpdateData.
    return reinterpret_cast<XnDepthPixel*>(const_cast<XnUInt8*>(currentData()));
}

void VirtualDepthGenerator::GetFieldOfView(XnFieldOfView& fov) {
    fov.fHFOV = CameraRig::kHorizontalFieldOfView;
    fov.fVFOV = CameraRig::kVerticalFieldOfView;
}

XnStatus VirtualDepthGenerator::RegisterToFieldOfViewChange(XnModuleStateChangedHandler h, void* c,
                                                           XnCallbackHandle& hc) {
    // The angles are constants, the same in both modes, so handlers are kept but no change is
    // raised.
    return fieldOfViewChanged.add(h, c, hc);
}
void VirtualDepthGenerator::UnregisterFromFieldOfViewChange(XnCallbackHandle hc) { fieldOfViewChanged.remove(hc); }

XnBool VirtualDepthGenerator::IsViewPointSupported(xn::ProductionNode& other) { return isVirtualImage(other); }

XnStatus VirtualDepthGenerator::SetViewPoint(xn::ProductionNode& other) {
    if (!isVirtualImage(other)) return XN_STATUS_BAD_PARAM;
    {
        std::lock_guard<std::mutex> guard(mutex);
        // The frame size does not change, so a pending frame is kept and may still show the
        // previous viewpoint.
        registered = true;
    }
    viewPointChanged.raise();
    return XN_STATUS_OK;
}

XnBool VirtualDepthGenerator::IsViewPointAs(xn::ProductionNode& other) {
    if (!isVirtualImage(other)) return FALSE;
    std::lock_guard<std::mutex> guard(mutex);
    return registered;
}

XnStatus VirtualDepthGenerator::ResetViewPoint() {
    {
        std::lock_guard<std::mutex> guard(mutex);
        registered = false;
    }
    viewPointChanged.raise();
    return XN_STATUS_OK;
}

XnStatus VirtualDepthGenerator::RegisterToViewPointChange(XnModuleStateChangedHandler h, void* c, XnCallbackHandle& hc) {
    return viewPointChanged.add(h, c, hc);
}
void VirtualDepthGenerator::UnregisterFromViewPointChange(XnCallbackHandle hc) { viewPointChanged.remove(hc); }

XnStatus VirtualDepthGenerator::SetCropping(const XnCropping& requested) {
    {
        std::lock_guard<std::mutex> guard(mutex);
        if (requested.bEnabled) {
            // Summed in 32 bits so that large 16-bit values cannot wrap round and pass. At 320 x
            // 240, offset 300 with size 20 ends at 320 and is accepted; size 21 is refused. A
            // request that turns cropping off skips these checks, as its rectangle is not used.
            const XnUInt32 right = static_cast<XnUInt32>(requested.nXOffset) + requested.nXSize;
            const XnUInt32 bottom = static_cast<XnUInt32>(requested.nYOffset) + requested.nYSize;
            if (requested.nXSize == 0 || requested.nYSize == 0 || right > settings.mode.nXRes ||
                bottom > settings.mode.nYRes) {
                return XN_STATUS_BAD_PARAM;
            }
        }
        cropping = requested;
        discardPendingLocked();
    }
    croppingChanged.raise();
    return XN_STATUS_OK;
}

XnStatus VirtualDepthGenerator::GetCropping(XnCropping& out) {
    std::lock_guard<std::mutex> guard(mutex);
    out = cropping;
    return XN_STATUS_OK;
}

XnStatus VirtualDepthGenerator::RegisterToCroppingChange(XnModuleStateChangedHandler h, void* c, XnCallbackHandle& hc) {
    return croppingChanged.add(h, c, hc);
}
void VirtualDepthGenerator::UnregisterFromCroppingChange(XnCallbackHandle hc) { croppingChanged.remove(hc); }

XnStatus VirtualDepthGenerator::GetRealProperty(const XnChar* name, XnDouble& value) const {
    if (std::strcmp(name, "DCRCDIS") != 0) return PacedMapGenerator::GetRealProperty(name, value);
    // Millimetres to centimetres: 25 becomes 2.5.
    value = CameraRig::kBaselineMillimetres / 10.0;
    return XN_STATUS_OK;
}

std::size_t VirtualDepthGenerator::frameBytes(const Settings& s) const {
    // Reads cropping without locking because the caller already holds the mutex; locking again
    // would deadlock. A full 320 x 240 frame takes 153600 bytes, a 100 x 50 crop 10000.
    const std::size_t pixels = cropping.bEnabled ? std::size_t(cropping.nXSize) * cropping.nYSize
                                                 : std::size_t(s.mode.nXRes) * s.mode.nYRes;
    return pixels * sizeof(XnDepthPixel);
}

void VirtualDepthGenerator::render(int frame, const Settings& s, std::vector<XnUInt8>& out) {
    const int w = static_cast<int>(s.mode.nXRes);
    const int h = static_cast<int>(s.mode.nYRes);
    bool inImageViewPoint;
    XnCropping crop;
    {
        std::lock_guard<std::mutex> guard(mutex);
        inImageViewPoint = registered;
        crop = cropping;
    }
    const std::size_t pixels = static_cast<std::size_t>(w) * h;
    // An uncropped frame is made in place; a cropped one whole first, then cut.
    XnDepthPixel* map;
    if (crop.bEnabled) {
        // The buffer was sized before cropping was copied above, so the two may disagree.
        // Returning leaves it undrawn, and renderLoop compares sizes again before handing a frame
        // on.
        if (out.size() != std::size_t(crop.nXSize) * crop.nYSize * sizeof(XnDepthPixel)) return;  // changed meanwhile
        full.resize(pixels);
        map = full.data();
    } else {
        if (out.size() != pixels * sizeof(XnDepthPixel)) return;
        map = reinterpret_cast<XnDepthPixel*>(out.data());
    }
    if (inImageViewPoint) {
        // Reprojection moves pixels sideways, so it reads from a buffer of its own rather than
        // from the map it fills.
        seenByDepthCamera.resize(pixels);
        SyntheticScene::renderDepth(frame, w, h, seenByDepthCamera.data());
        // Must come before reprojection, because the shift depends on depth: a surface moved from
        // 1000 to 2000 mm shifts half as far.
        farther(seenByDepthCamera.data(), pixels);
        CameraRig::reprojectIntoColourCamera(seenByDepthCamera.data(), w, h, map);
    } else {
        SyntheticScene::renderDepth(frame, w, h, map);
        farther(map, pixels);
    }
    // Reprojection needs the unmirrored view, so mirroring follows it. Cropping comes last, so its
    // rectangle refers to the mirrored picture: column 0 then shows what was column w - 1.
    if (s.mirrored) {
        for (int y = 0; y < h; ++y) std::reverse(map + static_cast<std::size_t>(y) * w, map + static_cast<std::size_t>(y) * w + w);
    }
    if (!crop.bEnabled) return;
    auto* target = reinterpret_cast<XnDepthPixel*>(out.data());
    for (int y = 0; y < crop.nYSize; ++y) {
        // Rows are packed without gaps in the target. With w = 320 and offset (10, 20), the first
        // row is copied from index 20 * 320 + 10 = 6410.
        std::memcpy(target + static_cast<std::size_t>(y) * crop.nXSize,
                    &full[static_cast<std::size_t>(crop.nYOffset + y) * w + crop.nXOffset],
                    sizeof(XnDepthPixel) * crop.nXSize);
    }
}

// The second device stands a metre further back.
void VirtualDepthGenerator::farther(XnDepthPixel* depth, std::size_t pixels) const {
    if (unit != 2) return;
    for (std::size_t i = 0; i < pixels; ++i) {
        // Zero means no reading and must stay zero, not become a surface at one metre. Sums stop
        // at the device maximum: 9500 + 1000 gives 10000.
        if (depth[i] != 0) depth[i] = static_cast<XnDepthPixel>(std::min<int>(depth[i] + kSecondUnitFurther, kDeviceMaxDepth));
    }
}

}  // namespace VirtualSensor
