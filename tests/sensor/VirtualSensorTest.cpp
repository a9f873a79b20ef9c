// The grabber on live nodes of the virtual sensor, loaded by OpenNI's own module loader
// from a private module list.
#include "ConsoleCapture.h"
#include "Fixtures.h"
#include "GrabberTesting.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <thread>
#include <chrono>
#include <fstream>
#include <iostream>
#include <sstream>

namespace {

const std::string V = "[OpenNIGrabber:verbose] ";

std::string configWith(const std::string& name, const std::string& depthConfiguration,
                       const std::string& imageConfiguration) {
    return Fixtures::writeFile(
        name, "<OpenNI><Log writeToConsole=\"false\" writeToFile=\"false\"/><ProductionNodes>"
              "<Node type=\"Depth\" name=\"Depth1\"><Configuration>" + depthConfiguration +
                  "</Configuration></Node>"
                  "<Node type=\"Image\" name=\"Image1\" stopOnError=\"false\"><Configuration>" +
                  imageConfiguration + "</Configuration></Node></ProductionNodes></OpenNI>\n");
}

const std::string kMode = "<MapOutputMode xRes=\"320\" yRes=\"240\" FPS=\"30\"/>";

class VirtualSensorTest : public ::testing::Test {
protected:
    void SetUp() override { GrabberTesting::logQuietly(); }

    // Sets up from the configuration and stops the capture thread, so the test drives
    // the cycles.
    static void setUpStopped(OpenNIGrabber& grabber, const std::string& config) {
        grabber.configFileName = config;
        grabber.useTexture = false;
        {
            ConsoleCapture quiet;
            grabber.setup();
        }
        grabber.waitForThread(true);
        ASSERT_TRUE(grabber.depthGenerator.IsValid());
    }

    // Runs cycles until both streams have published a frame after this call.
    static void readFreshFrames(OpenNIGrabber& grabber) {
        ASSERT_TRUE(GrabberTesting::readNextDepthFrame(grabber));
        ASSERT_TRUE(GrabberTesting::readNextDepthFrame(grabber));
        if (grabber.usingImage) {
            ASSERT_TRUE(GrabberTesting::readNextImageFrame(grabber));
        }
    }

