#pragma once
// The handlers OpenNI registers on a node for one kind of change. Raising calls each of
// them outside the lock, so a handler may call back into the node.
#include <XnModuleInterface.h>

#include <cstdint>
#include <map>
#include <mutex>
#include <utility>
#include <vector>

class NodeCallbacks {
public:
    XnStatus add(XnModuleStateChangedHandler handler, void* cookie, XnCallbackHandle& handle) {
        std::lock_guard<std::mutex> guard(mutex);
        const std::uintptr_t id = nextId++;
        handlers[id] = {handler, cookie};
        handle = reinterpret_cast<XnCallbackHandle>(id);
        return XN_STATUS_OK;
    }
    void remove(XnCallbackHandle handle) {
        std::lock_guard<std::mutex> guard(mutex);
        handlers.erase(reinterpret_cast<std::uintptr_t>(handle));
    }
    void raise() {
        std::vector<std::pair<XnModuleStateChangedHandler, void*>> toCall;
        {
            std::lock_guard<std::mutex> guard(mutex);
            for (const auto& entry : handlers) toCall.push_back(entry.second);
        }
        for (const auto& call : toCall) call.first(call.second);
    }

private:
    std::mutex mutex;
    std::map<std::uintptr_t, std::pair<XnModuleStateChangedHandler, void*>> handlers;
    std::uintptr_t nextId = 1;
};
