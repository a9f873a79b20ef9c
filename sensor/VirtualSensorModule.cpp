// The virtual sensor as an OpenNI module: a device node and, each needing that device,
// a depth and an image node, found by ordinary node queries, so that a configuration
// with <Node type="Depth"/> and <Node type="Image"/> creates them without hardware.
#include "VirtualDepthGenerator.h"
#include "VirtualImageGenerator.h"

#include <XnModuleCppRegistratration.h>

#include <cstring>

namespace VirtualSensor {

class VirtualDevice : public virtual xn::ModuleDevice {};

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
        if (!needsVirtualDevice) return trees.Add(description, nullptr, nullptr);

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

    XnStatus Create(xn::Context&, const XnChar*, const XnChar*, xn::NodeInfoList*, const XnChar*,
                    xn::ModuleProductionNode** instance) override {
        *instance = new Node();
        return XN_STATUS_OK;
    }

    void Destroy(xn::ModuleProductionNode* instance) override { delete instance; }

private:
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
