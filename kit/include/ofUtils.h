#pragma once
#include <string>

// Resolves a path against the data folder: "data/" beside the running executable; for
// an installed program (<prefix>/bin/NAME) without one, <prefix>/share/depthview/.
std::string ofToDataPath(const std::string& path, bool makeAbsolute = false);
// The data folder's root, ending in a separator.
std::string ofGetDataPathRoot();

// The value as the standard stream writes it by default (six significant digits).
std::string ofToString(float value);
std::string ofToString(double value);
std::string ofToString(int value);
