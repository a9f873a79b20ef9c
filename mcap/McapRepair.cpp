#include "McapRepair.h"

#include "McapWriter.h"

#include <zlib.h>
#include <zstd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

namespace {

const std::uint8_t kMagic[8] = {0x89, 'M', 'C', 'A', 'P', '0', '\r', '\n'};

// Little-endian fields of a record's content, checked against its end.
struct Fields {
    const std::uint8_t* at;
    const std::uint8_t* end;
    bool fine = true;
    template <class T>
    T number() {
        if (end - at < static_cast<std::ptrdiff_t>(sizeof(T))) {
            fine = false;
            return 0;
        }
        std::uint64_t value = 0;
        for (std::size_t i = 0; i < sizeof(T); ++i) value |= static_cast<std::uint64_t>(at[i]) << (8 * i);
        at += sizeof(T);
        return static_cast<T>(value);
    }
    std::string text() {
        const std::uint32_t size = number<std::uint32_t>();
        if (!fine || static_cast<std::uint64_t>(end - at) < size) {
            fine = false;
            return "";
        }
        std::string s(reinterpret_cast<const char*>(at), size);
        at += size;
        return s;
    }
};

struct Message {
    std::uint16_t channel;
    std::uint64_t logTime;
    std::vector<std::uint8_t> data;
};

struct Scan {
    bool whole = false;  // DataEnd and a footer after the data
    std::uint64_t kept = 0, size = 0;
    std::string cut;
    std::string profile;
    struct Schema {
        std::uint16_t id;
        std::string name, encoding, data;
    };
    struct Channel {
        std::uint16_t id, schema;
        std::string topic, encoding;
    };
    std::vector<Schema> schemas;
    std::vector<Channel> channels;
    std::vector<std::vector<Message>> chunks;  // each whole chunk's messages
};

// The messages of a chunk's records; false when they do not parse.
bool messagesOf(const std::vector<std::uint8_t>& records, std::vector<Message>& messages) {
    std::size_t at = 0;
    while (at < records.size()) {
        if (records.size() - at < 9) return false;
        Fields head{records.data() + at, records.data() + records.size()};
        const auto opcode = head.number<std::uint8_t>();
        const auto length = head.number<std::uint64_t>();
        if (length > records.size() - at - 9) return false;
        if (opcode == 0x05) {
            Fields m{records.data() + at + 9, records.data() + at + 9 + length};
            Message message;
            message.channel = m.number<std::uint16_t>();
            m.number<std::uint32_t>();  // sequence
            message.logTime = m.number<std::uint64_t>();
            m.number<std::uint64_t>();  // publish time
            if (!m.fine) return false;
            message.data.assign(m.at, m.end);
            messages.push_back(std::move(message));
        }
        at += 9 + length;
    }
    return true;
}

// Reads `path` record by record, as far as its records are whole and its chunks check.
bool scan(const std::string& path, Scan& result, std::string& error) {
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"), std::fclose);
    if (!file) {
        error = "cannot open " + path + ": " + std::strerror(errno);
        return false;
    }
    std::fseek(file.get(), 0, SEEK_END);
    result.size = static_cast<std::uint64_t>(std::ftell(file.get()));
    std::fseek(file.get(), 0, SEEK_SET);
    std::uint8_t magic[8];
    if (std::fread(magic, 1, 8, file.get()) != 8 || std::memcmp(magic, kMagic, 8) != 0) {
        error = path + " is not an MCAP file (its first bytes are not MCAP's magic)";
        return false;
    }
    std::uint64_t offset = 8;
    bool dataEnded = false;
    std::vector<std::uint8_t> content;
    while (true) {
        result.kept = offset;
        std::uint8_t head[9];
        const std::size_t got = std::fread(head, 1, 9, file.get());
        if (got == 0) {
            result.cut = "the file ends there";
            break;
        }
        Fields h{head, head + got};
        const auto opcode = h.number<std::uint8_t>();
        const auto length = h.number<std::uint64_t>();
        if (!h.fine || length > result.size - offset - 9) {
            result.cut = "a record is cut short at byte " + std::to_string(offset);
            break;
        }
        if (dataEnded) {
            // The summary and footer of a whole file; the footer is the last record.
            if (opcode == 0x02) {
                result.whole = true;
                break;
            }
            if (std::fseek(file.get(), static_cast<long>(length), SEEK_CUR) != 0) break;
            offset += 9 + length;
            continue;
        }
        if (opcode == 0x0F) {
            dataEnded = true;
            std::fseek(file.get(), static_cast<long>(length), SEEK_CUR);
            offset += 9 + length;
            continue;
        }
        const bool wanted = opcode == 0x01 || opcode == 0x03 || opcode == 0x04 || opcode == 0x06;
        if (!wanted) {
            std::fseek(file.get(), static_cast<long>(length), SEEK_CUR);  // indexes: rebuilt
            offset += 9 + length;
            continue;
        }
        content.resize(length);
        if (std::fread(content.data(), 1, length, file.get()) != length) {
            result.cut = "a record is cut short at byte " + std::to_string(offset);
            break;
        }
        Fields f{content.data(), content.data() + content.size()};
        if (opcode == 0x01) {
            result.profile = f.text();
        } else if (opcode == 0x03) {
            Scan::Schema s;
            s.id = f.number<std::uint16_t>();
            s.name = f.text();
            s.encoding = f.text();
            s.data = f.text();
            if (f.fine) result.schemas.push_back(s);
        } else if (opcode == 0x04) {
            Scan::Channel c;
            c.id = f.number<std::uint16_t>();
            c.schema = f.number<std::uint16_t>();
            c.topic = f.text();
            c.encoding = f.text();
            if (f.fine) result.channels.push_back(c);
        } else {
            f.number<std::uint64_t>();  // start
            f.number<std::uint64_t>();  // end
            const auto uncompressedSize = f.number<std::uint64_t>();
            const auto crc = f.number<std::uint32_t>();
            const std::string compression = f.text();
            const auto recordsLength = f.number<std::uint64_t>();
            std::vector<std::uint8_t> records;
            bool fine = f.fine && recordsLength == static_cast<std::uint64_t>(f.end - f.at) && uncompressedSize < (1ull << 32);
            if (fine && compression == "zstd") {
                records.resize(uncompressedSize);
                const std::size_t n = ZSTD_decompress(records.data(), records.size(), f.at, recordsLength);
                fine = !ZSTD_isError(n) && n == uncompressedSize;
            } else if (fine && compression.empty()) {
                records.assign(f.at, f.end);
                fine = records.size() == uncompressedSize;
            } else {
                fine = false;
            }
            fine = fine && (crc == 0 || crc == static_cast<std::uint32_t>(crc32(0L, records.data(), static_cast<uInt>(records.size()))));
            std::vector<Message> messages;
            if (!fine || !messagesOf(records, messages)) {
                result.cut = "the chunk at byte " + std::to_string(offset) + " is damaged";
                break;
            }
            result.chunks.push_back(std::move(messages));
        }
        offset += 9 + length;
    }
    if (result.whole) result.kept = result.size;
    return true;
}

}  // namespace

