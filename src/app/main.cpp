/*
 * Reads the command line and then takes one way out: an exit code, the device list, a session
 * without a window, or the window running testApp.
 */
#include "DeviceList.h"
#include "HeadlessSession.h"
#include "ServeToken.h"
#include "ViewerArguments.h"
#include "testApp.h"

#include <ofAppRunner.h>

#include <iostream>

int main(int argc, char** argv) {
    ofHandleQuitSignals();
    const ViewerArguments arguments = ViewerArguments::parse(argc, argv, std::cout, std::cerr);
    ServeToken::hideFromProcessList(argc, argv);
    // Decided first, so a usage error returns 2 before a window exists.
    if (arguments.outcome == ViewerArguments::Outcome::ExitSuccess) return 0;
    if (arguments.outcome == ViewerArguments::Outcome::ExitUsageError) return 2;
    if (arguments.listDevices) return DeviceList::print(std::cout, std::cerr);
    if (arguments.headless()) return HeadlessSession::run(arguments);
    ofSetupOpenGL(1280, 720, 0);
    ofRunApp(new testApp(arguments));
    return 0;
}
