/*
 * Turns the command line into one ViewerArguments value, or into an outcome that tells the program
 * to exit. parse() first walks the arguments from left to right, storing options and collecting
 * plain words as sources. It then checks which options go together, settles the token, and last
 * looks at the source file on disk. The first problem found ends the parse with a message on
 * `err`, so the order of the checks decides which message a user sees.
 */
#include "ViewerArguments.h"

#include "RecordingName.h"
#include "ViewerKeys.h"

#include "ServeToken.h"
#ifdef DEPTHVIEW_WITH_ROS2
#include <Ros2Arguments.h>
#endif

#include <SourceKind.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <system_error>
#include <vector>
#include <cstdlib>

std::string ViewerArguments::usage() {
    std::string text =
           "usage: depthview [RECORDING.oni | CONFIG.xml]\n"
           "       depthview [--fit] [--lossless | --mcap] [--device D] [RECORDING.oni | CONFIG.xml]\n"
           "       depthview --record OUT.oni [--seconds N] [--lossless] [RECORDING.oni | CONFIG.xml]\n"
           "       depthview --serve [ADDR:]PORT [--token-file PATH | --token T] [RECORDING.oni | CONFIG.xml]\n"
           "       depthview [--record OUT.oni ...] [--serve [ADDR:]PORT ...] [--foxglove [ADDR:]PORT] [--ros2 NAMESPACE]\n"
           "                 [RECORDING.oni | CONFIG.xml]\n"
           "       depthview --list\n"
           "Shows a depth sensor's depth image and colour image side by side.\n"
           "\n"
           "  (nothing)       open the sensor as the data folder's OpenNIGrabber_config.xml describes\n"
           "                  (data/ beside the executable; installed, /usr/share/depthview/)\n"
           "  RECORDING.oni   play an OpenNI recording, in a loop\n"
           "  CONFIG.xml      open the sensor (or recording) as this OpenNI XML configuration describes\n"
           "  --record OUT    record every stream to OUT without opening a window (OUT must not exist);\n"
           "                  prints the frames written per stream; Ctrl+C stops it early. OUT.mcap: an MCAP file\n"
           "                  of ROS 2 messages (for Foxglove and ros2 bag), where built with Cyclone DDS\n"
           "  --seconds N     with --record: stop after N seconds (default: at Ctrl+C)\n"
           "  --lossless      with --record, or for the window's c key: store depth and colour uncompressed\n"
           "                  (default: OpenNI's 16zT depth, exact below the sensor's maximum, and JPEG colour)\n"
           "  --mcap          the window's c key records MCAP (depthview-TIME.mcap, ROS 2 messages, as\n"
           "                  --record OUT.mcap) instead of ONI\n"
           "  --lz4           with --record OUT.mcap or --mcap: chunks compressed with lz4 (faster, larger)\n"
           "                  instead of zstd\n"
           "  --serve [ADDR:]PORT  serve the live depth and colour to web browsers, without a window, on\n"
           "                  127.0.0.1 unless an address is given (0.0.0.0: every interface)\n"
           "  --token-file PATH  with --serve or --foxglove: every request must carry ?token=T, T the file's first line\n"
           "                  (a file only you can read); DEPTHVIEW_TOKEN in the environment does the same\n"
           "  --token T       the same with T given here, where other users can see it in the process list\n"
           "  --foxglove [ADDR:]PORT  serve depth, colour, clouds and transforms to Foxglove (its WebSocket\n"
           "                  protocol, ROS 2 messages), without a window, on 127.0.0.1 unless an address is given;\n"
           "                  the token as for --serve\n"
           "  --ros2 NAMESPACE  publish depth, colour, clouds and transforms as a ROS 2 depth camera under\n"
           "                  NAMESPACE (/ or /kitchen) on DDS, without a window; ROS_DOMAIN_ID chooses the\n"
           "                  domain\n"
           "  (--record, --serve, --foxglove and --ros2 combine: one sensor feeds them all)\n"
           "  --fit           start with the images scaled to fill the window (the z key)\n"
           "  --list          print the sensors OpenNI can open (index, serial, vendor, name, USB place) and exit\n"
           "  --device D      open sensor D of several, by serial or by index from --list (not with a recording)\n"
           "  --help          print this and exit\n"
           "\n"
           "A relative path is taken from the working directory. Escape quits.\n"
           "\n"
           "Keys in the window:\n";
    // The key list comes from viewerHelpLines(), so a change to the keys' help is made there and
    // not in the text above.
    for (const std::string& line : viewerHelpLines()) text += "  " + line + "\n";
    return text;
}

