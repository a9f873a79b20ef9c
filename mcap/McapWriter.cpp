/*
 * Builds MCAP records in memory and appends them to a file, keeping a running byte offset from
 * which the indexes are computed. Messages collect in an open chunk, which flushChunk() compresses
 * and writes together with its message indexes when the size or time limit is reached. What is
 * learnt on the way (schemas, channels, chunk positions, counts) is kept in memory until close()
 * writes it out as the summary. The order is open(), then schemas and channels, then messages,
 * then close(). The first failure is kept in `problem` and stops everything written after it.
 */
#include "McapWriter.h"

#include <zlib.h>
#include <lz4frame.h>
#include <zstd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

// Written twice: first thing by open() and last thing by close().
const std::uint8_t kMagic[8] = {0x89, 'M', 'C', 'A', 'P', '0', '\r', '\n'};
enum Opcode : std::uint8_t {
    kHeader = 0x01, kFooter = 0x02, kSchema = 0x03, kChannel = 0x04, kMessage = 0x05, kChunk = 0x06,
    kMessageIndex = 0x07, kChunkIndex = 0x08, kStatistics = 0x0B, kSummaryOffset = 0x0E, kDataEnd = 0x0F
};
// Chunks are compressed at zstd's level 1: most of a depth frame's cost is elsewhere.
constexpr int kZstdLevel = 1;

// Little-endian fields, as MCAP writes them.
struct Bytes {
    std::vector<std::uint8_t> out;
    template <class T>
    void number(T value) {
        // Widened to 64 bits before the shift, so one loop serves every width from 8 to 64 bits.
        // The lowest byte goes first: 0x0102 as a 16-bit number becomes 02 01.
        for (std::size_t i = 0; i < sizeof(T); ++i) out.push_back(static_cast<std::uint8_t>(static_cast<std::uint64_t>(value) >> (8 * i)));
    }
    void text(const std::string& s) {
        // MCAP strings have a 32-bit byte count in front and no terminator.
        number<std::uint32_t>(static_cast<std::uint32_t>(s.size()));
        raw(s.data(), s.size());
    }
    // Grown, then copied into (GCC 14 takes a vector's range insert for an overflow).
    void raw(const void* data, std::size_t size) {
        if (size == 0) return;
        const std::size_t at = out.size();
        out.resize(at + size);
        std::memcpy(out.data() + at, data, size);
    }
};

// A record: its opcode, its content's length, its content.
std::vector<std::uint8_t> record(Opcode opcode, const Bytes& content) {
    // The opcode takes 1 byte and the length 8, so a record is 9 bytes longer than its content;
    // the length does not count those 9.
    Bytes r;
    r.number<std::uint8_t>(opcode);
    r.number<std::uint64_t>(content.out.size());
    r.raw(content.out.data(), content.out.size());
    return r.out;
}

}  // namespace

McapWriter::~McapWriter() {
    // Closes the file without writing the open chunk or the summary; those come only from close(),
    // which sets `file` to null so that it is not closed twice.
    if (file != nullptr) std::fclose(file);
}

bool McapWriter::open(const std::string& path, const std::string& profile, std::string& error, McapCompression chosen) {
    compression = chosen;
    // A write beyond the process's file-size limit (ulimit -f) raises SIGXFSZ, which ends
    // the process by default; ignored, the write fails instead and the recording ends
    // with what it wrote readable.
    struct sigaction current;
    // Only the default action is replaced: a handler the process has installed itself stays in
    // place.
    if (sigaction(SIGXFSZ, nullptr, &current) == 0 && current.sa_handler == SIG_DFL) std::signal(SIGXFSZ, SIG_IGN);
    // O_EXCL makes the existence check and the creation one step, so a file that another process
    // creates in between is not overwritten.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) {
        error = errno == EEXIST ? "the file exists, and is not overwritten" : std::strerror(errno);
        return false;
    }
    // From here the stream owns the descriptor. If fdopen fails it does not, so the descriptor is
    // closed by hand, after errno has been read because close() may change it.
    file = fdopen(fd, "wb");
    if (file == nullptr) {
        error = std::strerror(errno);
        ::close(fd);
        return false;
    }
    Bytes header;
    header.text(profile);
    header.text("depthview");
    if (!put(std::vector<std::uint8_t>(kMagic, kMagic + 8)) || !put(record(kHeader, header))) {
        error = problem;
        return false;
    }
    return true;
}

