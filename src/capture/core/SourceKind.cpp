#include "SourceKind.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>

SourceKind sourceKindOf(const std::string& path) {
    std::string extension = std::filesystem::path(path).extension().string();
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (extension == ".xml") return SourceKind::Configuration;
    if (extension == ".oni") return SourceKind::Recording;
    struct stat info;
    if (stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return SourceKind::Recording;
    std::ifstream file(path, std::ios::binary);
    char c = 0;
    while (file.get(c) && std::isspace(static_cast<unsigned char>(c))) {
    }
    return file && c == '<' ? SourceKind::Configuration : SourceKind::Recording;
}
