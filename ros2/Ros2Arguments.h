#pragma once
// The command line as ROS 2 programs take it: `--ros-args` then remappings of the node's
// namespace and name (-r __ns:=/kitchen, -r __node:=kitchen_camera) and parameters
// (-p name:=value). No ROS 2 library parses it here: Debian has none.
#include <map>
#include <string>

struct Ros2Arguments {
    std::string nodeNamespace = "/";  // absolute, without a trailing '/' but for the root
    std::string nodeName = "depthview";
    std::map<std::string, std::string> parameters;
    bool help = false;

    // False with the reason in `error` for what it cannot take.
    bool parse(int argc, char** argv, std::string& error);
    // A parameter, or `fallback` when it was not given.
    std::string parameter(const std::string& name, const std::string& fallback = "") const;
};

// Whether `name` is a ROS name's token (letters, digits, underscores; not starting with a
// digit), as ROS 2 requires of each part of a namespace and of a node's name.
bool isRosToken(const std::string& name);

// Whether `ns` is an absolute ROS namespace ("/" or "/a/b", each part a token).
bool isRosNamespace(const std::string& ns);
