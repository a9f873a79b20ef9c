/*
 * Checks how raw depth and colour samples become the pixels that are shown, at two levels. The
 * first two tests call the converters directly and compare their output with a plain reference or
 * the scalar loop. The others write small recordings, play them through OpenNIGrabber and read its
 * buffers back, which also covers allocation, logging and bounds. Most of these step the grabber
 * by hand; the two that let its capture thread run stop that thread before they look at buffers or
 * log lines. Recording names differ from case to case, so no case overwrites another's file.
 */
#include "ConsoleCapture.h"
#include "Fixtures.h"
#include "GrabberTesting.h"
#include "conversion/DepthGreyConverter.h"
#include "conversion/RgbToRgba.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <thread>

using namespace depthview;  // the capture library's own helpers

namespace {

// The conversion as written down, one sample at a time, with the two rules that mend it:
// depths beyond the maximum saturate at white, and a maximum of 0 makes every reading white.
unsigned char referenceGrey(unsigned depth, float maxDepth) {
    // Must come before the test for a maximum of 0, so that a missing reading stays black there
    // too.
    if (depth == 0) return 0;
    // Without this the division below would give infinity, and converting that to unsigned is
    // undefined.
    if (maxDepth == 0.0f) return 255;
    float q = maxDepth / 255.0f;
    float quotient = static_cast<float>(depth) / q;
    unsigned truncated = static_cast<unsigned>(quotient);
    // Truncates, never rounds: 1000 at a maximum of 10000 is 25.5 and gives 25. 10040 gives 256,
    // which would wrap to 0 in a byte without the clamp.
    return truncated > 255 ? 255 : static_cast<unsigned char>(truncated);
}

TEST(DepthConversion, EqualsTheFormulaForEverySampleAtEveryMaximum) {
    // One sample for each possible 16-bit depth. As 256 x 256 is 65536 and the placement has no
    // offset, depth d lands at pixel d, which the check below relies on.
    std::vector<std::uint16_t> map(65536);
    for (unsigned d = 0; d < 65536; ++d) map[d] = static_cast<std::uint16_t>(d);
    const MapPlacement placement = MapPlacement::place(256, 256, 256, 256, 0, 0);
    std::vector<std::uint8_t> rgba(65536 * 4);
    // Both paths: the integer form, and the table for maxima without one (0 and 5).
    const std::pair<float, bool> maxima[] = {{0.0f, false}, {1.0f, true},     {5.0f, false},    {255.0f, true},
                                             {4096.0f, true}, {10000.0f, true}, {65535.0f, true}};
    // And the integer form both on the vector unit and one sample at a time.
    for (const auto unit : {DepthGreyConverter::Unit::Vector, DepthGreyConverter::Unit::Scalar})
    for (const auto& [maxDepth, integerForm] : maxima) {
        SCOPED_TRACE(unit == DepthGreyConverter::Unit::Vector ? "vector unit" : "scalar");
        DepthGreyConverter converter;
        converter.setMaxDepth(maxDepth);
        converter.setUnit(unit);
        // The form depends on the maximum alone: the same answer is expected for the vector unit
        // and for the scalar one.
        EXPECT_EQ(converter.usesIntegerForm(), integerForm) << "maxDepth " << maxDepth;
        // A pixel the converter skips keeps alpha 7, which is neither 0 nor 255, so it counts as a
        // mismatch even where its grey happens to fit.
        std::fill(rgba.begin(), rgba.end(), 7);
        converter.convert(map.data(), placement, rgba.data(), 256);
        // Counted rather than expected one by one, so a broken formula gives one failure per
        // maximum and not up to 65536.
        int mismatches = 0;
        for (unsigned d = 0; d < 65536; ++d) {
            const unsigned char grey = referenceGrey(d, maxDepth);
            const unsigned char alpha = d == 0 ? 0 : 255;
            const std::uint8_t* px = &rgba[d * 4];
            if (px[0] != grey || px[1] != grey || px[2] != grey || px[3] != alpha) ++mismatches;
        }
        EXPECT_EQ(mismatches, 0) << "maxDepth " << maxDepth;
    }
}

// The colour image is expanded to RGBA for the texture: the vector code (SSSE3, NEON)
// must equal the plain loop for every length, including the tails it leaves to it.
TEST(ColourExpansion, VectorEqualsScalarForEveryLength) {
    std::vector<std::uint8_t> rgb(3 * 700);
    // Neighbouring bytes differ in this pattern, so swapped channels or a shifted pixel show up.
    for (std::size_t i = 0; i < rgb.size(); ++i) rgb[i] = static_cast<std::uint8_t>((i * 37 + 11) % 251);
    for (std::size_t pixels : {0, 1, 3, 4, 5, 6, 7, 15, 16, 17, 31, 32, 33, 100, 640}) {
        // Eight spare bytes follow each output. Both start as 7, so a write past the end by just
        // one of the two versions makes the vectors differ.
        std::vector<std::uint8_t> vector(4 * pixels + 8, 7), scalar(4 * pixels + 8, 7);
        RgbToRgba::expand(rgb.data(), vector.data(), pixels);
        RgbToRgba::expandScalar(rgb.data(), scalar.data(), pixels);
        EXPECT_EQ(vector, scalar) << pixels << " pixels";  // the guard bytes after the end too
        // These two checks pin the scalar loop itself, since equality alone would pass if both
        // versions were wrong alike. For 4 pixels, byte 15 is the last alpha and byte 14 must be
        // the last blue, rgb[11]. With 0 pixels there is no last byte and the index would wrap.
        if (pixels > 0) {
            EXPECT_EQ(scalar[4 * pixels - 1], 255);
            EXPECT_EQ(scalar[4 * pixels - 2], rgb[3 * pixels - 1]);
        }
    }
}

class ConversionFromRecording : public ::testing::Test {
protected:
    // Runs after a failed assertion too, so the verbose logging one test turns on does not reach
    // the next.
    void TearDown() override { GrabberTesting::logQuietly(); }

