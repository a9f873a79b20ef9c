#pragma once
// Keeps the node known to its ROS master. roscpp registers a node's topics once, when it
// advertises them, and never again: after the master restarts (killed and started again,
// a new roscore after a crash) the node is invisible to every new subscriber for good and
// says nothing. A watch on a thread of its own asks the master's process id every two
// seconds, each call bounded (a master that takes the connection and never answers holds
// nothing); when the id changes it registers every topic with the new master (its
// existing subscribers keep their connections), and it says in a line when the master
// stops answering, comes back, and restarts.
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class MasterWatch {
public:
    struct Registration {
        std::string topic;  // resolved, as the master lists it
        std::string type;   // "sensor_msgs/Image"
    };

    explicit MasterWatch(std::vector<Registration> registrations);
    // Within one bounded call to the master (2 s).
    ~MasterWatch();

    MasterWatch(const MasterWatch&) = delete;
    MasterWatch& operator=(const MasterWatch&) = delete;

private:
    void watch();
    // The master's pid, or 0 when it does not answer within the bound.
    int masterPid();
    // How many of the topics the master took.
    std::size_t registerAll();

    const std::vector<Registration> registrations;
    std::mutex mutex;
    std::condition_variable wake;
    bool stopping = false;  // under the mutex
    std::thread watcher;
};