namespace {

// The result is a fresh value that carries only the outcome: options read before the error are
// dropped. Callers return it at once, which keeps a message and its exit status together.
ViewerArguments usageError(std::ostream& err, const std::string& message) {
    err << "depthview: " << message << "\nTry 'depthview --help'.\n";
    ViewerArguments result;
    result.outcome = ViewerArguments::Outcome::ExitUsageError;
    return result;
}

// [ADDRESS:]PORT ("8080", "0.0.0.0:8080", "[::1]:8080" as in a URL); false with what it
// needs in `error`.
bool listenAddress(const std::string& value, std::string& address, unsigned short& port, std::string& error) {
    // The last colon splits off the port, since an IPv6 address has colons of its own:
    // "[::1]:8080" gives "[::1]" and "8080". Without a colon the whole value is the port, and
    // `address` keeps what the caller had in it, which is how the default address survives.
    const std::size_t colon = value.rfind(':');
    const std::string portText = colon == std::string::npos ? value : value.substr(colon + 1);
    if (colon != std::string::npos) address = value.substr(0, colon);
    // The brackets belong to the URL form only, so "[::1]" is stored as "::1".
    if (address.size() >= 2 && address.front() == '[' && address.back() == ']') address = address.substr(1, address.size() - 2);
    char* end = nullptr;
    const long number = std::strtol(portText.c_str(), &end, 10);
    // `*end` catches text after the digits, as in "80a". A number too large for long comes back as
    // the largest long and fails the range test. An empty address, as from ":8080", is refused
    // too.
    if (portText.empty() || *end != '\0' || number < 0 || number > 65535 || address.empty()) {
        error = "needs [ADDRESS:]PORT, a port from 0 to 65535, not '" + value + "'";
        return false;
    }
    // The cast loses nothing, because the range was checked above.
    port = static_cast<unsigned short>(number);
    return true;
}

}  // namespace

