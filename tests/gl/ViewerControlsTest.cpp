// The viewer's keys in its real main loop: real SDL events pushed into the loop, the
// window read back with glReadPixels, on recordings and on the virtual sensor.
#include "ConsoleCapture.h"
#include "conversion/DepthColourMapper.h"
#include "conversion/DepthGreyConverter.h"
#include "Fixtures.h"
#include "GrabberTesting.h"
#include "RecordingContents.h"
#include "ViewerKeys.h"
#include "ViewerReadouts.h"
#include "testApp.h"

#include <ofAppRunner.h>
#include <ofAppTesting.h>

#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <png.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <sys/stat.h>
#include <dirent.h>
#include <functional>
#include <string>
#include <unistd.h>
#include <vector>

using namespace depthview;  // the capture library's own helpers

namespace {

const ofColor kBackground(200, 200, 200, 255);
const ofColor kPanel(0, 0, 0, 255);

// The depth bands (see Fixtures) in colour (90, 60, 30).
std::string bandsRecording() {
    static const std::string path = [] {
        RecordingSpec spec = Fixtures::depthBandsRecording(10);
        spec.imageFrame = [](int, std::vector<XnUInt8>& image) {
            for (std::size_t i = 0; i + 2 < image.size(); i += 3) {
                image[i] = 90;
                image[i + 1] = 60;
                image[i + 2] = 30;
            }
        };
        return Fixtures::writeRecording("controls-bands.oni", spec);
    }();
    return path;
}

void pushText(const char* text) {
    SDL_Event event{};
    event.type = SDL_TEXTINPUT;
    std::snprintf(event.text.text, sizeof event.text.text, "%s", text);
    SDL_PushEvent(&event);
}

void pushMouse(int x, int y) {
    SDL_Event event{};
    event.type = SDL_MOUSEMOTION;
    event.motion.x = x;
    event.motion.y = y;
    SDL_PushEvent(&event);
}

// One step of a script: something done once, then a condition awaited frame by frame
// (checked after each frame is drawn, before it is shown).
struct Stage {
    std::string what;
    std::function<void()> act;
    std::function<bool()> done;
};

// Runs the viewer through the stages; a stage whose condition does not come true within
// a few seconds of frames fails the test and the script goes on. The viewer draws only
// when something changes (a paused recording brings nothing), so the script asks for
// the frames it looks at.
void runScript(testApp* app, const std::vector<Stage>& stages) {
    ofSetupOpenGL(1280, 720, 0);
    std::size_t index = 0;
    bool acted = false;
    unsigned long long started = 0;
    ofSetFrameHook([&](unsigned long long frame) {
        ofRequestFrameAt(ofGetElapsedTimef() + 1.0f / 60.0f);
        if (index >= stages.size()) return false;
        const Stage& stage = stages[index];
        if (!acted) {
            if (stage.act) stage.act();
            acted = true;
            started = frame;
            return true;
        }
        if (stage.done && !stage.done()) {
            if (frame - started < 300) return true;
            ADD_FAILURE() << "never came true: " << stage.what;
        }
        ++index;
        acted = false;
        return index < stages.size();
    });
    ofRunApp(app);
    ofSetFrameHook(nullptr);
}

testApp* viewerOn(const std::string& recording) {
    const char* argv[] = {"depthview", recording.c_str()};
    return new testApp(ViewerArguments::parse(2, argv, std::cout, std::cerr));
}

void pushKey(SDL_Keycode key) {
    SDL_Event event{};
    event.type = SDL_KEYDOWN;
    event.key.keysym.sym = key;
    SDL_PushEvent(&event);
}

std::function<bool()> pixelIs(int x, int y, ofColor expected) {
    return [=] { return ofReadPixel(x, y) == expected; };
}

// Whether any pixel of the rectangle [x0, x1) x [y0, y1) has that colour.
bool anyPixelIs(const ofColor& colour, int x0, int y0, int x1, int y1) {
    for (int y = y0; y < y1; ++y) {
        for (int x = x0; x < x1; ++x) {
            if (ofReadPixel(x, y) == colour) return true;
        }
    }
    return false;
}

ofColor grey(unsigned char g) { return ofColor(g, g, g, 255); }

ofColor rainbow(int depth, int nearDepth, int farDepth) {
    const std::uint32_t word = DepthColourMapper::rainbowColour(static_cast<std::uint16_t>(depth), nearDepth, farDepth);
    unsigned char bytes[4];
    std::memcpy(bytes, &word, 4);
    return ofColor(bytes[0], bytes[1], bytes[2], bytes[3]);
}

class ViewerControls : public ::testing::Test {
protected:
    void SetUp() override { GrabberTesting::logQuietly(); }
    void TearDown() override { GrabberTesting::logQuietly(); }
};

// 1, 2 and 3 colour the depth image (grey as ever, histogram equalised, rainbow); the
// range keys move the rainbow; no reading stays transparent in every mode.
TEST_F(ViewerControls, ColouringKeysGiveTheirColoursAndNoReadingStaysTransparent) {
    testApp* app = viewerOn(bandsRecording());
    auto bandsAre = [](ofColor near, ofColor middle, ofColor far) {
        return [=] {
            return ofReadPixel(40, 100) == near && ofReadPixel(120, 100) == middle && ofReadPixel(200, 100) == far &&
                   ofReadPixel(280, 100) == kBackground;
        };
    };
    const auto literal = [](int depth) { return grey(DepthGreyConverter::literalGrey(depth, 10000.0f)); };
    runScript(app, {
        {"grey bands at first", nullptr, bandsAre(literal(1000), literal(2000), literal(3000))},
        {"histogram", [] { pushText("2"); }, bandsAre(grey(255), grey(170), grey(85))},
        {"rainbow 500 to 4500", [] { pushText("3"); },
         bandsAre(rainbow(1000, 500, 4500), rainbow(2000, 500, 4500), rainbow(3000, 500, 4500))},
        {"far end farther", [] { pushText("]"); },
         bandsAre(rainbow(1000, 500, 4750), rainbow(2000, 500, 4750), rainbow(3000, 500, 4750))},
        {"near end farther", [] { pushText("}"); },
         bandsAre(rainbow(1000, 750, 4750), rainbow(2000, 750, 4750), rainbow(3000, 750, 4750))},
        {"grey again", [] { pushText("1"); }, bandsAre(literal(1000), literal(2000), literal(3000))},
        {"colour untouched", nullptr, pixelIs(400, 100, ofColor(90, 60, 30, 255))},
    });
    // The rainbow runs from red at the near end to blue at the far end.
    const ofColor nearest = rainbow(600, 500, 4500), farthest = rainbow(4400, 500, 4500);
    EXPECT_GT(nearest.r, nearest.b);
    EXPECT_GT(farthest.b, farthest.r);
    EXPECT_EQ(rainbow(100, 500, 4500), rainbow(500, 500, 4500));  // beyond the ends: the end colours
    EXPECT_EQ(rainbow(9000, 500, 4500), rainbow(4500, 500, 4500));
}

// The help's lines: every key in one column as wide as the widest and two spaces, so
// none runs into what it does.
TEST(ViewerHelp, KeysHaveAColumnOfTheirOwn) {
    const std::vector<std::string> lines = viewerHelpLines();
    ASSERT_EQ(lines.size(), viewerKeys().size());
    EXPECT_NE(std::find(lines.begin(), lines.end(), "PgUp PgDn  recording: ten frames back / forward"), lines.end());
    for (std::size_t i = 0; i < lines.size(); ++i) {
        EXPECT_EQ(lines[i].substr(11), viewerKeys()[i].action) << lines[i];
    }
}

// h shows the key table over the images, any key hides it again (and does nothing else);
// i shows the information lines; p reads the depth under the mouse.
// --fit scales both images to fill the 1280 x 720 window side by side (twice their
// 320 x 240 here), sharp: each depth band's edge lands on the scaled pixel, nothing
// between two bands' greys; the frame-rate box stays over them; the pointer reads the
// image's own pixel; z goes back to the images' own size.
TEST_F(ViewerControls, FitScalesTheImagesSharpAndThePointerFollows) {
    const std::string recording = bandsRecording();
    const char* argv[] = {"depthview", "--fit", recording.c_str()};
    testApp* app = new testApp(ViewerArguments::parse(3, argv, std::cout, std::cerr));
    const auto band = [](int depth) { return grey(DepthGreyConverter::literalGrey(depth, 10000.0f)); };
    const ofColor colour(90, 60, 30, 255);
    runScript(app, {
        {"fitted, twice the size, sharp", nullptr,
         [&] {
             return ofReadPixel(2 * 40, 2 * 100) == band(1000) && ofReadPixel(2 * 80 - 1, 10) == band(1000) &&
                    ofReadPixel(2 * 80, 10) == band(2000) && ofReadPixel(2 * 239 + 1, 470) == band(3000) &&
                    ofReadPixel(2 * 320 + 20, 20) == colour && ofReadPixel(1279, 479) == colour &&
                    ofReadPixel(100, 481) == kBackground && ofReadPixel(1280 / 2 - 3, 720 / 2 - 13) == kPanel;
         }},
        {"the pointer reads the image's own pixel", [] { pushText("p"); pushMouse(2 * 100 + 1, 2 * 50 + 1); },
         [app] { return app->pointerText() == "2000 mm at (100, 50)"; }},
        {"z: at their own size again", [] { pushText("z"); },
         [&] {
             return app->statusText() == "images at their own size" && ofReadPixel(400, 10) == colour &&
                    ofReadPixel(200, 10) == band(3000) && ofReadPixel(100, 300) == kBackground;
         }},
    });
}

// v cycles the views: depth over colour (the depth colouring at half strength over the
// colour image, the colour as it is where depth has no reading; a recording cannot be
// registered, and the line says so), depth alone and colour alone, each filling the window
// (three times their 320 x 240 in 1280 x 720), and side by side again.
TEST_F(ViewerControls, ViewsCycleAndDepthOverColourBlends) {
    testApp* app = viewerOn(bandsRecording());
    const auto band = [](int depth) { return grey(DepthGreyConverter::literalGrey(depth, 10000.0f)); };
    const ofColor colour(90, 60, 30, 255);
    // Half strength: 128 / 255 of the depth's grey and the rest of the colour's, to a step.
    const auto blended = [&](int depth) {
        const double a = 128.0 / 255.0, g = DepthGreyConverter::literalGrey(depth, 10000.0f);
        return std::vector<double>{g * a + colour.r * (1 - a), g * a + colour.g * (1 - a), g * a + colour.b * (1 - a)};
    };
    const auto near = [](const ofColor& got, const std::vector<double>& want) {
        // (The window's own alpha takes the blend too; it is not shown.)
        return std::abs(got.r - want[0]) <= 1 && std::abs(got.g - want[1]) <= 1 && std::abs(got.b - want[2]) <= 1;
    };
    runScript(app, {
        {"side by side first", nullptr, pixelIs(400, 10, colour)},
        {"depth over colour", [] { pushText("v"); },
         [&] {
             return app->statusText() ==
                        "view: depth over colour; registration is not available, so they do not line up exactly" &&
                    near(ofReadPixel(3 * 40, 3 * 100), blended(1000)) && near(ofReadPixel(3 * 200, 3 * 100), blended(3000)) &&
                    ofReadPixel(3 * 280, 3 * 100) == colour && ofReadPixel(3 * 320 + 5, 10) == kBackground;
         }},
        {"the pointer reads the depth laid over the colour", [] { pushText("p"); pushMouse(300, 150); },
         [app] { return app->pointerText() == "2000 mm at (100, 50)"; }},
        {"depth alone, filling the window", [] { pushText("p"); pushText("v"); },
         [&] {
             return app->statusText() == "view: depth alone, filling the window" &&
                    ofReadPixel(3 * 40, 3 * 100) == band(1000) && ofReadPixel(3 * 80, 10) == band(2000) &&
                    ofReadPixel(3 * 320 + 5, 10) == kBackground && ofReadPixel(1280 / 2 - 3, 720 / 2 - 13) == kPanel;
         }},
        {"colour alone, filling the window", [] { pushText("v"); },
         [&] {
             return app->statusText() == "view: colour alone, filling the window" && ofReadPixel(100, 100) == colour &&
                    ofReadPixel(959, 719) == colour && ofReadPixel(1000, 10) == kBackground;
         }},
        {"side by side again", [] { pushText("v"); },
         [&] {
             return app->statusText() == "view: side by side" && ofReadPixel(400, 10) == colour &&
                    ofReadPixel(40, 100) == band(1000);
         }},
    });
}

TEST_F(ViewerControls, HelpInformationAndPointer) {
    testApp* app = viewerOn(bandsRecording());
    const ofColor band1000 = grey(DepthGreyConverter::literalGrey(1000, 10000.0f));
    std::vector<std::string> information;
    runScript(app, {
        {"first frame", nullptr, pixelIs(30, 30, band1000)},
        {"a recording's window keeps its title", nullptr, [] { return ofGetWindowTitle() == "depthview"; }},
        {"help shows", [] { pushText("h"); }, [app] { return app->overlays().help && ofReadPixel(30, 30) == kPanel; }},
        {"any key hides it", [] { pushText("2"); },
         [app, band1000] { return !app->overlays().help && ofReadPixel(30, 30) == band1000; }},
        {"that key did nothing else", nullptr, [app] { return app->grabber.getDepthColouring() == DepthColouring::Grey; }},
        {"help again", [] { pushText("h"); }, [app] { return app->overlays().help; }},
        {"Escape hides it too, and the viewer goes on", [] { pushKey(SDLK_ESCAPE); },
         [app, band1000] { return !app->overlays().help && ofReadPixel(30, 30) == band1000; }},
        {"mirror on a recording: said to be unavailable", [] { pushText("m"); },
         [app] { return app->statusText() == "mirror is not available for the recording"; }},
        {"information", [] { pushText("i"); },
         [&] {
             information = ViewerReadouts::information(app->grabber);
             return app->overlays().information && ofReadPixel(8, 720 - 10 - 40 - 10) == kPanel;
         }},
        {"pointer over the 2000 mm band", [] { pushText("p"); pushMouse(100, 50); },
         [app] { return app->pointerText() == "2000 mm at (100, 50)" && ofReadPixel(100 + 16, 50) == kPanel; }},
        {"the status line sits above the five information lines, covering none of them", nullptr,
         [app] {
             // Information boxes from y 616 down; the status line's box above them.
             return app->statusText() == "pointer mode on" && !anyPixelIs(ofColor::yellow, 0, 616, 420, 720) &&
                    anyPixelIs(ofColor::yellow, 0, 586, 420, 606);
         }},
        {"pointer where there is no reading", [] { pushMouse(300, 50); },
         [app] { return app->pointerText() == "no reading at (300, 50)"; }},
        {"nothing over colour without registration", [] { pushMouse(500, 50); },
         [app] { return app->pointerText().empty(); }},
        {"pointer off", [] { pushText("p"); }, [app] { return !app->overlays().pointer; }},
    });
    ASSERT_EQ(information.size(), 5u);
    EXPECT_EQ(information[4], "drawn by " + ofGetRendererDescription());
    EXPECT_EQ(information[0].rfind("depth  320 x 240, ", 0), 0u) << information[0];
    EXPECT_NE(information[0].find(", maximum 10000 mm"), std::string::npos) << information[0];
    EXPECT_EQ(information[1].rfind("colour 320 x 240, ", 0), 0u) << information[1];
    EXPECT_EQ(information[2], "registration not available, mirror off") << information[2];
    EXPECT_EQ(information[3].rfind("playback frame ", 0), 0u) << information[3];
    EXPECT_NE(information[3].find(" / 10, speed x1, loop on"), std::string::npos) << information[3];
}

struct Png {
    int width = 0, height = 0, channels = 0, depth = 0;
    std::vector<unsigned char> bytes;
    unsigned sample16(int x, int y) const {
        const unsigned char* p = &bytes[(static_cast<std::size_t>(y) * width + x) * 2];
        return (p[0] << 8) | p[1];  // PNG's own byte order
    }
    ofColor rgba(int x, int y) const {
        const unsigned char* p = &bytes[(static_cast<std::size_t>(y) * width + x) * 4];
        return ofColor(p[0], p[1], p[2], p[3]);
    }
};

bool readPng(const std::string& path, Png& out) {
    FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) return false;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    bool ok = false;
    if (setjmp(png_jmpbuf(png)) == 0) {
        png_init_io(png, file);
        png_read_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
        out.width = static_cast<int>(png_get_image_width(png, info));
        out.height = static_cast<int>(png_get_image_height(png, info));
        out.channels = png_get_channels(png, info);
        out.depth = png_get_bit_depth(png, info);
        const std::size_t rowBytes = png_get_rowbytes(png, info);
        png_bytepp rows = png_get_rows(png, info);
        out.bytes.clear();
        for (int y = 0; y < out.height; ++y) out.bytes.insert(out.bytes.end(), rows[y], rows[y] + rowBytes);
        ok = true;
    }
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(file);
    return ok;
}

