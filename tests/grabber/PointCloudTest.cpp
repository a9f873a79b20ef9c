/*
 * Checks the grabber's point cloud and its depth-to-image registration against small recordings
 * with known samples. A frame passes through three stages: the test reads it so that it is
 * published, update() takes it in, and getPointCloud() builds the mesh from it on demand and
 * caches it. The grabber is set up stopped, so the tests decide when each frame arrives and can
 * look between the stages.
 */
#include "ConsoleCapture.h"
#include "Fixtures.h"
#include "GrabberTesting.h"

#include <gtest/gtest.h>

namespace {

// Restores quiet logging after each test, since the log level would otherwise carry over from the
// test that turns verbose lines on.
class PointCloudTest : public ::testing::Test {
protected:
    void TearDown() override { GrabberTesting::logQuietly(); }

    // Writes the recording on the first call and returns the same path afterwards. Depth is 2500
    // throughout the first frame and 5000 throughout the second, so z tells which frame a cloud
    // came from. Pixels 0 and 1 hold the extremes, 0 and 10000, in both.
    static std::string recording() {
        static const std::string path = [] {
            RecordingSpec spec;
            spec.frameCount = 2;
            spec.depthFrame = [](int frame, std::vector<XnDepthPixel>& depth) {
                std::fill(depth.begin(), depth.end(), static_cast<XnDepthPixel>(frame == 0 ? 2500 : 5000));
                depth[0] = 0;
                depth[1] = 10000;
            };
            spec.imageFrame = [](int, std::vector<XnUInt8>& image) {
                for (std::size_t i = 0; i < image.size(); i += 3) {
                    image[i] = 255;
                    image[i + 1] = 0;
                    image[i + 2] = 51;
                }
            };
            return Fixtures::writeRecording("cloud.oni", spec);
        }();
        return path;
    }
};

// Depth is divided by 10000: 0 gives 0, 10000 gives 1 and 2500 gives 0.25. The mesh already has
// its 320 x 240 = 76800 vertices before any frame is taken in.
TEST_F(PointCloudTest, HoldsOnePointPerPixelWithZScaledByTheMaximum) {
    OpenNIGrabber grabber;
    grabber.useTexture = false;
    GrabberTesting::setupStopped(grabber, recording());
    ofMesh& fresh = grabber.getPointCloud();
    EXPECT_EQ(fresh.getMode(), OF_PRIMITIVE_POINTS);
    EXPECT_EQ(fresh.getNumVertices(), 76800u);

    ASSERT_TRUE(GrabberTesting::readUntilDepthFrame(grabber, 1));
    grabber.update();
    const ofMesh& cloud = grabber.getPointCloud();
    const auto& v = cloud.getVertices();
    EXPECT_EQ(v[0].z, 0.0f);
    EXPECT_EQ(v[1].z, 1.0f);
    EXPECT_EQ(v[2].z, 0.25f);
    // Row 17, column 201: x and y are the pixel's own coordinates, not real-world ones.
    const std::size_t pixel = 17 * 320 + 201;
    EXPECT_EQ(v[pixel].x, 201.0f);
    EXPECT_EQ(v[pixel].y, 17.0f);
    EXPECT_TRUE(cloud.getColors().empty());
}

TEST_F(PointCloudTest, IsComputedOncePerFrameTakenIn) {
    OpenNIGrabber grabber;
    grabber.useTexture = false;
    GrabberTesting::setupStopped(grabber, recording());
    ASSERT_TRUE(GrabberTesting::readUntilDepthFrame(grabber, 1));
    grabber.update();
    EXPECT_EQ(grabber.getPointCloud().getVertices()[2].z, 0.25f);
    EXPECT_TRUE(grabber.pointCloudReady);

    // Publishing a frame must change neither the depth frame ID nor the cloud that callers see;
    // both wait for update().
    ASSERT_TRUE(GrabberTesting::readNextDepthFrame(grabber));  // frame 2 (5000) published, not taken in
    ASSERT_EQ(GrabberTesting::publishedDepthFrameID(grabber), 2u);
    EXPECT_EQ(grabber.getDepthFrameID(), 1u);  // the frame update() took
    EXPECT_EQ(grabber.getPointCloud().getVertices()[2].z, 0.25f);  // the cached cloud
    grabber.update();
    // update() only marks the cloud as stale; the next getPointCloud() computes it, here 5000 /
    // 10000 = 0.5.
    EXPECT_FALSE(grabber.pointCloudReady);
    EXPECT_EQ(grabber.getPointCloud().getVertices()[2].z, 0.5f);
}

// The line ends in two newlines because the message carries one of its own. The second call adds
// nothing to the output.
TEST_F(PointCloudTest, BeforeStartItSaysDepthIsNullOnce) {
    GrabberTesting::logVerbose();
    OpenNIGrabber grabber;
    ConsoleCapture capture;
    EXPECT_EQ(grabber.getPointCloud().getNumVertices(), 0u);
    grabber.getPointCloud();
    EXPECT_EQ(capture.out(), "[OpenNIGrabber:verbose] DEPTH IS NULL\n\n");
}

TEST_F(PointCloudTest, ColoursFollowTheFrontColourBufferWhenAskedFor) {
    OpenNIGrabber grabber;
    grabber.useTexture = false;
    GrabberTesting::setupStopped(grabber, recording());
    ASSERT_TRUE(GrabberTesting::readNextImageFrame(grabber));  // a colour frame published
    grabber.update();
    EXPECT_FALSE(grabber.getColorPointCloud());
    EXPECT_TRUE(grabber.getPointCloud().getColors().empty());
    // No update() follows the switch, so the cached cloud has to gain its colours, and lose them
    // again below, on the next getPointCloud() alone. The image's 255, 0, 51 become 1, 0 and 51 /
    // 255 = 0.2, with alpha 1.
    grabber.setColorPointCloud(true);
    const auto& colours = grabber.getPointCloud().getColors();
    ASSERT_EQ(colours.size(), 76800u);
    EXPECT_EQ(colours[500].r, 1.0f);
    EXPECT_EQ(colours[500].g, 0.0f);
    EXPECT_EQ(colours[500].b, 0.2f);
    EXPECT_EQ(colours[500].a, 1.0f);
    grabber.setColorPointCloud(false);
    EXPECT_TRUE(grabber.getPointCloud().getColors().empty());
}

TEST(Registration, DoesNothingWithoutTheCapabilityOrWithoutNodes) {
    GrabberTesting::logVerbose();
    RecordingSpec spec;
    const std::string both = Fixtures::writeRecording("registration.oni", spec);
    // The spec is reused after the first file is written, so only the second recording lacks the
    // image node.
    spec.image.enabled = false;
    const std::string depthOnly = Fixtures::writeRecording("registration-depth.oni", spec);
    for (const std::string& path : {both, depthOnly}) {
        OpenNIGrabber grabber;
        grabber.useTexture = false;
        GrabberTesting::setupStopped(grabber, path);
        ConsoleCapture capture;
        EXPECT_FALSE(grabber.depthGenerator.IsCapabilitySupported(XN_CAPABILITY_ALTERNATIVE_VIEW_POINT));
        // Toggled twice, so that a second toggle after the first is covered too.
        grabber.toggleRegistration();
        grabber.toggleRegistration();
        if (!grabber.imageGenerator.IsValid()) {
            grabber.registerDepthToImage();
            grabber.unregisterDepthToImage();
        }
        EXPECT_EQ(capture.out(), "");
        EXPECT_EQ(capture.err(), "");
    }
    // A grabber that was never set up has no nodes at all; these calls only have to return.
    OpenNIGrabber empty;
    empty.toggleRegistration();
    empty.registerDepthToImage();
    empty.unregisterDepthToImage();
    GrabberTesting::logQuietly();
}

}  // namespace
