#include "vetting/RecordingScan.h"

#include "vetting/FramePayload.h"
#include "vetting/JpegStructure.h"
#include "vetting/RecordFields.h"
#include "RecordingRecords.h"

#include <XnCodecIDs.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <mutex>
#include <thread>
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
    std::uint64_t bytesPerPixel = 0;       // from its properties, once set
    bool cropped = false;                  // from its cropping, once set
    std::uint32_t croppedWidth = 0, croppedHeight = 0;
    unsigned long long frames = 0;

    // The size of a decoded frame; 0 while the stream has not said.
    std::size_t frameBytes() const {
        // Depth and IR samples are 16 bits; an image's size is its pixel format's.
        const std::uint64_t pixel = bytesPerPixel != 0 ? bytesPerPixel : type == 3 ? 0 : 2;
        const std::uint64_t w = cropped ? croppedWidth : width, h = cropped ? croppedHeight : height;
        return static_cast<std::size_t>(w * h * pixel);
    }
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

// What a property record tells of its stream's frames.
void takeProperty(const Record& record, Stream& stream) {
    std::size_t valueAt = 0;
    const std::string name = propertyName(record, valueAt);
    const std::size_t value = valueAt + 4;
    if (record.type == GeneralProperty && name == "xnMapOutputMode") {
        stream.width = readAt<std::uint32_t>(record.fields, value);
        stream.height = readAt<std::uint32_t>(record.fields, value + 4);
    } else if (record.type == GeneralProperty && name == "xnCropping") {
        // XnCropping: enabled (32 bits), x and y offsets, width and height (16 bits each).
        stream.cropped = readAt<std::uint32_t>(record.fields, value) != 0;
        stream.croppedWidth = readAt<std::uint16_t>(record.fields, value + 8);
        stream.croppedHeight = readAt<std::uint16_t>(record.fields, value + 10);
    } else if (record.type == IntProperty && name == "xnBytesPerPixel") {
        stream.bytesPerPixel = readAt<std::uint64_t>(record.fields, value);
    } else if (record.type == IntProperty && name == "xnPixelFormat" && stream.bytesPerPixel == 0) {
        // RGB24, YUV422, Grayscale8, Grayscale16 (MJPEG frames have no fixed size).
        static const std::uint64_t bytes[] = {0, 3, 2, 1, 2};
        const std::uint64_t format = readAt<std::uint64_t>(record.fields, value);
        if (format < 5) stream.bytesPerPixel = bytes[format];
    }
}

// A frame to check: where its record and payload are, and what it must decode to.
struct FrameCheck {
    std::uint64_t position = 0, payloadAt = 0;
    std::uint32_t size = 0, codec = 0;
    std::size_t frameBytes = 0;
    std::uint32_t width = 0, height = 0;
    std::string name;  // "colour frame 12"
};

// The first (in the file) of the frames that fails, on a few threads: the payloads are
// most of a file's bytes, and each is checked on its own. Empty `what` when all pass.
struct FrameFailure {
    std::uint64_t position = 0;
    std::string what;
};

FrameFailure checkFrames(const std::string& path, const std::vector<FrameCheck>& frames) {
    FrameFailure first;
    std::mutex firstMutex;
    std::atomic<std::uint64_t> firstAt{UINT64_MAX};
    std::atomic<std::size_t> next{0};
    auto work = [&] {
        const int file = open(path.c_str(), O_RDONLY | O_CLOEXEC);
        std::vector<unsigned char> payload;
        for (std::size_t i = next++; i < frames.size(); i = next++) {
            const FrameCheck& frame = frames[i];
            if (frame.position > firstAt) break;  // in file order: nothing later can come first
            payload.resize(frame.size);
            std::string problem;
            if (file < 0 || pread(file, payload.data(), frame.size, static_cast<off_t>(frame.payloadAt)) !=
                                static_cast<ssize_t>(frame.size)) {
                problem = "it cannot be read";
            } else if (frame.codec == XN_CODEC_JPEG) {
                problem = JpegStructure::problem(payload.data(), payload.size(), frame.width, frame.height);
            } else {
                problem = FramePayload::problem(frame.codec, payload.data(), payload.size(), frame.frameBytes);
            }
            if (problem.empty()) continue;
            std::lock_guard<std::mutex> guard(firstMutex);
            if (frame.position < firstAt) {
                firstAt = frame.position;
                first = {frame.position, frame.name + " is broken (" + problem + ")"};
            }
        }
        if (file >= 0) close(file);
    };
    const unsigned threads = std::max(1u, std::min(4u, std::thread::hardware_concurrency()));
    std::vector<std::thread> helpers;
    for (unsigned t = 1; t < threads && frames.size() > 64; ++t) helpers.emplace_back(work);
    work();
    for (std::thread& helper : helpers) helper.join();
    return first;
}

// The records in order: every structural check, and the frames to check afterwards.
Damage walkRecords(Reader& reader, std::vector<FrameCheck>& frames);

}  // namespace

Damage scan(const std::string& path) {
    Reader reader(path);
    if (!reader.isRecording()) return Damage();  // OpenNI says what it is not
    std::vector<FrameCheck> frames;
    Damage damage = walkRecords(reader, frames);
    const FrameFailure broken = checkFrames(path, frames);
    const bool structural = damage.found || damage.impossibleMap.impossible;
    if (!broken.what.empty() && (!structural || broken.position < damage.at)) {
        damage = Damage();
        damage.found = true;
        damage.what = broken.what;
        damage.at = broken.position;
    }
    return damage;
}

namespace {

Damage walkRecords(Reader& reader, std::vector<FrameCheck>& frames) {
    Damage damage;
    std::map<std::uint32_t, Stream> streams;
    std::uint32_t nodeRecordType = 0;  // the kind of node-added record the file uses
    Record record;
    auto damaged = [&](const std::string& what) {
        damage.found = true;
        damage.what = what;
        damage.at = record.position;
        return damage;
    };
    while (reader.next(record)) {
        damage.impossibleMap = RecordedMapSize::of(record);
        if (damage.impossibleMap.impossible) {
            damage.at = record.position;
            return damage;
        }
        const std::string fieldsProblem = RecordFields::problem(record);
        if (!fieldsProblem.empty()) return damaged(fieldsProblem + " (byte " + std::to_string(record.position) + ")");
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
                if (record.type >= IntProperty && record.type <= GeneralProperty) takeProperty(record, stream);
                if (record.type == NodeRemoved) stream.removed = true;
                if (record.type != NewData) break;
                ++stream.frames;
                if (!isMapNode(stream.type)) break;
                // Without a map size yet there is nothing to measure a frame against.
                if (stream.codec != XN_CODEC_JPEG && stream.frameBytes() == 0) break;
                frames.push_back({record.position, record.position + record.fieldsSize, record.payloadSize, stream.codec,
                                  stream.frameBytes(), stream.width, stream.height,
                                  streamName(stream.type) + " frame " + std::to_string(stream.frames)});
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

}  // namespace

}  // namespace RecordingScan

}  // namespace depthview