// The files the viewer's keys wrote in `folder`: not the offscreen window's own snapshot,
// which goes to the working directory too once a run lasts five seconds (an emulated or
// busy machine).
std::vector<std::string> filesIn(const std::string& folder) {
    std::vector<std::string> names;
    if (DIR* dir = opendir(folder.c_str())) {
        while (dirent* entry = readdir(dir)) {
            const std::string name = entry->d_name;
            if (name[0] != '.' && name != "offscreen-snapshot.png") names.push_back(name);
        }
        closedir(dir);
    }
    return names;
}

// s writes the window and the raw depth as PNG files in the working directory; the
// window's file holds exactly what the window showed, the depth file the millimetres.
TEST_F(ViewerControls, SnapshotWritesTheWindowAndTheRawDepth) {
    const std::string folder = Fixtures::dataPath("snapshots");
    mkdir(folder.c_str(), 0755);
    char saved[4096];
    ASSERT_NE(getcwd(saved, sizeof saved), nullptr);
    ASSERT_EQ(chdir(folder.c_str()), 0);
    testApp* app = viewerOn(bandsRecording());
    std::vector<std::pair<int, int>> points = {{0, 0}, {40, 100}, {280, 100}, {400, 100}, {700, 500}, {640, 360}};
    std::vector<ofColor> shown;
    std::string line;
    {
        ConsoleCapture console;
        runScript(app, {
            {"a frame", nullptr, pixelIs(40, 100, grey(DepthGreyConverter::literalGrey(1000, 10000.0f)))},
            {"snapshot", [] { pushText("s"); },
             [&] {
                 if (filesIn(folder).size() < 2) return false;
                 for (auto [x, y] : points) shown.push_back(ofReadPixel(x, y));  // the frame that was saved
                 return true;
             }},
        });
        console.stop();
        const auto notices = linesStartingWith(console.outLines(), "[depthview:notice] snapshot: ");
        ASSERT_EQ(notices.size(), 1u) << console.out();
        line = notices[0];
    }
    ASSERT_EQ(chdir(saved), 0);
    std::string windowFile, depthFile;
    for (const std::string& name : filesIn(folder)) {
        (name.find("-depth.png") != std::string::npos ? depthFile : windowFile) = folder + "/" + name;
    }
    EXPECT_NE(line.find(windowFile), std::string::npos) << line;
    EXPECT_NE(line.find(depthFile), std::string::npos) << line;
    Png window, depth;
    ASSERT_TRUE(readPng(windowFile, window)) << windowFile;
    ASSERT_TRUE(readPng(depthFile, depth)) << depthFile;
    ASSERT_EQ(window.width, 1280);
    ASSERT_EQ(window.channels, 4);
    for (std::size_t i = 0; i < points.size(); ++i) {
        EXPECT_EQ(window.rgba(points[i].first, points[i].second), shown[i]) << points[i].first << "," << points[i].second;
    }
    ASSERT_EQ(depth.width, 320);
    ASSERT_EQ(depth.depth, 16);
    ASSERT_EQ(depth.channels, 1);
    EXPECT_EQ(depth.sample16(40, 100), 1000u);
    EXPECT_EQ(depth.sample16(120, 7), 2000u);
    EXPECT_EQ(depth.sample16(239, 239), 3000u);
    EXPECT_EQ(depth.sample16(280, 100), 0u);
}

