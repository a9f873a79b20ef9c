/*
 * Redirects descriptors 1 and 2 into temporary files from construction until the first stop, then
 * hands back the text. Asking for either stream's text ends the capture of both, so the code under
 * test must have finished writing by then.
 */
#include "ConsoleCapture.h"

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <sstream>
#include <unistd.h>

namespace {

int temporaryFile() {
    char name[] = "/tmp/depthview-capture-XXXXXX";
    int fd = mkstemp(name);
    // Unlinked at once, the file lives only as long as its descriptor and leaves nothing behind.
    if (fd >= 0) unlink(name);
    return fd;
}

std::string readAll(int fd) {
    std::string text;
    // The duplicated descriptor shares this one's offset, which the writes left at the end.
    lseek(fd, 0, SEEK_SET);
    char buffer[4096];
    ssize_t n;
    while ((n = read(fd, buffer, sizeof(buffer))) > 0) text.append(buffer, static_cast<std::size_t>(n));
    return text;
}

}  // namespace

ConsoleCapture::ConsoleCapture() {
    // Text buffered earlier must reach the real console before the switch, or it would turn up in
    // the capture.
    std::cout.flush();
    std::fflush(stdout);
    std::fflush(stderr);
    fileOut = temporaryFile();
    fileErr = temporaryFile();
    savedOut = dup(STDOUT_FILENO);
    savedErr = dup(STDERR_FILENO);
    dup2(fileOut, STDOUT_FILENO);
    dup2(fileErr, STDERR_FILENO);
    capturing = true;
}

ConsoleCapture::~ConsoleCapture() {
    stop();
    close(fileOut);
    close(fileErr);
}

void ConsoleCapture::stop() {
    if (!capturing) return;
    // Flushed while the descriptors still point at the files, so buffered output is captured.
    std::cout.flush();
    std::fflush(stdout);
    std::fflush(stderr);
    dup2(savedOut, STDOUT_FILENO);
    dup2(savedErr, STDERR_FILENO);
    close(savedOut);
    close(savedErr);
    capturedOut = readAll(fileOut);
    capturedErr = readAll(fileErr);
    capturing = false;
}

const std::string& ConsoleCapture::out() {
    stop();
    return capturedOut;
}

const std::string& ConsoleCapture::err() {
    stop();
    return capturedErr;
}

std::vector<std::string> ConsoleCapture::outLines() { return splitLines(out()); }
std::vector<std::string> ConsoleCapture::errLines() { return splitLines(err()); }

std::vector<std::string> splitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) lines.push_back(line);
    return lines;
}

std::vector<std::string> linesStartingWith(const std::vector<std::string>& lines, const std::string& prefix) {
    std::vector<std::string> found;
    for (const auto& line : lines) {
        if (line.compare(0, prefix.size(), prefix) == 0) found.push_back(line);
    }
    return found;
}
