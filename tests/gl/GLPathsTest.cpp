// The two GL paths, OpenGL ES 1.1 and 2.0, each in a real context of its own (a child
// process each, since the path is chosen as the window opens): the same drawing read back
// with glReadPixels gives the same picture, and the path is the one asked for.
#include "ChildLifetime.h"
#include "ConsoleCapture.h"
#include "Fixtures.h"

#include <ofAppRunner.h>
#include <ofAppTesting.h>
#include <ofBaseApp.h>
#include <ofGraphics.h>
#include <ofLog.h>
#include <ofMesh.h>
#include <ofTexture.h>

#include <GLES2/gl2.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kWidth = 1280;
constexpr int kHeight = 720;

ofPixels_<unsigned char> gradient(int width, int height, int channels) {
    ofPixels_<unsigned char> pixels;
    pixels.allocate(width, height, channels == 4 ? OF_IMAGE_COLOR_ALPHA : channels == 3 ? OF_IMAGE_COLOR : OF_IMAGE_GRAYSCALE);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            unsigned char* p = &pixels[(static_cast<std::size_t>(y) * width + x) * channels];
            for (int c = 0; c < channels; ++c) p[c] = static_cast<unsigned char>((x * 7 + y * 3 + c * 60) % 256);
            if (channels == 4) p[3] = static_cast<unsigned char>((x + y) % 256);  // every alpha there is
        }
    }
    return pixels;
}

// All the kit draws: rectangles opaque and blended, textures of each format tinted by the
// colour, text and its box, the matrix stack with scaling and rotation, a coloured point
// cloud seen in perspective as the example player draws it, and lines.
class EverythingApp : public ofBaseApp {
public:
    explicit EverythingApp(std::string out) : outPath(std::move(out)) {}
    void setup() override {
        rgba.allocate(160, 120, GL_RGBA);
        rgba.loadData(gradient(160, 120, 4));
        rgb.allocate(100, 75, GL_RGB);
        rgb.loadData(gradient(100, 75, 3));
        grey.allocate(64, 48, GL_LUMINANCE);
        grey.loadData(gradient(64, 48, 1));
        cloud.setMode(OF_PRIMITIVE_POINTS);
        for (int y = 0; y < 120; y += 2) {
            for (int x = 0; x < 160; x += 2) {
                cloud.getVertices().push_back(ofVec3f{static_cast<float>(x), static_cast<float>(y),
                                                      0.3f + 0.4f * std::sin(x * 0.05f) * std::cos(y * 0.07f)});
                cloud.getColors().push_back(ofFloatColor(x / 160.0f, y / 120.0f, 0.5f, 1.0f));
            }
        }
        lines.setMode(OF_PRIMITIVE_LINES);
        for (int i = 0; i < 12; ++i) {
            lines.getVertices().push_back(ofVec3f{900.0f, 400.0f + i * 10.0f, 0.0f});
            lines.getVertices().push_back(ofVec3f{1200.0f, 380.0f + i * 13.0f, 0.0f});
        }
        ofSetFrameHook([this](unsigned long long) {
            std::vector<unsigned char> window(static_cast<std::size_t>(kWidth) * kHeight * 4);
            glPixelStorei(GL_PACK_ALIGNMENT, 1);
            glReadPixels(0, 0, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, window.data());
            std::ofstream(outPath, std::ios::binary).write(reinterpret_cast<const char*>(window.data()),
                                                          static_cast<std::streamsize>(window.size()));
            return false;
        });
    }
    void draw() override {
        ofSetColor(30, 90, 200);
        ofDrawRectangle(10, 10, 300, 200);
        ofSetColor(255, 0, 0, 128);
        ofDrawRectangle(150, 100, 300, 200);  // half over the blue, half over the background
        ofDisableAlphaBlending();
        ofSetColor(0, 255, 0, 40);
        ofDrawRectangle(470, 10, 80, 80);
        ofEnableAlphaBlending();

        ofSetColor(255, 255, 255);
        rgba.draw(10, 320);
        ofSetColor(255, 160, 60, 200);
        rgba.draw(100, 360);  // tinted and half transparent over the other
        rgb.draw(300, 320);   // tinted and half transparent too
        ofSetColor(120, 255, 255);
        grey.draw(420, 320);  // tinted, opaque

        ofSetColor(255, 255, 0);
        ofDrawBitmapString("depth 1234 mm  (320, 240)  ~!@#$%^&*", 10, 500);
        ofDrawBitmapStringHighlight("30.0012", 640, 360, ofColor::black, ofColor::yellow);
        ofDrawBitmapStringHighlight("REC 00:12", 1100, 30, ofColor(200, 0, 0, 180), ofColor::white);

        ofPushMatrix();
        ofTranslate(600, 500);
        ofScale(2.0f, 1.5f);
        ofSetColor(255, 255, 255);
        rgb.draw(0, 0);
        ofPushMatrix();
        ofRotateDeg(25.0f, 0, 0, 1);
        ofSetColor(0, 0, 0, 150);
        ofDrawRectangle(20, 10, 40, 30);
        ofPopMatrix();
        ofPopMatrix();

        ofPushMatrix();
        ofTranslate(800 + 80.0f, 60 + 60.0f, -100.0f);
        ofRotateDeg(-30.0f, 0, 1, 0);
        ofRotateDeg(10.0f, 1, 0.5f, 0.2f);
        ofScale(1.0f, 1.0f, -200.0f);
        ofTranslate(-80.0f, -60.0f, -0.5f);
        cloud.draw();
        ofPopMatrix();

        ofSetColor(20, 20, 20);
        lines.draw();
    }

private:
    std::string outPath;
    ofTexture rgba, rgb, grey;
    ofMesh cloud, lines;
};

