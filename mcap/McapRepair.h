#pragma once
// An MCAP recording whose writer never finished (killed, a power loss, a full disk) made
// whole again: every message of its whole, uncorrupted chunks written to a new file with
// the summary and footer it lacked, so indexed readers (Foxglove) open it. A whole file
// comes out as it went in, message for message.
#include <cstdint>
#include <map>
#include <string>

struct McapRepairReport {
    bool wasWhole = false;
    std::uint64_t chunks = 0, messages = 0;
    std::uint64_t keptBytes = 0, fileBytes = 0;  // of the input: up to the cut, in all
    std::map<std::string, std::uint64_t> perTopic;
    std::string cut;  // where and why the input ended, when it was not whole
};

namespace McapRepair {
// Writes IN's whole chunks to OUT (which must not exist) and reads OUT back to check it
// holds as many messages, indexed; false with the reason in `error`.
bool repair(const std::string& in, const std::string& out, McapRepairReport& report, std::string& error);
}  // namespace McapRepair