// On the virtual sensor: r moves the depth map into the colour camera's view (the columns
// only the colour camera sees, on the left of the mirrored image, lose their reading) and
// back; m flips the mirrored hole back to its side.
TEST_F(ViewerControls, RegistrationAndMirrorOnTheVirtualSensor) {
    setenv("OPEN_NI_INSTALL_PATH", VIRTUAL_SENSOR_INSTALL_PATH, 1);
    const char* argv[] = {"depthview", DEPTHVIEW_SENSOR_CONFIG};
    testApp* app = new testApp(ViewerArguments::parse(2, argv, std::cout, std::cerr));
    const ofColor wall = grey(102);
    runScript(app, {
        {"the wall", nullptr, pixelIs(0, 5, wall)},
        {"registration on", [] { pushText("r"); },
         [app, wall] {
             return ofReadPixel(0, 5) == kBackground && ofReadPixel(3, 5) == wall &&
                    app->statusText() == "registration on: depth seen from the colour camera";
         }},
        {"registration off", [] { pushText("r"); },
         [app, wall] { return ofReadPixel(0, 5) == wall && app->statusText() == "registration off"; }},
        {"the hole, mirrored", nullptr, pixelIs(320 - 48, 48, kBackground)},
        {"mirror off", [] { pushText("m"); },
         [app, wall] { return ofReadPixel(320 - 48, 48) == wall && app->statusText() == "mirror off"; }},
        {"mirror on again", [] { pushText("m"); },
         [app] { return ofReadPixel(320 - 48, 48) == kBackground && app->statusText() == "mirror on"; }},
        {"depth over colour turns registration on", [] { pushText("v"); },
         [app] { return app->grabber.isRegistered() && app->statusText() == "view: depth over colour, registered"; }},
    });
    unsetenv("OPEN_NI_INSTALL_PATH");
}

