#pragma once
// Where the browser view's token comes from, besides --token T (which every user of the
// machine can read in the process list): a file only its owner can read
// (--token-file PATH), or the environment (DEPTHVIEW_TOKEN). The token is never printed.
#include <string>

namespace ServeToken {
// The first line of `path`; false with the reason in `error` when the file cannot be
// read, is readable by users other than its owner, or holds no token.
bool readFile(const std::string& path, std::string& token, std::string& error);
// DEPTHVIEW_TOKEN, or empty.
std::string fromEnvironment();
// Overwrites the value after --token in the process's own arguments, so the process list
// no longer shows it (it does for the moment before this runs).
void hideFromProcessList(int argc, char** argv);
}  // namespace ServeToken
