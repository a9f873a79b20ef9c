// The built viewer as a user runs it: a folder with the executable and a data folder
// whose configuration plays a generated recording; stopped with SIGTERM.
#include "Fixtures.h"
#include "ViewerProcesses.h"
#include "RecordingContents.h"
#include "XServer.h"

#include <png.h>

#include <gtest/gtest.h>

#include <chrono>
#include <dirent.h>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <vector>
#include <unistd.h>

namespace {

using namespace ViewerProcesses;

TEST(ViewerProcess, ShowsTheRecordingsDepthAndColourAndExitsCleanlyOnSigterm) {
    const std::string recording = Fixtures::writeRecording("viewer-e2e.oni", halfDepthRecording());
    const std::string folder = makeViewerFolder("viewer-e2e", recording);
    Image image;
    snapshotAndStop(startViewer(folder), folder, image);
    ASSERT_FALSE(image.rgba.empty());
    ASSERT_EQ(image.width, 1280);  // offscreen: the size asked for
    ASSERT_EQ(image.height, 720);
    using Px = std::vector<unsigned char>;
    EXPECT_EQ(image.at(0, 0), (Px{127, 127, 127, 255}));      // depth 5000 of 10000
    EXPECT_EQ(image.at(159, 239), (Px{127, 127, 127, 255}));
    EXPECT_EQ(image.at(160, 0), (Px{200, 200, 200, 255}));    // no reading: the background
    EXPECT_EQ(image.at(319, 100), (Px{200, 200, 200, 255}));
    EXPECT_EQ(image.at(320, 0), (Px{90, 60, 30, 255}));       // colour at (320, 0)
    EXPECT_EQ(image.at(639, 239), (Px{90, 60, 30, 255}));
    EXPECT_EQ(image.at(640, 0), (Px{200, 200, 200, 255}));
    EXPECT_EQ(image.at(300, 400), (Px{200, 200, 200, 255}));
    EXPECT_EQ(image.at(640 - 4, 360 - 14), (Px{0, 0, 0, 255}));  // the frame-rate box
    EXPECT_EQ(image.at(640 - 5, 360), (Px{200, 200, 200, 255}));

    std::ifstream log(folder + "/console.log");
    std::string all((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
    EXPECT_NE(all.find("[OpenNIGrabber:verbose] OpenNIGrabber::setup OK : " + folder + "/data/OpenNIGrabber_config.xml"),
              std::string::npos)
        << all;
    EXPECT_NE(all.find("[OpenNIGrabber:verbose] OpenNIGrabber::~OpenNIGrabber"), std::string::npos);
}

TEST(ExampleProcess, RecordingPlayerDrawsColourDepthAndTheCloud) {
    const std::string recording = Fixtures::writeRecording("example-e2e.oni", halfDepthRecording());
    const std::string folder = makeViewerFolder("example-e2e", "", RECORDING_PLAYER_EXECUTABLE);
    Image image;
    snapshotAndStop(startViewer(folder, recording), folder, image);
    ASSERT_EQ(image.width, 1280);  // offscreen: the size asked for
    using Px = std::vector<unsigned char>;
    EXPECT_EQ(image.at(0, 0), (Px{90, 60, 30, 255}));      // colour at (0, 0)
    EXPECT_EQ(image.at(320, 0), (Px{127, 127, 127, 255}));  // depth right of it
    EXPECT_EQ(image.at(480, 0), (Px{200, 200, 200, 255}));  // no reading
    int cloudPixels = 0;  // the coloured points, right of the images
    for (int y = 0; y < 480; ++y) {
        for (int x = 660; x < image.width; ++x) cloudPixels += image.at(x, y) == Px{90, 60, 30, 255};
    }
    EXPECT_GT(cloudPixels, 1000);
}

TEST(ViewerProcess, ShowsTheVirtualSensorThroughTheShippedConfiguration) {
    const std::string folder = makeViewerFolder("viewer-virtual-sensor", "");
    std::ifstream shipped(DEPTHVIEW_SENSOR_CONFIG);
    std::ofstream(folder + "/data/OpenNIGrabber_config.xml") << shipped.rdbuf();
    Image image;
    snapshotAndStop(startViewer(folder, "", VIRTUAL_SENSOR_INSTALL_PATH), folder, image);
    ASSERT_EQ(image.width, 1280);  // offscreen: the size asked for
    using Px = std::vector<unsigned char>;
    EXPECT_EQ(image.at(160, 5), (Px{102, 102, 102, 255}));  // the wall at 4000 of 10000 mm
    EXPECT_EQ(image.at(480, 5), (Px{180, 190, 210, 255}));  // and its colour
    // The hole in the wall, mirrored to the right: no reading, so the background shows.
    EXPECT_EQ(image.at(320 - 48, 48), (Px{200, 200, 200, 255}));
    EXPECT_EQ(image.at(640 - 48, 48), (Px{30, 30, 40, 255}));
}

// The virtual sensor's two devices: --list names both, --device opens the one chosen (the
// second sees its wall a metre further back, red for blue).
TEST(ViewerProcess, ListsTheSensorsAndOpensTheOneChosen) {
    const std::string folder = makeViewerFolder("viewer-devices", "");
    std::ifstream shipped(DEPTHVIEW_SENSOR_CONFIG);
    std::ofstream(folder + "/data/OpenNIGrabber_config.xml") << shipped.rdbuf();
    EXPECT_EQ(waitForExit(startViewerWith(folder, {"--list"}, VIRTUAL_SENSOR_INSTALL_PATH), std::chrono::seconds(20)), 0);
    const std::string listed = readText(folder + "/console.log");
    for (const char* line : {"\n0      VS0001          depthview / VirtualDevice        -\n",
                             "\n1      VS0002          depthview / VirtualDevice        -\n"}) {
        EXPECT_NE(listed.find(line), std::string::npos) << listed;
    }
    EXPECT_EQ(listed.find("offscreen"), std::string::npos) << "no window opens: " << listed;

    Image image;
    snapshotAndStop(startViewerWith(folder, {"--device", "VS0002"}, VIRTUAL_SENSOR_INSTALL_PATH), folder, image);
    ASSERT_EQ(image.width, 1280);
    using Px = std::vector<unsigned char>;
    EXPECT_EQ(image.at(160, 5), (Px{127, 127, 127, 255}));  // the wall at 5000 of 10000 mm
    EXPECT_EQ(image.at(480, 5), (Px{210, 190, 180, 255}));  // the first device's 180, 190, 210
}

// OpenNI's wait never returns for this recording; the viewer must still stop at once.
TEST(ViewerProcess, StopsPromptlyWhenOpenNIsWaitNeverReturns) {
    RecordingSpec spec = halfDepthRecording();
    spec.image.enabled = false;
    const std::string good = Fixtures::writeRecording("viewer-stuck-source.oni", spec);
    const std::string stuck = Fixtures::withMapModeClaiming(good, "viewer-stuck.oni");
    const std::string folder = makeViewerFolder("viewer-stuck", "");
    const pid_t pid = startViewer(folder, stuck);
    // Emulated (scripts/check-pi-root.sh) or under a sanitizer, start-up and exit are much slower.
    bool emulated = std::getenv("DEPTHVIEW_EMULATED") != nullptr;
#ifdef DEPTHVIEW_SANITIZED
    emulated = true;
#endif
    // The picture froze: the viewer says so, two seconds after its last frame.
    const std::string log = folder + "/console.log";
    const std::string line = "[OpenNIGrabber:warning] no new depth frame for 2 s; the picture stays as it was\n";
    EXPECT_TRUE(waitForLine(log, line, std::chrono::seconds(30))) << readText(log);
    std::this_thread::sleep_for(std::chrono::milliseconds(800));  // long enough for a repeat
    const auto signalled = std::chrono::steady_clock::now();
    kill(pid, SIGTERM);
    EXPECT_EQ(waitForExit(pid, std::chrono::seconds(10)), 0);
    // A wait that never ends would be forever; a prompt stop is well within this.
    const auto bound = std::chrono::seconds(emulated ? 10 : 4);
    EXPECT_LT(std::chrono::steady_clock::now() - signalled, bound);
    const std::string text = readText(log);
    EXPECT_EQ(text.find(line), text.rfind(line)) << "said once";
}

// SIGHUP (the terminal or SSH session closed) ends the viewer in order, as SIGTERM does;
// so does a SIGTERM in its first milliseconds; a second signal while it shuts down ends
// it at once.
TEST(ViewerProcess, QuitSignalsEndItInOrderAndASecondOneAtOnce) {
    RecordingSpec spec = halfDepthRecording();
    spec.image.enabled = false;
    const std::string good = Fixtures::writeRecording("viewer-signals.oni", spec);
    const std::string folder = makeViewerFolder("viewer-signals", "");
    auto cleanEnd = [&] {
        return readText(folder + "/console.log").find("OpenNIGrabber::~OpenNIGrabber") != std::string::npos;
    };
    {
        const pid_t pid = startViewer(folder, good);
        ASSERT_TRUE(waitUntilCatchingQuitSignals(pid));
        std::this_thread::sleep_for(std::chrono::milliseconds(800));
        kill(pid, SIGHUP);
        EXPECT_EQ(waitForExit(pid, std::chrono::seconds(5)), 0) << "SIGHUP";
        EXPECT_TRUE(cleanEnd()) << "SIGHUP";
    }
    // Under user-mode emulation the emulator catches every signal itself, so the moment
    // the viewer's handlers are in cannot be seen from outside.
    if (std::getenv("DEPTHVIEW_EMULATED") == nullptr) {
        // As soon as the handlers are in (SIGHUP caught: SDL never catches it, so they are
        // the viewer's own, from the start of main), long before any window.
        const pid_t pid = startViewer(folder, good);
        const unsigned long hup = signalBit(SIGHUP);
        unsigned long caught = 0;
        for (int i = 0; i < 5000 && ((caught = signalSet(pid, {"SigCgt:"})) & hup) == 0; ++i) {
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        kill(pid, SIGTERM);
        EXPECT_NE(caught & hup, 0ul);
        EXPECT_EQ(waitForExit(pid, std::chrono::seconds(5)), 0) << "an early SIGTERM";
    }
#ifndef DEPTHVIEW_THREAD_SANITIZER  // it holds signals back until its own safe points
    {
        // A playback that never delivers keeps the shutdown busy for a moment.
        const std::string stuckFolder = makeViewerFolder("viewer-signals-stuck", "");
        const pid_t pid = startViewer(stuckFolder, Fixtures::withMapModeClaiming(good, "viewer-signals-stuck.oni"));
        ASSERT_TRUE(waitForLine(stuckFolder + "/console.log", "no new depth frame for 2 s", std::chrono::seconds(30)));
        kill(pid, SIGTERM);
        // The second once the first was taken: two pending at once would be one.
        ASSERT_TRUE(waitUntilSignalTaken(pid, SIGTERM));
        kill(pid, SIGTERM);
        EXPECT_EQ(waitForExit(pid, std::chrono::seconds(2)), 128 + SIGTERM) << "a second SIGTERM";
    }
#endif
}

TEST(ViewerProcess, WithoutASensorStillRunsAndStopsPromptly) {
    const std::string folder = makeViewerFolder("viewer-no-sensor", "");
    const pid_t pid = startViewer(folder);
    ASSERT_TRUE(waitUntilCatchingQuitSignals(pid));
    std::this_thread::sleep_for(std::chrono::milliseconds(700));
    kill(pid, SIGTERM);
    EXPECT_EQ(waitForExit(pid, std::chrono::seconds(5)), 0);
}

// Each stream at its own size: depth at the top-left corner, colour right of it at the
// depth image's width, whatever the two sizes (common sensors pair QVGA depth with VGA
// colour). The recording is given on the command line.
// Where no display can be used the viewer says which and why, in words a user acts on,
// and goes on offscreen: an X display that does not answer (named), a video driver the
// user chose that cannot start (the console's, here: no DRM device), no display server
// at all (the console, then offscreen).
TEST(ViewerProcess, SaysWhyEachDisplayCannotBeUsedAndGoesOnOffscreen) {
    int unused = 150;
    while (access(("/tmp/.X11-unix/X" + std::to_string(unused)).c_str(), F_OK) == 0) ++unused;
    const std::string dead = ":" + std::to_string(unused);
    const bool consoleHere = access("/dev/dri/card0", F_OK) == 0;
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, std::string>> environment;
        std::string said;
        bool needsNoConsole;
    };
    const Case cases[] = {
        {"an X display that does not answer", {{"SDL_VIDEODRIVER", ""}, {"DISPLAY", dead}, {"WAYLAND_DISPLAY", ""}},
         "the X display " + dead + " (DISPLAY) does not answer; going on offscreen", false},
        {"the console chosen by the user", {{"SDL_VIDEODRIVER", "kmsdrm"}, {"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}},
         "the video driver SDL_VIDEODRIVER asks for, kmsdrm, cannot start: there is no DRM device", true},
        {"no display server", {{"SDL_VIDEODRIVER", ""}, {"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}},
         "the console display (KMSDRM) cannot be used: there is no DRM device", true},
    };
    const std::string recording = Fixtures::writeRecording("viewer-no-display.oni", halfDepthRecording(320, 240, 320, 240));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.needsNoConsole && consoleHere) continue;  // this machine has a console to use
        const std::string folder = makeViewerFolder(std::string("viewer-no-display-") + std::to_string(&c - cases), "");
        Image image;
        snapshotAndStop(startViewerWith(folder, {recording}, nullptr, "", "", c.environment), folder, image);
        EXPECT_EQ(image.width, 1280) << "went on offscreen";
        const std::string console = readText(folder + "/console.log") + readText(folder + "/console-errors.log");
        EXPECT_NE(console.find(c.said), std::string::npos) << console;
    }
}

TEST(ViewerProcess, ShowsEachStreamAtItsOwnSize) {
    struct Case {
        int depthWidth, depthHeight, colourWidth, colourHeight;
    };
    for (const Case& c : {Case{320, 240, 640, 480}, Case{640, 480, 320, 240}}) {
        const std::string name = "viewer-sizes-" + std::to_string(c.depthWidth) + "-" + std::to_string(c.colourWidth);
        SCOPED_TRACE(name);
        const std::string recording = Fixtures::writeRecording(
            name + ".oni", halfDepthRecording(c.depthWidth, c.depthHeight, c.colourWidth, c.colourHeight));
        const std::string folder = makeViewerFolder(name, "");
        Image image;
        snapshotAndStop(startViewer(folder, recording), folder, image);
        ASSERT_EQ(image.width, 1280);  // offscreen: the size asked for
        EXPECT_EQ(image.at(0, 0), kGrey5000);
        EXPECT_EQ(image.at(c.depthWidth / 2 - 1, c.depthHeight - 1), kGrey5000);
        EXPECT_EQ(image.at(c.depthWidth / 2, 0), kBackground);  // no reading
        EXPECT_EQ(image.at(c.depthWidth - 1, 0), kBackground);
        EXPECT_EQ(image.at(0, c.depthHeight), kBackground);  // below the depth image
        EXPECT_EQ(image.at(c.depthWidth, 0), kColour);
        EXPECT_EQ(image.at(c.depthWidth + c.colourWidth - 1, c.colourHeight - 1), kColour);
        EXPECT_EQ(image.at(c.depthWidth + c.colourWidth, 0), kBackground);
        EXPECT_EQ(image.at(c.depthWidth, c.colourHeight), kBackground);
        // The frame-rate box at the centre stays visible over images that reach it.
        EXPECT_EQ(image.at(1280 / 2 - 3, 720 / 2 - 13), (Px{0, 0, 0, 255})) << "the frame-rate box";
        const std::string errors = readText(folder + "/console-errors.log");
        EXPECT_EQ(errors.find("loadData"), std::string::npos) << errors;
    }
}

TEST(ViewerProcess, ACroppedDepthNodeShowsTheCropInPlaceAndTheColourBesideIt) {
    const std::string folder = makeViewerFolder("viewer-cropped", "");
    std::string config = readText(DEPTHVIEW_SENSOR_CONFIG);
    const std::string mirror = "<Mirror on=\"true\"/>";
    config.insert(config.find(mirror) + mirror.size(),
                  "<Cropping enabled=\"true\" xOffset=\"100\" yOffset=\"50\" xSize=\"160\" ySize=\"120\"/>");
    std::ofstream(folder + "/data/OpenNIGrabber_config.xml") << config;
    Image image;
    snapshotAndStop(startViewer(folder, "", VIRTUAL_SENSOR_INSTALL_PATH), folder, image);
    EXPECT_EQ(image.at(120, 55), (Px{102, 102, 102, 255}));  // the wall, inside the crop
    EXPECT_EQ(image.at(99, 55), kBackground);                  // outside it: no reading
    EXPECT_EQ(image.at(120, 49), kBackground);
    EXPECT_EQ(image.at(480, 5), (Px{180, 190, 210, 255}));    // colour, uploaded whole
    const std::string errors = readText(folder + "/console-errors.log");
    EXPECT_EQ(errors.find("loadData"), std::string::npos) << errors;
}

// The command line: --help, a path that does not exist, too many arguments, and a
// configuration given relative to the working directory.
TEST(ViewerProcess, TakesARecordingOrConfigurationFromTheCommandLine) {
    const std::string folder = makeViewerFolder("viewer-arguments", "");
    struct Case {
        std::vector<std::string> arguments;
        int exitCode;
        std::string out, err;  // the start of each
    };
    const Case cases[] = {
        {{"--help"}, 0, "usage: depthview [RECORDING.oni | CONFIG.xml]\n", ""},
        {{"no-such.oni"}, 2, "", "depthview: no such file: no-such.oni\n"},
        {{folder}, 2, "", "depthview: not a recording or configuration file: " + folder + "\n"},
        {{"a.oni", "b.oni"}, 2, "", "depthview: one recording or configuration at most, not 2 arguments\n"},
        {{"--frobnicate"}, 2, "", "depthview: unknown option '--frobnicate'\n"},
        {{"--serve"}, 2, "", "depthview: --serve needs a value\n"},
        {{"--serve", "localhost:http"}, 2, "", "depthview: --serve needs [ADDRESS:]PORT, a port from 0 to 65535, not 'localhost:http'\n"},
        {{"--serve", "70000"}, 2, "", "depthview: --serve needs [ADDRESS:]PORT"},
        {{"--token", "t"}, 2, "", "depthview: --token goes with --serve [ADDR:]PORT\n"},
        {{"--seconds", "2"}, 2, "", "depthview: --seconds goes with --record OUT.oni\n"},
        {{"--serve", "0", "--lossless"}, 2, "", "depthview: --lossless goes with --record OUT.oni, or with the window (for its c key)\n"},
        {{"--record", "x.oni", "--seconds", "soon"}, 2, "", "depthview: --seconds needs a number of seconds above 0, not 'soon'\n"},
        {{"--serve", "0", "--mcap"}, 2, "", "depthview: --mcap is for the window's c key; without a window, --record OUT.mcap\n"},
        {{"--mcap", "--lossless"}, 2, "", "depthview: --mcap records depth and colour raw already: no --lossless\n"},
        {{"--foxglove"}, 2, "", "depthview: --foxglove needs a value\n"},
        {{"--fit", "--serve", "8080"}, 2, "", "depthview: --fit is for the window, not for --record or --serve\n"},
        {{"--ros2"}, 2, "", "depthview: --ros2 needs a namespace (/ or /kitchen)\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments[0]);
        ChildLaunch launch;
        launch.command = {folder + "/depthview"};
        launch.command.insert(launch.command.end(), c.arguments.begin(), c.arguments.end());
        launch.environment = {{"SDL_VIDEODRIVER", "offscreen"}};
        launch.standardOutput = folder + "/console.log";
        launch.standardError = folder + "/console-errors.log";
        const pid_t pid = startChild(launch);
        EXPECT_EQ(waitForExit(pid, std::chrono::seconds(5)), c.exitCode);
        const std::string out = readText(folder + "/console.log");
        const std::string err = readText(folder + "/console-errors.log");
        EXPECT_EQ(out.rfind(c.out, 0), 0u) << out;
        EXPECT_EQ(err.rfind(c.err, 0), 0u) << err;
        EXPECT_EQ(out.find("offscreen"), std::string::npos) << "no window opens: " << out;
    }

    // --help names every option and every key of the window.
    {
        std::string help;
        if (FILE* pipe = popen(("'" + folder + "/depthview' --help").c_str(), "r")) {
            char line[512];
            while (std::fgets(line, sizeof line, pipe) != nullptr) help += line;
            pclose(pipe);
        }
        for (const char* named : {"--record", "--seconds", "--lossless", "--serve", "--token-file", "--token ", "--foxglove",
                                  "--ros2", "--fit", "--list", "--device", "--help", "Keys in the window:", "\n  c ",
                                  "\n  space ", "\n  Esc "}) {
            EXPECT_NE(help.find(named), std::string::npos) << named << " is not in --help:\n" << help;
        }
    }

    // A configuration named relative to the working directory.
    const std::string recording = Fixtures::writeRecording("viewer-arguments.oni", halfDepthRecording());
    Fixtures::writeConfigPlaying("viewer-arguments/relative.xml", recording);
    Image image;
    snapshotAndStop(startViewer(folder, "relative.xml", nullptr, Fixtures::dataPath("viewer-arguments")), folder,
                    image);
    EXPECT_EQ(image.at(0, 0), kGrey5000);
    EXPECT_EQ(image.at(320, 0), kColour);
    EXPECT_NE(readText(folder + "/console.log")
                  .find("[OpenNIGrabber:verbose] OpenNIGrabber::setup OK : " + folder + "/relative.xml"),
              std::string::npos);
}

TEST(ViewerProcess, SaysWhyNothingShows) {
    const std::string missing = Fixtures::dataPath("viewer-no-such-recording.oni");
    const std::string folder = makeViewerFolder("viewer-says-why", missing);
    const pid_t pid = startViewer(folder);
    ASSERT_TRUE(waitUntilCatchingQuitSignals(pid));
    std::this_thread::sleep_for(std::chrono::milliseconds(700));
    kill(pid, SIGTERM);
    EXPECT_EQ(waitForExit(pid, std::chrono::seconds(5)), 0);
    const std::string log = readText(folder + "/console.log");
    EXPECT_NE(log.find("[OpenNIGrabber:warning] recording not found: " + missing + " (named in " + folder +
                       "/data/OpenNIGrabber_config.xml); no stream is running\n"),
              std::string::npos)
        << log;
}

// The example player: images side by side at their own sizes, the cloud right of both,
// and no cloud at all without depth. Its argument is relative to the working directory.
TEST(ExampleProcess, RecordingPlayerKeepsTheCloudOffTheImagesAndDrawsNoneWithoutDepth) {
    const std::string recording =
        Fixtures::writeRecording("example-vga-colour.oni", halfDepthRecording(320, 240, 640, 480));
    const std::string folder = makeViewerFolder("example-vga-colour", "", RECORDING_PLAYER_EXECUTABLE);
    Image image;
    snapshotAndStop(startViewer(folder, "../example-vga-colour.oni", nullptr, folder), folder, image);
    EXPECT_EQ(image.at(0, 0), kColour);
    EXPECT_EQ(image.at(639, 479), kColour);
    EXPECT_EQ(image.at(640, 0), kGrey5000);  // depth right of the colour image
    EXPECT_EQ(image.at(799, 239), kGrey5000);
    EXPECT_EQ(image.at(800, 0), kBackground);

    RecordingSpec colourOnly = halfDepthRecording();
    colourOnly.depth.enabled = false;
    Fixtures::writeRecording("example-colour-only.oni", colourOnly);
    const std::string second = makeViewerFolder("example-colour-only", "", RECORDING_PLAYER_EXECUTABLE);
    snapshotAndStop(startViewer(second, "../example-colour-only.oni", nullptr, second), second, image);
    EXPECT_EQ(image.at(0, 0), kColour);
    int otherPixels = 0;  // right of the colour image and above the frame-rate text
    for (int y = 0; y < 680; ++y) {
        for (int x = 330; x < image.width; ++x) otherPixels += image.at(x, y) != kBackground;
    }
    EXPECT_EQ(otherPixels, 0);
}

}  // namespace

namespace {

double cpuSecondsOf(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    std::istringstream fields(text.substr(text.rfind(')') + 2));
    std::string field;
    double ticks = 0;
    for (int i = 3; i <= 15 && fields >> field; ++i) {
        if (i == 14 || i == 15) ticks += std::stod(field);  // utime, stime
    }
    return ticks / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// Offscreen nothing waits for a display, so an unpaced loop would spin on every core it
// can get; paced, the viewer stays well below one core.
TEST(ViewerProcess, OffscreenStaysBelowOneCore) {
    // Under emulation (scripts/check-pi-root.sh) the software renderer itself runs twenty
    // times slower, so CPU time says nothing of the Pi's, whose GPU draws.
    if (std::getenv("DEPTHVIEW_EMULATED") != nullptr) GTEST_SKIP() << "CPU time under emulation";
#ifdef DEPTHVIEW_SANITIZED
    GTEST_SKIP() << "CPU time of a sanitizer build is the sanitizer's";
#endif
    const std::string recording = Fixtures::writeRecording("viewer-cpu.oni", halfDepthRecording());
    const std::string folder = makeViewerFolder("viewer-cpu", "");
    const pid_t pid = startViewer(folder, recording);
    std::this_thread::sleep_for(std::chrono::seconds(1));
    const double before = cpuSecondsOf(pid);
    std::this_thread::sleep_for(std::chrono::seconds(4));
    const double used = cpuSecondsOf(pid) - before;
    kill(pid, SIGTERM);
    EXPECT_EQ(waitForExit(pid, std::chrono::seconds(5)), 0);
    EXPECT_LT(used, 4.0) << "the viewer used " << used << " s of CPU in 4 s";
}

// depthview --record records the sensor without a window: for --seconds and exit 0, or
// until Ctrl+C (also exit 0); either way it says how many frames each stream wrote and
// leaves a file that plays with exactly those frames.
TEST(ViewerProcess, RecordsWithoutAWindowForSomeSecondsOrUntilCtrlC) {
    const std::string folder = makeViewerFolder("viewer-record", "");
    std::ifstream shipped(DEPTHVIEW_SENSOR_CONFIG);
    std::ofstream(folder + "/data/OpenNIGrabber_config.xml") << shipped.rdbuf();
    struct Case {
        const char* what;
        std::vector<std::string> arguments;
        int interruptAfterMs;
    };
    const Case cases[] = {
        {"two seconds", {"--record", "take.oni", "--seconds", "2"}, 0},
        {"Ctrl+C", {"--record", "interrupted.oni", "--lossless"}, 1500},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string file = folder + "/" + c.arguments[1];
        std::remove(file.c_str());
        const auto start = std::chrono::steady_clock::now();
        const pid_t pid = startViewerWith(folder, c.arguments, VIRTUAL_SENSOR_INSTALL_PATH, folder);
        int interruptAfterMs = c.interruptAfterMs;
#ifdef DEPTHVIEW_SANITIZED
        interruptAfterMs *= 3;  // its sensor starts slowly here
#endif
        if (std::getenv("DEPTHVIEW_EMULATED") != nullptr) interruptAfterMs *= 3;  // and under emulation
        if (interruptAfterMs > 0) {
            // Once recording has begun: the line comes after set-up.
            waitForLine(folder + "/console.log", "Ctrl+C stops", std::chrono::seconds(4));
            std::this_thread::sleep_for(std::chrono::milliseconds(interruptAfterMs));
            kill(pid, SIGINT);
        }
        EXPECT_EQ(waitForExit(pid, std::chrono::seconds(30)), 0);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        const std::string out = readText(folder + "/console.log");
        const std::size_t at = out.find("wrote ");
        ASSERT_NE(at, std::string::npos) << out << readText(folder + "/console-errors.log");
        unsigned long depth = 0, colour = 0;
        ASSERT_EQ(std::sscanf(out.c_str() + at, "wrote %lu depth frames and %lu colour frames to", &depth, &colour), 2) << out;
        EXPECT_NE(out.find(" colour frames to " + c.arguments[1] + "\n"), std::string::npos) << out;
        EXPECT_EQ(out.find("offscreen"), std::string::npos) << "no window opens: " << out;
        EXPECT_EQ(readText(folder + "/console-errors.log"), "");
        const RecordingContents played = RecordingContents::read(file);
        ASSERT_TRUE(played.opened) << played.error;
        EXPECT_EQ(played.depth.size(), depth);
        EXPECT_EQ(played.colour.size(), colour);
        // The sensor's clock, not the frames capture took (fewer on a busy machine).
        ASSERT_GE(played.depth.size(), 2u);
        EXPECT_GE(played.depth.back().timestamp - played.depth.front().timestamp, 1000000u) << "at least a second";
        EXPECT_LE(depth, static_cast<unsigned long>(30 * seconds + 1)) << "not more than the sensor sent";
    }
}

#define SKIP_WITHOUT_X()                                                                           \
    if (!haveProgram("Xvfb") || !haveProgram("xdotool")) GTEST_SKIP() << "needs Xvfb and xdotool " \
                                                                       "(scripts/install-deps.sh installs them)"

// Under a real X server the viewer opens its window and, on SIGTERM, exits 0: with leak
// checking on in sanitizer builds (the X libraries' own blocks are told apart by name).
TEST(ViewerProcess, UnderAnXServerQuitsCleanly) {
    SKIP_WITHOUT_X();
    XServer x;
    ASSERT_FALSE(x.display.empty());
    const std::string recording = Fixtures::writeRecording("viewer-x11.oni", halfDepthRecording());
    const std::string folder = makeViewerFolder("viewer-x11", recording);
    pid_t pid = -1;
    ASSERT_TRUE(startedWithWindow(x, folder, pid, [&] { return startViewerWith(folder, {}, nullptr, "", x.display); }))
        << readText(folder + "/console-errors.log");
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    kill(pid, SIGTERM);
    EXPECT_EQ(waitForExit(pid, std::chrono::seconds(20)), 0) << readText(folder + "/console-errors.log");
    const std::string errors = readText(folder + "/console-errors.log");
    EXPECT_EQ(errors.find("LeakSanitizer"), std::string::npos) << errors;
}

// The window's size as the X server has it ("W x H"), by xdotool.
std::string serverWindowSize(const std::string& display) {
    const std::string command = "DISPLAY=" + display + " xdotool search --name '^depthview$' getwindowgeometry 2>/dev/null";
    std::string said;
    if (FILE* out = popen(command.c_str(), "r")) {
        char line[256];
        while (std::fgets(line, sizeof line, out) != nullptr) said += line;
        pclose(out);
    }
    const std::size_t at = said.find("Geometry: ");
    return at == std::string::npos ? said : said.substr(at + 10, said.find('\n', at) - at - 10);
}

// The newest snapshot the s key wrote in `folder` (the window's, not the raw depth's).
std::string newestWindowSnapshot(const std::string& folder) {
    std::string newest;
    if (DIR* dir = opendir(folder.c_str())) {
        while (dirent* entry = readdir(dir)) {
            const std::string name = entry->d_name;
            if (name.rfind("depthview-", 0) == 0 && name.size() > 4 && name.compare(name.size() - 4, 4, ".png") == 0 &&
                name.find("-depth.png") == std::string::npos && name > newest) {
                newest = name;
            }
        }
        closedir(dir);
    }
    return newest.empty() ? newest : folder + "/" + newest;
}

// The viewer in `folder` on `x`, with openbox started there first where `windowManager`;
// a retry (no X server found) starts both again.
bool startedWithOrWithoutAWindowManager(XServer& x, const std::string& folder, bool windowManager, pid_t& pid,
                                        pid_t& manager) {
    return startedWithWindow(x, folder, pid, [&] {
        if (windowManager) {
            if (manager > 0) {
                kill(manager, SIGKILL);
                waitpid(manager, nullptr, 0);
            }
            ChildLaunch launch;
            launch.command = {"openbox"};
            launch.environment = {{"DISPLAY", x.display}};
            manager = startChild(launch);
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
        }
        return startViewerWith(folder, {}, nullptr, folder, x.display);
    });
}

// f fills the screen and f again gives back the exact window, on an X server without a
// window manager (a Pi kiosk: the window covers the screen itself) and with one
// (openbox): the window's size as the server has it, the images fitted to the screen with
// z (read back at chosen points), and the picture before and after, the same pixel for
// pixel but for the frame-rate box's figures.
TEST(ViewerProcess, FullscreenOnAndOffWithAndWithoutAWindowManager) {
    SKIP_WITHOUT_X();
    const std::string recording = Fixtures::writeRecording("viewer-fullscreen.oni", halfDepthRecording());
    for (const bool windowManager : {false, true}) {
        SCOPED_TRACE(windowManager ? "openbox" : "no window manager");
        if (windowManager && !haveProgram("openbox")) {
            std::cout << "openbox is not installed: the case with a window manager is left out\n";
            continue;
        }
        XServer x("1600x900x24");
        ASSERT_FALSE(x.display.empty());
        const std::string folder = makeViewerFolder(windowManager ? "viewer-fullscreen-wm" : "viewer-fullscreen-bare", recording);
        EXPECT_EQ(std::system(("rm -f '" + folder + "'/depthview-*.png").c_str()), 0);
        pid_t manager = -1;
        pid_t pid = -1;
        const bool started = startedWithOrWithoutAWindowManager(x, folder, windowManager, pid, manager);
        ASSERT_TRUE(started) << readText(folder + "/console-errors.log");
        // The picture to come back to, once it shows the recording (a busy machine takes
        // a while for the first frame); each snapshot in a second of its own, for its name.
        std::string before;
        for (int attempt = 0; attempt < 20; ++attempt) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1100));
            EXPECT_EQ(x.xdotool("search --name '^depthview$' windowfocus --sync key s"), 0);
            std::string taken;
            for (int i = 0; i < 100 && ((taken = newestWindowSnapshot(folder)) == before || taken.empty()); ++i) {
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            }
            Image shown;
            before = taken;
            if (readPngOnceWritten(taken, shown) && shown.at(0, 0) == kGrey5000 && shown.at(320, 0) == kColour) break;
        }
        EXPECT_EQ(serverWindowSize(x.display), "1280x720");
        EXPECT_EQ(x.xdotool("search --name '^depthview$' windowfocus --sync key f"), 0);
        ASSERT_TRUE(waitForLine(folder + "/console.log", "fullscreen on", std::chrono::seconds(10)));
        std::string size;
        for (int i = 0; i < 50 && (size = serverWindowSize(x.display)) != "1600x900"; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        EXPECT_EQ(size, "1600x900") << "fullscreen fills the screen";
        // Fitted there: both images 2.5 times their 320 x 240, side by side.
        std::this_thread::sleep_for(std::chrono::milliseconds(1100));  // a snapshot name of its own
        EXPECT_EQ(x.xdotool("search --name '^depthview$' windowfocus --sync key z key s"), 0);
        std::string fitted;
        for (int i = 0; i < 100 && ((fitted = newestWindowSnapshot(folder)) == before || fitted.empty()); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        Image big;
        ASSERT_TRUE(readPngOnceWritten(fitted, big)) << fitted;
        EXPECT_EQ(big.width, 1600);
        EXPECT_EQ(big.at(10, 10), kGrey5000);
        EXPECT_EQ(big.at(399, 590), kGrey5000);     // the depth's left half, 160 x 2.5 wide
        EXPECT_EQ(big.at(401, 10), kBackground);    // its right half has no reading
        EXPECT_EQ(big.at(810, 10), kColour);        // colour from 320 x 2.5
        EXPECT_EQ(big.at(1599, 599), kColour);
        EXPECT_EQ(big.at(100, 610), kBackground);   // below the images
        EXPECT_EQ(x.xdotool("search --name '^depthview$' windowfocus --sync key z key f"), 0);
        ASSERT_TRUE(waitForLine(folder + "/console.log", "fullscreen off", std::chrono::seconds(10)));
        for (int i = 0; i < 50 && (size = serverWindowSize(x.display)) != "1280x720"; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        EXPECT_EQ(size, "1280x720") << "back to the window";
        // Past the status line of f (three seconds), in a second of its own for its name.
        std::this_thread::sleep_for(std::chrono::milliseconds(3500));
        EXPECT_EQ(x.xdotool("search --name '^depthview$' windowfocus --sync key s"), 0);
        std::string after;
        for (int i = 0; i < 100 && ((after = newestWindowSnapshot(folder)) == fitted || after.empty()); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        Image first, second;
        const bool readFirst = readPngOnceWritten(before, first);
        const bool readSecond = readPngOnceWritten(after, second);
        kill(pid, SIGTERM);
        EXPECT_EQ(waitForExit(pid, std::chrono::seconds(20)), 0);
        if (manager > 0) {
            kill(manager, SIGTERM);
            waitpid(manager, nullptr, 0);
        }
        ASSERT_TRUE(readFirst) << before;
        ASSERT_TRUE(readSecond) << after;
        ASSERT_EQ(second.width, first.width);
        ASSERT_EQ(second.height, first.height);
        long different = 0;
        for (int y = 0; y < first.height; ++y) {
            for (int xx = 0; xx < first.width; ++xx) {
                const bool inTheBox = xx >= 600 && xx < 760 && y >= 330 && y < 380;
                if (!inTheBox && first.at(xx, y) != second.at(xx, y)) ++different;
            }
        }
        EXPECT_EQ(different, 0) << "pixels that differ after fullscreen on and off";
        EXPECT_EQ(second.at(0, 0), kGrey5000);
    }
}

// The window's place and size on the X server (its inside, without the window manager's
// frame), as xwininfo reads them: "X,Y WIDTHxHEIGHT", or what it said.
std::string serverWindowPlace(const std::string& display) {
    const std::string command = "DISPLAY=" + display + " xwininfo -name depthview 2>/dev/null";
    std::string said;
    if (FILE* out = popen(command.c_str(), "r")) {
        char line[256];
        while (std::fgets(line, sizeof line, out) != nullptr) said += line;
        pclose(out);
    }
    auto field = [&said](const char* name) {
        const std::size_t at = said.find(name);
        return at == std::string::npos ? std::string("?") : std::to_string(std::atoi(said.c_str() + at + std::strlen(name)));
    };
    return field("Absolute upper-left X:") + "," + field("Absolute upper-left Y:") + " " + field("Width:") + "x" +
           field("Height:");
}

// On a screen the size of a Pi's 7-inch touchscreen, with a window manager, the window
// with its title bar and borders is inside the screen (its bottom lines, the information's
// last, are not off it); without one it covers the screen exactly, as before.
TEST(ViewerProcess, TheWindowWithItsFrameStaysInsideASmallScreen) {
    SKIP_WITHOUT_X();
    if (!haveProgram("xwininfo")) GTEST_SKIP() << "xwininfo (x11-utils) is not installed";
    const std::string recording = Fixtures::writeRecording("viewer-small-screen.oni", halfDepthRecording());
    for (const bool windowManager : {false, true}) {
        SCOPED_TRACE(windowManager ? "openbox" : "no window manager");
        if (windowManager && !haveProgram("openbox")) continue;
        XServer x("800x480x24");
        ASSERT_FALSE(x.display.empty());
        const std::string folder = makeViewerFolder(windowManager ? "viewer-small-wm" : "viewer-small-bare", recording);
        pid_t manager = -1;
        pid_t pid = -1;
        const bool started = startedWithOrWithoutAWindowManager(x, folder, windowManager, pid, manager);
        ASSERT_TRUE(started) << readText(folder + "/console-errors.log");
        // The window manager frames the window after it shows; the viewer then fits it.
        std::string place;
        int left = 0, top = 0, width = 0, height = 0;
        for (int i = 0; i < 100; ++i) {
            place = serverWindowPlace(x.display);
            if (std::sscanf(place.c_str(), "%d,%d %dx%d", &left, &top, &width, &height) == 4 &&
                (!windowManager || (top > 0 && top + height <= 480))) {
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        if (windowManager) {
            EXPECT_GT(top, 0) << place << ": the title bar is above the window";
            EXPECT_LE(top + height, 480) << place << ": its bottom is on the screen";
            EXPECT_LE(left + width, 800) << place;
            EXPECT_GE(left, 0) << place;
        } else {
            EXPECT_EQ(place, "0,0 800x480");
        }
        kill(pid, SIGTERM);
        EXPECT_EQ(waitForExit(pid, std::chrono::seconds(20)), 0);
        if (manager > 0) {
            kill(manager, SIGTERM);
            waitpid(manager, nullptr, 0);
        }
    }
}

// When the X server goes away, the viewer shuts down in order (capture stopped, the
// recording it was writing closed, so it plays) and exits with status 1, instead of
// being ended from inside Xlib: also when the server froze first and then went (the
// viewer is then inside a buffer swap, which on a lost connection never returns).
TEST(ViewerProcess, LosingTheDisplayShutsDownInOrder) {
    SKIP_WITHOUT_X();
    struct Case {
        const char* what;
        bool freezeFirst;
    };
    for (const Case& c : {Case{"the server ends", false}, Case{"the server freezes, then ends", true}}) {
        SCOPED_TRACE(c.what);
        XServer x;
        ASSERT_FALSE(x.display.empty());
        const std::string folder = makeViewerFolder(c.freezeFirst ? "viewer-x11-frozen" : "viewer-x11-lost", "");
        std::ifstream shipped(DEPTHVIEW_SENSOR_CONFIG);
        std::ofstream(folder + "/data/OpenNIGrabber_config.xml") << shipped.rdbuf();
        EXPECT_EQ(std::system(("rm -f '" + folder + "'/depthview-*.oni").c_str()), 0);
        pid_t pid = -1;
        ASSERT_TRUE(startedWithWindow(x, folder, pid, [&] {
            return startViewerWith(folder, {}, VIRTUAL_SENSOR_INSTALL_PATH, folder, x.display);
        })) << readText(folder + "/console-errors.log");
        EXPECT_EQ(x.xdotool("key c"), 0);  // the only window has the keyboard
        EXPECT_TRUE(waitForLine(folder + "/console.log", "recording to depthview-", std::chrono::seconds(10)));
        std::this_thread::sleep_for(std::chrono::milliseconds(700));  // some frames into the file
        if (c.freezeFirst) {
            x.freeze();
            std::this_thread::sleep_for(std::chrono::milliseconds(1000));  // the viewer's next frame waits on it
        }
        x.stop();
        EXPECT_EQ(waitForExit(pid, std::chrono::seconds(20)), 1);
        const std::string out = readText(folder + "/console.log");
        const std::string errors = readText(folder + "/console-errors.log");
        EXPECT_NE(errors.find("[ofAppSDLWindow:error] the connection to the display is lost; the application shuts down"),
                  std::string::npos) << errors;
        EXPECT_NE(out.find("OpenNIGrabber::~OpenNIGrabber"), std::string::npos) << "the grabber was shut down";
        const std::size_t at = out.find("recorded ");
        ASSERT_NE(at, std::string::npos) << out;
        unsigned long depth = 0, colour = 0;
        char name[256] = {};
        ASSERT_EQ(std::sscanf(out.c_str() + at, "recorded %lu depth and %lu colour frames to %255s", &depth, &colour, name), 3);
        const RecordingContents played = RecordingContents::read(folder + "/" + name);
        ASSERT_TRUE(played.opened) << played.error;
        EXPECT_EQ(played.depth.size(), depth);
        EXPECT_GT(depth, 0u);
    }
}

}  // namespace
