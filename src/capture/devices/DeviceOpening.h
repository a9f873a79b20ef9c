#pragma once
// Opening a configuration on one sensor of several: OpenNI's XML names node types, not
// devices, so the chosen device node is created first, under a name of ours, and every
// depth, image and IR node of the configuration is told to need it.
#include "DeviceChoice.h"
#include "core/LibraryPrivate.h"

#include <XnCppWrapper.h>

#include <string>
#include <vector>

namespace depthview DEPTHVIEW_PRIVATE {
namespace DeviceOpening {

// The instance name the chosen device node is created under.
extern const char* const kDeviceNodeName;

// The USB bus and address a creation info of the form "vendor/product@bus/address" names
// (PrimeSense's drivers write it so), into `device`; unchanged otherwise.
void readUsbPlace(DeviceDescription& device);

struct Found {
    DeviceDescription description;
    xn::NodeInfo info;
};
// Every device OpenNI lists in `context` (initialised), into `list`, which holds what
// each Found's info refers to; with `askSerials` each is created in the context and asked
// its serial. Empty with `problem` set when there is none.
std::vector<Found> find(xn::Context& context, xn::NodeInfoList& list, std::string* problem, bool askSerials);

// The index of `device` as listDevices() numbers the devices; -1 when OpenNI does not
// list it (a recording's).
int indexOf(const xn::Device& device);

// The configuration `text` with every depth, image and IR node needing kDeviceNodeName;
// empty when it cannot be read as XML.
std::string configurationOnDevice(const std::string& text);

// Initialises `context`, creates the chosen device and runs the configuration (at `path`,
// already read as `text`) on it. The status of opening; `problem` says, when no sensor
// matches, which there are.
XnStatus open(xn::Context& context, xn::ScriptNode& script, xn::EnumerationErrors& errors, const std::string& path,
              const std::string& text, const DeviceChoice& choice, std::string& problem);

}  // namespace DeviceOpening
}  // namespace depthview
