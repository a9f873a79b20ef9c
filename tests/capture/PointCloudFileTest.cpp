// Point cloud files, read back by Open3D (Debian's, under Debian's Python): what it finds in a .ply and a .pcd is the set's
// points, in metres, with their colours where the set has them.
#include "ConsoleCapture.h"
#include "Fixtures.h"
#include "GrabberTesting.h"

#include <PointCloudFile.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <sys/stat.h>

namespace {

// The exit status is zero only when the interpreter runs and the import succeeds, so a missing
// python3 and a missing module both give false, and the tests are skipped rather than failed.
bool haveOpen3D() { return std::system("/usr/bin/python3 -c 'import open3d' > /dev/null 2>&1") == 0; }

// `read` stays false when the reader script fails, which tells a failed read from a file with no
// points. `colours` stays empty for a listing that has coordinates alone.
struct ReadBack {
    bool read = false;
    std::vector<std::vector<double>> points;  // NaN where the file has no reading
    std::vector<std::vector<int>> colours;
};

// Runs the reader script through the shell, sends its listing to a text file beside the cloud,
// then parses one point a line: x y z, and r g b where there is colour. The path goes between
// single quotes, so it may hold spaces but not a quote.
ReadBack readWithOpen3D(const std::string& path) {
    ReadBack back;
    const std::string listing = path + ".txt";
    if (std::system(("/usr/bin/python3 '" POINT_CLOUD_READER "' '" + path + "' > '" + listing + "' 2>/dev/null").c_str()) != 0) {
        return back;
    }
    std::ifstream in(listing);
    for (std::string line; std::getline(in, line);) {
        std::istringstream fields(line);
        // Coordinates are taken as words and given to strtod, which accepts "nan"; extracting
        // straight into a double would fail on it and lose the pixels without a reading.
        std::string x, y, z;
        fields >> x >> y >> z;
        back.points.push_back({std::strtod(x.c_str(), nullptr), std::strtod(y.c_str(), nullptr), std::strtod(z.c_str(), nullptr)});
        int r, g, b;
        if (fields >> r >> g >> b) back.colours.push_back({r, g, b});
    }
    back.read = true;
    return back;
}

// A 4 x 3 depth map with two pixels without a reading, and a colour image of its size.
FrameSet smallSet(bool registered) {
    auto depth = std::make_shared<DepthFrame>();
    depth->millimetres.allocate(4, 3, OF_PIXELS_MONO);
    // The zeros at pixels 1 and 6 are the ones without a reading, which leaves 10 points of 12.
    const std::uint16_t values[12] = {1000, 0, 1200, 1300, 1400, 1500, 0, 1700, 1800, 1900, 2000, 2100};
    for (int i = 0; i < 12; ++i) depth->millimetres[i] = values[i];
    depth->intrinsics = CameraIntrinsics::fromFieldOfView(4, 3, 1.0, 0.8);
    // The colour image is attached either way; this flag alone decides whether the tests expect
    // colours in the file.
    depth->registered = registered;
    auto colour = std::make_shared<ColourFrame>();
    colour->rgb.allocate(4, 3, OF_PIXELS_RGB);
    // Every value fits a byte (the last pixel is 220, 35, 77), and from pixel 1 on the three
    // channels differ, so swapped channels would show.
    for (int i = 0; i < 12; ++i) {
        colour->rgb[3 * i] = static_cast<unsigned char>(20 * i);
        colour->rgb[3 * i + 1] = static_cast<unsigned char>(255 - 20 * i);
        colour->rgb[3 * i + 2] = static_cast<unsigned char>(7 * i);
    }
    FrameSet frames;
    frames.depth = depth;
    frames.colour = colour;
    return frames;
}

TEST(PointCloudFile, Open3DReadsThePointsAndColoursWritten) {
    if (!haveOpen3D()) GTEST_SKIP() << "needs python3-open3d (scripts/install-deps.sh --tests)";
    struct Case {
        const char* name;
        bool registered;  // coloured
    };
    for (const Case& c : {Case{"cloud.ply", false}, Case{"coloured.ply", true}, Case{"cloud.pcd", false},
                          Case{"coloured.pcd", true}}) {
        SCOPED_TRACE(c.name);
        const FrameSet frames = smallSet(c.registered);
        // The expected points come from the same frame set, so the test checks writing and reading
        // back, not the projection itself.
        const std::vector<MetricPoint> expected = pointsInMetres(frames);
        const std::string path = Fixtures::dataPath(c.name);
        std::string error;
        std::size_t written = 0;
        ASSERT_TRUE(writePointCloud(frames, path, error, &written)) << error;
        // A PCD keeps the grid, with NaN for the two pixels without a reading, hence 12 points; a
        // PLY drops them, hence 10.
        const bool organised = std::string(c.name).find(".pcd") != std::string::npos;
        EXPECT_EQ(written, organised ? 12u : 10u);
        const ReadBack back = readWithOpen3D(path);
        ASSERT_TRUE(back.read);
        // Fatal on purpose: the loop below indexes back.points by the count it expects.
        ASSERT_EQ(back.points.size(), written);
        EXPECT_EQ(back.colours.size(), c.registered ? written : 0u);
        // Position in the file, which falls behind the pixel index in a PLY: pixel 2 is point 1,
        // and pixel 7 is point 5 once both gaps are passed.
        std::size_t at = 0;
        for (std::size_t i = 0; i < expected.size(); ++i) {
            if (!organised && std::isnan(expected[i].z)) continue;  // a PLY holds the readings only
            const std::vector<double>& p = back.points[at];
            if (std::isnan(expected[i].z)) {
                EXPECT_TRUE(std::isnan(p[2])) << "pixel " << i;
            } else {
                // Open3D hands back doubles, so they are narrowed to float before being compared
                // with the set's float coordinates.
                EXPECT_FLOAT_EQ(static_cast<float>(p[0]), expected[i].x) << "pixel " << i;
                EXPECT_FLOAT_EQ(static_cast<float>(p[1]), expected[i].y) << "pixel " << i;
                EXPECT_FLOAT_EQ(static_cast<float>(p[2]), expected[i].z) << "pixel " << i;
                if (c.registered) {
                    EXPECT_EQ(back.colours[at], (std::vector<int>{expected[i].r, expected[i].g, expected[i].b})) << "pixel " << i;
                }
            }
            ++at;
        }
    }
}

// A real capture's frame set (a recording played through OpenNI) goes to a file whole.
TEST(PointCloudFile, ACapturedSetGoesToAFileThatOpen3DReads) {
    if (!haveOpen3D()) GTEST_SKIP() << "needs python3-open3d (scripts/install-deps.sh --tests)";
    RecordingSpec spec;
    spec.frameCount = 3;
    spec.depthFrame = [](int, std::vector<XnDepthPixel>& depth) {
        for (std::size_t i = 0; i < depth.size(); ++i) depth[i] = i % 4 == 0 ? 0 : 2500;  // a quarter without reading
    };
    const std::string recording = Fixtures::writeRecording("points-recording.oni", spec);
    SensorCapture capture;
    {
        ConsoleCapture quiet;
        ASSERT_TRUE(capture.setupWithFile(recording));
    }
    const std::shared_ptr<const FrameSet> frames = capture.waitForFrames(0, std::chrono::seconds(10));
    ASSERT_TRUE(frames && frames->depth);
    const std::size_t pixels = frames->depth->millimetres.getWidth() * frames->depth->millimetres.getHeight();
    const std::string path = Fixtures::dataPath("captured.ply");
    std::string error;
    std::size_t written = 0;
    ASSERT_TRUE(writePointCloud(*frames, path, error, &written)) << error;
    // Pixels 0, 4, 8 and so on have no reading, which is exactly a quarter when the count divides
    // by four: 320 x 240 gives 76800 pixels and 57600 points.
    EXPECT_EQ(written, pixels - pixels / 4);
    const ReadBack back = readWithOpen3D(path);
    ASSERT_TRUE(back.read);
    ASSERT_EQ(back.points.size(), written);
    // Pixel 0 has no reading and is left out of the PLY, so the first point is pixel 1, at 2500
    // mm.
    EXPECT_FLOAT_EQ(static_cast<float>(back.points[0][2]), 2.5f);
}

// What cannot be written says why and leaves nothing behind; a file written replaces one
// there and leaves no partial file beside it.
TEST(PointCloudFile, WhatCannotBeWrittenSaysWhyAndLeavesNothing) {
    struct Refused {
        std::string path;
        bool withDepth;
        const char* says;
    };
    const std::string folder = Fixtures::dataPath("points-refused");
    // The result is ignored because the folder may be there from an earlier run.
    mkdir(folder.c_str(), 0755);
    for (const Refused& r : {Refused{folder + "/cloud.xyz", true, "named .ply or .pcd"},
                             Refused{folder + "/no-depth.ply", false, "no depth"},
                             Refused{folder + "/no-such-folder/cloud.ply", true, "cannot write"}}) {
        SCOPED_TRACE(r.path);
        FrameSet frames = smallSet(false);
        if (!r.withDepth) frames.depth.reset();
        std::string error;
        EXPECT_FALSE(writePointCloud(frames, r.path, error));
        EXPECT_NE(error.find(r.says), std::string::npos) << error;
        // stat must fail: a refused write may not leave even an empty file under the name asked
        // for.
        struct stat info;
        EXPECT_NE(stat(r.path.c_str(), &info), 0);
    }
    const std::string replaced = folder + "/replaced.pcd";
    // The temporary stream closes at the end of this statement, so the old text is on disk before
    // the new file is written over it.
    std::ofstream(replaced) << "an older file";
    std::string error;
    ASSERT_TRUE(writePointCloud(smallSet(false), replaced, error)) << error;
    std::ifstream in(replaced);
    std::string first;
    std::getline(in, first);
    EXPECT_EQ(first, "# .PCD v0.7 - Point Cloud Data file format");
    // grep answers 0 when a name in the folder contains "part". The listing shows bare names, so
    // the folder's own path cannot match.
    EXPECT_EQ(std::system(("ls '" + folder + "' | grep -q part").c_str()) == 0, false) << "a partial file is left";
}

}  // namespace
