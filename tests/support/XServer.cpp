#include "XServer.h"

#include "ChildProcess.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <poll.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

XServer::XServer(const std::string& screen) : screenSize(screen) { start(); }

void XServer::restart() {
    stop();
    frozen = false;
    display.clear();
    start();
}

void XServer::start() {
    const std::string& screen = screenSize;
    // Xvfb picks a free display itself and writes its number once it accepts
    // connections, so tests running side by side never share one.
    int ready[2];
    if (pipe(ready) != 0) return;
    ChildLaunch launch;
    launch.command = {"Xvfb", "-displayfd", std::to_string(ready[1]), "-screen", "0", screen, "-nolisten", "tcp"};
    launch.deathSignal = SIGTERM;  // the server goes with the test, however it ends
    launch.closeInChild = {ready[0]};
    pid = startChild(launch);
    close(ready[1]);
    std::string number;
    pollfd wait{ready[0], POLLIN, 0};
    char c = 0;
    while (poll(&wait, 1, 10000) > 0 && read(ready[0], &c, 1) == 1 && c != '\n') number += c;
    close(ready[0]);
    if (!number.empty()) display = ":" + number;
}

XServer::~XServer() { stop(); }

void XServer::freeze() {
    if (pid > 0 && kill(pid, SIGSTOP) == 0) frozen = true;
}

void XServer::stop() {
    if (pid <= 0) return;
    kill(pid, frozen ? SIGKILL : SIGTERM);  // a frozen one takes no other signal
    waitpid(pid, nullptr, 0);
    pid = -1;
}

int XServer::xdotool(const std::string& arguments) const {
    return std::system(("DISPLAY=" + display + " xdotool " + arguments + " > /dev/null 2>&1").c_str());
}

bool XServer::waitForWindow(const std::string& name) const {
    // A bound for a window that never comes, not a measure of start-up: a viewer built
    // for a sanitizer, beside a full suite on every core, can take well over 15 s.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(90);
    while (std::chrono::steady_clock::now() < end) {
        if (xdotool("search --onlyvisible --name " + name) == 0) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

bool haveProgram(const char* name) {
    return std::system((std::string("command -v ") + name + " > /dev/null 2>&1").c_str()) == 0;
}
