#pragma once
// c in the window with --mcap: the capture's frame sets recorded as MCAP (the ROS 2
// profile, as --record NAME.mcap writes it) on a thread of its own, so drawing never
// waits for zstd or the disk. Sets are handed over as they are published, by reference
// (no copy); at most a second of them waits, and a disk slower than that loses the
// oldest, counted. Without MCAP in the build (libzstd and Cyclone DDS), start() says so.
#include "SensorCapture.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

class WindowMcapRecording {
public:
    struct Result {
        std::uint64_t depthFrames = 0, colourFrames = 0;
        std::uint64_t dropped = 0;  // waited longer than the disk allowed
        bool kept = false;          // false: no frame came, and the file is removed
    };
    // Creates `path` and starts writing, its chunks in zstd (or `lz4`); null with the reason
    // in `error` (the file exists, say). The window's thread.
    static std::shared_ptr<WindowMcapRecording> start(SensorCapture& capture, const std::string& path, bool lz4,
                                                      std::string& error);
    ~WindowMcapRecording();
    // Any thread: a set newer than the last one offered is queued for the writer.
    void offer(std::shared_ptr<const FrameSet> frames);
    // False once a write failed (a full disk): what was written stays readable.
    bool going() const;
    // Writes what waits, then the summary, and closes the file. The window's thread.
    Result stop();

    WindowMcapRecording(const WindowMcapRecording&) = delete;
    WindowMcapRecording& operator=(const WindowMcapRecording&) = delete;
    struct Writer;
    explicit WindowMcapRecording(std::unique_ptr<Writer> writer);

private:
    std::unique_ptr<Writer> writer;
};

// Where the capture thread finds the running recording, if any: set and cleared by the
// window's thread, read by the capture thread's frame-published listener.
class McapRecordingSlot {
public:
    void set(std::shared_ptr<WindowMcapRecording> running);
    std::shared_ptr<WindowMcapRecording> get() const;

private:
    mutable std::mutex mutex;
    std::shared_ptr<WindowMcapRecording> running;
};
