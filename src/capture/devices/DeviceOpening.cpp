/*
 * Lists the sensors OpenNI can enumerate and runs an XML configuration on a chosen one. Opening
 * picks the sensor from a listing made in a separate context, finds it again in the caller's
 * context and creates its node under a fixed instance name. It then rewrites the configuration so
 * that its stream nodes need that name, and runs the result from a temporary file. The order
 * matters: the device node has to exist before the script that refers to it runs. Both listings
 * are numbered by the same enumeration loop, which lets their indexes be compared.
 */
#include "devices/DeviceOpening.h"

#include <Poco/DOM/AutoPtr.h>
#include <Poco/DOM/DOMParser.h>
#include <Poco/DOM/DOMWriter.h>
#include <Poco/DOM/Document.h>
#include <Poco/DOM/Element.h>
#include <Poco/DOM/NodeList.h>
#include <Poco/DOM/Text.h>
#include <Poco/Exception.h>

#include <XnLog.h>

#include <cstdio>
#include <cstdlib>
#include <unistd.h>
#include <sstream>

namespace depthview {
namespace DeviceOpening {

// The extern declaration in the header gives this external linkage; a const pointer defined
// without it would be local to this source file.
const char* const kDeviceNodeName = "depthviewChosenDevice";

namespace {

// Reuses the node's existing instance, or creates the device in `context` where there is none. A
// device that cannot be created, lacks the identification capability or fails the request yields
// an empty string, so it stays in the listing with its serial unknown.
std::string serialOf(xn::Context& context, xn::NodeInfo& info) {
    xn::Device device;
    if (info.GetInstance(device) != XN_STATUS_OK || !device.IsValid()) {
        if (context.CreateProductionTree(info, device) != XN_STATUS_OK) return "";
    }
    if (!device.IsCapabilitySupported(XN_CAPABILITY_DEVICE_IDENTIFICATION)) return "";
    XnChar serial[256] = {};
    if (device.GetIdentificationCap().GetSerialNumber(serial, sizeof serial) != XN_STATUS_OK) return "";
    return serial;
}

// OpenNI's loader reads a configuration from a file only (given as text, the same
// document is refused as corrupt), so the changed one goes through a private file.
XnStatus runFromTemporaryFile(xn::Context& context, xn::ScriptNode& script, xn::EnumerationErrors& errors,
                              const std::string& text) {
    const char* directory = std::getenv("TMPDIR");
    std::string name = std::string(directory != nullptr && *directory != '\0' ? directory : "/tmp") +
                       "/depthview-configuration-XXXXXX";
    // mkstemp replaces the X's inside `name` itself, so from here on `name` is the real path that
    // the script run and the unlink use.
    const int descriptor = mkstemp(name.data());
    if (descriptor < 0) return XN_STATUS_OS_FILE_OPEN_FAILED;
    const bool written = ::write(descriptor, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    ::close(descriptor);
    // A short write counts as a failure, so OpenNI is not given a truncated document. The file is
    // removed whether or not the script ran.
    const XnStatus status =
        written ? context.RunXmlScriptFromFile(name.c_str(), script, &errors) : XnStatus(XN_STATUS_OS_FILE_WRITE_FAILED);
    ::unlink(name.c_str());
    return status;
}

}  // namespace

void readUsbPlace(DeviceDescription& device) {
    unsigned vendor = 0, product = 0, bus = 0, address = 0;
    // Vendor and product are read as hexadecimal, bus and address as decimal, and all four must
    // convert: "1a2b/3c4d@1/5" gives bus 1 and address 5, while "1a2b/3c4d" converts only two and
    // changes nothing.
    if (std::sscanf(device.creationInfo.c_str(), "%x/%x@%u/%u", &vendor, &product, &bus, &address) == 4) {
        device.usbBus = static_cast<int>(bus);
        device.usbAddress = static_cast<int>(address);
    }
}

std::vector<Found> find(xn::Context& context, xn::NodeInfoList& list, std::string* problem, bool askSerials) {
    xn::EnumerationErrors errors;
    std::vector<Found> found;
    const XnStatus status = context.EnumerateProductionTrees(XN_NODE_TYPE_DEVICE, nullptr, list, &errors);
    if (status != XN_STATUS_OK) {
        if (problem != nullptr) {
            *problem = std::string("OpenNI finds no sensor (") + xnGetStatusString(status) +
                       "): is one plugged in, and its driver installed?";
        }
        return found;
    }
    int index = 0;
    for (xn::NodeInfoList::Iterator it = list.Begin(); it != list.End(); ++it, ++index) {
        xn::NodeInfo info = *it;
        Found one{DeviceDescription(), info};
        one.description.index = index;
        one.description.vendor = info.GetDescription().strVendor;
        one.description.name = info.GetDescription().strName;
        one.description.creationInfo = info.GetCreationInfo() != nullptr ? info.GetCreationInfo() : "";
        readUsbPlace(one.description);
        if (askSerials) one.description.serial = serialOf(context, one.info);
        found.push_back(one);
    }
    return found;
}

int indexOf(const xn::Device& device) {
    xn::Device node = device;
    if (!node.IsValid()) return -1;
    xn::NodeInfo info = node.GetInfo();
    const std::string creationInfo = info.GetCreationInfo() != nullptr ? info.GetCreationInfo() : "";
    const std::string name = info.GetDescription().strName;
    // Listed in a context of its own, as listDevices() lists them: in the capture's, the
    // device already created would be listed apart from the others.
    xn::Context fresh;
    if (fresh.Init() != XN_STATUS_OK) return -1;
    int index = -1;
    {
        xn::NodeInfoList list;
        for (const Found& each : find(fresh, list, nullptr, false)) {
            // Handles from different contexts cannot be compared, so the device is recognised by
            // its creation info and name together; without a match the index stays -1.
            if (each.description.creationInfo == creationInfo && each.description.name == name) {
                index = each.description.index;
                break;
            }
        }
    }
    fresh.Release();
    return index;
}

std::string configurationOnDevice(const std::string& text) {
    try {
        Poco::XML::DOMParser parser;
        Poco::AutoPtr<Poco::XML::Document> document = parser.parseString(text);
        Poco::AutoPtr<Poco::XML::NodeList> nodes = document->getElementsByTagName("Node");
        // The node list is live, so each "Node" element added below joins it and the length grows
        // during the loop. With one depth and one image node it goes from 2 to 4; the added
        // elements have no type attribute, so the test below skips them and the loop ends.
        for (unsigned long i = 0; i < nodes->length(); ++i) {
            auto* node = static_cast<Poco::XML::Element*>(nodes->item(i));
            const std::string type = node->getAttribute("type");
            if (type != "Depth" && type != "Image" && type != "IR") continue;
            Poco::XML::Element* query = node->getChildElement("Query");
            if (query == nullptr) {
                Poco::AutoPtr<Poco::XML::Element> made = document->createElement("Query");
                node->insertBefore(made, node->firstChild());
                // The tree holds its own reference after the insertion, so this plain pointer
                // stays valid when `made` goes out of scope.
                query = made;
            }
            Poco::AutoPtr<Poco::XML::Element> needed = document->createElement("NeededNodes");
            Poco::AutoPtr<Poco::XML::Element> name = document->createElement("Node");
            Poco::AutoPtr<Poco::XML::Text> text = document->createTextNode(kDeviceNodeName);
            name->appendChild(text);
            needed->appendChild(name);
            query->appendChild(needed);
        }
        std::ostringstream out;
        Poco::XML::DOMWriter writer;
        writer.writeNode(out, document);
        return out.str();
    } catch (const Poco::Exception&) {
        return "";
    }
}

XnStatus open(xn::Context& context, xn::ScriptNode& script, xn::EnumerationErrors& errors, const std::string& path,
              const std::string& text, const DeviceChoice& choice, std::string& problem) {
    // Serials are asked of each device in a context of their own, let go at once: a
    // device created here would stay open in this context, out of reach of another.
    std::string none;
    const std::vector<DeviceDescription> listed = listDevices(&none);
    const DeviceDescription* chosen = nullptr;
    std::string present;
    for (const DeviceDescription& each : listed) {
        // The first match wins, and the loop still runs on so that `present` names every sensor
        // for the message. `chosen` points into `listed`, which must therefore stay unchanged
        // until the end.
        if (chosen == nullptr && choice.matches(each)) chosen = &each;
        present += (present.empty() ? "" : ", ") + std::to_string(each.index) + " (serial " +
                   (each.serial.empty() ? "unknown" : each.serial) + ")";
    }
    if (chosen == nullptr) {
        problem = "there is no " + choice.describe() + ": " +
                  (listed.empty() ? none : "OpenNI finds " + std::to_string(listed.size()) + ": " + present) +
                  " (depthview --list shows them)";
        return XN_STATUS_NO_MATCH;
    }
    XnStatus status = context.Init();
    if (status != XN_STATUS_OK) return status;
    // Log settings come from the configuration at `path`, not from the rewritten copy.
    xnLogInitFromXmlFile(path.c_str());
    xn::NodeInfoList list;
    std::vector<Found> here = find(context, list, &none, false);
    for (Found& each : here) {
        // Sensors may be plugged in or removed between the two listings, so the index alone is not
        // enough: if sensor 0 has gone, the old sensor 1 now has index 0, and neither its old
        // index nor its new one selects another device by mistake.
        if (each.description.index != chosen->index || each.description.creationInfo != chosen->creationInfo) continue;
        // The name must be set before the node is created, since the rewritten configuration finds
        // the device by it.
        each.info.SetInstanceName(kDeviceNodeName);
        xn::Device device;
        status = context.CreateProductionTree(each.info, device);
        if (status != XN_STATUS_OK) return status;
        const std::string onDevice = configurationOnDevice(text);
        if (onDevice.empty()) return XN_STATUS_CORRUPT_FILE;
        return runFromTemporaryFile(context, script, errors, onDevice);
    }
    problem = "the " + choice.describe() + " went away while it was being opened";
    return XN_STATUS_NO_MATCH;
}

}  // namespace DeviceOpening
}  // namespace depthview
