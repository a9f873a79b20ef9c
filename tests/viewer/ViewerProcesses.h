#pragma once
// Starting the built viewer as a user does, in a folder of its own, and reading what it
// left: shared by the process tests.
#include "ChildProcess.h"
#include "Fixtures.h"
#include "XServer.h"

#include <png.h>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace ViewerProcesses {

struct Image {
    int width = 0, height = 0;
    std::vector<unsigned char> rgba;
    std::vector<unsigned char> at(int x, int y) const {
        const unsigned char* p = &rgba[(static_cast<std::size_t>(y) * width + x) * 4];
        return {p[0], p[1], p[2], p[3]};
    }
};

inline bool readPng(const std::string& path, Image& image) {
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&png, path.c_str())) return false;
    png.format = PNG_FORMAT_RGBA;
    image.width = static_cast<int>(png.width);
    image.height = static_cast<int>(png.height);
    image.rgba.resize(PNG_IMAGE_SIZE(png));
    return png_image_finish_read(&png, nullptr, image.rgba.data(), 0, nullptr) != 0;
}

// Reads a PNG another process is writing, once it is whole (a file still being written
// does not decode), within `limit`.
inline bool readPngOnceWritten(const std::string& path, Image& image,
                               std::chrono::seconds limit = std::chrono::seconds(20)) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!readPng(path, image)) {
        if (std::chrono::steady_clock::now() >= end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
}

// A folder with a copy of `executable` and a data folder whose configuration plays
// `recording` (or declares no node when it is empty).
inline std::string makeViewerFolder(const std::string& name, const std::string& recording,
                             const char* executable = DEPTHVIEW_EXECUTABLE) {
    const std::string folder = Fixtures::dataPath(name);
    mkdir(folder.c_str(), 0755);
    mkdir((folder + "/data").c_str(), 0755);
    std::ifstream in(executable, std::ios::binary);
    std::ofstream(folder + "/depthview", std::ios::binary) << in.rdbuf();
    chmod((folder + "/depthview").c_str(), 0755);
    std::ofstream(folder + "/data/OpenNIGrabber_config.xml")
        << "<OpenNI><Log writeToConsole=\"false\" writeToFile=\"false\"/><ProductionNodes>"
        << (recording.empty() ? "" : "<Recording file=\"" + recording + "\"/>") << "</ProductionNodes></OpenNI>\n";
    std::remove((folder + "/offscreen-snapshot.png").c_str());
    return folder;
}

// Starts the folder's executable with `arguments`, in `workingDirectory` when one is given
// and in the folder itself otherwise (where its offscreen snapshot goes).
// With a `display`, the viewer opens a real X window there, and leak checking stays on.
// `environment` is set last (an empty value unsets the variable).
inline pid_t startViewerWith(const std::string& folder, const std::vector<std::string>& arguments,
                      const char* openNiInstallPath = nullptr, const std::string& workingDirectory = "",
                      const std::string& display = "",
                      const std::vector<std::pair<std::string, std::string>>& environment = {}) {
    // Emptied here, before the child exists: a folder used again still holds the last
    // run's output, which a caller waiting for a line must not read as this run's.
    std::ofstream(folder + "/console.log", std::ios::trunc);
    std::ofstream(folder + "/console-errors.log", std::ios::trunc);
    ChildLaunch launch;
    launch.command = {folder + "/depthview"};
    launch.command.insert(launch.command.end(), arguments.begin(), arguments.end());
    launch.workingDirectory = workingDirectory.empty() ? folder : workingDirectory;
    if (openNiInstallPath != nullptr) launch.environment.emplace_back("OPEN_NI_INSTALL_PATH", openNiInstallPath);
    if (display.empty()) {
        launch.environment.emplace_back("SDL_VIDEODRIVER", "offscreen");
        // Under AddressSanitizer: offscreen, Mesa's driver goes before the leak check.
        launch.environment.emplace_back("ASAN_OPTIONS", "detect_leaks=0 new_delete_type_mismatch=0 alloc_dealloc_mismatch=0");
    } else {
        launch.environment.emplace_back("SDL_VIDEODRIVER", "x11");
        launch.environment.emplace_back("DISPLAY", display);
        launch.environment.emplace_back("ASAN_OPTIONS", "new_delete_type_mismatch=0 alloc_dealloc_mismatch=0");
    }
    launch.environment.insert(launch.environment.end(), environment.begin(), environment.end());
    launch.standardOutput = folder + "/console.log";
    launch.standardError = folder + "/console-errors.log";
    const pid_t pid = startChild(launch);
    return pid;
}

// The same with one argument (none when empty).
inline pid_t startViewer(const std::string& folder, const std::string& argument = "",
                  const char* openNiInstallPath = nullptr, const std::string& workingDirectory = "") {
    return startViewerWith(folder, argument.empty() ? std::vector<std::string>{} : std::vector<std::string>{argument},
                           openNiInstallPath, workingDirectory);
}

// Waits for the process to end; -1 when it did not within the time.
inline int waitForExit(pid_t pid, std::chrono::seconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    return -1;
}

// The signals in the named fields of /proc/PID/status ("SigCgt:" caught, "SigPnd:" and
// "ShdPnd:" pending), together; none once the process is gone.
inline unsigned long signalSet(pid_t pid, std::initializer_list<const char*> fields) {
    unsigned long set = 0;
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);) {
        for (const char* field : fields) {
            if (line.rfind(field, 0) == 0) set |= std::stoul(line.substr(std::strlen(field)), nullptr, 16);
        }
    }
    return set;
}

