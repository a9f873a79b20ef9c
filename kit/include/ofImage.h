#pragma once
// Pixels to PNG files, or to PNG bytes in memory.
#include "ofPixels.h"

#include <string>

// 8-bit pixels of 1, 3 or 4 channels (grey, RGB, RGBA). False when the file cannot be written.
bool ofSaveImage(const ofPixels_<unsigned char>& pixels, const std::string& path);
// 16-bit grey, each sample as it is (a depth map in millimetres stays exact).
bool ofSaveImage(const ofPixels_<unsigned short>& pixels, const std::string& path);
// The same PNG, as bytes in `png` (for sending over a network, say).
bool ofEncodePng(const ofPixels_<unsigned char>& pixels, std::string& png);
bool ofEncodePng(const ofPixels_<unsigned short>& pixels, std::string& png);
