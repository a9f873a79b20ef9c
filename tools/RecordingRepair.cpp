#include "RecordingRepair.h"

#include "PlaybackCheck.h"
#include "RecordingCheck.h"
#include "RecordingRecords.h"

#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <limits>
#include <sstream>

namespace {

using namespace depthview::RecordingRecords;

constexpr std::uint32_t kDepthNode = 2;  // OpenNI's node types
constexpr std::uint32_t kImageNode = 3;

struct SeekEntry {
    std::uint64_t timestamp;
    std::uint32_t configurationId;
    std::uint64_t position;
};

struct Node {
    std::uint32_t id = 0;
    std::string name;
    std::uint32_t type = 0;
    std::uint64_t addedAt = 0;
    std::uint64_t countsAt = 0;  // where frame count, first and last timestamp and seek table position sit
    std::vector<SeekEntry> frames;
};

template <class T>
void append(std::string& out, T value) {
    out.append(reinterpret_cast<const char*>(&value), sizeof value);
}

std::string recordHeader(std::uint32_t type, std::uint32_t nodeId, std::uint32_t payload, std::uint64_t undo) {
    std::string out;
    append(out, kRecordMagic);
    append(out, type);
    append(out, nodeId);
    append(out, static_cast<std::uint32_t>(kRecordHeaderSize));
    append(out, payload);
    append(out, undo);
    return out;
}

// Whether the records after the end record are all whole and fill the file exactly.
bool endsWhole(Reader& reader) {
    Record record;
    while (reader.next(record)) {
    }
    return reader.position() == reader.fileSize();
}

// A repair is done only when OpenNI's player plays the written file with every frame the
// report names; otherwise the file is removed and `error` says what OpenNI did.
bool playsAsReported(const std::string& out, const RepairReport& report, std::string& error) {
    // First as depthview would open it: a file that fails those checks is refused by every
    // program, however OpenNI's player takes it.
    const RecordingCheck check = checkRecording(out);
    if (!check.opens) {
        std::remove(out.c_str());
        error = "the repaired file would not be opened (" + check.problem + "); " + out + " is not kept";
        return false;
    }
    const PlaybackCount played = playThrough(out);
    unsigned long long depth = 0, colour = 0;
    for (const RepairReport::Stream& stream : report.streams) {
        if (stream.type == kDepthNode) depth += stream.frames;
        if (stream.type == kImageNode) colour += stream.frames;
    }
    if (played.plays && played.depthFrames == depth && played.colourFrames == colour) return true;
    std::remove(out.c_str());
    if (!played.plays) {
        error = "the repaired file does not play: " + played.error + "; " + out + " is not kept";
    } else {
        error = "OpenNI plays " + std::to_string(played.depthFrames) + " depth and " + std::to_string(played.colourFrames) +
                " colour frames of the repaired file, not the " + std::to_string(depth) + " and " + std::to_string(colour) +
                " kept; " + out + " is not kept";
    }
    return false;
}

}  // namespace