// Checks that need more than one option wait until the loop is over, so options may come in any
// order. After an error the other fields may be partly filled or at their defaults, so a caller
// must look at `outcome` before using them.
ViewerArguments ViewerArguments::parse(int argc, const char* const* argv, std::ostream& out, std::ostream& err) {
    ViewerArguments result;
    std::vector<std::string> sources;
    bool secondsGiven = false;
    std::string tokenFile;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        // Help ends the parse at once, and nothing after it is looked at. A bad option before it
        // has already returned an error, so "--bogus --help" is a usage error.
        if (argument == "--help" || argument == "-h") {
            out << usage();
            result.outcome = Outcome::ExitSuccess;
            return result;
        }
        if (argument == "--serve" || argument == "--token" || argument == "--token-file") {
            // The index is tested before the next argument is read, so an option at the very end
            // gets a message. An empty value, as from an unset shell variable in quotes, counts as
            // missing.
            if (i + 1 >= argc || std::string(argv[i + 1]).empty()) return usageError(err, argument + " needs a value");
            // Moving `i` on consumes the value, so the loop does not read it again as an option or
            // a source.
            const std::string value = argv[++i];
            if (argument == "--token") {
                result.serveToken = value;
                continue;
            }
            if (argument == "--token-file") {
                // Only the path is noted here. The file is read after the loop, once it is known
                // that something listens and that no --token was given as well.
                tokenFile = value;
                continue;
            }
            result.serve = true;
            std::string error;
            if (!listenAddress(value, result.serveAddress, result.servePort, error)) return usageError(err, "--serve " + error);
            continue;
        }
        if (argument == "--record" || argument == "--seconds") {
            if (i + 1 >= argc || std::string(argv[i + 1]).empty()) return usageError(err, argument + " needs a value");
            const std::string value = argv[++i];
            if (argument == "--record") {
                result.recordPath = value;
                continue;
            }
            char* end = nullptr;
            const double seconds = std::strtod(value.c_str(), &end);
            // `end` still at the start means no number was read, and `*end` catches a tail as in
            // "5s". Written as !(seconds > 0), the test refuses NaN as well as 0 and negatives.
            // The upper bound shuts out infinity and keeps the end time within the clock's range.
            if (end == value.c_str() || *end != '\0' || !(seconds > 0) || seconds > 1e7) {
                return usageError(err, "--seconds needs a number of seconds above 0, not '" + value + "'");
            }
            result.recordSeconds = seconds;
            // Noted apart from the value, so that --seconds without a recording can be refused
            // after the loop.
            secondsGiven = true;
            continue;
        }
        if (argument == "--foxglove") {
            if (i + 1 >= argc || argv[i + 1][0] == '\0') return usageError(err, "--foxglove needs a value");
#ifndef DEPTHVIEW_WITH_ROS2
            // A build without ROS 2 support still knows the option, so the user learns what is
            // lacking and is not told that it is unknown. The missing value is reported first in
            // either build.
            return usageError(err, "--foxglove: this depthview was built without Cyclone DDS (cyclonedds-dev, cyclonedds-tools)");
#endif
            const std::string value = argv[++i];
            result.foxglove = true;
            std::string error;
            if (!listenAddress(value, result.foxgloveAddress, result.foxglovePort, error)) {
                return usageError(err, "--foxglove " + error);
            }
            continue;
        }
        if (argument == "--ros2") {
            if (i + 1 >= argc || argv[i + 1][0] == '\0') return usageError(err, "--ros2 needs a namespace (/ or /kitchen)");
            // A copy, because slashes at its end are cut next: "/kitchen/" becomes "/kitchen",
            // while the root "/" stays, as one character is always left.
            std::string ns = argv[++i];
            while (ns.size() > 1 && ns.back() == '/') ns.pop_back();
#ifdef DEPTHVIEW_WITH_ROS2
            // Tested after the trimming, so a slash at the end is no reason to refuse a name.
            if (!isRosNamespace(ns)) {
                return usageError(err, "--ros2 needs a ROS namespace (/ or /kitchen: parts of letters, digits and '_', not "
                                       "starting with a digit), not '" + ns + "'");
            }
#else
            return usageError(err, "--ros2: this depthview was built without Cyclone DDS (cyclonedds-dev, cyclonedds-tools)");
#endif
            result.ros2Namespace = ns;
            continue;
        }
        if (argument == "--lossless") {
            result.lossless = true;
            continue;
        }
        if (argument == "--mcap") {
            result.mcap = true;
            continue;
        }
        if (argument == "--lz4") {
            result.lz4 = true;
            continue;
        }
        if (argument == "--fit") {
            result.fit = true;
            continue;
        }
        if (argument == "--list") {
            result.listDevices = true;
            continue;
        }
        if (argument == "--device") {
            if (i + 1 >= argc || argv[i + 1][0] == '\0') return usageError(err, "--device needs a serial or an index");
            result.device = argv[++i];
            continue;
        }
        // An empty argument names no file, so it is refused here with the options; a lone "-" is
        // refused as well.
        if (argument.empty() || argument[0] == '-') {
            err << "depthview: unknown option '" << argument << "'\nTry 'depthview --help'.\n";
            result.outcome = Outcome::ExitUsageError;
            return result;
        }
        sources.push_back(argument);
    }
    // Counted after the loop, so the message can give the full number.
    if (sources.size() > 1) {
        err << "depthview: one recording or configuration at most, not " << sources.size() << " arguments\n"
            << "Try 'depthview --help'.\n";
        result.outcome = Outcome::ExitUsageError;
        return result;
    }
    // argc counts the program's name, so --list alone makes it 2 and anything beside it makes it
    // more.
    if (result.listDevices && (argc > 2)) return usageError(err, "--list goes alone");
    if (result.fit && (result.serve || result.recordsHeadless())) {
        return usageError(err, "--fit is for the window, not for --record or --serve");
    }
    if (result.fit && !result.ros2Namespace.empty()) return usageError(err, "--fit is for the window, not for --ros2");
    if (result.fit && result.foxglove) return usageError(err, "--fit is for the window, not for --foxglove");
    // Port 0 asks the system for a free port, so two zeros do not clash. Other equal ports are
    // refused even when the addresses differ.
    if (result.serve && result.foxglove && result.servePort != 0 && result.servePort == result.foxglovePort) {
        return usageError(err, "--serve and --foxglove need a port each");
    }
    // Both servers share one token, so either of them makes the token options valid.
    const bool listens = result.serve || result.foxglove;
    if (!listens && !result.serveToken.empty()) return usageError(err, "--token goes with --serve [ADDR:]PORT");
    if (!listens && !tokenFile.empty()) return usageError(err, "--token-file goes with --serve [ADDR:]PORT");
    // Needed before the file is read, because readFile() writes into the same `serveToken` and
    // would replace the one given.
    if (!tokenFile.empty() && !result.serveToken.empty()) return usageError(err, "--token and --token-file go one at a time");
    if (!tokenFile.empty()) {
        std::string error;
        if (!ServeToken::readFile(tokenFile, result.serveToken, error)) return usageError(err, error);
    } else if (listens && result.serveToken.empty()) {
        result.serveToken = ServeToken::fromEnvironment();
    }
