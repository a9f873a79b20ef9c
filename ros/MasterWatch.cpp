#include "MasterWatch.h"

#include <ofLog.h>

#include <ros/master.h>
#include <ros/this_node.h>
#include <ros/xmlrpc_manager.h>
#include <xmlrpcpp/XmlRpcClient.h>

#include <chrono>

namespace {

const std::string kLogName = "depthview_ros";
constexpr std::chrono::seconds kEvery{2};
constexpr double kCallBoundSeconds = 2.0;

// roscpp's XML-RPC client, driven for at most a bound: its own execute() waits for an
// answer without one.
class BoundedCall : public XmlRpc::XmlRpcClient {
public:
    BoundedCall() : XmlRpcClient(ros::master::getHost().c_str(), static_cast<int>(ros::master::getPort()), "/") {}
    ~BoundedCall() override { close(); }

    // True with the master's [code, message, value] answer, code 1.
    bool call(const char* method, const XmlRpc::XmlRpcValue& params, XmlRpc::XmlRpcValue& answer) {
        if (!executeNonBlock(method, params)) return false;
        _disp.work(kCallBoundSeconds);
        if (!executeCheckDone(answer) || isFault()) return false;
        return answer.getType() == XmlRpc::XmlRpcValue::TypeArray && answer.size() == 3 &&
               answer[0].getType() == XmlRpc::XmlRpcValue::TypeInt && static_cast<int>(answer[0]) == 1;
    }
};

}  // namespace

MasterWatch::MasterWatch(std::vector<Registration> topics)
    : registrations(std::move(topics)), watcher([this] { watch(); }) {}

MasterWatch::~MasterWatch() {
    {
        std::lock_guard<std::mutex> guard(mutex);
        stopping = true;
    }
    wake.notify_all();
    if (watcher.joinable()) watcher.join();
}

int MasterWatch::masterPid() {
    XmlRpc::XmlRpcValue params, answer;
    params[0] = ros::this_node::getName();
    BoundedCall master;
    if (!master.call("getPid", params, answer) || answer[2].getType() != XmlRpc::XmlRpcValue::TypeInt) return 0;
    return static_cast<int>(answer[2]);
}

std::size_t MasterWatch::registerAll() {
    std::size_t taken = 0;
    for (const Registration& each : registrations) {
        {
            std::lock_guard<std::mutex> guard(mutex);
            if (stopping) break;  // the node is ending: the rest would only hold it up
        }
        XmlRpc::XmlRpcValue params, answer;
        params[0] = ros::this_node::getName();
        params[1] = each.topic;
        params[2] = each.type;
        params[3] = ros::XMLRPCManager::instance()->getServerURI();
        BoundedCall master;
        if (master.call("registerPublisher", params, answer)) ++taken;
    }
    return taken;
}

void MasterWatch::watch() {
    const std::string uri = ros::master::getURI();
    int known = 0;           // the pid of the master the topics are registered with; 0 at first
    bool answering = true;   // at the last look
    bool registered = true;  // with the master that answers
    std::unique_lock<std::mutex> lock(mutex);
    // The first look at once, the next every kEvery.
    for (bool first = true; first || !wake.wait_for(lock, kEvery, [this] { return stopping; }); first = false) {
        lock.unlock();
        const int pid = masterPid();
        if (pid == 0) {
            if (answering) {
                ofLogWarning(kLogName) << "the ROS master at " << uri << " does not answer; subscribers already "
                                       << "connected still receive, and the node registers again once it is back";
            }
            answering = false;
        } else if (known == 0 && answering) {
            // The master the node started with; registered again in case it is already
            // another than the one roscpp advertised to.
            known = pid;
            registered = registerAll() == registrations.size();
        } else if (pid != known || !answering || !registered) {
            // Registering again with the same master (one that was suspended) does no harm.
            const std::size_t taken = registerAll();
            if (pid != known) {
                ofLogNotice(kLogName) << "the ROS master at " << uri << " has restarted; " << taken << " of "
                                      << registrations.size() << " topics registered with it again";
            } else if (!answering) {
                ofLogNotice(kLogName) << "the ROS master at " << uri << " answers again";
            }
            known = pid;
            answering = true;
            registered = taken == registrations.size();  // else tried again at the next look
        }
        lock.lock();
    }
}