    static std::vector<unsigned char> depthPixel(OpenNIGrabber& grabber, int x, int y) {
        const auto& px = grabber.getDepthPixels();
        const std::size_t at = (static_cast<std::size_t>(y) * grabber.width + x) * 4;
        return {px[at], px[at + 1], px[at + 2], px[at + 3]};
    }
    static std::vector<unsigned char> colourPixel(OpenNIGrabber& grabber, int x, int y) {
        const auto& px = grabber.getRGBPixels();
        const std::size_t at = (static_cast<std::size_t>(y) * px.getWidth() + x) * 3;
        return {px[at], px[at + 1], px[at + 2]};
    }
};

using Px = std::vector<unsigned char>;

TEST_F(VirtualSensorTest, TheShippedConfigurationSetsUpDepthColourAndTheDevice) {
    std::ifstream shipped(DEPTHVIEW_SENSOR_CONFIG);
    std::stringstream content;
    content << shipped.rdbuf();
    const std::string config = Fixtures::writeFile("shipped-config.xml", content.str());

    GrabberTesting::logVerbose();
    OpenNIGrabber grabber;
    grabber.configFileName = config;
    grabber.useTexture = false;
    ConsoleCapture capture;
    grabber.setup();
    grabber.waitForThread(true);
    capture.stop();
    GrabberTesting::logQuietly();
    const auto lines = capture.outLines();
    EXPECT_EQ(lines.at(1), V + "OpenNIGrabber::setup OK : " + config);
    EXPECT_EQ(linesStartingWith(lines, V + "Creating depth generator").size(), 1u);
    EXPECT_EQ(linesStartingWith(lines, V + "Creating image generator").size(), 1u);
    EXPECT_EQ(linesStartingWith(lines, V + "Creating device").size(), 1u);
    EXPECT_TRUE(grabber.usingDepth && grabber.usingImage);
    EXPECT_EQ(grabber.width, 320);
    EXPECT_EQ(grabber.height, 240);
    EXPECT_EQ(grabber.maxDepth, 10000.0f);

    readFreshFrames(grabber);
    EXPECT_GT(grabber.depthMetaData.FrameID(), 1u);  // frames counted from 1
    EXPECT_EQ(depthPixel(grabber, 160, 5), (Px{102, 102, 102, 255}));  // the wall at 4000 mm
    EXPECT_EQ(grabber.getDistanceAt(160, 5), 4000.0f);
    EXPECT_EQ(colourPixel(grabber, 160, 5), (Px{180, 190, 210}));
}

// Where an object's edge is in one row: the first and last column (from `from` to `to`)
// whose depth is `depth`, or whose colour is `colour`.
struct Edges {
    int first = -1, last = -1;
};

Edges depthEdges(OpenNIGrabber& grabber, int y, int from, int to, float depth) {
    Edges e;
    for (int x = from; x < to; ++x) {
        if (grabber.getDistanceAt(x, y) != depth) continue;
        if (e.first < 0) e.first = x;
        e.last = x;
    }
    return e;
}

// The colour camera sits 25 mm beside the depth camera: unregistered, near things (the
// box at 2000 mm) are further off in colour than far ones (the hole in the wall at 4000
// mm); registered, depth is carried into the colour camera's view and the edges of both
// line up within a pixel.
TEST_F(VirtualSensorTest, RegistrationLinesDepthUpWithColourAtEveryDepth) {
    OpenNIGrabber grabber;
    setUpStopped(grabber, configWith("registration.xml", kMode, kMode));
    ASSERT_TRUE(grabber.depthGenerator.IsCapabilitySupported("AlternativeViewPoint"));
    auto registered = [&] { return grabber.depthGenerator.GetAlternativeViewPointCap().IsViewPointAs(grabber.imageGenerator); };
    auto colourEdges = [&](int y, int from, int to, Px colour) {
        Edges e;
        for (int x = from; x < to; ++x) {
            if (colourPixel(grabber, x, y) != colour) continue;
            if (e.first < 0) e.first = x;
            e.last = x;
        }
        return e;
    };
    // The largest distance between an edge in depth and the same edge in colour, over the
    // box's sides (row 120) and the hole's (row 48), in a frame both streams share.
    auto worstOffset = [&] {
        for (int i = 0; i < 100; ++i) {
            readFreshFrames(grabber);
            if (grabber.getDepthFrameID() == grabber.getRGBFrameID()) break;
        }
        EXPECT_EQ(grabber.getDepthFrameID(), grabber.getRGBFrameID());
        const Edges boxDepth = depthEdges(grabber, 120, 0, 320, 2000.0f);
        const Edges boxColour = colourEdges(120, 0, 320, Px{200, 40, 40});
        const Edges holeDepth = depthEdges(grabber, 48, 0, 100, 0.0f);
        const Edges holeColour = colourEdges(48, 0, 100, Px{30, 30, 40});
        EXPECT_GE(boxDepth.first, 0);
        EXPECT_GE(holeDepth.first, 0);
        std::vector<int> offsets = {std::abs(boxDepth.first - boxColour.first), std::abs(boxDepth.last - boxColour.last),
                                    std::abs(holeDepth.first - holeColour.first),
                                    std::abs(holeDepth.last - holeColour.last)};
        return std::make_pair(*std::max_element(offsets.begin(), offsets.begin() + 2),
                              *std::max_element(offsets.begin() + 2, offsets.end()));
    };
    EXPECT_FALSE(registered());
    const auto [boxOff, holeOff] = worstOffset();
    EXPECT_GE(boxOff, 3) << "the box at 2000 mm is about 3.6 pixels off unregistered";
    EXPECT_GE(holeOff, 2) << "the wall at 4000 mm is about 1.8 pixels off";
    EXPECT_GT(boxOff, holeOff) << "near things shift more";

    ConsoleCapture capture;
    grabber.toggleRegistration();  // on
    EXPECT_TRUE(registered());
    const auto [boxOn, holeOn] = worstOffset();
    EXPECT_LE(boxOn, 1);
    EXPECT_LE(holeOn, 1);
    grabber.toggleRegistration();  // off again: the starting viewpoint
    EXPECT_FALSE(registered());
    EXPECT_GE(worstOffset().first, 3);
    grabber.registerDepthToImage();
    grabber.registerDepthToImage();  // asked again while on
    EXPECT_TRUE(registered());
    grabber.unregisterDepthToImage();
    grabber.unregisterDepthToImage();  // reset while already off
    EXPECT_FALSE(registered());
    EXPECT_EQ(capture.out(), "");  // registration logs nothing
}

TEST_F(VirtualSensorTest, AnErrorStateOfTheNodeReachesTheHandlerOnce) {
    OpenNIGrabber grabber;
    setUpStopped(grabber, configWith("error-state.xml", kMode, kMode));
    GrabberTesting::logVerbose();
    {
        ConsoleCapture capture;
        ASSERT_EQ(grabber.depthGenerator.SetIntProperty("depthview.ErrorState", XN_STATUS_DEVICE_NOT_CONNECTED),
                  XN_STATUS_OK);
        EXPECT_EQ(capture.out(), V + "OpenNIGrabber::onErrorStateChanged" +
                                     xnGetStatusString(XN_STATUS_DEVICE_NOT_CONNECTED) + "\n");
    }
    {
        ConsoleCapture capture;
        ASSERT_EQ(grabber.depthGenerator.SetIntProperty("depthview.ErrorState", XN_STATUS_OK), XN_STATUS_OK);
        EXPECT_EQ(capture.out(), V + "OpenNIGrabber::onErrorStateChanged recovered\n");
    }
    GrabberTesting::logQuietly();
}

// Frames are numbered as the sensor makes them and stamped with their scheduled time: a
// reader that misses frames sees the IDs jump, and stopping and starting keeps the clock
// (and the scene, which follows the frame number).
TEST_F(VirtualSensorTest, FrameIdsAndTimestampsFollowTheDeviceClock) {
    OpenNIGrabber grabber;
    setUpStopped(grabber, configWith("clock.xml", kMode, kMode));
    constexpr XnUInt64 kPeriod = 1000000 / 30;
    auto nextDepth = [&] {
        EXPECT_TRUE(GrabberTesting::readNextDepthFrame(grabber));
        return std::make_pair(grabber.depthMetaData.FrameID(), grabber.depthMetaData.Timestamp());
    };
    const auto [firstId, firstTime] = nextDepth();
    EXPECT_EQ(firstTime, (firstId - 1) * kPeriod);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));  // about nine frames go by unread
    const auto [laterId, laterTime] = nextDepth();
    EXPECT_GE(laterId - firstId, 5u) << "missed frames leave a gap in the IDs";
    EXPECT_EQ(laterTime - firstTime, (laterId - firstId) * kPeriod) << "timestamps are the frames' scheduled times";

    grabber.depthGenerator.StopGenerating();
    grabber.imageGenerator.StopGenerating();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    grabber.depthGenerator.StartGenerating();
    grabber.imageGenerator.StartGenerating();
    const auto [afterId, afterTime] = nextDepth();
    EXPECT_GE(afterId - laterId, 8u) << "the clock ran on while stopped";
    EXPECT_EQ(afterTime, (afterId - 1) * kPeriod) << "no new clock at the start";
    ASSERT_TRUE(GrabberTesting::readNextImageFrame(grabber));
    const XnUInt32 colourId = grabber.imageMetaData.FrameID();
    EXPECT_EQ(grabber.imageMetaData.Timestamp(), (colourId - 1) * kPeriod);
    const XnUInt32 depthAfter = nextDepth().first;
    // One clock for both: colour's ran on while stopped too, and a colour frame is not
    // ahead of the depth frame read after it (however long the reads took: colour may lag).
    EXPECT_GT(colourId, laterId) << "depth and colour keep in step";
    EXPECT_LE(colourId, depthAfter + 1) << "depth and colour keep in step";
}

