// Damaged recordings, made from good ones by a fixed-seed generator: cut short at random
// places, or a few bytes changed at random. OpenNI crashes or hangs on some of them while
// it opens them; the grabber must not. Every file either plays or is refused with a
// warning line, and the process survives all of them.
#include "ConsoleCapture.h"
#include "Fixtures.h"
#include "GrabberTesting.h"
#include "RecordingRecords.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <map>
#include <thread>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <unistd.h>

using namespace depthview;  // the capture library's own helpers

namespace {

constexpr int kShards = 6;
constexpr int kFilesPerShard = 50;  // 300 in all

std::string readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The good recordings: the recording tool's uncompressed one, and the same re-recorded
// by OpenNI's own Sample-NiConvertXToONI with OpenNI's default codecs (16zT depth, JPEG
// colour), shaped like a real sensor's.
std::vector<std::string> goodRecordings() {
    static const std::vector<std::string> paths = [] {
        RecordingSpec spec;
        spec.depth.width = spec.image.width = 160;
        spec.depth.height = spec.image.height = 120;
        spec.frameCount = 3;
        spec.depthFrame = [](int frame, std::vector<XnDepthPixel>& depth) {
            for (std::size_t i = 0; i < depth.size(); ++i) depth[i] = static_cast<XnDepthPixel>(500 + (i * 7 + frame) % 4000);
        };
        std::vector<std::string> result{Fixtures::writeRecording("damaged-source.oni", spec)};
        const std::string converted = Fixtures::dataPath("damaged-source-converted.oni");
        const std::string command = "Sample-NiConvertXToONI '" + result[0] + "' '" + converted + "' >/dev/null 2>&1";
        if (access("/usr/bin/Sample-NiConvertXToONI", X_OK) == 0 && std::system(command.c_str()) == 0) {
            result.push_back(converted);
        }
        return result;
    }();
    return paths;
}

class DamagedRecordings : public ::testing::TestWithParam<int> {
protected:
    void SetUp() override { GrabberTesting::logQuietly(); }
};

TEST_P(DamagedRecordings, EachPlaysOrIsRefusedWithALine) {
#ifdef DEPTHVIEW_THREAD_SANITIZER
    // ThreadSanitizer ends the child the probe opens recordings in, so this build opens
    // them directly, and the damaged ones crash OpenNI as they would without the probe.
    GTEST_SKIP() << "the recording probe does not run under ThreadSanitizer";
#endif
    const int shard = GetParam();
    std::mt19937 random(20261221u + static_cast<unsigned>(shard));
    const std::vector<std::string> sources = goodRecordings();
    int played = 0, refused = 0, caughtInTheProbe = 0;
    for (int i = 0; i < kFilesPerShard; ++i) {
        const std::string good = readAll(sources[static_cast<std::size_t>(i) % sources.size()]);
        std::string damaged = good;
        if (i % 2 == 0) {
            damaged.resize(random() % good.size());
        } else {
            // Anywhere, or (every other time) in the first two kilobytes, where the file's
            // header and its nodes' declarations are.
            const std::size_t span = i % 4 == 1 ? damaged.size() : std::min<std::size_t>(2048, damaged.size());
            const int changes = 1 + static_cast<int>(random() % 8);
            for (int k = 0; k < changes; ++k) damaged[random() % span] = static_cast<char>(random());
        }
        const std::string name = "damaged-" + std::to_string(shard) + "-" + std::to_string(i) + ".oni";
        const std::string path = Fixtures::writeFile(name, damaged);
        SCOPED_TRACE(path);
        ConsoleCapture capture;
        bool ready;
        {
            OpenNIGrabber grabber;
            grabber.useTexture = false;
            ready = grabber.setupWithFile(path);
            for (int k = 0; k < 3; ++k) {
                grabber.update();
                grabber.getDistanceAt(10, 10);
                grabber.getPointCloud();
            }
        }
        capture.stop();
        if (ready) {
            ++played;
        } else {
            ++refused;
            const auto warnings = linesStartingWith(capture.outLines(), "[OpenNIGrabber:warning] ");
            EXPECT_EQ(warnings.size(), 1u) << capture.out();
            caughtInTheProbe += !warnings.empty() && warnings[0].find(" is damaged: OpenNI ") != std::string::npos;
        }
        if (std::getenv("DEPTHVIEW_KEEP_CORPUS") == nullptr) std::remove(path.c_str());
    }
    std::printf("shard %d of %zu sources: %d played, %d refused (%d of them crashed or hung OpenNI in the probe)\n",
                shard, sources.size(), played, refused, caughtInTheProbe);
}

INSTANTIATE_TEST_SUITE_P(Shards, DamagedRecordings, ::testing::Range(0, kShards));

}  // namespace

