#pragma once
// MCAP files as an implementation that is not ours reads them: @mcap/core's indexed or
// streaming reader, decoding each message with Foxglove's ROS 2 decoder (read-mcap.js).
#include <Poco/JSON/Object.h>
#include <Poco/JSON/Parser.h>

#include <cstdio>
#include <string>

inline std::string shellQuoted(const std::string& text) { return "'" + text + "'"; }

// What read-mcap.js says of `file`, as JSON; null, with what it printed in `said`, when
// it read nothing.
inline Poco::JSON::Object::Ptr readMcap(const std::string& file, bool streaming, std::string& said) {
    const std::string command = "timeout 60 node " + shellQuoted(std::string(FOXGLOVE_PEER_DIR) + "/read-mcap.js") +
                                (streaming ? " --stream " : " ") + shellQuoted(file) + " 2>&1";
    FILE* out = popen(command.c_str(), "r");
    said.clear();
    if (out == nullptr) return nullptr;
    char buffer[65536];
    while (std::fgets(buffer, sizeof buffer, out) != nullptr) said += buffer;
    pclose(out);
    const std::size_t at = said.find('{');
    if (at == std::string::npos) return nullptr;
    try {
        return Poco::JSON::Parser().parse(said.substr(at, said.find('\n', at) - at)).extract<Poco::JSON::Object::Ptr>();
    } catch (const Poco::Exception&) {
        return nullptr;
    }
}
