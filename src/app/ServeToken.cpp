/*
 * Reads the token from a file or the environment, and blanks it in the argument list. A file is
 * refused before it is opened unless it is a regular one closed to group and others.
 */
#include "ServeToken.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>

namespace ServeToken {

bool readFile(const std::string& path, std::string& token, std::string& error) {
    struct stat info;
    if (stat(path.c_str(), &info) != 0) {
        error = "cannot read the token file " + path + ": " + std::strerror(errno);
        return false;
    }
    if (!S_ISREG(info.st_mode)) {
        error = "the token file " + path + " is not a file";
        return false;
    }
    // Any permission bit for group or others refuses the file, not just reading: 0600 and 0400
    // pass, 0640 and 0610 do not.
    if ((info.st_mode & (S_IRWXG | S_IRWXO)) != 0) {
        error = "the token file " + path + " can be read by other users; make it yours alone (chmod 600 " + path + ")";
        return false;
    }
    std::ifstream in(path);
    if (!in) {
        error = "cannot read the token file " + path + ": " + std::strerror(errno);
        return false;
    }
    // getline drops only the newline, so a carriage return or blanks at the end are stripped next;
    // leading blanks stay part of the token.
    std::getline(in, token);
    while (!token.empty() && (token.back() == '\r' || token.back() == ' ' || token.back() == '\t')) token.pop_back();
    if (token.empty()) {
        error = "the token file " + path + " holds no token on its first line";
        return false;
    }
    return true;
}

std::string fromEnvironment() {
    const char* value = std::getenv("DEPTHVIEW_TOKEN");
    return value != nullptr ? value : "";
}

void hideFromProcessList(int argc, char** argv) {
    for (int i = 1; i + 1 < argc; ++i) {
        // Written in place over the same length, so the arguments must have been parsed and copied
        // before this runs.
        if (std::strcmp(argv[i], "--token") == 0) std::memset(argv[i + 1], 'x', std::strlen(argv[i + 1]));
    }
}

}  // namespace ServeToken