bool repairRecording(const std::string& in, const std::string& out, RepairReport& report, std::string& error) {
    report = RepairReport();
    Reader reader(in);
    if (!reader.file()) {
        error = "cannot open " + in;
        return false;
    }
    const std::uint64_t size = reader.fileSize();
    report.fileBytes = size;
    if (!reader.isRecording()) {
        error = in + " is not an OpenNI recording";
        return false;
    }
    struct stat existing;
    if (stat(out.c_str(), &existing) == 0) {
        error = out + " exists, and is not overwritten";
        return false;
    }

    // Damage inside: the file ends before its first damaged record (the scan stops there,
    // so nothing after it is trusted, a map size it declares least of all).
    const RecordingCheck inside = checkRecording(in);
    report.damagedAt = inside.damagedAt;
    if (report.damagedAt != 0) report.damage = inside.problem;

    // Walk the records up to the first that is not whole, or is damaged.
    std::vector<Node> nodes;
    std::uint32_t configurationId = 0;
    std::uint64_t wholeUpTo = kFileHeaderSize;
    Record record;
    while (reader.next(record)) {
        if (report.damagedAt != 0 && record.position >= report.damagedAt) {
            report.droppedFrames += record.type == NewData;
            while (reader.next(record)) report.droppedFrames += record.type == NewData;
            break;
        }
        const std::vector<char>& fields = record.fields;
        const std::uint64_t position = record.position;
        auto node = [&]() -> Node* {
            for (Node& n : nodes) {
                if (n.id == record.nodeId) return &n;
            }
            return nullptr;
        };
        if (record.type == End) {
            // Whole only when the removals and seek tables after it are all there;
            // otherwise they are written again.
            report.wasWhole = endsWhole(reader);
            break;
        }
        switch (record.type) {
            case NodeAdded: {
                if (fields.size() < 4) goto damaged;
                const std::uint32_t nameLength = readAt<std::uint32_t>(fields, 0);
                // name, type, codec, frame count, first and last timestamp, seek table position
                if (nameLength == 0 || fields.size() < 4 + static_cast<std::size_t>(nameLength) + 4 + 4 + 4 + 8 + 8 + 8) goto damaged;
                Node added;
                added.id = record.nodeId;
                added.name.assign(fields.data() + 4, nameLength - 1);
                added.type = readAt<std::uint32_t>(fields, 4 + nameLength);
                added.addedAt = position;
                added.countsAt = position + kRecordHeaderSize + 4 + nameLength + 4 + 4;
                nodes.push_back(added);
                ++configurationId;
                break;
            }
            case NodeAddedOld1:
            case NodeAddedOld2:
                error = in + " was written by an older OpenNI, whose recordings this repair does not know";
                return false;
            case NodeRemoved:
            case SeekTable:
                error = in + " has a stream removed before its end (byte " + std::to_string(position) +
                        "), which this repair does not handle";
                return false;
            case NewData: {
                Node* owner = node();
                if (owner == nullptr || fields.size() < 12) goto damaged;
                owner->frames.push_back({readAt<std::uint64_t>(fields, 0), configurationId, position});
                break;
            }
            case NodeDataBegin: break;
            case IntProperty:
            case RealProperty:
            case StringProperty:
            case GeneralProperty:
            case NodeStateReady: ++configurationId; break;
            default: goto damaged;
        }
        wholeUpTo = record.end();
        continue;
    damaged:
        break;
    }
    std::ifstream& source = reader.file();
    report.keptBytes = report.wasWhole ? size : wholeUpTo;
    unsigned long long totalFrames = 0;
    for (const Node& n : nodes) {
        report.streams.push_back({n.name, n.type, static_cast<unsigned long long>(n.frames.size())});
        totalFrames += n.frames.size();
    }
    if (!report.wasWhole && totalFrames == 0) {
        error = in + " holds no whole frame before byte " + std::to_string(wholeUpTo) +
                (report.damagedAt != 0 ? " (there " + report.damage + ")" : std::string()) + "; nothing to repair";
        return false;
    }

    std::ofstream target(out, std::ios::binary | std::ios::trunc);
    std::vector<char> chunk(1 << 20);
    source.clear();
    source.seekg(0);
    for (std::uint64_t left = report.keptBytes; left > 0 && target;) {
        const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(left, chunk.size()));
        if (!source.read(chunk.data(), static_cast<std::streamsize>(n))) break;
        target.write(chunk.data(), static_cast<std::streamsize>(n));
        left -= n;
    }
    if (!report.wasWhole && target) {
        // What closing the recorder writes: the end record, then each stream's removal and
        // seek table (an empty first entry, then one a frame), and the counts in the header
        // and in each stream's first record.
        std::uint64_t at = report.keptBytes;
        std::string tail = recordHeader(End, std::numeric_limits<std::uint32_t>::max(), 0, 0);
        std::uint64_t latest = 0;
        std::vector<std::uint64_t> seekTableAt;
        for (const Node& n : nodes) {
            tail += recordHeader(NodeRemoved, n.id, 0, n.addedAt);
            seekTableAt.push_back(at + tail.size());
            tail += recordHeader(SeekTable, n.id, static_cast<std::uint32_t>((n.frames.size() + 1) * 20), 0);
            tail.append(20, '\0');
            for (const SeekEntry& e : n.frames) {
                append(tail, e.timestamp);
                append(tail, e.configurationId);
                append(tail, e.position);
                latest = std::max(latest, e.timestamp);
            }
        }
        target.write(tail.data(), static_cast<std::streamsize>(tail.size()));
        target.seekp(kGlobalMaxTimestampAt);
        target.write(reinterpret_cast<const char*>(&latest), sizeof latest);
        std::uint32_t largestNodeId = 0;
        for (const Node& n : nodes) largestNodeId = std::max(largestNodeId, n.id);
        target.seekp(kMaxNodeIdAt);
        target.write(reinterpret_cast<const char*>(&largestNodeId), sizeof largestNodeId);
        for (std::size_t i = 0; i < nodes.size(); ++i) {
            const Node& n = nodes[i];
            std::string counts;
            append(counts, static_cast<std::uint32_t>(n.frames.size()));
            append(counts, n.frames.empty() ? std::uint64_t{0} : n.frames.front().timestamp);
            append(counts, n.frames.empty() ? std::uint64_t{0} : n.frames.back().timestamp);
            append(counts, seekTableAt[i]);
            target.seekp(static_cast<std::streamoff>(n.countsAt));
            target.write(counts.data(), static_cast<std::streamsize>(counts.size()));
        }
    }
    target.close();
    if (!target || !source) {
        error = "cannot write " + out;
        std::remove(out.c_str());
        return false;
    }
    return playsAsReported(out, report, error);
}
