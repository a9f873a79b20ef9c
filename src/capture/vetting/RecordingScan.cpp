#include "vetting/RecordingScan.h"

#include "vetting/JpegStructure.h"
#include "RecordingRecords.h"

#include <XnCodecIDs.h>

#include <map>
#include <vector>

namespace depthview {

namespace RecordingScan {

namespace {

using namespace RecordingRecords;

struct Stream {
    bool removed = false;     // its end records come after the file's end record
    std::uint32_t type = 0;   // OpenNI's node type: 2 depth, 3 image, 5 IR
    std::uint32_t codec = 0;
    std::uint32_t width = 0, height = 0;  // from its map output mode, once set
    unsigned long long frames = 0;
};

bool isMapNode(std::uint32_t type) { return type == 2 || type == 3 || type == 5; }

bool knownCodec(std::uint32_t codec) {
    return codec == XN_CODEC_UNCOMPRESSED || codec == XN_CODEC_JPEG || codec == XN_CODEC_16Z ||
           codec == XN_CODEC_16Z_EMB_TABLES || codec == XN_CODEC_8Z;
}

std::string streamName(std::uint32_t type) {
    switch (type) {
        case 2: return "depth";
        case 3: return "colour";
        case 5: return "IR";
        default: return "node";
    }
}

std::string fourCC(std::uint32_t codec) {
    std::string text;
    for (int i = 0; i < 4; ++i) {
        const char c = static_cast<char>(codec >> (8 * i));
        text += c >= 32 && c < 127 ? c : '?';
    }
    return text;
}

// A 16zT frame begins with its table: the number of entries (16 bits), then the entries.
std::string tableProblem(const std::vector<char>& frame) {
    if (frame.size() < 2) return "it is too short to hold its table";
    const std::size_t entries = static_cast<unsigned char>(frame[0]) | static_cast<std::size_t>(static_cast<unsigned char>(frame[1])) << 8;
    if (2 + 2 * entries > frame.size()) return "its table runs past the frame";
    return "";
}

}  // namespace

Damage scan(const std::string& path) {
    Damage damage;
    Reader reader(path);
    if (!reader.isRecording()) return damage;  // OpenNI says what it is not
    std::map<std::uint32_t, Stream> streams;
    std::uint32_t nodeRecordType = 0;  // the kind of node-added record the file uses
    Record record;
    std::vector<char> payload;
    auto damaged = [&](const std::string& what) {
        damage.found = true;
        damage.what = what;
        damage.at = record.position;
        return damage;
    };
    while (reader.next(record)) {
        damage.impossibleMap = RecordedMapSize::of(record);
        if (damage.impossibleMap.impossible) return damage;
        const auto known = streams.find(record.nodeId);
        switch (record.type) {
            case NodeAddedOld1:
            case NodeAddedOld2:
            case NodeAdded: {
                if (nodeRecordType != 0 && record.type != nodeRecordType) {
                    return damaged("a stream is added by a record of another OpenNI version's kind (byte " +
                                   std::to_string(record.position) + ")");
                }
                nodeRecordType = record.type;
                if (known != streams.end() && !known->second.removed) {
                    return damaged("a stream is added twice (byte " + std::to_string(record.position) + ")");
                }
                const std::uint32_t nameLength = readAt<std::uint32_t>(record.fields, 0);
                if (nameLength == 0 || record.fields.size() < 4 + static_cast<std::size_t>(nameLength) + 8) {
                    return damaged("a stream's declaration is cut short (byte " + std::to_string(record.position) + ")");
                }
                Stream added;
                added.type = readAt<std::uint32_t>(record.fields, 4 + nameLength);
                added.codec = readAt<std::uint32_t>(record.fields, 8 + nameLength);
                if (isMapNode(added.type) && !knownCodec(added.codec)) {
                    return damaged("its " + streamName(added.type) + " stream names a codec OpenNI does not have (\"" +
                                   fourCC(added.codec) + "\")");
                }
                streams[record.nodeId] = added;
                break;
            }
            case IntProperty:
            case RealProperty:
            case StringProperty:
            case GeneralProperty:
            case NodeRemoved:
            case NodeDataBegin:
            case NodeStateReady:
            case SeekTable:
            case NewData: {
                if (known == streams.end()) {
                    return damaged("a record names a stream that was never added (byte " + std::to_string(record.position) + ")");
                }
                Stream& stream = known->second;
                if (record.type == GeneralProperty) {
                    std::size_t valueAt = 0;
                    if (propertyName(record, valueAt) == "xnMapOutputMode") {
                        stream.width = readAt<std::uint32_t>(record.fields, valueAt + 4);
                        stream.height = readAt<std::uint32_t>(record.fields, valueAt + 8);
                    }
                }
                if (record.type == NodeRemoved) stream.removed = true;
                if (record.type != NewData) break;
                ++stream.frames;
                if (stream.codec != XN_CODEC_JPEG && stream.codec != XN_CODEC_16Z_EMB_TABLES) break;
                if (!reader.readPayload(record, payload)) return damaged("a frame cannot be read");
                const std::string problem =
                    stream.codec == XN_CODEC_JPEG
                        ? JpegStructure::problem(reinterpret_cast<const unsigned char*>(payload.data()), payload.size(),
                                                 stream.width, stream.height)
                        : tableProblem(payload);
                if (!problem.empty()) {
                    return damaged(streamName(stream.type) + " frame " + std::to_string(stream.frames) + " is broken (" +
                                   problem + ")");
                }
                break;
            }
            case End: break;
            default:
                return damaged("a record of a kind OpenNI does not know (" + std::to_string(record.type) + ", byte " +
                               std::to_string(record.position) + ")");
        }
    }
    return damage;
}

}  // namespace RecordingScan

}  // namespace depthview
