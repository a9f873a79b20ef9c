#pragma once
// The names and addresses roscpp takes on the command line and from the environment,
// checked before ros::init(), which aborts on a bad one (a name: an uncaught exception,
// SIGABRT; ROS_MASTER_URI: ROS_BREAK, SIGTRAP) without a line of its own.
#include <string>

namespace RosNames {

// A graph resource name as roscpp validates it: a letter, '/' or '~' first, then
// letters, digits, '_' and '/'.
bool isName(const std::string& name);
// A node's base name: a letter first, then letters, digits and '_'.
bool isBaseName(const std::string& name);
// A frame id prefix the node can build frame ids of (NAME_link, ...): as a base name.
bool isFramePrefix(const std::string& prefix);
// http://HOST:PORT, with an optional '/' at the end, as roscpp splits a master URI.
bool isMasterUri(const std::string& uri);

// What is wrong with the command line's __ns:=, __name:=, __master:= and ROS_NAMESPACE
// and ROS_MASTER_URI, as a line a user can act on; empty when nothing is.
std::string problem(int argc, char** argv);

}  // namespace RosNames