// Unplugged (error state "device not connected"), the sensor sends nothing: the grabber
// logs it once, publishes nothing, does not spin, and after two quiet seconds warns and is
// no longer ready; plugged in again, it logs that it recovered and frames come again,
// with IDs moved on by the time that passed.
TEST_F(VirtualSensorTest, AnUnpluggedSensorStopsAndResumes) {
    OpenNIGrabber grabber;
    grabber.configFileName = configWith("unplugged.xml", kMode, kMode);
    grabber.useTexture = false;
    GrabberTesting::logVerbose();
    ConsoleCapture capture;
    ASSERT_TRUE(grabber.setup());
    // The frame IDs are those of the frame update() took, as an application reads them.
    auto waitForNewFrame = [&](XnUInt32 after) {
        for (int i = 0; i < 300 && (grabber.update(), grabber.getDepthFrameID()) <= after; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return grabber.getDepthFrameID() > after;
    };
    ASSERT_TRUE(waitForNewFrame(0));
    // The device goes off line as a whole: no colour either.
    ASSERT_EQ(grabber.depthGenerator.SetIntProperty("depthview.ErrorState", XN_STATUS_DEVICE_NOT_CONNECTED),
              XN_STATUS_OK);
    // A frame already on its way may still land: wait until the front frame stays put.
    XnUInt32 unpluggedAt = grabber.getDepthFrameID();
    for (int i = 0; i < 20; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        grabber.update();
        if (grabber.getDepthFrameID() == unpluggedAt) break;
        unpluggedAt = grabber.getDepthFrameID();
    }
    grabber.update();
    timespec before, after;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &before);
    std::this_thread::sleep_for(std::chrono::milliseconds(2500));
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &after);
    const double cpu = (after.tv_sec - before.tv_sec) + (after.tv_nsec - before.tv_nsec) / 1e9;
    const XnUInt32 colourAt = grabber.getRGBFrameID();
    EXPECT_EQ(grabber.getDepthFrameID(), unpluggedAt) << "no frames while unplugged";
    grabber.update();
    EXPECT_FALSE(grabber.isFrameNew);
    EXPECT_FALSE(grabber.isReady());
    EXPECT_EQ(grabber.getRGBFrameID(), colourAt);
    EXPECT_LT(cpu, 0.6) << "the capture thread spins while the sensor is gone";

    ASSERT_EQ(grabber.depthGenerator.SetIntProperty("depthview.ErrorState", XN_STATUS_OK), XN_STATUS_OK);
    // The first frame out may be a depth frame that arrived just before the unplugging and
    // waited for its colour; a frame made after it follows.
    ASSERT_TRUE(waitForNewFrame(unpluggedAt)) << "frames come again";
    ASSERT_TRUE(waitForNewFrame(unpluggedAt + 2)) << "frames made after the sensor came back";
    EXPECT_GE(grabber.getDepthFrameID() - unpluggedAt, 25u) << "the IDs moved on with the clock";
    bool fresh = false;
    for (int i = 0; i < 300 && !fresh; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        grabber.update();
        fresh = grabber.isFrameNew;
    }
    EXPECT_TRUE(fresh) << "update() takes new frames again";
    // Colour comes back too: a frame made after the unplugging (its ID has jumped), not one
    // that was still on its way when it happened.
    for (int i = 0; i < 300 && (grabber.update(), grabber.getRGBFrameID()) <= colourAt + 10; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    grabber.update();  // where the grabber notices both streams deliver again
    EXPECT_GT(grabber.getRGBFrameID(), colourAt + 10);
    EXPECT_TRUE(grabber.isReady());
    grabber.waitForThread(true);
    capture.stop();
    if (HasFailure()) std::cout << capture.out();  // the failures above went to the captured console
    const std::string W = "[OpenNIGrabber:warning] ", N = "[OpenNIGrabber:notice] ";
    const auto quiet = linesStartingWith(capture.outLines(), W + "no new ");
    const std::vector<std::string> expectedQuiet = {W + "no new depth frame for 2 s; the picture stays as it was",
                                                    W + "no new colour frame for 2 s; the picture stays as it was"};
    EXPECT_EQ(quiet, expectedQuiet) << capture.out();
    const auto again = linesStartingWith(capture.outLines(), N);
    const std::vector<std::string> expectedAgain = {N + "depth frames come again", N + "colour frames come again"};
    EXPECT_EQ(again, expectedAgain) << capture.out();
    const auto errors = linesStartingWith(capture.outLines(), V + "OpenNIGrabber::onErrorStateChanged");
    const std::vector<std::string> expected = {
        V + "OpenNIGrabber::onErrorStateChanged" + xnGetStatusString(XN_STATUS_DEVICE_NOT_CONNECTED),
        V + "OpenNIGrabber::onErrorStateChanged recovered"};
    EXPECT_EQ(errors, expected) << capture.out();
    GrabberTesting::logQuietly();
}