// Every byte of the file goes through here, so `offset` is always where the next record will
// start; it moves only after a full write. Flushing each time hands the bytes to the system, so
// they survive the death of the process.
bool McapWriter::put(const std::vector<std::uint8_t>& bytes) {
    if (!problem.empty()) return false;
    if (std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size() || std::fflush(file) != 0) {
        // A short write that left errno at 0 is reported as EIO, because an empty `problem` would
        // read as no failure.
        problem = std::strerror(errno != 0 ? errno : EIO);
        return false;
    }
    offset += bytes.size();
    return true;
}

std::uint16_t McapWriter::addSchema(const std::string& name, const std::string& encoding, const std::string& data) {
    // Ids follow the number of records, so the first is 1 and 0 stays free to mean no schema. The
    // record is kept because close() repeats it in the summary.
    const auto id = static_cast<std::uint16_t>(schemaRecords.size() + 1);
    Bytes b;
    b.number<std::uint16_t>(id);
    b.text(name);
    b.text(encoding);
    b.text(data);
    schemaRecords.push_back(record(kSchema, b));
    put(schemaRecords.back());
    return id;
}

std::uint16_t McapWriter::addChannel(std::uint16_t schema, const std::string& topic, const std::string& messageEncoding) {
    const auto id = static_cast<std::uint16_t>(channelRecords.size() + 1);
    Bytes b;
    b.number<std::uint16_t>(id);
    b.number<std::uint16_t>(schema);
    b.text(topic);
    b.text(messageEncoding);
    b.number<std::uint32_t>(0);  // no metadata
    channelRecords.push_back(record(kChannel, b));
    put(channelRecords.back());
    // An entry at zero, so a channel that never gets a message still appears in the statistics.
    perChannel[id] = 0;
    return id;
}

// True means the message was taken into the open chunk, not that it is on disk; a failure to write
// it shows at a later call or in close().
bool McapWriter::write(std::uint16_t channel, std::uint64_t logTime, const std::uint8_t* data, std::size_t size) {
    if (!problem.empty()) return false;
    // Checked before the message is added, so it starts the next chunk. With 8,000,000 bytes held,
    // a 614,400 byte message would make 8,614,400, over the 8,388,608 limit, and the chunk is
    // written first. A message larger than the limit still goes through, into an empty chunk.
    if (!chunk.empty() && (chunk.size() + size > kChunkBytes || logTime >= chunkStart + kChunkNanos)) {
        if (!flushChunk()) return false;
    }
    if (chunk.empty()) chunkStart = chunkEnd = logTime;
    // Messages may arrive out of time order, so both ends of the range are widened as needed.
    chunkStart = std::min(chunkStart, logTime);
    chunkEnd = std::max(chunkEnd, logTime);
    // The offset is taken before the record is appended: it is where the record starts in the
    // uncompressed chunk. The first is at 0; after a 100 byte payload the next is at 131, as the
    // fields before a payload take 31 bytes.
    chunkIndex[channel].push_back({logTime, chunk.size()});
    // The message record, written straight into the chunk.
    Bytes head;
    head.number<std::uint8_t>(kMessage);
    // Channel, sequence, log time and publish time, then the payload: 22 bytes more than `size`.
    head.number<std::uint64_t>(2 + 4 + 8 + 8 + size);
    head.number<std::uint16_t>(channel);
    // Each channel counts its own messages, from 0.
    head.number<std::uint32_t>(sequences[channel]++);
    head.number<std::uint64_t>(logTime);
    head.number<std::uint64_t>(logTime);  // publish time: the same
    chunk.insert(chunk.end(), head.out.begin(), head.out.end());
    chunk.insert(chunk.end(), data, data + size);
    ++inChunk[channel];
    return true;
}