inline unsigned long signalBit(int signal) { return 1ul << (signal - 1); }

// Waits (at most ten seconds) until the process catches SIGHUP: the viewer installs its
// quit handlers first thing in main, so from then on a quit signal ends it in order.
// Before that (a slow start: a sanitizer build on a loaded machine) a signal would kill it.
inline bool waitUntilCatchingQuitSignals(pid_t pid) {
    for (int i = 0; i < 1000; ++i) {
        if ((signalSet(pid, {"SigCgt:"}) & signalBit(SIGHUP)) != 0) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

// Waits (at most ten seconds) until a signal sent to the process is no longer pending:
// its handler has it.
inline bool waitUntilSignalTaken(pid_t pid, int signal) {
    for (int i = 0; i < 10000; ++i) {
        if ((signalSet(pid, {"ShdPnd:", "SigPnd:"}) & signalBit(signal)) == 0) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

inline std::string readText(const std::string& path) {
    std::ifstream in(path);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Starts the viewer (`start`, which reads x.display) and waits for its window. Under a
// heavy load the viewer has found a display that had just started unreachable (SDL: "x11
// not available") and gone on offscreen; that once, the server and the viewer start
// again, as the test is about the viewer's window and not about Xvfb. False when no
// window came.
template <class Start>
bool startedWithWindow(XServer& x, const std::string& folder, pid_t& pid, Start start) {
    for (int attempt = 0; attempt < 2; ++attempt) {
        pid = start();
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(90);
        bool offscreen = false;
        while (std::chrono::steady_clock::now() < end) {
            if (x.xdotool("search --onlyvisible --name depthview") == 0) return true;
            offscreen = readText(folder + "/console.log").find("x11 not available; going on offscreen") != std::string::npos;
            if (offscreen) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        if (!offscreen) {
            std::fprintf(stderr, "no window from the viewer in 90 s: %s\n%s", describeChild(pid).c_str(),
                         readText(folder + "/console.log").c_str());
            return false;
        }
        std::fprintf(stderr, "the viewer found no X server at %s; starting both again\n", x.display.c_str());
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        x.restart();
    }
    return false;
}


// Waits (at most the time given) until the text file holds the line.
inline bool waitForLine(const std::string& path, const std::string& line, std::chrono::seconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (readText(path).find(line) == std::string::npos) {
        if (std::chrono::steady_clock::now() >= end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
}

using Px = std::vector<unsigned char>;
inline const Px kBackground{200, 200, 200, 255};
inline const Px kGrey5000{127, 127, 127, 255};
inline const Px kColour{90, 60, 30, 255};

// Depth 5000 (grey 127) in the left half of each row, no reading in the right half;
// colour (90, 60, 30) everywhere.
inline RecordingSpec halfDepthRecording(int depthWidth = 320, int depthHeight = 240, int colourWidth = 320,
                                 int colourHeight = 240) {
    RecordingSpec spec;
    spec.frameCount = 30;
    spec.depth.width = depthWidth;
    spec.depth.height = depthHeight;
    spec.image.width = colourWidth;
    spec.image.height = colourHeight;
    spec.depthFrame = [depthWidth](int, std::vector<XnDepthPixel>& depth) {
        const std::size_t w = static_cast<std::size_t>(depthWidth);
        for (std::size_t i = 0; i < depth.size(); ++i) depth[i] = (i % w) < w / 2 ? 5000 : 0;
    };
    spec.imageFrame = [](int, std::vector<XnUInt8>& image) {
        for (std::size_t i = 0; i < image.size(); i += 3) {
            image[i] = 90;
            image[i + 1] = 60;
            image[i + 2] = 30;
        }
    };
    return spec;
}

// Waits for the offscreen snapshot, stops the process with SIGTERM and expects exit 0.
inline void snapshotAndStop(pid_t pid, const std::string& folder, Image& image) {
    const std::string snapshot = folder + "/offscreen-snapshot.png";
    struct stat info;
    for (int i = 0; i < 300 && stat(snapshot.c_str(), &info) != 0; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(200));  // let the file be finished
    kill(pid, SIGTERM);
    EXPECT_EQ(waitForExit(pid, std::chrono::seconds(10)), 0);
    // An assertion here would end only this helper and leave the caller reading an empty
    // image: the exception ends the test itself, as a failure.
    if (!readPng(snapshot, image)) throw std::runtime_error("no snapshot at " + snapshot);
}

}  // namespace ViewerProcesses
