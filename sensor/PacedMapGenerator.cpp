/*
 * Paces a generator node: a rendering thread waits for each frame slot on the shared device clock,
 * has the subclass draw that frame and leaves it as pending, and UpdateData then makes it current.
 * Frames pass between the thread's own buffer, pending and current by swapping, so no pixels are
 * copied here. One mutex, which is not recursive, covers the settings, buffers and flags, so
 * drawing and raising callbacks both happen with it released. The thread must be joined before
 * another can be started.
 */
#include "PacedMapGenerator.h"

#include "DeviceClock.h"

#include <algorithm>
#include <chrono>
#include <cstring>

namespace VirtualSensor {
namespace {

// The first mode matches the default settings. The supported-modes methods below write the count
// out as 2, so they must change along with this table.
const XnMapOutputMode kModes[] = {{320, 240, 30}, {640, 480, 30}};

}  // namespace

PacedMapGenerator::PacedMapGenerator() = default;

// After a subclass's own call this one finds no joinable thread and has nothing left to wait for.
PacedMapGenerator::~PacedMapGenerator() { stopRendering(); }

XnBool PacedMapGenerator::IsCapabilitySupported(const XnChar* capability) {
    return std::strcmp(capability, XN_CAPABILITY_MIRROR) == 0 || std::strcmp(capability, XN_CAPABILITY_ERROR_STATE) == 0;
}

XnStatus PacedMapGenerator::SetIntProperty(const XnChar* name, XnUInt64 value) {
    if (std::strcmp(name, kErrorStateProperty) != 0) return XN_STATUS_ERROR;
    {
        std::lock_guard<std::mutex> guard(mutex);
        const XnStatus next = static_cast<XnStatus>(value);
        // The device counts failed nodes, so only a crossing between OK and not OK is reported.
        // Going from one error code to another changes errorState but must not count this node
        // twice.
        if ((errorState == XN_STATUS_OK) != (next == XN_STATUS_OK)) DeviceConnection::nodeFailed(next != XN_STATUS_OK);
        errorState = next;
    }
    errorStateChanged.raise();
    return XN_STATUS_OK;
}

XnStatus PacedMapGenerator::GetIntProperty(const XnChar* name, XnUInt64& value) const {
    if (std::strcmp(name, kErrorStateProperty) != 0) return XN_STATUS_ERROR;
    std::lock_guard<std::mutex> guard(mutex);
    value = errorState;
    return XN_STATUS_OK;
}

XnStatus PacedMapGenerator::StartGenerating() {
    {
        std::lock_guard<std::mutex> guard(mutex);
        if (generating) return XN_STATUS_OK;
        generating = true;
        // Left true from the last stop, this would make the new thread return at its first wait.
        stopRequested = false;
        if (frameId == 0) current.assign(frameBytes(settings), 0);  // what OpenNI reads before the first frame
        // A frame left over from an earlier run must not be delivered as new.
        discardPendingLocked();
    }
    // Assigning over a thread that is still joinable would terminate the process; the generating
    // check above and the join in stopRendering prevent that.
    renderer = std::thread(&PacedMapGenerator::renderLoop, this);
    generationChanged.raise();
    return XN_STATUS_OK;
}

XnBool PacedMapGenerator::IsGenerating() {
    std::lock_guard<std::mutex> guard(mutex);
    return generating;
}

void PacedMapGenerator::StopGenerating() {
    // Joining first means that no frame can arrive once the handlers hear of the stop. The
    // destructors call stopRendering directly, so they raise nothing.
    stopRendering();
    generationChanged.raise();
}

void PacedMapGenerator::stopRendering() {
    {
        std::lock_guard<std::mutex> guard(mutex);
        // Set under the mutex so that the thread cannot check the flag and then miss the wake-up.
        // The join below needs the mutex free, because the thread takes it again on its way out.
        stopRequested = true;
        generating = false;
    }
    wakeRenderer.notify_all();
    if (renderer.joinable()) renderer.join();
}

void PacedMapGenerator::renderLoop() {
    using Clock = std::chrono::steady_clock;
    const Clock::time_point start = DeviceClock::start();
    auto periodOf = [](const Settings& s) {
        // Whole microseconds: 30 frames a second gives 33333. The fallback to 30 avoids dividing
        // by zero.
        return std::chrono::microseconds(1000000 / (s.mode.nFPS > 0 ? s.mode.nFPS : 30));
    };
    // The first frame slot from now on.
    auto slotAt = [&](Clock::time_point t, std::chrono::microseconds period) {
        // Division rounded up, so a time exactly on a slot gives that slot. With a period of
        // 33333, 50000 microseconds after the start gives 83332 / 33333 = 2, which is due at
        // 66666.
        return static_cast<long long>((t - start + period - std::chrono::microseconds(1)) / period);
    };
    Settings now;
    {
        std::lock_guard<std::mutex> guard(mutex);
        now = settings;
    }
    long long slot = slotAt(Clock::now(), periodOf(now));
    std::vector<XnUInt8> frame;
    bool lostForGood = false;
    for (;;) {
        bool unplugged;
        {
            std::unique_lock<std::mutex> lock(mutex);
            // The wait releases the mutex, so settings can change during it; they are copied only
            // afterwards, so that the frame uses the newest ones.
            const Clock::time_point due = start + slot * periodOf(settings);
            if (wakeRenderer.wait_until(lock, due, [this] { return stopRequested; })) return;
            now = settings;
            frame.resize(frameBytes(now));  // (render fills it all: no need to clear it first)
        }
        unplugged = DeviceConnection::isOffLine();  // (outside the lock: it may look at a file)
        // A real sensor's node, once its cable was pulled, stays silent for good.
        lostForGood = lostForGood || (unplugged && DeviceConnection::unplugEndsNodes() && DeviceConnection::isUnplugged());
        unplugged = unplugged || lostForGood;
        const std::chrono::microseconds period = periodOf(now);
        // An unplugged sensor sends nothing; its clock goes on, so the frames after it
        // come back with IDs that have moved on by the time that passed.
        if (!unplugged) {
            // Runs without the mutex, since a subclass may lock it inside render and readers
            // should not wait for drawing. The remainder keeps a long-running slot number within
            // an int.
            render(static_cast<int>(slot % (1LL << 30)), now, frame);
            {
                std::lock_guard<std::mutex> guard(mutex);
                // The slot is not advanced here: its time has already passed, so the loop draws
                // the same frame again at once in the new size.
                if (frame.size() != frameBytes(settings)) continue;  // settings changed meanwhile
                // Replaces an unread frame, so a slow reader gets the newest one. The old buffer
                // comes back to be reused for the next frame.
                pending.swap(frame);
                pendingReady = true;
                pendingFrameId = static_cast<XnUInt32>(slot + 1);
                // Slot 3, for example, has ID 4 and timestamp 3 * 33333 = 99999 microseconds.
                pendingTimestamp = static_cast<XnUInt64>(slot) * static_cast<XnUInt64>(period.count());
            }
            newData.raise();
        }
        // A slot missed while rendering is a frame the sensor dropped.
        slot = std::max(slot + 1, slotAt(Clock::now(), period));
    }
}

XnStatus PacedMapGenerator::RegisterToGenerationRunningChange(XnModuleStateChangedHandler h, void* c,
                                                             XnCallbackHandle& hc) {
    return generationChanged.add(h, c, hc);
}
void PacedMapGenerator::UnregisterFromGenerationRunningChange(XnCallbackHandle hc) { generationChanged.remove(hc); }
XnStatus PacedMapGenerator::RegisterToNewDataAvailable(XnModuleStateChangedHandler h, void* c, XnCallbackHandle& hc) {
    return newData.add(h, c, hc);
}
void PacedMapGenerator::UnregisterFromNewDataAvailable(XnCallbackHandle hc) { newData.remove(hc); }

XnBool PacedMapGenerator::IsNewDataAvailable(XnUInt64& timestamp) {
    std::lock_guard<std::mutex> guard(mutex);
    // With nothing pending, the caller's timestamp is left untouched.
    if (pendingReady) timestamp = pendingTimestamp;
    return pendingReady;
}

XnStatus PacedMapGenerator::UpdateData() {
    std::lock_guard<std::mutex> guard(mutex);
    if (!pendingReady) return XN_STATUS_OK;
    // The old current buffer becomes pending and will be drawn over later, which is why pointers
    // into it last only until this call. With no new frame the method returns earlier and they
    // stay good.
    current.swap(pending);
    pendingReady = false;
    currentTimestamp = pendingTimestamp;
    frameId = pendingFrameId;
    return XN_STATUS_OK;
}

XnUInt32 PacedMapGenerator::GetDataSize() {
    std::lock_guard<std::mutex> guard(mutex);
    // The size of the frame being read, which can differ from the present mode until the next
    // UpdateData.
    return static_cast<XnUInt32>(current.size());
}

XnUInt64 PacedMapGenerator::GetTimestamp() {
    std::lock_guard<std::mutex> guard(mutex);
    return currentTimestamp;
}

XnUInt32 PacedMapGenerator::GetFrameID() {
    std::lock_guard<std::mutex> guard(mutex);
    return frameId;
}

XnUInt32 PacedMapGenerator::GetSupportedMapOutputModesCount() { return 2; }

XnStatus PacedMapGenerator::GetSupportedMapOutputModes(XnMapOutputMode modes[], XnUInt32& count) {
    // On entry count is the room in the caller's array; on success it becomes the number of modes
    // written.
    if (count < 2) return XN_STATUS_OUTPUT_BUFFER_OVERFLOW;
    modes[0] = kModes[0];
    modes[1] = kModes[1];
    count = 2;
    return XN_STATUS_OK;
}

XnStatus PacedMapGenerator::SetMapOutputMode(const XnMapOutputMode& mode) {
    bool known = false;
    for (const XnMapOutputMode& m : kModes) {
        known = known || (m.nXRes == mode.nXRes && m.nYRes == mode.nYRes && m.nFPS == mode.nFPS);
    }
    if (!known) return XN_STATUS_BAD_PARAM;
    {
        std::lock_guard<std::mutex> guard(mutex);
        settings.mode = mode;
        discardPendingLocked();
    }
    modeChanged.raise();
    return XN_STATUS_OK;
}

XnStatus PacedMapGenerator::GetMapOutputMode(XnMapOutputMode& mode) {
    std::lock_guard<std::mutex> guard(mutex);
    mode = settings.mode;
    return XN_STATUS_OK;
}

XnStatus PacedMapGenerator::RegisterToMapOutputModeChange(XnModuleStateChangedHandler h, void* c, XnCallbackHandle& hc) {
    return modeChanged.add(h, c, hc);
}
void PacedMapGenerator::UnregisterFromMapOutputModeChange(XnCallbackHandle hc) { modeChanged.remove(hc); }

XnStatus PacedMapGenerator::SetMirror(XnBool mirror) {
    {
        std::lock_guard<std::mutex> guard(mutex);
        // The frame size stays the same, so a pending frame is kept and may still arrive in the
        // old orientation.
        settings.mirrored = mirror != FALSE;
    }
    mirrorChanged.raise();
    return XN_STATUS_OK;
}

XnBool PacedMapGenerator::IsMirrored() {
    std::lock_guard<std::mutex> guard(mutex);
    return settings.mirrored;
}

XnStatus PacedMapGenerator::RegisterToMirrorChange(XnModuleStateChangedHandler h, void* c, XnCallbackHandle& hc) {
    return mirrorChanged.add(h, c, hc);
}
void PacedMapGenerator::UnregisterFromMirrorChange(XnCallbackHandle hc) { mirrorChanged.remove(hc); }

XnStatus PacedMapGenerator::GetErrorState() {
    std::lock_guard<std::mutex> guard(mutex);
    // This node's own state; it stays OK when another node has taken the device off line.
    return errorState;
}

XnStatus PacedMapGenerator::RegisterToErrorStateChange(XnModuleStateChangedHandler h, void* c, XnCallbackHandle& hc) {
    return errorStateChanged.add(h, c, hc);
}
void PacedMapGenerator::UnregisterFromErrorStateChange(XnCallbackHandle hc) { errorStateChanged.remove(hc); }

void PacedMapGenerator::discardPendingLocked() {
    // Clearing keeps the vector's capacity, so the buffer can be reused.
    pending.clear();
    pendingReady = false;
}

}  // namespace VirtualSensor