struct Rendering {
    int status = -1;
    std::string console;
    std::vector<unsigned char> rgba;
    std::string description;
};

// Draws EverythingApp with DEPTHVIEW_GLES set to `versions` in a child process.
Rendering render(const std::string& name, const std::string& versions) {
    const std::string out = Fixtures::dataPath("gl-path-" + name + ".rgba");
    const std::string log = Fixtures::dataPath("gl-path-" + name + ".log");
    std::remove(out.c_str());
    const pid_t test = getpid();
    const pid_t child = fork();
    if (child == 0) {
        endWithTheTest(test);
        if (freopen(log.c_str(), "w", stdout) == nullptr || freopen(log.c_str(), "a", stderr) == nullptr) _exit(126);
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
        setenv("DEPTHVIEW_GLES", versions.c_str(), 1);
        ofSetLogLevel(OF_LOG_VERBOSE);
        ofSetupOpenGL(kWidth, kHeight, 0);
        ofRunApp(new EverythingApp(out));
        std::printf("drawn by %s\n", ofGetRendererDescription().c_str());
        std::fflush(nullptr);
        _exit(0);
    }
    Rendering r;
    int status = 0;
    waitpid(child, &status, 0);
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    std::ifstream logIn(log);
    r.console.assign(std::istreambuf_iterator<char>(logIn), std::istreambuf_iterator<char>());
    std::ifstream in(out, std::ios::binary);
    r.rgba.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    const std::size_t at = r.console.find("drawn by ");
    if (at != std::string::npos) r.description = r.console.substr(at + 9, r.console.find('\n', at) - at - 9);
    return r;
}

bool endsWith(const std::string& text, const std::string& end) {
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

}  // namespace

