#pragma once
// The node's log lines on /rosout as well as on the console, so rqt_console and the
// central computer's rosout.log see its warnings (roscpp's own logging would change the
// console's lines; the kit tells a listener of each line instead). For as long as it
// lives.
#include <ros/ros.h>

class RosoutLog {
public:
    explicit RosoutLog(ros::NodeHandle& node);
    ~RosoutLog();

    RosoutLog(const RosoutLog&) = delete;
    RosoutLog& operator=(const RosoutLog&) = delete;

private:
    ros::Publisher rosout;
};
