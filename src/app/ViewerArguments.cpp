#include "ViewerArguments.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <system_error>

namespace {

std::string lowerExtension(const std::filesystem::path& path) {
    std::string extension = path.extension().string();
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return extension;
}

// An OpenNI configuration is XML; a recording is binary. The name decides where it
// says, the first byte otherwise.
bool looksLikeConfiguration(const std::filesystem::path& path) {
    const std::string extension = lowerExtension(path);
    if (extension == ".xml") return true;
    if (extension == ".oni") return false;
    std::ifstream file(path, std::ios::binary);
    char c = 0;
    while (file.get(c) && std::isspace(static_cast<unsigned char>(c))) {
    }
    return c == '<';
}

}  // namespace

const char* ViewerArguments::usage() {
    return "usage: depthview [RECORDING.oni | CONFIG.xml]\n"
           "Shows a depth sensor's depth image and colour image side by side.\n"
           "\n"
           "  (nothing)       open the sensor as data/OpenNIGrabber_config.xml beside the executable describes\n"
           "  RECORDING.oni   play an OpenNI recording, in a loop\n"
           "  CONFIG.xml      open the sensor (or recording) as this OpenNI XML configuration describes\n"
           "  --help          print this and exit\n"
           "\n"
           "A relative path is taken from the working directory. Escape quits.\n";
}

ViewerArguments ViewerArguments::parse(int argc, const char* const* argv, std::ostream& out, std::ostream& err) {
    ViewerArguments result;
    if (argc < 2) return result;
    const std::string argument = argv[1];
    if (argument == "--help" || argument == "-h") {
        out << usage();
        result.outcome = Outcome::ExitSuccess;
        return result;
    }
    if (argc > 2) {
        err << "depthview: one recording or configuration at most, not " << (argc - 1) << " arguments\n"
            << "Try 'depthview --help'.\n";
        result.outcome = Outcome::ExitUsageError;
        return result;
    }
    if (argument.empty() || argument[0] == '-') {
        err << "depthview: unknown option '" << argument << "'\nTry 'depthview --help'.\n";
        result.outcome = Outcome::ExitUsageError;
        return result;
    }
    std::error_code error;
    const std::filesystem::path path = std::filesystem::absolute(argument, error);
    const std::filesystem::file_status status = std::filesystem::status(path, error);
    if (!std::filesystem::exists(status)) {
        err << "depthview: no such file: " << argument << "\n";
        result.outcome = Outcome::ExitUsageError;
        return result;
    }
    if (!std::filesystem::is_regular_file(status)) {
        err << "depthview: not a recording or configuration file: " << argument << "\n";
        result.outcome = Outcome::ExitUsageError;
        return result;
    }
    result.path = path.lexically_normal().string();
    result.source = looksLikeConfiguration(path) ? Source::Configuration : Source::Recording;
    return result;
}
