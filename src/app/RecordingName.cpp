/*
 * Builds a recording name that is free in the working directory, and tells MCAP names by their
 * ending.
 */
#include "RecordingName.h"

#include <sys/stat.h>

std::string newRecordingName(std::time_t now, const std::string& extension) {
    std::tm local{};
    localtime_r(&now, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "depthview-%Y%m%d-%H%M%S", &local);
    std::string name = std::string(stamp) + extension;
    struct stat existing;
    for (int n = 2; stat(name.c_str(), &existing) == 0; ++n) name = std::string(stamp) + "-" + std::to_string(n) + extension;
    return name;
}

bool isMcapName(const std::string& path) {
    static const std::string kMcap = ".mcap";
    // The ending is case-sensitive and needs something before it: "a.mcap" passes, ".mcap" and
    // "a.MCAP" do not.
    return path.size() > kMcap.size() && path.compare(path.size() - kMcap.size(), kMcap.size(), kMcap) == 0;
}