TEST_F(VirtualSensorTest, ACroppedOrLargerMapStaysInsideEveryStore) {
    OpenNIGrabber grabber;
    setUpStopped(grabber, configWith("cropping.xml", kMode, kMode));
    const XnCropping crop = {TRUE, 100, 50, 80, 60};
    ASSERT_EQ(grabber.depthGenerator.GetCroppingCap().SetCropping(crop), XN_STATUS_OK);
    readFreshFrames(grabber);
    ASSERT_EQ(grabber.depthMetaData.XRes(), 80u);
    ASSERT_EQ(grabber.depthMetaData.XOffset(), 100u);
    ASSERT_EQ(grabber.depthMetaData.YOffset(), 50u);
    EXPECT_EQ(grabber.getDepthPixels().size(), 320u * 240 * 4);
    EXPECT_EQ(grabber.getDistanceAt(120, 55), 4000.0f);  // inside the crop, at its place
    EXPECT_EQ(depthPixel(grabber, 120, 55), (Px{102, 102, 102, 255}));
    EXPECT_EQ(grabber.getDistanceAt(99, 55), 0.0f);       // outside it: no reading
    EXPECT_EQ(grabber.getDistanceAt(180, 55), 0.0f);
    EXPECT_EQ(depthPixel(grabber, 10, 10), (Px{0, 0, 0, 0}));
    grabber.update();
    const auto& vertices = grabber.getPointCloud().getVertices();
    ASSERT_EQ(vertices.size(), 76800u);
    EXPECT_EQ(vertices[55 * 320 + 120].z, 0.4f);
    EXPECT_EQ(vertices[55 * 320 + 99].z, 0.0f);

    // A 640 x 480 map into the 320 x 240 stores: clipped, never written past them.
    ASSERT_EQ(grabber.depthGenerator.GetCroppingCap().SetCropping({FALSE, 0, 0, 0, 0}), XN_STATUS_OK);
    XnMapOutputMode vga = {640, 480, 30};
    ASSERT_EQ(grabber.depthGenerator.SetMapOutputMode(vga), XN_STATUS_OK);
    readFreshFrames(grabber);
    grabber.update();  // the distances are the taken frame's
    EXPECT_EQ(grabber.depthMetaData.XRes(), 640u);
    EXPECT_EQ(grabber.getDistanceAt(160, 5), 4000.0f);
    EXPECT_EQ(grabber.getDepthPixels().size(), 320u * 240 * 4);
}

