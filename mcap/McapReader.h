#pragma once
// An MCAP file read from its start, record by record, one chunk in memory at a time, as
// far as its records are whole and its chunks check (their CRC, their compression): so a
// file cut short or damaged gives every message before the damage, and says where it
// ends and why. Schemas and channels are taken where they stand, in a chunk or outside.
#include <cstdint>
#include <functional>
#include <string>

struct McapSchema {
    std::uint16_t id = 0;
    std::string name, encoding, data;
};

struct McapChannel {
    std::uint16_t id = 0, schema = 0;
    std::string topic, messageEncoding;
};

struct McapMessage {
    std::uint16_t channel = 0;
    std::uint64_t logTime = 0;
    const std::uint8_t* data = nullptr;  // valid during the call that hands it over
    std::size_t size = 0;
};

struct McapReading {
    bool whole = false;  // the data section ended (DataEnd) and a footer came after it
    std::string profile;
    std::uint64_t chunks = 0;      // chunks read whole
    std::uint64_t keptBytes = 0;   // of the file: up to its whole records
    std::uint64_t fileBytes = 0;
    std::string cut;               // where and why the reading ended, when not whole
};

struct McapVisitor {
    std::function<void(const McapSchema&)> schema;
    std::function<void(const McapChannel&)> channel;
    // Each message of a chunk once the whole chunk has checked; false stops the reading.
    std::function<bool(const McapMessage&)> message;
};

namespace McapReader {
// False, with the reason in `error`, when `path` cannot be opened or is not MCAP at all
// (or `visitor.message` stopped it); a file cut short or damaged reads as far as it is
// whole, and `reading` says where it ends.
bool read(const std::string& path, const McapVisitor& visitor, McapReading& reading, std::string& error);
}  // namespace McapReader