// Frame n of this recording (1-based) is all at 500 + 100 n millimetres, so its grey
// tells which frame the window shows.
XnUInt16 numberedDepth(int frame) { return static_cast<XnUInt16>(500 + 100 * frame); }

std::string numberedRecording() {
    static const std::string path = [] {
        RecordingSpec spec;
        spec.frameCount = 40;
        spec.depthFrame = [](int frame, std::vector<XnDepthPixel>& depth) {
            std::fill(depth.begin(), depth.end(), numberedDepth(frame + 1));
        };
        return Fixtures::writeRecording("controls-numbered.oni", spec);
    }();
    return path;
}

// An empty folder of the fixtures, made the working directory for as long as this lives
// (the viewer writes its snapshots and recordings there).
struct InEmptyFolder {
    std::string folder;
    char saved[4096] = {};
    explicit InEmptyFolder(const std::string& name) : folder(Fixtures::dataPath(name)) {
        mkdir(folder.c_str(), 0755);
        for (const std::string& file : filesIn(folder)) std::remove((folder + "/" + file).c_str());
        EXPECT_NE(getcwd(saved, sizeof saved), nullptr);
        EXPECT_EQ(chdir(folder.c_str()), 0);
    }
    ~InEmptyFolder() { EXPECT_EQ(chdir(saved), 0); }
};