// The chunk's state is cleared only after its bytes are written, so a failed chunk never enters
// the counts or the chunk list.
bool McapWriter::flushChunk() {
    if (chunk.empty()) return true;
    std::vector<std::uint8_t> compressed;
    std::size_t packed = 0;
    if (compression == McapCompression::Lz4) {
        compressed.resize(LZ4F_compressFrameBound(chunk.size(), nullptr));
        packed = LZ4F_compressFrame(compressed.data(), compressed.size(), chunk.data(), chunk.size(), nullptr);
        if (LZ4F_isError(packed)) {
            problem = std::string("lz4: ") + LZ4F_getErrorName(packed);
            return false;
        }
    } else {
        // Sized for the worst case, since data that does not compress can grow slightly; `packed`
        // is then the size really used.
        compressed.resize(ZSTD_compressBound(chunk.size()));
        packed = ZSTD_compress(compressed.data(), compressed.size(), chunk.data(), chunk.size(), kZstdLevel);
        if (ZSTD_isError(packed)) {
            problem = std::string("zstd: ") + ZSTD_getErrorName(packed);
            return false;
        }
    }
    Bytes content;
    content.number<std::uint64_t>(chunkStart);
    content.number<std::uint64_t>(chunkEnd);
    content.number<std::uint64_t>(chunk.size());
    // Taken over the uncompressed bytes, so a reader checks it after decompressing.
    content.number<std::uint32_t>(static_cast<std::uint32_t>(crc32(0L, chunk.data(), static_cast<uInt>(chunk.size()))));
    content.text(compressionName());
    content.number<std::uint64_t>(packed);
    content.raw(compressed.data(), packed);
    ChunkIndex index;
    index.start = chunkStart;
    index.end = chunkEnd;
    index.offset = offset;
    index.compressed = packed;
    index.uncompressed = chunk.size();
    // The chunk and its message indexes in one write: a reader finds both or neither.
    std::vector<std::uint8_t> all = record(kChunk, content);
    index.length = all.size();
    for (const auto& entry : chunkIndex) {
        Bytes b;
        b.number<std::uint16_t>(entry.first);
        // A byte length, not a count of entries: each is two 64-bit numbers, 16 bytes.
        b.number<std::uint32_t>(static_cast<std::uint32_t>(entry.second.size() * 16));
        for (const auto& at : entry.second) {
            b.number<std::uint64_t>(at.first);
            b.number<std::uint64_t>(at.second);
        }
        // A position in the file, not in `all`. With the chunk record at 1000 and 500 bytes long,
        // the first message index is at 1500.
        index.indexOffsets[entry.first] = offset + all.size();
        const std::vector<std::uint8_t> r = record(kMessageIndex, b);
        all.insert(all.end(), r.begin(), r.end());
    }
    index.indexLength = all.size() - index.length;
    if (!put(all)) return false;
    chunks.push_back(index);
    // Counted once written: the statistics and the counts say what the file holds.
    for (const auto& entry : inChunk) {
        perChannel[entry.first] += entry.second;
        messageCount += entry.second;
    }
    // The chunk has already been added, so a size of 1 means this is the first; without that case
    // the initial 0 would remain the earliest time.
    if (chunks.size() == 1 || chunkStart < firstTime) firstTime = chunkStart;
    lastTime = std::max(lastTime, chunkEnd);
    chunk.clear();
    chunkIndex.clear();
    inChunk.clear();
    return true;
}

std::uint64_t McapWriter::messages(std::uint16_t channel) const {
    const auto found = perChannel.find(channel);
    return found == perChannel.end() ? 0 : found->second;
}

