#pragma once
// The viewer's command line: nothing (the sensor configuration in the data folder), a
// recording to play, or a configuration to use; --device to choose one sensor of several,
// --fit to start fitted; or instead of the window --record (record headless), --serve
// (the browser view, headless), --foxglove (a Foxglove server, headless), --ros2 (a ROS 2
// node, headless), any of these four together, --list (the sensors) or --help.
#include <iosfwd>
#include <string>

struct ViewerArguments {
    enum class Source { DefaultConfiguration, Configuration, Recording };
    enum class Outcome { Run, ExitSuccess, ExitUsageError };

    Outcome outcome = Outcome::Run;
    Source source = Source::DefaultConfiguration;
    // Absolute: a relative path the user wrote is taken from the working directory.
    std::string path;

    // --record OUT: record to OUT (as given, from the working directory) without a
    // window, for recordSeconds (0: until Ctrl+C), uncompressed with --lossless.
    std::string recordPath;
    double recordSeconds = 0;
    bool lossless = false;
    // The window's c key records MCAP (depthview-TIME.mcap) instead of ONI.
    bool mcap = false;
    // MCAP chunks in lz4 instead of zstd (--record NAME.mcap, --mcap).
    bool lz4 = false;
    bool recordsHeadless() const { return !recordPath.empty(); }

    // --serve [ADDR:]PORT: serve the frames to browsers without a window (127.0.0.1 unless
    // an address is given); a token (--token T, --token-file PATH or DEPTHVIEW_TOKEN) is
    // asked of every request.
    bool serve = false;
    std::string serveAddress = "127.0.0.1";
    unsigned short servePort = 0;
    std::string serveToken;

    // --foxglove [ADDR:]PORT: serve the streams to Foxglove (FoxgloveServer) without a
    // window, on 127.0.0.1 unless an address is given; the token is --serve's.
    bool foxglove = false;
    std::string foxgloveAddress = "127.0.0.1";
    unsigned short foxglovePort = 0;

    // --ros2 NAMESPACE: publish the streams as a ROS 2 depth camera under NAMESPACE ("/",
    // "/kitchen"), without a window; where depthview was built with Cyclone DDS.
    std::string ros2Namespace;

    // Whether it runs without a window (HeadlessSession).
    bool headless() const { return recordsHeadless() || serve || foxglove || !ros2Namespace.empty(); }

    // --list: print the sensors OpenNI can open and exit. --device SERIAL|INDEX: open that
    // sensor (of several) with the configuration.
    bool listDevices = false;
    std::string device;

    // --fit: the window starts with the images scaled to fill it (the z key's view).
    bool fit = false;

    // Reads argv; --help and every error have been written to `out` / `err` when the
    // outcome is not Run.
    static ViewerArguments parse(int argc, const char* const* argv, std::ostream& out, std::ostream& err);
    static std::string usage();
};
