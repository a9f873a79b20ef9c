/*
 * Walks the file with one loop in `read`: a nine-byte head (opcode, then length) decides whether a
 * record's content is loaded or skipped. A chunk goes through `chunkRecords`, which unpacks it,
 * and `parseRecords`, which splits it; a schema, channel or message outside a chunk goes straight
 * to `parseRecord`. Both ways fill a `Parsed`, which `visit` hands to the caller's callbacks
 * before the next record is loaded. That order matters, because messages point into buffers that
 * `read` owns and reuses.
 */
#include "McapReader.h"

#include <zlib.h>
#include <lz4frame.h>
#include <zstd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

namespace {

const std::uint8_t kMagic[8] = {0x89, 'M', 'C', 'A', 'P', '0', '\r', '\n'};
enum Opcode : std::uint8_t { kHeader = 0x01, kFooter = 0x02, kSchema = 0x03, kChannel = 0x04, kMessage = 0x05, kChunk = 0x06, kDataEnd = 0x0F };
// A chunk larger than this is taken for damage, not allocated.
constexpr std::uint64_t kLargestChunk = 1ull << 31;

// Little-endian fields of a record's content, checked against its end.
struct Fields {
    const std::uint8_t* at;
    const std::uint8_t* end;
    // Turns false at the first field that does not fit and is not set back, so a caller can read
    // several fields in a row and test once at the end.
    bool fine = true;
    template <class T>
    T number() {
        if (end - at < static_cast<std::ptrdiff_t>(sizeof(T))) {
            fine = false;
            return 0;
        }
        // Built byte by byte, so neither the host's byte order nor the alignment of `at` matters:
        // 0x10 0x27 read as a 16-bit number gives 0x2710, 10000.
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

// Collected first and delivered later, so a chunk that fails halfway hands over nothing. The
// messages own no bytes: the buffer they were parsed from must stay unchanged until `visit` is
// done.
struct Parsed {
    std::vector<McapSchema> schemas;
    std::vector<McapChannel> channels;
    std::vector<McapMessage> messages;
};

// One record's content, added to `into`; false when it does not parse.
bool parseRecord(std::uint8_t opcode, const std::uint8_t* content, std::size_t length, Parsed& into) {
    Fields f{content, content + length};
    if (opcode == kSchema) {
        McapSchema s;
        s.id = f.number<std::uint16_t>();
        s.name = f.text();
        s.encoding = f.text();
        s.data = f.text();
        if (f.fine) into.schemas.push_back(std::move(s));
    } else if (opcode == kChannel) {
        McapChannel c;
        c.id = f.number<std::uint16_t>();
        c.schema = f.number<std::uint16_t>();
        c.topic = f.text();
        c.messageEncoding = f.text();
        if (f.fine) into.channels.push_back(std::move(c));
    } else if (opcode == kMessage) {
        McapMessage m;
        m.channel = f.number<std::uint16_t>();
        f.number<std::uint32_t>();  // sequence
        m.logTime = f.number<std::uint64_t>();
        f.number<std::uint64_t>();  // publish time
        // The payload is whatever follows the 22 bytes of fixed fields (2 + 4 + 8 + 8): content of
        // 30 bytes gives a size of 8, and exactly 22 an empty message.
        m.data = f.at;
        m.size = static_cast<std::size_t>(f.end - f.at);
        if (f.fine) into.messages.push_back(m);
    }
    // An opcode not handled above reads no field, so it counts as parsed and adds nothing.
    return f.fine;
}

// The records inside a chunk; false when they do not parse.
bool parseRecords(const std::vector<std::uint8_t>& records, Parsed& into) {
    std::size_t at = 0;
    while (at < records.size()) {
        // Room for opcode and length keeps the two reads below from failing and the later
        // subtraction from wrapping. With 40 bytes left, a length of 31 passes and 32 does not.
        if (records.size() - at < 9) return false;
        Fields head{records.data() + at, records.data() + records.size()};
        const auto opcode = head.number<std::uint8_t>();
        const auto length = head.number<std::uint64_t>();
        if (length > records.size() - at - 9) return false;
        if (!parseRecord(opcode, records.data() + at + 9, static_cast<std::size_t>(length), into)) return false;
        at += 9 + length;
    }
    return true;
}

// A chunk's records, decompressed and checked; false, with why, when it is damaged.
bool chunkRecords(const std::vector<std::uint8_t>& content, std::vector<std::uint8_t>& records, std::string& why) {
    Fields f{content.data(), content.data() + content.size()};
    f.number<std::uint64_t>();  // start
    f.number<std::uint64_t>();  // end
    const auto uncompressedSize = f.number<std::uint64_t>();
    const auto crc = f.number<std::uint32_t>();
    const std::string compression = f.text();
    const auto recordsLength = f.number<std::uint64_t>();
    // The stored data must fill the rest of the content exactly. The declared size is bounded here
    // because the zstd and lz4 branches allocate by it before unpacking a byte.
    if (!f.fine || recordsLength != static_cast<std::uint64_t>(f.end - f.at) || uncompressedSize > kLargestChunk) {
        why = "damaged";
        return false;
    }
    if (compression == "zstd") {
        records.resize(uncompressedSize);
        const std::size_t n = ZSTD_decompress(records.data(), records.size(), f.at, recordsLength);
        if (ZSTD_isError(n) || n != uncompressedSize) {
            why = "damaged (its zstd data does not decompress)";
            return false;
        }
    } else if (compression == "lz4") {
        // The frame format, whole: one frame, or several one after another.
        records.resize(uncompressedSize);
        LZ4F_dctx* context = nullptr;
        if (LZ4F_isError(LZ4F_createDecompressionContext(&context, LZ4F_VERSION))) {
            why = "not read (no lz4 decompression context)";
            return false;
        }
        std::size_t at = 0, taken = 0, result = 1;
        while (result != 0 && taken < recordsLength && at <= records.size()) {
            // Both sizes go in as room and bytes available, and come back as bytes written and
            // consumed; a call that does neither would repeat for ever, hence the break.
            std::size_t out = records.size() - at, in = static_cast<std::size_t>(recordsLength) - taken;
            result = LZ4F_decompress(context, records.data() + at, &out, f.at + taken, &in, nullptr);
            if (LZ4F_isError(result) || (out == 0 && in == 0)) break;
            at += out;
            taken += in;
        }
        // Freed before the outcome is judged, so the failing return below does not leak it.
        LZ4F_freeDecompressionContext(context);
        if (LZ4F_isError(result) || result != 0 || taken != recordsLength || at != uncompressedSize) {
            why = "damaged (its lz4 data does not decompress)";
            return false;
        }
    } else if (compression.empty()) {
        records.assign(f.at, f.end);
        if (records.size() != uncompressedSize) {
            why = "damaged";
            return false;
        }
    } else {
        why = "compressed with " + compression + ", which depthview does not read (zstd, lz4 or none)";
        return false;
    }
    // A stored CRC of 0 means none was recorded, so the check is left out. The sum is over the
    // unpacked bytes, whose count fits `uInt` thanks to the bound on `uncompressedSize`.
    if (crc != 0 && crc != static_cast<std::uint32_t>(crc32(0L, records.data(), static_cast<uInt>(records.size())))) {
        why = "damaged (its CRC does not match)";
        return false;
    }
    return true;
}

// Hands what a record (or a whole chunk) held to the visitor; false when it stops.
bool visit(const Parsed& parsed, const McapVisitor& visitor) {
    // Schemas, then channels, then messages, whatever their order in the chunk, so a message's
    // channel is announced first even when it stands later in the same chunk. Within one kind the
    // file's order is kept.
    for (const McapSchema& s : parsed.schemas) {
        if (visitor.schema) visitor.schema(s);
    }
    for (const McapChannel& c : parsed.channels) {
        if (visitor.channel) visitor.channel(c);
    }
    for (const McapMessage& m : parsed.messages) {
        if (visitor.message && !visitor.message(m)) return false;
    }
    return true;
}

}  // namespace

namespace McapReader {

bool read(const std::string& path, const McapVisitor& visitor, McapReading& reading, std::string& error) {
    reading = McapReading{};
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"), std::fclose);
    if (!file) {
        error = "cannot open " + path + ": " + std::strerror(errno);
        return false;
    }
    std::fseek(file.get(), 0, SEEK_END);
    reading.fileBytes = static_cast<std::uint64_t>(std::ftell(file.get()));
    std::fseek(file.get(), 0, SEEK_SET);
    std::uint8_t magic[8];
    if (std::fread(magic, 1, 8, file.get()) != 8 || std::memcmp(magic, kMagic, 8) != 0) {
        error = path + " is not an MCAP file (its first bytes are not MCAP's magic)";
        return false;
    }
    std::uint64_t offset = 8;
    bool dataEnded = false;
    std::vector<std::uint8_t> content, records;
    while (true) {
        // Set before the head is read, so a break below leaves it at the end of the last record
        // passed whole; only the footer moves it on.
        reading.keptBytes = offset;
        std::uint8_t head[9];
        const std::size_t got = std::fread(head, 1, 9, file.get());
        if (got == 0) {
            reading.cut = "the file ends there";
            break;
        }
        Fields h{head, head + got};
        const auto opcode = h.number<std::uint8_t>();
        const auto length = h.number<std::uint64_t>();
        // A head of fewer than nine bytes fails `fine`, tested first, so the subtraction cannot
        // wrap. In a file of 1000 bytes, a record at 900 may have a length of up to 91.
        if (!h.fine || length > reading.fileBytes - offset - 9) {
            reading.cut = "a record is cut short at byte " + std::to_string(offset);
            break;
        }
        // Past DataEnd nothing is wanted, so schemas and channels repeated in the summary are not
        // handed over twice.
        const bool wanted = !dataEnded && (opcode == kHeader || opcode == kSchema || opcode == kChannel ||
                                           opcode == kMessage || opcode == kChunk);
        if (dataEnded && opcode == kFooter) {
            reading.whole = true;
            reading.keptBytes = reading.fileBytes;
            break;
        }
        if (opcode == kDataEnd) dataEnded = true;
        if (!wanted) {  // indexes, statistics, the summary: what a reader from the start needs not
            if (std::fseek(file.get(), static_cast<long>(length), SEEK_CUR) != 0) break;
            offset += 9 + length;
            continue;
        }
        if (length > kLargestChunk) {
            reading.cut = "the record at byte " + std::to_string(offset) + " is damaged";
            break;
        }
        content.resize(length);
        if (std::fread(content.data(), 1, length, file.get()) != length) {
            reading.cut = "a record is cut short at byte " + std::to_string(offset);
            break;
        }
        Parsed parsed;
        if (opcode == kHeader) {
            Fields f{content.data(), content.data() + content.size()};
            reading.profile = f.text();
        } else if (opcode == kChunk) {
            std::string why;
            if (!chunkRecords(content, records, why) || !parseRecords(records, parsed)) {
                reading.cut = "the chunk at byte " + std::to_string(offset) + " is " + (why.empty() ? "damaged" : why);
                break;
            }
            ++reading.chunks;
        } else if (!parseRecord(opcode, content.data(), content.size(), parsed)) {
            reading.cut = "the record at byte " + std::to_string(offset) + " is damaged";
            break;
        }
        if (!visit(parsed, visitor)) {
            // Text already in `error` is kept, so a callback that writes its own reason there is
            // not overwritten.
            if (error.empty()) error = "the reading stopped at byte " + std::to_string(offset);
            return false;
        }
        offset += 9 + length;
    }
    return true;
}

}  // namespace McapReader
