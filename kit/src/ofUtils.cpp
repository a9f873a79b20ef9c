/*
 * Finds the data folder from the executable's own location, not the working directory, and
 * resolves relative paths against it; also turns numbers into text through a stream.
 */
#include "ofUtils.h"

#include <climits>
#include <sstream>
#include <sys/stat.h>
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

bool isFolder(const std::string& path) {
    // stat follows symbolic links, so a link to a folder counts; a path that cannot be examined
    // does not.
    struct stat info;
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// "data/" beside the executable; where there is none and the executable is installed
// in a bin/ folder, the prefix's shared data (Debian's place for it: /usr/share/depthview/,
// with the editable configuration linked to /etc/depthview/).
std::string dataFolder() {
    const std::string folder = executableFolder();
    const std::string beside = folder + "/data/";
    if (isFolder(beside)) return beside;
    const std::size_t slash = folder.rfind('/');
    // For "/usr/bin" the last slash is at 4 and the rest is "/bin", so the prefix is "/usr" and
    // the candidate "/usr/share/depthview/".
    if (slash != std::string::npos && folder.compare(slash, std::string::npos, "/bin") == 0) {
        const std::string shared = folder.substr(0, slash) + "/share/depthview/";
        if (isFolder(shared)) return shared;
    }
    return beside;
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
    // Looked up on the first call and kept for the process; a data folder created later is not
    // noticed.
    static const std::string root = dataFolder();
    return root;
}

std::string ofToDataPath(const std::string& path, bool makeAbsolute) {
    const std::string& root = ofGetDataPathRoot();
    std::string resolved;
    if (path.empty()) {
        resolved = root;
    } else if (path[0] == '/' || (path.size() > 1 && path[1] == ':') || path.compare(0, root.size(), root) == 0) {
        // A path already starting with the root passes unchanged, so resolving a result again does
        // not prefix it twice.
        resolved = path;
    } else {
        // Plain joining works because each root dataFolder() returns ends in a slash.
        resolved = root + path;
    }
    if (makeAbsolute && resolved[0] != '/') resolved = currentDirectory() + "/" + resolved;
    return resolved;
}

std::string ofToString(float value) { return streamed(value); }
std::string ofToString(double value) { return streamed(value); }
std::string ofToString(int value) { return streamed(value); }
