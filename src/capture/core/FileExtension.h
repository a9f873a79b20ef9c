#pragma once
// A file name's extension in lower case (".oni", ".xml", ".ply"), as the library tells
// files apart by name; empty where there is none.
#include "core/LibraryPrivate.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <string>

namespace depthview DEPTHVIEW_PRIVATE {

inline std::string lowercaseExtension(const std::string& path) {
    std::string extension = std::filesystem::path(path).extension().string();
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return extension;
}

}  // namespace depthview