TEST(GLPaths, BothPathsDrawTheSamePicture) {
    const Rendering es2 = render("es2", "2");
    ASSERT_EQ(es2.status, 0) << es2.console;
    EXPECT_TRUE(endsWith(es2.description, "OpenGL ES 2.0")) << es2.console;
    const Rendering es1 = render("es1", "1.1");
    if (es1.status != 0 && es1.console.find("cannot create an OpenGL ES context") != std::string::npos) {
        GTEST_SKIP() << "this driver makes no OpenGL ES 1 context: " << es1.console;
    }
    ASSERT_EQ(es1.status, 0) << es1.console;
    EXPECT_TRUE(endsWith(es1.description, "OpenGL ES 1.1")) << es1.console;
    ASSERT_EQ(es1.rgba.size(), static_cast<std::size_t>(kWidth) * kHeight * 4);
    ASSERT_EQ(es2.rgba.size(), es1.rgba.size());

    // The fixed function converts colours in 8-bit steps where llvmpipe takes its fast
    // paths (a texture tinted by a colour other than white; per-vertex colours on some
    // processors), the shader in floating point: one step apart there, at most. Anything
    // placed elsewhere (an edge, a glyph, a point) would differ by far more.
    int differing = 0, offByOneStep = 0, notBackground = 0;
    for (std::size_t i = 0; i < es1.rgba.size(); i += 4) {
        const std::size_t pixel = i / 4;
        const int x = static_cast<int>(pixel % kWidth);
        const int y = kHeight - 1 - static_cast<int>(pixel / kWidth);
        int worst = 0;
        for (int c = 0; c < 4; ++c) worst = std::max(worst, std::abs(es1.rgba[i + c] - es2.rgba[i + c]));
        if (es1.rgba[i] != 200 || es1.rgba[i + 1] != 200 || es1.rgba[i + 2] != 200) ++notBackground;
        if (worst == 0) continue;
        if (worst == 1) {
            ++offByOneStep;
            continue;
        }
        if (++differing <= 5) {
            ADD_FAILURE() << "at (" << x << ", " << y << "): ES 1 " << int(es1.rgba[i]) << "," << int(es1.rgba[i + 1])
                          << "," << int(es1.rgba[i + 2]) << "," << int(es1.rgba[i + 3]) << " ES 2 " << int(es2.rgba[i])
                          << "," << int(es2.rgba[i + 1]) << "," << int(es2.rgba[i + 2]) << ","
                          << int(es2.rgba[i + 3]);
        }
    }
    EXPECT_EQ(differing, 0);
    std::printf("GL paths: %d pixels one step apart, none further\n", offByOneStep);
    EXPECT_GT(notBackground, 100000);  // the scene was drawn, not only the background
}

// What DEPTHVIEW_GLES asks for, and a version the driver refuses (OpenGL ES 4.0 does not
// exist) giving way to the next one.
TEST(GLPaths, TheVariableChoosesThePathAndARefusedVersionGivesWayToTheNext) {
    struct Case {
        const char* versions;
        const char* path;
        const char* line;  // a line the window says, or nothing
    };
    const std::vector<Case> cases{
        {"2", "OpenGL ES 2.0", nullptr},
        {"3.0", "OpenGL ES 2.0", nullptr},
        {"4.0 2.0", "OpenGL ES 2.0", "[ofAppSDLWindow:verbose] no context of OpenGL ES 4.0: "},
        {"sideways", nullptr,
         "[ofAppSDLWindow:warning] DEPTHVIEW_GLES=sideways is not a list of OpenGL ES versions (such as \"2\" or "
         "\"1.1 2.0\"); asking for 1.1, then 2.0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.versions);
        const Rendering r = render("choice", c.versions);
        EXPECT_EQ(r.status, 0) << r.console;
        if (c.path != nullptr) {
            EXPECT_TRUE(endsWith(r.description, c.path)) << r.console;
        }
        if (c.line != nullptr) {
            EXPECT_NE(r.console.find(c.line), std::string::npos) << r.console;
        }
        EXPECT_EQ(r.rgba.size(), static_cast<std::size_t>(kWidth) * kHeight * 4);
    }
    const Rendering none = render("none", "9.0");
    EXPECT_EQ(none.status, 1);
    EXPECT_NE(none.console.find("[ofAppSDLWindow:fatal error] cannot create an OpenGL ES context (OpenGL ES 9.0: "),
              std::string::npos)
        << none.console;
}
