/*
 * Tells a configuration from a recording by extension first, then by the first non-space character
 * of a regular file.
 */
#include "SourceKind.h"

#include "core/FileExtension.h"

#include <sys/stat.h>

#include <cctype>
#include <fstream>

SourceKind depthview::sourceKindOf(const std::string& path) {
    const std::string extension = depthview::lowercaseExtension(path);
    if (extension == ".xml") return SourceKind::Configuration;
    if (extension == ".oni") return SourceKind::Recording;
    struct stat info;
    if (stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return SourceKind::Recording;
    std::ifstream file(path, std::ios::binary);
    char c = 0;
    while (file.get(c) && std::isspace(static_cast<unsigned char>(c))) {
    }
    // A file that cannot be opened, or holds only white space, leaves `file` false and counts as a
    // recording.
    return file && c == '<' ? SourceKind::Configuration : SourceKind::Recording;
}
