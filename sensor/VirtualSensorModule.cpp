// The virtual sensor as an OpenNI module: two device nodes and, each needing one of them,
// a depth and an image node, found by ordinary node queries, so that a configuration
// with <Node type="Depth"/> and <Node type="Image"/> creates them without hardware.
#include "DeviceClock.h"
#include "VirtualDepthGenerator.h"
#include "VirtualImageGenerator.h"

#include <XnModuleCppRegistratration.h>

#include <cstring>
#include <string>
#include <type_traits>

namespace VirtualSensor {

// Each device's creation info ends in its unit, 1 or 2; its serial is made from it.
constexpr const char* kCreationInfoPrefix = "depthview-virtual-";
constexpr int kDevices = 2;

int unitOf(const XnChar* creationInfo) {
    const std::size_t prefix = std::strlen(kCreationInfoPrefix);
    if (creationInfo == nullptr || std::strncmp(creationInfo, kCreationInfoPrefix, prefix) != 0) return 1;
    return creationInfo[prefix] == '2' ? 2 : 1;
}

// The unit of the device a depth or image node needs.
int unitOfNeeded(xn::NodeInfoList* needed) {
    if (needed == nullptr) return 1;
    for (xn::NodeInfoList::Iterator it = needed->Begin(); it != needed->End(); ++it) {
        xn::NodeInfo info = *it;
        if (info.GetDescription().Type == XN_NODE_TYPE_DEVICE) return unitOf(info.GetCreationInfo());
    }
    return 1;
}

XnStatus copyOut(const std::string& text, XnChar* buffer, XnUInt32& size) {
    if (text.size() + 1 > size) return XN_STATUS_OUTPUT_BUFFER_OVERFLOW;
    std::memcpy(buffer, text.c_str(), text.size() + 1);
    size = static_cast<XnUInt32>(text.size() + 1);
    return XN_STATUS_OK;
}

// A device that tells its name and serial ("VS0001", "VS0002"), as a real sensor does.
class VirtualDevice : public virtual xn::ModuleDevice, public virtual xn::ModuleDeviceIdentificationInterface {
public:
    explicit VirtualDevice(int deviceUnit) : unit(deviceUnit) {}
    XnBool IsCapabilitySupported(const XnChar* capability) override {
        return std::strcmp(capability, XN_CAPABILITY_DEVICE_IDENTIFICATION) == 0;
    }
    xn::ModuleDeviceIdentificationInterface* GetIdentificationInterface() override { return this; }
    XnStatus GetDeviceName(XnChar* buffer, XnUInt32& size) override { return copyOut("depthview virtual sensor", buffer, size); }
    XnStatus GetVendorSpecificData(XnChar* buffer, XnUInt32& size) override { return copyOut("", buffer, size); }
    XnStatus GetSerialNumber(XnChar* buffer, XnUInt32& size) override {
        return copyOut("VS000" + std::to_string(unit), buffer, size);
    }

private:
    int unit;
};

// What the three exported node kinds share: the description, the production trees
// (each depth and image tree needs a virtual device), creation and destruction.
template <typename Node>
class ExportedNode : public xn::ModuleExportedProductionNode {
public:
    ExportedNode(XnProductionNodeType nodeType, const char* nodeName, bool needsDevice)
        : type(nodeType), name(nodeName), needsVirtualDevice(needsDevice) {}

    void GetDescription(XnProductionNodeDescription* description) override {
        description->Type = type;
        std::strncpy(description->strVendor, kVendor, XN_MAX_NAME_LENGTH - 1);
        description->strVendor[XN_MAX_NAME_LENGTH - 1] = '\0';
        std::strncpy(description->strName, name, XN_MAX_NAME_LENGTH - 1);
        description->strName[XN_MAX_NAME_LENGTH - 1] = '\0';
        description->Version = {1, 0, 0, 0};
    }

    XnStatus EnumerateProductionTrees(xn::Context& context, xn::NodeInfoList& trees,
                                      xn::EnumerationErrors* errors) override {
        XnProductionNodeDescription description;
        GetDescription(&description);
        if (!needsVirtualDevice) {
            // Unplugged as a real sensor is, no device is there to find.
            if (DeviceConnection::unplugEndsNodes() && DeviceConnection::isUnplugged()) return XN_STATUS_OK;
            for (int unit = 1; unit <= kDevices; ++unit) {
                const std::string creation = kCreationInfoPrefix + std::to_string(unit);
                const XnStatus added = trees.Add(description, creation.c_str(), nullptr);
                if (added != XN_STATUS_OK) return added;
            }
            return XN_STATUS_OK;
        }

        xn::Query query;
        query.SetVendor(kVendor);
        query.SetName(kDeviceName);
        xn::NodeInfoList devices;
        XnStatus status = context.EnumerateProductionTrees(XN_NODE_TYPE_DEVICE, &query, devices, errors);
        if (status != XN_STATUS_OK) return status;
        for (xn::NodeInfoList::Iterator it = devices.Begin(); it != devices.End(); ++it) {
            xn::NodeInfoList needed;
            status = needed.AddNodeFromAnotherList(it);
            if (status == XN_STATUS_OK) status = trees.Add(description, nullptr, &needed);
            if (status != XN_STATUS_OK) return status;
        }
        return XN_STATUS_OK;
    }

    XnStatus Create(xn::Context&, const XnChar*, const XnChar* creationInfo, xn::NodeInfoList* needed, const XnChar*,
                    xn::ModuleProductionNode** instance) override {
        *instance = make(needsVirtualDevice ? unitOfNeeded(needed) : unitOf(creationInfo));
        return XN_STATUS_OK;
    }

    void Destroy(xn::ModuleProductionNode* instance) override { delete instance; }

private:
    static xn::ModuleProductionNode* make(int unit) {
        if constexpr (std::is_same_v<Node, VirtualDevice>) {
            return new Node(unit);
        } else {
            auto* node = new Node();
            node->setUnit(unit);
            return node;
        }
    }

    XnProductionNodeType type;
    const char* name;
    bool needsVirtualDevice;
};

class ExportedVirtualDevice : public ExportedNode<VirtualDevice> {
public:
    ExportedVirtualDevice() : ExportedNode(XN_NODE_TYPE_DEVICE, kDeviceName, false) {}
};
class ExportedVirtualDepth : public ExportedNode<VirtualDepthGenerator> {
public:
    ExportedVirtualDepth() : ExportedNode(XN_NODE_TYPE_DEPTH, kDepthName, true) {}
};
class ExportedVirtualImage : public ExportedNode<VirtualImageGenerator> {
public:
    ExportedVirtualImage() : ExportedNode(XN_NODE_TYPE_IMAGE, kImageName, true) {}
};

}  // namespace VirtualSensor

using VirtualSensor::ExportedVirtualDepth;
using VirtualSensor::ExportedVirtualDevice;
using VirtualSensor::ExportedVirtualImage;

XN_EXPORT_MODULE(xn::Module)
XN_EXPORT_DEVICE(ExportedVirtualDevice)
XN_EXPORT_DEPTH(ExportedVirtualDepth)
XN_EXPORT_IMAGE(ExportedVirtualImage)