// Snapshots of a recording played at 16 times its speed, whose frames each hold their own
// depth: each raw-depth file holds the frame its window file shows, though newer frames
// keep coming between the drawing and the key.
TEST_F(ViewerControls, EachSnapshotsRawDepthIsTheFrameItsWindowShows) {
    const InEmptyFolder here("snapshot-pairs");
    const std::string& folder = here.folder;
    testApp* app = viewerOn(numberedRecording());
    constexpr std::size_t kSnapshots = 8;
    std::vector<Stage> stages = {
        {"playing", nullptr, [app] { return app->grabber.getPlaybackFrame() >= 2; }},
        {"16 times the speed", [] { for (int i = 0; i < 4; ++i) pushText("+"); },
         [app] { return app->grabber.getPlaybackSpeed() == 16.0; }},
    };
    for (std::size_t i = 1; i <= kSnapshots; ++i) {
        stages.push_back({"snapshot " + std::to_string(i), [] { pushText("s"); },
                          [&folder, i] { return filesIn(folder).size() >= 2 * i; }});
    }
    {
        ConsoleCapture quiet;
        runScript(app, stages);
    }
    std::vector<std::string> names = filesIn(folder);
    ASSERT_EQ(names.size(), 2 * kSnapshots);
    int pairs = 0;
    for (const std::string& name : names) {
        if (name.find("-depth.png") != std::string::npos) continue;
        SCOPED_TRACE(name);
        const std::string base = name.substr(0, name.size() - 4);
        Png window, depth;
        ASSERT_TRUE(readPng(folder + "/" + name, window));
        ASSERT_TRUE(readPng(folder + "/" + base + "-depth.png", depth));
        const unsigned raw = depth.sample16(100, 100);
        EXPECT_EQ(window.rgba(100, 100), grey(DepthGreyConverter::literalGrey(static_cast<XnUInt16>(raw), 10000.0f)))
            << "the raw depth " << raw << " mm is not the frame shown";
        ++pairs;
    }
    EXPECT_EQ(pairs, static_cast<int>(kSnapshots));
}

