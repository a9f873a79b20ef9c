// depthview-player [RECORDING.oni]: plays an OpenNI recording (default "recording.oni" in
// the data folder beside the executable). A path given is taken as written: absolute, or
// relative to the working directory.
#include "PlayerApp.h"

#include <ofAppRunner.h>

#include <filesystem>
#include <iostream>
#include <string>

int main(int argc, char** argv) {
    ofHandleQuitSignals();
    std::string recording = "recording.oni";
    if (argc > 1) {
        const std::string argument = argv[1];
        if (argument == "--help" || argument == "-h") {
            std::cout << "usage: depthview-player [RECORDING.oni]\n"
                         "Plays an OpenNI recording: colour, depth and the coloured point cloud.\n";
            return 0;
        }
        std::error_code error;
        if (!std::filesystem::is_regular_file(argument, error)) {
            std::cerr << "depthview-player: no such recording: " << argument << "\n";
            return 2;
        }
        recording = std::filesystem::absolute(argument, error).lexically_normal().string();
    }
    ofSetupOpenGL(1280, 720, 0);
    ofRunApp(new PlayerApp(recording));
    return 0;
}
