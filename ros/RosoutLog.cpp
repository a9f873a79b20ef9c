#include "RosoutLog.h"

#include <ofLog.h>

#include <rosgraph_msgs/Log.h>

namespace {

constexpr double kConnectWait = 1.0;  // seconds

std::uint8_t rosLevel(ofLogLevel level) {
    switch (level) {
        case OF_LOG_VERBOSE: return rosgraph_msgs::Log::DEBUG;
        case OF_LOG_NOTICE: return rosgraph_msgs::Log::INFO;
        case OF_LOG_WARNING: return rosgraph_msgs::Log::WARN;
        case OF_LOG_ERROR: return rosgraph_msgs::Log::ERROR;
        default: return rosgraph_msgs::Log::FATAL;
    }
}

}  // namespace

RosoutLog::RosoutLog(ros::NodeHandle& node) : rosout(node.advertise<rosgraph_msgs::Log>("/rosout", 100)) {
    // The master's rosout node connects a moment after the topic is advertised; the lines
    // of start-up (a parameter it cannot take) would go to nobody before that.
    const ros::WallTime until = ros::WallTime::now() + ros::WallDuration(kConnectWait);
    while (rosout.getNumSubscribers() == 0 && ros::WallTime::now() < until && ros::ok()) ros::WallDuration(0.01).sleep();
    ros::Publisher to = rosout;
    ofSetLogListener([to](ofLogLevel level, const std::string& module, const std::string& message) {
        if (!ros::ok() || !to) return;  // a line of the shutdown itself, or after it
        rosgraph_msgs::Log line;
        line.header.stamp = ros::Time::now();
        line.level = rosLevel(level);
        line.name = ros::this_node::getName();
        line.msg = module.empty() ? message : "[" + module + "] " + message;
        line.file = "depthview_ros";
        line.function = module;
        to.publish(line);
    });
}

RosoutLog::~RosoutLog() { ofSetLogListener(nullptr); }
