// The grabber on live nodes of the virtual sensor, loaded by OpenNI's own module loader
// from a private module list.
#include "ConsoleCapture.h"
#include "Fixtures.h"
#include "GrabberTesting.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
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

TEST_F(VirtualSensorTest, RegistrationMovesTheDepthMapAndTogglesBack) {
    OpenNIGrabber grabber;
    setUpStopped(grabber, configWith("registration.xml", kMode, kMode));
    ASSERT_TRUE(grabber.depthGenerator.IsCapabilitySupported("AlternativeViewPoint"));
    auto registered = [&] { return grabber.depthGenerator.GetAlternativeViewPointCap().IsViewPointAs(grabber.imageGenerator); };
    auto leftEdgeHasNoReading = [&] {
        readFreshFrames(grabber);
        return depthPixel(grabber, 5, 5)[3] == 0 && grabber.getDistanceAt(15, 5) == 0.0f &&
               grabber.getDistanceAt(16, 5) == 4000.0f;
    };
    EXPECT_FALSE(registered());
    EXPECT_FALSE(leftEdgeHasNoReading());
    EXPECT_EQ(grabber.getDistanceAt(5, 5), 4000.0f);

    ConsoleCapture capture;
    grabber.toggleRegistration();  // on
    EXPECT_TRUE(registered());
    EXPECT_TRUE(leftEdgeHasNoReading());
    grabber.toggleRegistration();  // off again: the starting viewpoint
    EXPECT_FALSE(registered());
    EXPECT_FALSE(leftEdgeHasNoReading());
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
        EXPECT_EQ(capture.out(), "");
    }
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
    const Case cases[] = {{"RGB24", {180, 190, 210}, 0}, {"YUV422", {180, 190, 210}, 4}, {"Grayscale8", {189, 189, 189}, 0}};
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
