#include "ofUtils.h"

#include <climits>
#include <sstream>
#include <unistd.h>

namespace {

std::string executableFolder() {
    char buffer[PATH_MAX];
    ssize_t length = readlink("/proc/self/exe", buffer, sizeof(buffer) - 1);
    if (length <= 0) return "";
    std::string path(buffer, static_cast<std::size_t>(length));
    std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

std::string currentDirectory() {
    char buffer[PATH_MAX];
    return getcwd(buffer, sizeof(buffer)) != nullptr ? std::string(buffer) : std::string();
}

template <typename T>
std::string streamed(T value) {
    std::ostringstream out;
    out << value;
    return out.str();
}

}  // namespace

std::string ofGetDataPathRoot() {
    static const std::string root = executableFolder() + "/data/";
    return root;
}

std::string ofToDataPath(const std::string& path, bool makeAbsolute) {
    const std::string& root = ofGetDataPathRoot();
    std::string resolved;
    if (path.empty()) {
        resolved = root;
    } else if (path[0] == '/' || (path.size() > 1 && path[1] == ':') || path.compare(0, root.size(), root) == 0) {
        resolved = path;
    } else {
        resolved = root + path;
    }
    if (makeAbsolute && resolved[0] != '/') resolved = currentDirectory() + "/" + resolved;
    return resolved;
}

std::string ofToString(float value) { return streamed(value); }
std::string ofToString(double value) { return streamed(value); }
std::string ofToString(int value) { return streamed(value); }
