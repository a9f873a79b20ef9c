// A private X server (Xvfb) for one test, on a display number no other server holds.
#pragma once

#include <string>
#include <sys/types.h>

class XServer {
public:
    explicit XServer(const std::string& screen = "1280x800x24");
    ~XServer();
    // Ends this server and starts another (on a display number of its own).
    void restart();
    XServer(const XServer&) = delete;
    XServer& operator=(const XServer&) = delete;

    // Ends the server (also a frozen one).
    void stop();
    // Stops the server's process: it still holds its connections but answers nothing.
    void freeze();
    // Runs xdotool on this display; its exit status.
    int xdotool(const std::string& arguments) const;
    // Waits, boundedly, for a window of that name to be mapped.
    bool waitForWindow(const std::string& name) const;

    // ":N" once the server accepts connections; empty when it did not start.
    std::string display;

private:
    void start();

    std::string screenSize;
    pid_t pid = -1;
    bool frozen = false;
};

// Whether the program is on the PATH.
bool haveProgram(const char* name);