TEST_F(VirtualSensorTest, ACropInTheConfigurationKeepsTheFullFrameSize) {
    // The shipped configuration with the depth node cropped from the start: the stores
    // are the sensor's full 320 x 240, the crop lands at its offset, colour is untouched.
    std::ifstream shipped(DEPTHVIEW_SENSOR_CONFIG);
    std::stringstream text;
    text << shipped.rdbuf();
    std::string config = text.str();
    const std::string mirror = "<Mirror on=\"true\"/>";
    const std::size_t depthMirror = config.find(mirror);
    ASSERT_NE(depthMirror, std::string::npos);
    config.insert(depthMirror + mirror.size(),
                  "<Cropping enabled=\"true\" xOffset=\"100\" yOffset=\"50\" xSize=\"160\" ySize=\"120\"/>");
    OpenNIGrabber grabber;
    setUpStopped(grabber, Fixtures::writeFile("shipped-cropped.xml", config));
    EXPECT_EQ(grabber.width, 320);
    EXPECT_EQ(grabber.height, 240);
    EXPECT_EQ(grabber.rgbWidth, 320);
    EXPECT_EQ(grabber.rgbHeight, 240);
    readFreshFrames(grabber);
    ASSERT_EQ(grabber.depthMetaData.XRes(), 160u);
    EXPECT_EQ(grabber.getDepthPixels().getWidth(), 320);
    EXPECT_EQ(grabber.getDistanceAt(120, 55), 4000.0f);
    EXPECT_EQ(grabber.getDistanceAt(99, 55), 0.0f);
    EXPECT_EQ(grabber.getDistanceAt(120, 49), 0.0f);
    EXPECT_EQ(grabber.getRGBPixels().getWidth(), 320);
}

