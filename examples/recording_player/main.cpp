// recording_player [RECORDING.oni]: plays an OpenNI recording (default "recording.oni" in
// the data folder beside the executable; a relative path is taken from there).
#include "PlayerApp.h"

#include <ofAppRunner.h>

int main(int argc, char** argv) {
    ofSetupOpenGL(1280, 720, 0);
    ofRunApp(new PlayerApp(argc > 1 ? argv[1] : "recording.oni"));
    return 0;
}
