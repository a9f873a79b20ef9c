#pragma once
#include <string>

// Writes 8-bit RGBA pixels as a PNG file; bottomUp for rows as GL reads them.
bool ofWritePng(const std::string& path, const unsigned char* rgba, int width, int height, bool bottomUp);