TEST_F(VirtualSensorTest, YuvAndGreyscaleColourAreConverted) {
    struct Case {
        const char* format;
        Px wall;  // the wall is (180, 190, 210) in RGB
        int tolerance;
    };
    const Case cases[] = {{"RGB24", {180, 190, 210}, 0}, {"YUV422", {180, 190, 210}, 2}, {"Grayscale8", {189, 189, 189}, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        OpenNIGrabber grabber;
        setUpStopped(grabber, configWith(std::string("colour-") + c.format + ".xml", kMode,
                                         kMode + "<PixelFormat>" + c.format + "</PixelFormat>"));
        ConsoleCapture capture;
        readFreshFrames(grabber);
        capture.stop();
        EXPECT_EQ(capture.err(), "");
        const Px wall = colourPixel(grabber, 160, 5);
        for (int i = 0; i < 3; ++i) EXPECT_NEAR(wall[i], c.wall[i], c.tolerance) << i;
    }
}

}  // namespace

int main(int argc, char** argv) {
    // The private module list that holds the virtual sensor; set before OpenNI starts.
    setenv("OPEN_NI_INSTALL_PATH", VIRTUAL_SENSOR_INSTALL_PATH, 1);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

namespace {

// The virtual sensor reports its field of view (about 58 by 45 degrees): each stream's
// camera follows from it at the stream's size. Its wall at 4000 mm comes out as points 4.0 m
// away, as wide as the field of view is at that distance; with registration on, each
// point carries the colour of its pixel in the colour image.
TEST_F(VirtualSensorTest, FrameSetsGiveTheCameraAndPointsInMetres) {
    OpenNIGrabber grabber;
    grabber.configFileName = configWith("metric.xml", kMode, "<MapOutputMode xRes=\"640\" yRes=\"480\" FPS=\"30\"/>");
    grabber.useTexture = false;
    {
        ConsoleCapture quiet;
        ASSERT_TRUE(grabber.setup());
    }
    XnFieldOfView view;
    ASSERT_EQ(grabber.depthGenerator.GetFieldOfView(view), XN_STATUS_OK);
    const CameraIntrinsics depth = grabber.getDepthIntrinsics(), colour = grabber.getColourIntrinsics();
    ASSERT_TRUE(depth.known());
    EXPECT_NEAR(depth.fx, 160.0 / std::tan(view.fHFOV / 2), 1e-9);
    EXPECT_NEAR(depth.fy, 120.0 / std::tan(view.fVFOV / 2), 1e-9);
    EXPECT_DOUBLE_EQ(depth.cx, 159.5);
    EXPECT_DOUBLE_EQ(depth.cy, 119.5);
    EXPECT_EQ(colour.width, 640);
    EXPECT_NEAR(colour.fx, 320.0 / std::tan(view.fHFOV / 2), 1e-9);

    std::shared_ptr<const FrameSet> frames;
    for (int i = 0; i < 50 && !(frames && frames->depth && frames->colour); ++i) {
        frames = grabber.waitForFrames(frames ? frames->sequence : 0, std::chrono::seconds(2));
    }
    ASSERT_TRUE(frames && frames->depth);
    const std::vector<MetricPoint> points = pointsInMetres(*frames);
    ASSERT_EQ(points.size(), 320u * 240u);
    // The top row is wall all across (the box and the hole lie lower).
    const std::uint16_t* top = frames->depth->millimetres.getPixels();
    ASSERT_EQ(top[0], 4000);
    ASSERT_EQ(top[319], 4000);
    EXPECT_FLOAT_EQ(points[0].z, 4.0f);
    EXPECT_NEAR(points[319].x - points[0].x, 4.0 * 2 * std::tan(view.fHFOV / 2) * 319.0 / 320.0, 1e-4);
    EXPECT_LT(points[0].y, 0.0f) << "y points down: the top row is above the centre";
    for (std::size_t i = 0; i < points.size(); ++i) {
        if (top[i] == 0) {
            EXPECT_TRUE(std::isnan(points[i].z)) << i;
        }
    }

    // Registered to a colour image of another size: the depth map keeps its size (and its
    // camera's angles), and its points take no colour, which only an image of their size gives.
    grabber.registerDepthToImage();
    std::shared_ptr<const FrameSet> registered;
    for (int i = 0; i < 50 && !(registered && registered->depth && registered->depth->registered); ++i) {
        registered = grabber.waitForFrames(registered ? registered->sequence : frames->sequence, std::chrono::seconds(2));
    }
    ASSERT_TRUE(registered && registered->depth && registered->depth->registered);
    EXPECT_EQ(registered->depth->intrinsics.width, 320);
    EXPECT_DOUBLE_EQ(registered->depth->intrinsics.fx, depth.fx);
    const std::vector<MetricPoint> uncoloured = pointsInMetres(*registered);
    EXPECT_EQ(uncoloured[0].r + uncoloured[0].g + uncoloured[0].b, 0) << "colour of another size is not put on the points";
}

// Same size registered: every point with a reading carries its colour pixel.
TEST_F(VirtualSensorTest, RegisteredPointsCarryTheColourImagesValues) {
    OpenNIGrabber grabber;
    grabber.configFileName = configWith("metric-registered.xml", kMode, kMode);
    grabber.useTexture = false;
    {
        ConsoleCapture quiet;
        ASSERT_TRUE(grabber.setup());
    }
    grabber.registerDepthToImage();
    std::shared_ptr<const FrameSet> frames;
    for (int i = 0; i < 60 && !(frames && frames->depth && frames->depth->registered && frames->colour &&
                                frames->colour->frameId == frames->depth->frameId);
         ++i) {
        frames = grabber.waitForFrames(frames ? frames->sequence : 0, std::chrono::seconds(2));
    }
    ASSERT_TRUE(frames && frames->depth && frames->colour);
    const std::vector<MetricPoint> points = pointsInMetres(*frames);
    const unsigned char* rgb = frames->colour->rgb.getPixels();
    int checked = 0;
    for (std::size_t i = 0; i < points.size(); i += 97) {
        if (std::isnan(points[i].z)) continue;
        EXPECT_EQ(points[i].r, rgb[3 * i]);
        EXPECT_EQ(points[i].g, rgb[3 * i + 1]);
        EXPECT_EQ(points[i].b, rgb[3 * i + 2]);
        ++checked;
    }
    EXPECT_GT(checked, 100);
}

}  // namespace
