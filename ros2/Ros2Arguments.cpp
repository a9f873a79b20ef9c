/*
 * Reads a ROS 2 style command line into a node name, a namespace and text parameters. parse() goes
 * through the arguments once, with a flag that is on between --ros-args and --, and stops at the
 * first one it cannot take; what it stored before that stays set. Names and namespaces are checked
 * before they are stored, parameter values are not.
 */
#include "Ros2Arguments.h"

#include <cctype>
#include <cstring>

bool isRosToken(const std::string& name) {
    // The cast matters: isdigit and isalnum are undefined for negative char values.
    if (name.empty() || std::isdigit(static_cast<unsigned char>(name[0]))) return false;
    for (char c : name) {
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_') return false;
    }
    return true;
}

bool isRosNamespace(const std::string& ns) {
    if (ns.empty() || ns[0] != '/') return false;
    if (ns == "/") return true;
    std::size_t start = 1;
    // `<=` lets a trailing slash be caught: for "/a/" start reaches 3, the size, and the empty
    // last part is refused.
    while (start <= ns.size()) {
        const std::size_t end = ns.find('/', start);
        const std::string part = ns.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (!isRosToken(part)) return false;
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return true;
}

bool Ros2Arguments::parse(int argc, char** argv, std::string& error) {
    bool rosArgs = false;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--help" || argument == "-h") {
            // Parsing goes on, so a bad argument after --help still returns false.
            help = true;
            continue;
        }
        if (argument == "--ros-args") {
            rosArgs = true;
            continue;
        }
        if (argument == "--") {
            rosArgs = false;
            continue;
        }
        if (!rosArgs || (argument != "-r" && argument != "-p" && argument != "--remap" && argument != "--param")) {
            error = "unknown argument '" + argument + "'";
            return false;
        }
        if (i + 1 >= argc) {
            error = argument + " needs NAME:=VALUE";
            return false;
        }
        const std::string assignment = argv[++i];
        // Splits at the first ":=", so "a:=b:=c" gives name "a" and value "b:=c". An empty value
        // is accepted, an empty name is not.
        const std::size_t at = assignment.find(":=");
        if (at == std::string::npos || at == 0) {
            error = "'" + assignment + "' is not NAME:=VALUE";
            return false;
        }
        const std::string name = assignment.substr(0, at), value = assignment.substr(at + 2);
        if (argument == "-p" || argument == "--param") {
            parameters[name] = value;
        } else if (name == "__ns") {
            // "kitchen/" becomes "/kitchen", and an empty value becomes "/", which the size test
            // keeps whole.
            std::string ns = value.empty() || value[0] != '/' ? "/" + value : value;
            while (ns.size() > 1 && ns.back() == '/') ns.pop_back();
            if (!isRosNamespace(ns)) {
                error = "'" + value + "' is not a ROS namespace (parts of letters, digits and '_', not starting with a digit)";
                return false;
            }
            nodeNamespace = ns;
        } else if (name == "__node" || name == "__name") {
            if (!isRosToken(value)) {
                error = "'" + value + "' is not a ROS node name (letters, digits and '_', not starting with a digit)";
                return false;
            }
            nodeName = value;
        } else {
            error = "the remapping '" + assignment + "' is not one this node takes (__ns, __node)";
            return false;
        }
    }
    return true;
}

std::string Ros2Arguments::parameter(const std::string& name, const std::string& fallback) const {
    const auto found = parameters.find(name);
    return found == parameters.end() ? fallback : found->second;
}