namespace {

// Damage of the kinds OpenNI takes the process down with while it plays, made where the
// records are: a stream's codec, a record's type or stream, the seek tables, the bytes of
// a compressed frame. Each file plays or is refused with one line; frames whose damage
// only garbles a JPEG's compressed data play, and are played repeatedly (OpenNI's decoder
// misread such frames only sometimes).
struct Located {
    std::vector<RecordingRecords::Record> records;
    std::vector<std::size_t> frames;  // indices of the records that hold frames
};

Located locate(const std::string& path) {
    Located found;
    RecordingRecords::Reader reader(path);
    RecordingRecords::Record record;
    while (reader.next(record)) {
        if (record.type == RecordingRecords::NewData) found.frames.push_back(found.records.size());
        found.records.push_back(record);
    }
    return found;
}

template <class T>
void put(std::string& bytes, std::size_t at, T value) {
    if (at + sizeof value <= bytes.size()) std::memcpy(&bytes[at], &value, sizeof value);
}

enum class Kind { Codec, RecordType, NodeId, SeekTable, CompressedPayload, GarbledEntropy };

std::string damage(const std::string& good, const Located& where, Kind kind, std::mt19937& random) {
    std::string bytes = good;
    const auto& records = where.records;
    const auto someFrame = [&]() -> const RecordingRecords::Record& {
        return records[where.frames[random() % where.frames.size()]];
    };
    switch (kind) {
        case Kind::Codec: {
            std::vector<const RecordingRecords::Record*> nodes;
            for (const auto& r : records) {
                if (r.type == RecordingRecords::NodeAdded) nodes.push_back(&r);
            }
            const auto& node = *nodes[random() % nodes.size()];
            const std::uint32_t nameLength = RecordingRecords::readAt<std::uint32_t>(node.fields, 0);
            const std::uint32_t codecs[] = {0, 0x31323334u, static_cast<std::uint32_t>(random())};
            put(bytes, node.position + RecordingRecords::kRecordHeaderSize + 8 + nameLength, codecs[random() % 3]);
            break;
        }
        case Kind::RecordType: {
            const std::uint32_t types[] = {RecordingRecords::NodeAddedOld1, RecordingRecords::NodeAddedOld2, 0, 1, 15,
                                           static_cast<std::uint32_t>(random())};
            put(bytes, someFrame().position + 4, types[random() % 6]);
            break;
        }
        case Kind::NodeId: put(bytes, someFrame().position + 8, static_cast<std::uint32_t>(3 + random() % 1000)); break;
        case Kind::SeekTable: {
            for (const auto& r : records) {
                if (r.type != RecordingRecords::SeekTable) continue;
                const std::size_t start = r.position + RecordingRecords::kRecordHeaderSize;
                for (int k = 0; k < 6; ++k) bytes[start + random() % (r.end() - start)] = static_cast<char>(random());
            }
            break;
        }
        case Kind::CompressedPayload:
        case Kind::GarbledEntropy: {
            for (int k = 0; k < 4; ++k) {
                const auto& frame = someFrame();
                const std::size_t start = frame.position + frame.fieldsSize;
                for (int flips = 0; flips < 3; ++flips) {
                    const std::size_t at = start + random() % frame.payloadSize;
                    const char flipped = static_cast<char>(bytes[at] ^ (1 << (random() % 8)));
                    // Garbled only: no byte made or unmade 0xFF, none next to one, not
                    // the frame's first or last bytes.
                    if (kind == Kind::GarbledEntropy &&
                        (at < start + 700 || at + 2 >= start + frame.payloadSize || bytes[at] == '\xff' ||
                         flipped == '\xff' || bytes[at - 1] == '\xff')) {
                        continue;
                    }
                    bytes[at] = flipped;
                }
            }
            break;
        }
    }
    return bytes;
}

class DamagedWhilePlaying : public ::testing::TestWithParam<Kind> {};

TEST_P(DamagedWhilePlaying, EachPlaysOrIsRefusedWithALine) {
    GrabberTesting::logQuietly();
    const std::vector<std::string> sources = goodRecordings();
    const Kind kind = GetParam();
    std::mt19937 random(20261222u + static_cast<unsigned>(kind));
    struct Tally {
        int played = 0, refused = 0;
    };
    std::map<int, Tally> tallies;
    int index = 0;
    {
        for (int i = 0; i < 12; ++i) {
            // Compressed frames are in the converted recording only.
            const bool compressed = kind == Kind::CompressedPayload || kind == Kind::GarbledEntropy;
            if (compressed && sources.size() < 2) continue;
            const std::string& source = sources[compressed ? 1 : static_cast<std::size_t>(i) % sources.size()];
            const std::string damaged = damage(readAll(source), locate(source), kind, random);
            const std::string path = Fixtures::writeFile(
                "while-playing-" + std::to_string(static_cast<int>(kind)) + "-" + std::to_string(index++) + ".oni", damaged);
            SCOPED_TRACE(path + " (kind " + std::to_string(static_cast<int>(kind)) + ")");
            const int runs = kind == Kind::GarbledEntropy ? 3 : 1;
            for (int run = 0; run < runs; ++run) {
                ConsoleCapture capture;
                bool ready;
                {
                    OpenNIGrabber grabber;
                    grabber.useTexture = false;
                    ready = grabber.setupWithFile(path);
                    // Past every frame of the short recordings (3 frames, 0.1 s), more than once,
                    // and seeking, which reads the seek tables.
                    for (int k = 0; k < 50; ++k) {
                        grabber.update();
                        grabber.getDistanceAt(10, 10);
                        if (k == 20) grabber.setPaused(true);
                        if (k > 20 && k % 5 == 0) grabber.seekToFrame(static_cast<XnUInt32>(1 + k % 3));
                        std::this_thread::sleep_for(std::chrono::milliseconds(5));
                    }
                }
                capture.stop();
                ++(ready ? tallies[static_cast<int>(kind)].played : tallies[static_cast<int>(kind)].refused);
                if (!ready) {
                    EXPECT_EQ(linesStartingWith(capture.outLines(), "[OpenNIGrabber:warning] ").size(), 1u) << capture.out();
                }
                if (kind == Kind::GarbledEntropy) {
                    EXPECT_TRUE(ready) << "garbled compressed data plays: " << capture.out();
                }
            }
            if (std::getenv("DEPTHVIEW_KEEP_CORPUS") == nullptr) std::remove(path.c_str());
        }
    }
    for (const auto& [k, tally] : tallies) std::printf("kind %d: %d played, %d refused\n", k, tally.played, tally.refused);
}

INSTANTIATE_TEST_SUITE_P(Kinds, DamagedWhilePlaying,
                         ::testing::Values(Kind::Codec, Kind::RecordType, Kind::NodeId, Kind::SeekTable,
                                           Kind::CompressedPayload, Kind::GarbledEntropy));

}  // namespace
