/*
 * Checks the pixel buffer, the mesh and the colour types on their own. For pixels, what matters is
 * when the storage is reused: allocating or setting the same size must keep the same memory, which
 * the tests see by comparing pointers.
 */
#include <ofMesh.h>
#include <ofPixels.h>

#include <gtest/gtest.h>

namespace {

// size() counts elements, not bytes: the unsigned short buffer reports 76800, though it takes
// twice as many bytes.
TEST(Pixels, AllocatesByImageTypeAndPixelFormat) {
    ofPixels_<unsigned char> rgba, rgb;
    rgba.allocate(320, 240, OF_IMAGE_COLOR_ALPHA);
    rgb.allocate(320, 240, OF_IMAGE_COLOR);
    ofPixels_<unsigned short> raw;
    raw.allocate(320, 240, OF_PIXELS_MONO);
    EXPECT_EQ(rgba.size(), 320u * 240 * 4);
    EXPECT_EQ(rgb.size(), 320u * 240 * 3);
    EXPECT_EQ(raw.size(), 320u * 240);
    EXPECT_EQ(raw.getNumChannels(), 1);
}

TEST(Pixels, SameSizeAllocationKeepsTheStorageAndItsContent) {
    ofPixels_<unsigned char> pixels;
    pixels.allocate(4, 2, OF_IMAGE_COLOR);
    pixels.set(7);
    const unsigned char* before = pixels.getPixels();
    pixels.allocate(4, 2, OF_IMAGE_COLOR);
    EXPECT_EQ(pixels.getPixels(), before);
    EXPECT_EQ(pixels[5], 7);
}

// 2 x 2 pixels of 3 channels are 12 values and fit the storage in place; 3 x 2 need 18, so the
// buffer has to take the new size.
TEST(Pixels, SetFromPixelsResizesOnlyWhenTheSizeDiffers) {
    ofPixels_<unsigned char> pixels;
    pixels.allocate(2, 2, OF_IMAGE_COLOR);
    const unsigned char* storage = pixels.getPixels();
    const unsigned char same[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    pixels.setFromPixels(same, 2, 2, OF_IMAGE_COLOR);
    EXPECT_EQ(pixels.getPixels(), storage);
    EXPECT_EQ(pixels[11], 12);
    const unsigned char larger[18] = {0};
    pixels.setFromPixels(larger, 3, 2, OF_IMAGE_COLOR);
    EXPECT_EQ(pixels.getWidth(), 3);
    EXPECT_EQ(pixels.size(), 18u);
}

// Pins the points mode to the number 6, and checks that vertices added by resizing start at zero.
// Converting a byte colour divides by its limit: 51 / 255 = 0.2.
TEST(Mesh, HoldsItsModeVerticesAndColours) {
    ofMesh mesh;
    mesh.setMode(OF_PRIMITIVE_POINTS);
    mesh.getVertices().resize(3);
    EXPECT_EQ(static_cast<int>(mesh.getMode()), 6);
    EXPECT_EQ(mesh.getNumVertices(), 3u);
    EXPECT_EQ(mesh.getVertices()[2].z, 0.0f);
    EXPECT_TRUE(mesh.getColors().empty());
    EXPECT_EQ(ofFloatColor(ofColor(255, 0, 51, 255)).b, 0.2f);
    EXPECT_EQ(ofColor_<unsigned char>::limit(), 255.0f);
}

}  // namespace