// Finishes the file once; a second call, or one without an open file, returns false. The steps all
// run even after a failure, since put() refuses by itself and the stream still has to be closed.
bool McapWriter::close() {
    if (file == nullptr) return false;
    bool fine = flushChunk();
    Bytes dataEnd;
    dataEnd.number<std::uint32_t>(0);  // no data section checksum
    fine = put(record(kDataEnd, dataEnd)) && fine;
    // The summary: each group's records, then where each group starts.
    const std::uint64_t summaryStart = offset;
    std::vector<std::vector<std::uint8_t>> offsets;
    // Writes records of one kind side by side and notes where they start and how long they are,
    // which is what a summary offset record holds. A group without records gets none.
    const auto group = [&](Opcode opcode, const std::vector<std::vector<std::uint8_t>>& records) {
        if (records.empty()) return;
        const std::uint64_t start = offset;
        for (const auto& r : records) fine = put(r) && fine;
        Bytes b;
        b.number<std::uint8_t>(opcode);
        b.number<std::uint64_t>(start);
        b.number<std::uint64_t>(offset - start);
        offsets.push_back(record(kSummaryOffset, b));
    };
    group(kSchema, schemaRecords);
    group(kChannel, channelRecords);
    Bytes statistics;
    statistics.number<std::uint64_t>(messageCount);
    statistics.number<std::uint16_t>(schemaRecords.size());
    statistics.number<std::uint32_t>(channelRecords.size());
    statistics.number<std::uint32_t>(0);  // attachments
    statistics.number<std::uint32_t>(0);  // metadata
    statistics.number<std::uint32_t>(chunks.size());
    statistics.number<std::uint64_t>(messageCount > 0 ? firstTime : 0);
    statistics.number<std::uint64_t>(messageCount > 0 ? lastTime : 0);
    // A byte length again: a 16-bit channel and a 64-bit count make 10 bytes an entry.
    statistics.number<std::uint32_t>(static_cast<std::uint32_t>(perChannel.size() * 10));
    for (const auto& entry : perChannel) {
        statistics.number<std::uint16_t>(entry.first);
        statistics.number<std::uint64_t>(entry.second);
    }
    group(kStatistics, {record(kStatistics, statistics)});
    std::vector<std::vector<std::uint8_t>> indexes;
    for (const ChunkIndex& c : chunks) {
        Bytes b;
        b.number<std::uint64_t>(c.start);
        b.number<std::uint64_t>(c.end);
        b.number<std::uint64_t>(c.offset);
        b.number<std::uint64_t>(c.length);
        b.number<std::uint32_t>(static_cast<std::uint32_t>(c.indexOffsets.size() * 10));
        for (const auto& entry : c.indexOffsets) {
            b.number<std::uint16_t>(entry.first);
            b.number<std::uint64_t>(entry.second);
        }
        b.number<std::uint64_t>(c.indexLength);
        b.text(compressionName());
        b.number<std::uint64_t>(c.compressed);
        b.number<std::uint64_t>(c.uncompressed);
        indexes.push_back(record(kChunkIndex, b));
    }
    group(kChunkIndex, indexes);
    const std::uint64_t summaryOffsetStart = offset;
    for (const auto& r : offsets) fine = put(r) && fine;
    Bytes footer;
    // Tells a reader that starts from the end of the file where the summary and its offsets begin.
    footer.number<std::uint64_t>(summaryStart);
    footer.number<std::uint64_t>(summaryOffsetStart);
    footer.number<std::uint32_t>(0);  // no summary checksum
    fine = put(record(kFooter, footer)) && fine;
    fine = put(std::vector<std::uint8_t>(kMagic, kMagic + 8)) && fine;
    // Called first in the expression so that it runs whatever happened before; closing can itself
    // report a write error.
    fine = std::fclose(file) == 0 && fine;
    file = nullptr;
    return fine;
}
