/*
 * Turns a frame set into a point cloud file, with the format chosen by the path's extension. The
 * whole file is built in memory as text header plus packed binary points, then written under a
 * temporary name and renamed into place. A failure before the rename therefore leaves an existing
 * file at the path as it was. The two formats treat points without depth differently, so the
 * reported count can differ for the same frames.
 */
#include "PointCloudFile.h"

#include "core/FileExtension.h"

#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <vector>

namespace {

enum class Format { Ply, Pcd, Unknown };

Format formatOf(const std::string& path) {
    const std::string extension = depthview::lowercaseExtension(path);
    if (extension == ".ply") return Format::Ply;
    if (extension == ".pcd") return Format::Pcd;
    return Format::Unknown;
}

// Both formats as written here are little-endian, as every machine depthview runs on is.
void put(std::string& out, float value) {
    char bytes[4];
    std::memcpy(bytes, &value, 4);
    out.append(bytes, 4);
}

// The body is built before the header because the header must state the vertex count, known only
// once points with a NaN z have been dropped. With 5 points of which 2 are NaN, it declares 3
// vertices.
std::string ply(const std::vector<MetricPoint>& points, bool coloured, std::size_t& written) {
    std::string body;
    written = 0;
    for (const MetricPoint& p : points) {
        if (std::isnan(p.z)) continue;
        put(body, p.x);
        put(body, p.y);
        put(body, p.z);
        // Three single bytes follow the 12 bytes of position, so a coloured vertex takes 15 bytes,
        // matching the property order in the header.
        if (coloured) body += {static_cast<char>(p.r), static_cast<char>(p.g), static_cast<char>(p.b)};
        ++written;
    }
    std::ostringstream header;
    header << "ply\nformat binary_little_endian 1.0\ncomment depthview: metres, optical frame (x right, y down, z forward)\n"
           << "element vertex " << written << "\nproperty float x\nproperty float y\nproperty float z\n"
           << (coloured ? "property uchar red\nproperty uchar green\nproperty uchar blue\n" : "") << "end_header\n";
    return header.str() + body;
}

// Points with NaN are kept here, so the cloud stays a width by height grid. The points must be in
// row order and number width times height, or the header contradicts itself.
std::string pcd(const std::vector<MetricPoint>& points, int width, int height, bool coloured, std::size_t& written) {
    std::ostringstream header;
    header << "# .PCD v0.7 - Point Cloud Data file format\nVERSION 0.7\n"
           << (coloured ? "FIELDS x y z rgb\nSIZE 4 4 4 4\nTYPE F F F F\nCOUNT 1 1 1 1\n"
                        : "FIELDS x y z\nSIZE 4 4 4\nTYPE F F F\nCOUNT 1 1 1\n")
           << "WIDTH " << width << "\nHEIGHT " << height << "\nVIEWPOINT 0 0 0 1 0 0 0\nPOINTS " << points.size()
           << "\nDATA binary\n";
    std::string out = header.str();
    for (const MetricPoint& p : points) {
        put(out, p.x);
        put(out, p.y);
        put(out, p.z);
        if (coloured) {
            // PCL's packing: 0x00RRGGBB in the bits of a float.
            const std::uint32_t packed = static_cast<std::uint32_t>(p.r) << 16 | static_cast<std::uint32_t>(p.g) << 8 | p.b;
            // The bits are copied, since a cast would convert the number instead. Red 255, green
            // 128, blue 0 packs to 0x00FF8000.
            float asFloat;
            std::memcpy(&asFloat, &packed, 4);
            put(out, asFloat);
        }
    }
    written = points.size();
    return out;
}

}  // namespace

bool depthview::writePointCloud(const FrameSet& frames, const std::string& path, std::string& error, std::size_t* points) {
    const Format format = formatOf(path);
    if (format == Format::Unknown) {
        error = path + ": a point cloud file is named .ply or .pcd";
        return false;
    }
    if (!frames.depth || frames.depth->millimetres.size() == 0) {
        error = "the frame set has no depth to write";
        return false;
    }
    if (!frames.depth->intrinsics.known()) {
        error = "the depth camera's field of view is unknown, so depth cannot be placed in metres";
        return false;
    }
    const std::vector<MetricPoint> cloud = pointsInMetres(frames);
    const bool coloured = hasColouredPoints(frames);
    std::size_t written = 0;
    const std::string content =
        format == Format::Ply ? ply(cloud, coloured, written)
                              : pcd(cloud, static_cast<int>(frames.depth->millimetres.getWidth()),
                                    static_cast<int>(frames.depth->millimetres.getHeight()), coloured, written);
    // Being in the same folder keeps the rename within one file system, and the process id keeps
    // two processes writing the same path apart.
    const std::string partial = path + ".part-" + std::to_string(getpid());
    {
        std::ofstream out(partial, std::ios::binary | std::ios::trunc);
        out.write(content.data(), static_cast<std::streamsize>(content.size()));
        // Closing flushes what is still buffered, so a disk that fills up at the last moment shows
        // in the test below.
        out.close();
        if (!out) {
            error = "cannot write " + path + ": " + std::strerror(errno);
            std::remove(partial.c_str());
            return false;
        }
    }
    if (std::rename(partial.c_str(), path.c_str()) != 0) {
        error = "cannot write " + path + ": " + std::strerror(errno);
        std::remove(partial.c_str());
        return false;
    }
    // Set only on success; the caller's count is untouched on every failure.
    if (points != nullptr) *points = written;
    return true;
}