// Space pauses and the window keeps its frame; . and , step, PgDn and PgUp jump ten, each
// showing that frame's pixels; + and - change the speed, l the looping; the information
// line says where the playback is; c records (a red REC shows) and c again stops, leaving
// a recording that plays in the working directory.
TEST_F(ViewerControls, PlaybackAndRecordingKeys) {
    const InEmptyFolder here("recordings");
    const std::string& folder = here.folder;
    testApp* app = viewerOn(numberedRecording());
    XnUInt32 paused = 0;
    auto shows = [app](std::function<XnUInt32()> frame) {
        return [app, frame] {
            const XnUInt32 n = frame();
            return app->grabber.getPlaybackFrame() == n &&
                   ofReadPixel(100, 100) == grey(DepthGreyConverter::literalGrey(numberedDepth(static_cast<int>(n)), 10000.0f));
        };
    };
    std::vector<std::string> information;
    const ofColor recordingRed(200, 0, 0, 255);
    int framesHeld = 0;
    std::string stopped;
    runScript(app, {
        {"playing", nullptr, [app] { return app->grabber.getPlaybackFrame() >= 3; }},
        {"space pauses", [] { pushText(" "); }, [&] {
             if (!app->grabber.isPaused()) return false;
             const XnUInt32 at = app->grabber.getPlaybackFrame();
             return app->statusText() == "paused at frame " + std::to_string(at) + " / 40";
         }},
        // From a known frame, wherever a slow machine paused: the grabber's own seek.
        {"at frame 5", [&] { app->grabber.seekToFrame(5); paused = 5; }, shows([&] { return paused; })},
        {"the frame stays", nullptr, [&] { return shows([&] { return paused; })() && ++framesHeld >= 30; }},
        {". steps forward", [] { pushText("."); }, shows([&] { return paused + 1; })},
        {", steps back", [] { pushText(","); }, shows([&] { return paused; })},
        {"PgDn: ten forward", [] { pushKey(SDLK_PAGEDOWN); }, shows([&] { return paused + 10; })},
        {"PgUp: ten back", [] { pushKey(SDLK_PAGEUP); }, shows([&] { return paused; })},
        {"+ doubles the speed", [] { pushText("+"); }, [app] {
             return app->grabber.getPlaybackSpeed() == 2.0 && app->statusText() == "playback speed x2";
         }},
        {"- halves it", [] { pushText("-"); pushText("-"); }, [app] {
             return app->grabber.getPlaybackSpeed() == 0.5 && app->statusText() == "playback speed /2";
         }},
        {"l: loop off", [] { pushText("l"); }, [app] { return !app->grabber.isLooping(); }},
        {"information", [] { pushText("i"); }, [&] {
             information = ViewerReadouts::information(app->grabber);
             return information.size() == 5;
         }},
        {"c while paused says what it writes", [] { pushText("c"); }, [&] {
             return app->grabber.isRecording() &&
                    app->statusText().find("; paused: frames are written once it plays") != std::string::npos;
         }},
        {"c again with nothing written keeps no file", [] { pushText("c"); }, [&] {
             return !app->grabber.isRecording() && app->statusText() == "recording stopped: no frame came, so no file is kept";
         }},
        {"c records", [] { pushText("c"); pushText(" "); }, [&] {
             return app->grabber.isRecording() && !app->grabber.isPaused() && ofReadPixel(1185, 15) == recordingRed &&
                    app->grabber.getRecordingCounts().depthFrames >= 3;
         }},
        {"c stops", [] { pushText("c"); }, [&] {
             stopped = app->statusText();
             return !app->grabber.isRecording() && !(ofReadPixel(1185, 15) == recordingRed) &&
                    stopped.rfind("recording stopped: ", 0) == 0;
         }},
        {"loop off: the end holds, and the information says so", nullptr, [&] {
             const std::vector<std::string> lines = ViewerReadouts::information(app->grabber);
             return app->grabber.getPlaybackFrame() == 40 && lines.size() == 5 &&
                    lines[0].rfind("depth  320 x 240, at the end, frame ", 0) == 0 &&
                    lines[3] == "playback frame 40 / 40, speed /2, loop off, stopped at the last frame";
         }},
    });
    ASSERT_EQ(information.size(), 5u);
    EXPECT_EQ(information[3], "playback frame " + std::to_string(paused) + " / 40, speed /2, loop off, paused");
    EXPECT_EQ(information[0].rfind("depth  320 x 240, paused, frame ", 0), 0u) << "no rate while paused: " << information[0];
    const std::vector<std::string> files = filesIn(folder);
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files[0].rfind("depthview-", 0), 0u) << files[0];
    EXPECT_EQ(files[0].size(), std::string("depthview-20261221-150000.oni").size()) << files[0];
    const RecordingContents played = RecordingContents::read(folder + "/" + files[0]);
    ASSERT_TRUE(played.opened) << played.error;
    EXPECT_GE(played.depth.size(), 3u);
    EXPECT_GE(played.colour.size(), 3u);
    // What the status line counted is what the file holds.
    EXPECT_EQ(stopped.rfind("recording stopped: " + std::to_string(played.depth.size()) + " depth and " +
                                std::to_string(played.colour.size()) + " colour frames",
                            0),
              0u)
        << stopped;
}

// On a live sensor the information names it first, and the playback keys only say what
// they are for.
TEST_F(ViewerControls, PlaybackKeysOnTheSensorSayTheyAreForRecordings) {
    setenv("OPEN_NI_INSTALL_PATH", VIRTUAL_SENSOR_INSTALL_PATH, 1);
    const char* argv[] = {"depthview", DEPTHVIEW_SENSOR_CONFIG};
    testApp* app = new testApp(ViewerArguments::parse(2, argv, std::cout, std::cerr));
    runScript(app, {
        {"a frame", nullptr, [app] { return app->grabber.getDepthFrameID() > 0; }},
        {"the information names the sensor first", [] { pushText("i"); }, [app] {
             return ViewerReadouts::sensorLine(app->grabber) == "sensor VirtualDevice, serial VS0001, index 0" &&
                    app->overlays().information;
         }},
        {"the window's title names it too", nullptr, [] { return ofGetWindowTitle() == "depthview: VirtualDevice VS0001"; }},
        {"space", [] { pushText(" "); }, [app] {
             return app->statusText() == "playback controls are for recordings" && !app->grabber.isPaused();
         }},
    });
    unsetenv("OPEN_NI_INSTALL_PATH");
}

}  // namespace