namespace McapRepair {

bool repair(const std::string& in, const std::string& out, McapRepairReport& report, std::string& error) {
    Scan input;
    if (!scan(in, input, error)) return false;
    report.wasWhole = input.whole;
    report.fileBytes = input.size;
    report.keptBytes = input.kept;
    report.cut = input.whole ? "" : input.cut;
    McapWriter writer;
    if (!writer.open(out, input.profile.empty() ? "ros2" : input.profile, error)) {
        error = "cannot write " + out + ": " + error;
        return false;
    }
    std::map<std::uint16_t, std::uint16_t> schemaIds, channelIds;
    std::map<std::uint16_t, std::string> topics;
    for (const Scan::Schema& s : input.schemas) schemaIds[s.id] = writer.addSchema(s.name, s.encoding, s.data);
    for (const Scan::Channel& c : input.channels) {
        channelIds[c.id] = writer.addChannel(schemaIds.count(c.schema) ? schemaIds[c.schema] : 0, c.topic, c.encoding);
        topics[c.id] = c.topic;
    }
    for (const std::vector<Message>& chunk : input.chunks) {
        for (const Message& m : chunk) {
            if (channelIds.count(m.channel) == 0) continue;
            writer.write(channelIds[m.channel], m.logTime, m.data.data(), m.data.size());
            ++report.messages;
            ++report.perTopic[topics[m.channel]];
        }
    }
    report.chunks = input.chunks.size();
    if (!writer.close()) {
        error = "cannot write " + out + ": " + writer.failure();
        std::remove(out.c_str());
        return false;
    }
    // What it says it wrote, read back: whole, with every message.
    Scan check;
    std::string unread;
    std::uint64_t found = 0;
    if (scan(out, check, unread)) {
        for (const auto& chunk : check.chunks) found += chunk.size();
    }
    if (!check.whole || found != report.messages) {
        error = out + " did not read back whole (" + std::to_string(found) + " of " + std::to_string(report.messages) +
                " messages); it is removed";
        std::remove(out.c_str());
        return false;
    }
    return true;
}

}  // namespace McapRepair
