/*
 * Checks an OpenNIGrabber that never opens a device or recording: its fields right after
 * construction, the option tables that initConstants fills, and what its reading, drawing and
 * registration calls leave behind when no context exists. Each test builds its own grabber and
 * reads its members directly, so nothing carries over between them but the log settings made
 * through GrabberTesting. The table checks sit in one helper, so both runs of initConstants are
 * held to the same expectations.
 */
#include "ConsoleCapture.h"
#include "GrabberTesting.h"

#include <gtest/gtest.h>

namespace {

TEST(GrabberState, ConstructionDefaults) {
    OpenNIGrabber grabber;
    EXPECT_EQ(grabber.width, 320);
    EXPECT_EQ(grabber.height, 240);
    EXPECT_FALSE(grabber.usingDepth);
    EXPECT_FALSE(grabber.usingImage);
    EXPECT_FALSE(grabber.usingIR);
    EXPECT_FALSE(grabber.usingPlayer);
    EXPECT_FALSE(grabber.usingRawDepth);
    EXPECT_TRUE(grabber.useTexture);
    EXPECT_FALSE(grabber.isFrameNew);
    EXPECT_FALSE(grabber.hasNewPixels);
    EXPECT_FALSE(grabber.pointCloudReady);
    EXPECT_FALSE(grabber.colorPointCloud);
    EXPECT_FALSE(grabber.isShuttingDown);
    EXPECT_EQ(grabber.primaryNode, nullptr);
    EXPECT_EQ(grabber.maxDepth, 0.0f);
    EXPECT_EQ(grabber.configFileName, "OpenNIGrabber_config.xml");
    EXPECT_EQ(grabber.primaryStreamOptions.count, 0);
    EXPECT_EQ(grabber.registrationOptions.count, 0);
    EXPECT_EQ(grabber.resolutionOptions.count, 0);
    EXPECT_EQ(grabber.currentDepthPixels, nullptr);
    EXPECT_EQ(grabber.backRGBPixels, nullptr);
    EXPECT_FALSE(grabber.depthGenerator.IsValid());
    EXPECT_EQ(OpenNIGrabber::logName, "OpenNIGrabber");
}

void expectTables(const OpenNIGrabber& grabber) {
    EXPECT_EQ(grabber.primaryStreamOptions.count, 5);
    const char* streams[] = {"Any", "Depth", "Image", "IR", "Audio"};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(grabber.primaryStreamOptions.values[i], streams[i]);
    // The table has twenty slots; those past count must stay empty strings, so a sixth entry
    // written without raising count fails here.
    for (int i = 5; i < 20; ++i) EXPECT_EQ(grabber.primaryStreamOptions.values[i], "");

    EXPECT_EQ(grabber.registrationOptions.count, 2);
    EXPECT_EQ(grabber.registrationOptions.values[0], 0u);
    EXPECT_EQ(grabber.registrationOptions.values[1], 1u);
    EXPECT_EQ(grabber.registrationOptions.valueNames[0], "Off");
    EXPECT_EQ(grabber.registrationOptions.valueNames[1], "Depth -> Image");

    EXPECT_EQ(grabber.resolutionOptions.count, 4);
    const XnUInt32 resolutions[] = {3, 4, 8, 9};
    const char* names[] = {"QVGA", "VGA", "SXGA", "UXGA"};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(grabber.resolutionOptions.values[i], resolutions[i]);
        // The two arrays are indexed differently: values by position, valueNames by the resolution
        // value itself. At i = 2, values[2] is 8 and the name is looked up at valueNames[8],
        // "SXGA".
        EXPECT_EQ(grabber.resolutionOptions.valueNames[resolutions[i]], names[i]);
    }
    // The sixteen indexes that no listed resolution uses; a name stored by position would land on
    // 0, 1 or 2 and show up here.
    for (int value : {0, 1, 2, 5, 6, 7, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19}) {
        EXPECT_EQ(grabber.resolutionOptions.valueNames[value], "") << value;
    }
}

TEST(GrabberState, InitConstantsFillsTheOptionTablesOnceAndAgainTheSame) {
    GrabberTesting::logVerbose();
    OpenNIGrabber grabber;
    ConsoleCapture capture;
    grabber.initConstants();
    EXPECT_EQ(capture.out(), "[OpenNIGrabber:verbose] OpenNIGrabber::initConstants\n");
    expectTables(grabber);
    // A second run must overwrite rather than append: appending would take the stream count from 5
    // to 10.
    grabber.initConstants();
    expectTables(grabber);
}

TEST(GrabberState, EveryOperationIsSafeOnAConstructedGrabber) {
    GrabberTesting::logQuietly();
    OpenNIGrabber grabber;
    grabber.readFrame();  // no context: the wait fails, nothing is exchanged or published
    grabber.update();
    grabber.draw();
    grabber.drawAllScreens();
    grabber.generateDepthPixels();
    grabber.generateImagePixels();
    grabber.toggleRegistration();
    grabber.registerDepthToImage();
    grabber.unregisterDepthToImage();
    EXPECT_EQ(grabber.getDistanceAt(10, 2), 0.0f);
    EXPECT_EQ(grabber.getDepthPixels().size(), 0u);
    EXPECT_EQ(grabber.getRGBPixels().size(), 0u);
    EXPECT_EQ(grabber.getCurrentRGBPixels().size(), 0u);
    EXPECT_EQ(grabber.getPointCloud().getNumVertices(), 0u);
    EXPECT_FALSE(grabber.isFrameNew);  // a failed cycle brings no frame, so publishes none
}

}  // namespace
