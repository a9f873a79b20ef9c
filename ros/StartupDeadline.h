#pragma once
// A bound on the node's start-up calls to the ROS master. roscpp waits for the master's
// answer without a limit (poll with no timeout, inside its XML-RPC client), so a master
// that takes connections and never answers (a roscore stopped with Ctrl-Z, a stopped
// rosmaster) would hold the node for ever, in silence, and its systemd unit would never
// restart it. A watch on a thread of its own ends the process when start-up has not
// reached done() in time: status 1 and the line it was given; and, once a quit signal has
// come, status 0 if start-up has not noticed it within a second. Nothing of the sensor is
// open yet in that part of start-up, so ending the process at once loses nothing.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

class StartupDeadline {
public:
    StartupDeadline(std::chrono::milliseconds limit, std::string line, const std::atomic<int>& quitRequested);
    // Start-up's calls to the master are over; the watch ends.
    void done();
    ~StartupDeadline();

    StartupDeadline(const StartupDeadline&) = delete;
    StartupDeadline& operator=(const StartupDeadline&) = delete;

private:
    void watch(std::chrono::milliseconds limit);

    const std::string line;
    const std::atomic<int>& quit;
    std::mutex mutex;
    std::condition_variable changed;
    bool finished = false;  // under the mutex
    std::thread watcher;
};
