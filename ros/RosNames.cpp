/*
 * Checks names and the master's address by their characters alone; nothing is looked up or
 * contacted. problem() gathers the values from the environment, lets the command line override
 * them, and passes each to its predicate, returning the first complaint. It has to run before
 * ros::init(), which would act on the same values.
 */
#include "RosNames.h"

#include <cctype>
#include <cstdlib>

namespace RosNames {

namespace {

// The cast matters: a char may be negative for bytes above 127, and the ctype functions are
// undefined for such values.
bool isLetter(char c) { return std::isalpha(static_cast<unsigned char>(c)) != 0; }
bool isWordCharacter(char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_'; }

}  // namespace

bool isName(const std::string& name) {
    if (name.empty()) return true;  // roscpp takes the empty name as the root
    if (!isLetter(name[0]) && name[0] != '/' && name[0] != '~') return false;
    for (std::size_t i = 1; i < name.size(); ++i) {
        if (!isWordCharacter(name[i]) && name[i] != '/') return false;
    }
    return true;
}

bool isBaseName(const std::string& name) {
    // No '/' is allowed anywhere, unlike in isName(): "rig/camera" is a name but not a base name.
    if (name.empty() || !isLetter(name[0])) return false;
    for (char c : name) {
        if (!isWordCharacter(c)) return false;
    }
    return true;
}

bool isFramePrefix(const std::string& prefix) { return isBaseName(prefix); }

bool isMasterUri(const std::string& uri) {
    const std::string scheme = "http://";
    if (uri.compare(0, scheme.size(), scheme) != 0) return false;
    std::string rest = uri.substr(scheme.size());
    if (!rest.empty() && rest.back() == '/') rest.pop_back();
    const std::size_t colon = rest.rfind(':');
    if (colon == std::string::npos || colon == 0 || colon + 1 == rest.size()) return false;
    for (std::size_t i = 0; i < colon; ++i) {
        if (rest[i] == '/' || std::isspace(static_cast<unsigned char>(rest[i])) != 0) return false;
    }
    long port = 0;
    for (std::size_t i = colon + 1; i < rest.size(); ++i) {
        if (std::isdigit(static_cast<unsigned char>(rest[i])) == 0) return false;
        port = port * 10 + (rest[i] - '0');
        // Checked after each digit, so a long run of digits cannot overflow port: "65536" is
        // refused at its last digit. Port 0 falls to the final test.
        if (port > 65535) return false;
    }
    return port > 0;
}

std::string problem(int argc, char** argv) {
    std::string ns, name, master;
    // The environment is read first so that the arguments below replace it; of a repeated argument
    // the last one counts.
    if (const char* given = std::getenv("ROS_NAMESPACE")) ns = given;
    if (const char* given = std::getenv("ROS_MASTER_URI")) master = given;
    bool masterFromLine = false;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        const auto take = [&](const char* prefix, std::string& value) {
            const std::string p = prefix;
            if (argument.compare(0, p.size(), p) != 0) return false;
            value = argument.substr(p.size());
            return true;
        };
        if (take("__ns:=", ns) || take("__name:=", name)) continue;
        if (take("__master:=", master)) masterFromLine = true;
    }
    if (!isName(ns)) {
        return "the namespace '" + ns + "' is not a ROS name (a letter or '/' first, then letters, digits, '_' and '/')";
    }
    // An empty name or master counts as not given and passes.
    if (!name.empty() && !isBaseName(name)) {
        return "the node name '" + name + "' is not a ROS node name (a letter first, then letters, digits and '_')";
    }
    if (!master.empty() && !isMasterUri(master)) {
        return std::string(masterFromLine ? "__master:=" : "ROS_MASTER_URI=") + master +
               " is not a master's address: give it as http://HOST:11311";
    }
    return "";
}

}  // namespace RosNames
