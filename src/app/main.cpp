#include "testApp.h"

#include <ofAppRunner.h>

int main() {
    ofSetupOpenGL(1280, 720, 0);
    ofRunApp(new testApp());
    return 0;
}