#ifndef DEPTHVIEW_WITH_MCAP
    // Refused while parsing, before any sensor is opened, as this build cannot write the format
    // the name asks for.
    if (isMcapName(result.recordPath)) {
        return usageError(err, "--record " + result.recordPath + ": this depthview was built without Cyclone DDS or zstd, so it records "
                               "ONI files only (name it .oni)");
    }
#endif
    if (result.mcap && result.headless()) {
        return usageError(err, "--mcap is for the window's c key; without a window, --record OUT.mcap");
    }
    if (result.mcap && result.lossless) return usageError(err, "--mcap records depth and colour raw already: no --lossless");
    // lz4 applies to MCAP chunks alone, so either the c key records MCAP or the --record name ends
    // in .mcap.
    if (result.lz4 && !result.mcap && !isMcapName(result.recordPath)) return usageError(err, "--lz4 goes with --record OUT.mcap or --mcap");
#ifndef DEPTHVIEW_WITH_MCAP
    if (result.mcap) {
        return usageError(err, "--mcap: this depthview was built without Cyclone DDS or zstd, so it records ONI files only");
    }
#endif
    if (!result.recordsHeadless() && secondsGiven) return usageError(err, "--seconds goes with --record OUT.oni");
    // The window can use --lossless without --record, for its c key. Without a window and without
    // a recording nothing would be stored, so the option is refused.
    if (!result.recordsHeadless() && result.headless() && result.lossless) {
        return usageError(err, "--lossless goes with --record OUT.oni, or with the window (for its c key)");
    }
    // No source is a valid call: `path` and `source` keep their defaults.
    if (sources.empty()) return result;
    const std::string& argument = sources.front();
    std::error_code error;
    // Made absolute so that a later change of the working directory does not alter which file is
    // meant. The overloads with an error code do not throw for file system errors; a failed lookup
    // shows in the status tested next.
    const std::filesystem::path path = std::filesystem::absolute(argument, error);
    const std::filesystem::file_status status = std::filesystem::status(path, error);
    if (!std::filesystem::exists(status)) {
        err << "depthview: no such file: " << argument << "\n";
        result.outcome = Outcome::ExitUsageError;
        return result;
    }
    // A directory exists but ends here with its own message. Links were followed by status(), so a
    // link to a recording passes.
    if (!std::filesystem::is_regular_file(status)) {
        err << "depthview: not a recording or configuration file: " << argument << "\n";
        result.outcome = Outcome::ExitUsageError;
        return result;
    }
    // Tidied by text alone: "/data/./a/../b.oni" becomes "/data/b.oni".
    result.path = path.lexically_normal().string();
    // Whatever sourceKindOf() does not call a configuration is taken as a recording, so this line
    // does not prove that the file can be played.
    result.source = sourceKindOf(result.path) == SourceKind::Configuration ? Source::Configuration : Source::Recording;
    // This can only be checked now, because the kind of source is known only after the file was
    // looked at. With a configuration, or no source, --device stands.
    if (result.source == Source::Recording && !result.device.empty()) {
        return usageError(err, "--device chooses a sensor, and a recording has none: give a configuration or nothing");
    }
    return result;
}
