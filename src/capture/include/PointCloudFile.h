#pragma once
// A frame set's depth as a point cloud file the usual tools open, in metres in the depth
// camera's optical frame (x right, y down, z forward; see CameraIntrinsics.h), coloured
// where the set's points are (hasColouredPoints):
//   .ply  binary little-endian PLY (MeshLab, CloudCompare, Open3D, Blender): only the
//         points with a reading;
//   .pcd  binary PCD 0.7 (PCL, Open3D): every pixel, organised (WIDTH x HEIGHT of the depth
//         map), NaN where there is no reading, colour packed in an rgb field as PCL packs it.
// The file is written under a name of its own beside `path` and renamed to it once whole,
// so a reader never sees half a file; a file at `path` is replaced.
#include "FrameSet.h"

#include <string>

namespace depthview {

// False, with `error` saying why, when the set has no depth or no camera, the name ends in
// neither .ply nor .pcd, or the file cannot be written; nothing is left at `path` then.
// `points`, where given, is the number of points written.
bool writePointCloud(const FrameSet& frames, const std::string& path, std::string& error,
                     std::size_t* points = nullptr);

}  // namespace depthview

// The names as programs have always used them; a program that defines
// DEPTHVIEW_NO_GLOBAL_NAMES before its includes keeps them to depthview::.
#ifndef DEPTHVIEW_NO_GLOBAL_NAMES
using depthview::writePointCloud;
#endif
