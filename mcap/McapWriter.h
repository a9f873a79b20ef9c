#pragma once
// An MCAP file (mcap.dev, format version 0) written as it goes: the header, the schemas and
// channels, then the messages in zstd-compressed chunks (or lz4's frame format, the other
// compression MCAP names), each followed by its message
// indexes; at the end the summary (schemas, channels, statistics, chunk indexes), its
// offsets and the footer, so indexed readers seek at once. Each chunk is written whole
// once it spans a second or holds kChunkBytes, so a writer that is killed leaves every
// chunk before the last one readable by a streaming reader.
#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

enum class McapCompression { Zstd, Lz4 };

class McapWriter {
public:
    static constexpr std::size_t kChunkBytes = 8 * 1024 * 1024;
    static constexpr std::uint64_t kChunkNanos = 1000000000;

    McapWriter() = default;
    ~McapWriter();
    // Creates `path` (never over an existing file) with the ROS 2 profile's header; false
    // with the reason in `error`.
    bool open(const std::string& path, const std::string& profile, std::string& error,
              McapCompression compression = McapCompression::Zstd);
    // Schemas and channels come before the messages that use them. Ids from 1.
    std::uint16_t addSchema(const std::string& name, const std::string& encoding, const std::string& data);
    std::uint16_t addChannel(std::uint16_t schema, const std::string& topic, const std::string& messageEncoding);
    // False once a write has failed (a full disk, a file size limit): what is written
    // stays readable, and nothing more is.
    bool write(std::uint16_t channel, std::uint64_t logTimeNanos, const std::uint8_t* data, std::size_t size);
    // Writes the last chunk, the summary and the footer; false when a write failed.
    bool close();
    const std::string& failure() const { return problem; }
    // Messages of `channel` in the file: in chunks written whole (not those of a chunk
    // that is still open or failed).
    std::uint64_t messages(std::uint16_t channel) const;

    McapWriter(const McapWriter&) = delete;
    McapWriter& operator=(const McapWriter&) = delete;

private:
    struct ChunkIndex {
        std::uint64_t start = 0, end = 0, offset = 0, length = 0, indexLength = 0, compressed = 0, uncompressed = 0;
        std::map<std::uint16_t, std::uint64_t> indexOffsets;
    };
    bool flushChunk();
    const char* compressionName() const { return compression == McapCompression::Lz4 ? "lz4" : "zstd"; }
    bool put(const std::vector<std::uint8_t>& bytes);

    std::FILE* file = nullptr;
    McapCompression compression = McapCompression::Zstd;
    std::uint64_t offset = 0;  // bytes written so far
    std::string problem;
    std::vector<std::vector<std::uint8_t>> schemaRecords, channelRecords;
    // The open chunk: its records, their times, and per channel (log time, offset) pairs.
    std::vector<std::uint8_t> chunk;
    std::uint64_t chunkStart = 0, chunkEnd = 0;
    std::map<std::uint16_t, std::vector<std::pair<std::uint64_t, std::uint64_t>>> chunkIndex;
    std::vector<ChunkIndex> chunks;
    std::map<std::uint16_t, std::uint64_t> perChannel, inChunk;
    std::map<std::uint16_t, std::uint32_t> sequences;
    std::uint64_t messageCount = 0, firstTime = 0, lastTime = 0;
};