    // A one-frame 320 x 240 recording whose first samples are `samples`, the rest 0.
    static std::string recordingOf(const std::string& name, XnUInt64 maxDepth, std::vector<XnDepthPixel> samples,
                                   int frames = 1) {
        RecordingSpec spec;
        spec.frameCount = frames;
        spec.deviceMaxDepth = maxDepth;
        spec.image.enabled = false;
        spec.depthFrame = [samples](int, std::vector<XnDepthPixel>& depth) {
            // The copy has no bound of its own: samples must fit in the frame's 320 x 240 = 76800
            // values.
            std::copy(samples.begin(), samples.end(), depth.begin());
        };
        return Fixtures::writeRecording(name, spec);
    }
};

TEST_F(ConversionFromRecording, GivesTheExpectedPixelsForTheContractCases) {
    struct Case {
        XnDepthPixel sample;
        unsigned char grey;
        unsigned char alpha;
    };
    // At 10000 one grey step is about 39.2 units. So 39 gives grey 0 but alpha 255, which tells a
    // very near reading from no reading (alpha 0), and 9999 still truncates to 254.
    const Case at10000[] = {{0, 0, 0},         {1000, 25, 255},  {5000, 127, 255}, {9999, 254, 255},
                            {10000, 255, 255}, {39, 0, 255},     {10040, 255, 255}, {65535, 255, 255}};
    // Depth 1 at a maximum of 1 gives 254, not 255: 1/255 is rounded up slightly as a float, so
    // the quotient falls just below 255. Depth 2 gives about 510 and saturates.
    const Case at1[] = {{1, 254, 255}, {0, 0, 0}, {2, 255, 255}};
    const Case at0[] = {{1, 255, 255}, {0, 0, 0}, {40000, 255, 255}};
    struct Table {
        XnUInt64 maxDepth;
        const Case* cases;
        std::size_t count;
    };
    // The counts are written by hand and must follow the arrays above when a case is added or
    // removed.
    const Table tables[] = {{10000, at10000, 8}, {1, at1, 3}, {0, at0, 3}};
    for (const Table& table : tables) {
        SCOPED_TRACE(table.maxDepth);
        std::vector<XnDepthPixel> samples;
        for (std::size_t i = 0; i < table.count; ++i) samples.push_back(table.cases[i].sample);
        const std::string path = recordingOf("conversion-" + std::to_string(table.maxDepth) + ".oni", table.maxDepth, samples);
        OpenNIGrabber grabber;
        grabber.useTexture = false;
        GrabberTesting::setupStopped(grabber, path);
        EXPECT_EQ(grabber.maxDepth, static_cast<float>(table.maxDepth));
        ASSERT_TRUE(GrabberTesting::readUntilDepthFrame(grabber, 1));
        const ofPixels_<unsigned char>& image = grabber.getDepthPixels();
        for (std::size_t i = 0; i < table.count; ++i) {
            const Case& c = table.cases[i];
            // Sample i is pixel i of the first row, four bytes each: grey three times, then alpha.
            EXPECT_EQ(image[i * 4], c.grey) << "sample " << c.sample;
            EXPECT_EQ(image[i * 4 + 1], c.grey) << "sample " << c.sample;
            EXPECT_EQ(image[i * 4 + 2], c.grey) << "sample " << c.sample;
            EXPECT_EQ(image[i * 4 + 3], c.alpha) << "sample " << c.sample;
            // The distance is the raw depth, not the saturated one: 10040 reads back as 10040
            // though its grey is 255.
            EXPECT_EQ(grabber.getDistanceAt(static_cast<int>(i), 0), static_cast<float>(c.sample));
        }
    }
}

TEST_F(ConversionFromRecording, FrameIdZeroLeavesBothBackBuffersUntouched) {
    const std::string path = recordingOf("conversion-frame0.oni", 10000, {5000, 5000});
    OpenNIGrabber grabber;
    grabber.useTexture = false;
    GrabberTesting::setupStopped(grabber, path);
    // A marker no conversion of this recording would leave in the bytes checked: 5000 would give
    // grey 127 and raw 5000, and the last pixel, with depth 0, would get alpha 0.
    grabber.backDepthPixels->set(77);
    grabber.backDepthRawPixels->set(77);
    // Swaps in metadata of a frame never delivered, whose ID is 0; generateDepthPixels must then
    // return without writing.
    GrabberTesting::loadUndeliveredDepthMetaData(path, grabber.depthMetaData);
    grabber.generateDepthPixels();
    EXPECT_EQ((*grabber.backDepthPixels)[0], 77);
    EXPECT_EQ((*grabber.backDepthPixels)[320 * 240 * 4 - 1], 77);
    EXPECT_EQ((*grabber.backDepthRawPixels)[0], 77);
}

TEST_F(ConversionFromRecording, AllocationClearsEveryBuffer) {
    const std::string path = recordingOf("conversion-cleared.oni", 10000, {5000, 5000, 5000}, 2);
    OpenNIGrabber grabber;
    grabber.useTexture = false;
    GrabberTesting::setupStopped(grabber, path);
    ASSERT_TRUE(GrabberTesting::readUntilDepthFrame(grabber, 1));
    ASSERT_TRUE(GrabberTesting::readNextDepthFrame(grabber));  // both buffers of each pair now hold a frame
    // Shows the buffer is not zero beforehand; otherwise the check after the allocation would
    // prove nothing.
    ASSERT_EQ(grabber.depthPixels[0][3], 255);
    grabber.allocateDepthBuffers();
    grabber.allocateDepthRawBuffers();
    auto allZero = [](const auto& buffer) {
        // isAllocated is asked first so that an empty buffer is never indexed.
        return buffer.isAllocated() && std::all_of(&buffer[0], &buffer[0] + buffer.size(), [](auto v) { return v == 0; });
    };
    for (const auto& buffer : grabber.depthPixels) EXPECT_TRUE(allZero(buffer));
    for (const auto& buffer : grabber.depthRawPixels) EXPECT_TRUE(allZero(buffer));
}

TEST_F(ConversionFromRecording, AllocationLogsItsFlags) {
    GrabberTesting::logVerbose();
    struct Case {
        bool depth, image, useTexture;
        std::vector<std::string> lines;
    };
    // The depth buffer line carries the plain [verbose] prefix while the other two name the
    // module, so the expected lines and the count below handle both forms.
    const std::string V = "[OpenNIGrabber:verbose] ";
    const Case cases[] = {
        {true, true, true, {"[verbose] allocateDepthBuffers1", V + "allocateDepthRawBuffers 1", V + "allocateRGBBuffers1"}},
        {false, true, false, {"[verbose] allocateDepthBuffers0", V + "allocateDepthRawBuffers 0", V + "allocateRGBBuffers1"}},
        {true, false, false, {"[verbose] allocateDepthBuffers1", V + "allocateDepthRawBuffers 1", V + "allocateRGBBuffers0"}},
    };
    int index = 0;
    for (const Case& c : cases) {
        RecordingSpec spec;
        spec.depth.enabled = c.depth;
        spec.image.enabled = c.image;
        const std::string path = Fixtures::writeRecording("allocation-" + std::to_string(index++) + ".oni", spec);
        OpenNIGrabber grabber;
        grabber.useTexture = c.useTexture;
        ConsoleCapture capture;
        grabber.setupWithFile(path);
        // Stops the capture thread and waits for it, so that the log and the buffers no longer
        // change while they are checked.
        grabber.waitForThread(true);
        // Three in all means each kind of buffer was logged once and nothing was allocated a
        // second time. The line appears for an absent stream too, with flag 0.
        EXPECT_EQ(linesStartingWith(capture.outLines(), "[verbose] allocate").size() +
                      linesStartingWith(capture.outLines(), V + "allocate").size(),
                  3u);
        for (const auto& line : c.lines) {
            EXPECT_EQ(linesStartingWith(capture.outLines(), line).size(), 1u) << line;
        }
        EXPECT_EQ(grabber.maxDepth, c.depth ? 10000.0f : 0.0f);
        // The pointers of an absent stream stay null, so code that uses them has to check first.
        EXPECT_EQ(grabber.currentDepthPixels != nullptr, c.depth);
        EXPECT_EQ(grabber.currentDepthRawPixels != nullptr, c.depth);
        EXPECT_EQ(grabber.currentRGBPixels != nullptr, c.image);
        // Without a GL context no texture exists whatever useTexture says.
        EXPECT_FALSE(grabber.depthTexture.isAllocated());
        if (c.depth) {
            EXPECT_EQ(grabber.depthPixels[1].size(), 320u * 240 * 4);
        }
        if (c.image) {
            EXPECT_EQ(grabber.rgbPixels[1].size(), 320u * 240 * 3);
        }
    }
}

TEST_F(ConversionFromRecording, GetDistanceAtReadsTheFrontRawBufferAndGuardsItsBounds) {
    RecordingSpec spec;
    spec.image.enabled = false;
    spec.depthFrame = [](int, std::vector<XnDepthPixel>& depth) {
        // Values run from 1 to 9000 and are never 0, so a distance of 0 can only come from the
        // bounds check.
        for (std::size_t i = 0; i < depth.size(); ++i) depth[i] = static_cast<XnDepthPixel>(i % 9000 + 1);
    };
    const std::string path = Fixtures::writeRecording("distance.oni", spec);
    OpenNIGrabber grabber;
    grabber.useTexture = false;
    GrabberTesting::setupStopped(grabber, path);
    ASSERT_TRUE(GrabberTesting::readUntilDepthFrame(grabber, 1));
    // Row 2, column 10 is element 2 * 320 + 10 = 650, which holds 650 % 9000 + 1 = 651.
    EXPECT_EQ(grabber.getDistanceAt(10, 2), 651.0f);  // element 650
    EXPECT_EQ(grabber.getDistanceAt(10, 2), static_cast<float>((*grabber.currentDepthRawPixels)[650]));
    // x and y need checking separately: (320, 0) would be element 320, which lies inside the
    // buffer but belongs to the next row and holds 321. (0, 240) is the first element past the
    // end.
    for (auto xy : {std::pair<int, int>{-1, 0}, {0, -1}, {320, 0}, {0, 240}, {100000, 100000}}) {
        EXPECT_EQ(grabber.getDistanceAt(xy.first, xy.second), 0.0f) << xy.first << "," << xy.second;
    }
    // Never set up, so it has no raw buffer at all and must answer 0 as well.
    OpenNIGrabber noDepth;
    EXPECT_EQ(noDepth.getDistanceAt(10, 2), 0.0f);
}

TEST_F(ConversionFromRecording, ColourCopyKeepsOrResizesTheBackBuffer) {
    struct Case {
        int width, height;
    };
    for (Case c : {Case{320, 240}, Case{640, 480}}) {
        RecordingSpec spec;
        spec.image.width = c.width;
        spec.image.height = c.height;
        spec.imageFrame = [](int, std::vector<XnUInt8>& image) {
            for (std::size_t i = 0; i < image.size(); ++i) image[i] = static_cast<XnUInt8>(i % 251);
        };
        const std::string path = Fixtures::writeRecording("colour-" + std::to_string(c.width) + ".oni", spec);
        OpenNIGrabber grabber;
        grabber.useTexture = false;
        GrabberTesting::setupStopped(grabber, path);
        // Both buffers of the pair are remembered, as either may be the one a cycle writes.
        const unsigned char* storage0 = grabber.rgbPixels[0].getPixels();
        const unsigned char* storage1 = grabber.rgbPixels[1].getPixels();
        // Byte 1000 is 0 in a cleared buffer and 1000 % 251 = 247 in a copied image, so it tells
        // the two apart. The bound of 100 cycles keeps a missing colour frame from hanging the
        // test.
        for (int i = 0; i < 100 && grabber.getRGBPixels()[1000] == 0; ++i) grabber.readFrame();
        const ofPixels_<unsigned char>* back = grabber.currentRGBPixels;  // the copy just published
        EXPECT_EQ(back->getWidth(), c.width);
        EXPECT_EQ(back->size(), static_cast<std::size_t>(c.width) * c.height * 3);
        EXPECT_EQ((*back)[1000], 1000 % 251);
        if (c.width == 320) {  // copied in place, no re-size
            EXPECT_EQ(grabber.rgbPixels[0].getPixels(), storage0);
            EXPECT_EQ(grabber.rgbPixels[1].getPixels(), storage1);
        }
        EXPECT_EQ(grabber.width, 320);  // the texture size stays the depth map's
    }
}

TEST_F(ConversionFromRecording, NonRgbColourIsConvertedOrSkippedOnce) {
    struct Case {
        XnPixelFormat format;
        std::vector<XnUInt8> firstBytes;
        std::vector<unsigned char> expectedRgb;  // of pixel 0 and 1
        bool skipped;
    };
    Case cases[] = {
        {XN_PIXEL_FORMAT_GRAYSCALE_8_BIT, {10, 200}, {10, 10, 10, 200, 200, 200}, false},
        // YUV422 is limited range, as PrimeSense-family sensors send it. U Y0 V Y1 with
        // neutral chroma: two grey pixels, (Y - 16) * 255 / 219
        {XN_PIXEL_FORMAT_YUV422, {128, 50, 128, 150}, {40, 40, 40, 156, 156, 156}, false},
        // the range's ends: black at Y 16, white at Y 235
        {XN_PIXEL_FORMAT_YUV422, {128, 16, 128, 235}, {0, 0, 0, 255, 255, 255}, false},
        // strong red chroma (V high)
        {XN_PIXEL_FORMAT_YUV422, {128, 76, 255, 76}, {255, 0, 70, 255, 0, 70}, false},
        {XN_PIXEL_FORMAT_GRAYSCALE_16_BIT, {1, 2, 3, 4}, {}, true},
    };
    int index = 0;
    for (Case& c : cases) {
        SCOPED_TRACE(index);
        RecordingSpec spec;
        spec.depth.enabled = false;
        spec.imageFormat = c.format;
        spec.frameCount = 3;
        spec.imageFrame = [c](int, std::vector<XnUInt8>& image) {
            // The few bytes repeat over the whole image, so every pair of pixels is alike in each
            // frame and it does not matter which frame was converted last.
            for (std::size_t i = 0; i < image.size(); ++i) image[i] = c.firstBytes[i % c.firstBytes.size()];
        };
        const std::string path = Fixtures::writeRecording("colour-format-" + std::to_string(index++) + ".oni", spec);
        OpenNIGrabber grabber;
        grabber.useTexture = false;
        ConsoleCapture capture;  // the whole run: the capture thread converts many maps
        grabber.setupWithFile(path);
        grabber.player.SetPlaybackSpeed(XN_PLAYBACK_SPEED_FASTEST);
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        grabber.waitForThread(true);
        // Comes after the thread has ended, so nothing it prints is missed.
        capture.stop();
        if (c.skipped) {  // nothing converted: the cleared buffers stay black
            c.expectedRgb.assign(6, 0);
        }
        const ofPixels_<unsigned char>& rgb = grabber.getRGBPixels();
        // A tolerance of 1 leaves the rounding open: luma 50 is 39.6 and may come out as 39 or 40.
        for (std::size_t i = 0; i < 6; ++i) EXPECT_NEAR(rgb[i], c.expectedRgb[i], 1) << i;
        // The thread meets the unsupported format in many maps but may report it only once; the
        // supported formats must print no error.
        EXPECT_EQ(capture.errLines().size(), c.skipped ? 1u : 0u) << capture.err();
    }
}

}  // namespace
