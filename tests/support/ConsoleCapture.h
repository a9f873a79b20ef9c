#pragma once
// Captures what the process writes to standard output and standard error, at the file
// descriptor level, so lines are checked as the console would show them.
#include <string>
#include <vector>

class ConsoleCapture {
public:
    ConsoleCapture();
    ~ConsoleCapture();
    ConsoleCapture(const ConsoleCapture&) = delete;
    ConsoleCapture& operator=(const ConsoleCapture&) = delete;

    // Ends the capture (once); later calls return the same text.
    void stop();
    const std::string& out();
    const std::string& err();
    std::vector<std::string> outLines();
    std::vector<std::string> errLines();

private:
    int savedOut = -1, savedErr = -1;
    int fileOut = -1, fileErr = -1;
    bool capturing = false;
    std::string capturedOut, capturedErr;
};

std::vector<std::string> splitLines(const std::string& text);
// Lines that begin with the prefix.
std::vector<std::string> linesStartingWith(const std::vector<std::string>& lines, const std::string& prefix);
