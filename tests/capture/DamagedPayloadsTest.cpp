// Damage inside records that stay whole: a property whose fields are cut short or that
// declares a longer name or value than it holds, and frames in OpenNI's zero-run codecs
// (16zP, 16zT, Im8z) whose codes decode to more or fewer samples than the frame, or run
// past the payload. OpenNI reads past the record or writes past the frame on these (a
// field of view cut to one byte, an Im8z frame of long runs); the capture refuses them
// with one line before OpenNI sees the file, and plays the sound ones in every codec.
#include "ConsoleCapture.h"
#include "Fixtures.h"
#include "GrabberTesting.h"
#include "RecordingRecords.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <vector>

using namespace depthview;  // the capture library's own record reader

namespace {

using RecordingRecords::Record;

// Binary mode keeps the bytes as they are on disk, so offsets taken from a record match offsets in
// this string. A file that cannot be opened gives an empty string.
std::string readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Reads until the reader finds no further record. The positions in the result belong to the file
// as read here, so they keep fitting a damaged copy as long as the damage overwrites bytes in
// place and inserts or removes none.
std::vector<Record> recordsOf(const std::string& path) {
    std::vector<Record> records;
    RecordingRecords::Reader reader(path);
    Record record;
    while (reader.next(record)) records.push_back(record);
    return records;
}

template <class T>
void put(std::string& bytes, std::size_t at, T value) {
    // A value that would reach past the end of the string is dropped without a word, so the string
    // never grows. memcpy is used because a record's fields need not lie on an aligned address.
    if (at + sizeof value <= bytes.size()) std::memcpy(&bytes[at], &value, sizeof value);
}

// Header fields of a record, from its start.
constexpr std::size_t kFieldsSizeAt = 12, kPayloadSizeAt = 16;

// Moves `bytes` of a record's fields into its payload (negative: the other way), so the
// records still follow one another.
void shiftFields(std::string& file, const Record& record, long bytes) {
    // The two sizes change by opposite amounts, so their sum, and with it the start of the next
    // record, stays put: 60 and 0 with bytes = 5 become 55 and 5. The fields size counts from the
    // record's start, header included, which is why a payload is found at position + fieldsSize
    // elsewhere in these tests.
    put(file, record.position + kFieldsSizeAt, static_cast<std::uint32_t>(record.fieldsSize - bytes));
    put(file, record.position + kPayloadSizeAt, static_cast<std::uint32_t>(record.payloadSize + bytes));
}

// Relies on the property types being numbered without a gap from IntProperty to GeneralProperty.
bool isProperty(const Record& r) {
    return r.type >= RecordingRecords::IntProperty && r.type <= RecordingRecords::GeneralProperty;
}

std::string propertyNameOf(const Record& r) {
    // propertyName also reports where the value starts; that is not needed here.
    std::size_t valueAt = 0;
    return RecordingRecords::propertyName(r, valueAt);
}

// Returns the first match in file order, so a property that several nodes have is taken from the
// node written first. The reference points into `records`, which must outlive it. A missing
// property throws, which fails the test instead of letting a case damage nothing.
const Record& named(const std::vector<Record>& records, const std::string& name) {
    for (const Record& r : records) {
        if (isProperty(r) && propertyNameOf(r) == name) return r;
    }
    throw std::runtime_error("no property " + name);
}

// The frames of the stream added with `nodeId`.
std::vector<const Record*> framesOf(const std::vector<Record>& records, std::uint32_t nodeId) {
    // The pointers lead into `records`, so that vector must outlive them and must not grow
    // meanwhile. File order is kept, so index 2 is the stream's third frame.
    std::vector<const Record*> frames;
    for (const Record& r : records) {
        if (r.type == RecordingRecords::NewData && r.nodeId == nodeId) frames.push_back(&r);
    }
    return frames;
}

// The node IDs of the depth and the image stream, in the order the file adds them.
std::vector<std::uint32_t> streamIds(const std::vector<Record>& records) {
    // The crafted cases rely on this order: at(0) is taken as the depth stream and at(1) as the
    // colour stream.
    std::vector<std::uint32_t> ids;
    for (const Record& r : records) {
        if (r.type == RecordingRecords::NodeAdded) ids.push_back(r.nodeId);
    }
    return ids;
}

// Depth with flat areas (zero runs), small steps and jumps; colour with gradients and
// noise: every kind of code each codec has.
RecordingSpec codecSpec(XnCodecID depthCodec, XnCodecID imageCodec) {
    RecordingSpec spec;
    // The generators below have the width 160 written into them, so a change here has to be made
    // there too.
    spec.depth.width = spec.image.width = 160;
    spec.depth.height = spec.image.height = 120;
    spec.frameCount = 6;
    spec.depthCodec = depthCodec;
    spec.imageCodec = imageCodec;
    spec.depthFrame = [](int frame, std::vector<XnDepthPixel>& depth) {
        for (std::size_t i = 0; i < depth.size(); ++i) {
            const std::size_t x = i % 160, y = i / 160;
            // Columns 0 to 39 are zero. Columns 40 to 79 hold one value per row, which steps by 3
            // from row to row and by 1 from frame to frame: row 10 of frame 2 gives 1000 + 30 + 2
            // = 1032. The rest jumps between 500 and 4499 by a multiplicative hash of the index,
            // which looks like noise but is the same on each run.
            depth[i] = x < 40 ? 0 : x < 80 ? static_cast<XnDepthPixel>(1000 + y * 3 + frame)
                                           : static_cast<XnDepthPixel>(500 + (i * 2654435761u >> 20) % 4000);
        }
    };
    spec.imageFrame = [](int frame, std::vector<XnUInt8>& image) {
        for (std::size_t i = 0; i < image.size(); ++i) {
            const std::size_t pixel = i / 3;
            // The three channels of a pixel share its value in the flat part (90) and in the
            // gradient, while the noise is hashed per byte and so differs between channels. The
            // gradient wraps at 256: pixel 255 in frame 1 becomes 0.
            image[i] = pixel % 160 < 50 ? 90 : pixel % 160 < 100 ? static_cast<XnUInt8>(pixel + frame)
                                                              : static_cast<XnUInt8>(i * 2246822519u >> 24);
        }
    };
    return spec;
}

struct Source {
    std::string what, path;
};

// The recordings are written on the first call and shared by the tests of this process, which
// damage copies and leave these files alone. The order matters: Crafted::source is an index into
// this list.
const std::vector<Source>& sources() {
    static const std::vector<Source> made{
        {"16zP + Im8z", Fixtures::writeRecording("codecs-16zP-Im8z.oni", codecSpec(XN_CODEC_16Z, XN_CODEC_8Z))},
        {"16zT + JPEG", Fixtures::writeRecording("codecs-16zT-JPEG.oni", codecSpec(XN_CODEC_16Z_EMB_TABLES, XN_CODEC_JPEG))},
        {"uncompressed", Fixtures::writeRecording("codecs-none.oni", codecSpec(XN_CODEC_UNCOMPRESSED, XN_CODEC_UNCOMPRESSED))},
    };
    return made;
}

// Opens and plays `path` past its end; whether it was opened, and what was said.
struct Outcome {
    bool opened = false;
    std::vector<std::string> warnings;
    // The whole captured output, used to explain a failed expectation.
    std::string said;
    int depthFrames = 0;
};

// Console output is captured from before the grabber exists until after it is destroyed, then
// filtered for the grabber's warning and error lines. A file that is refused skips the playing
// loop and reports zero frames.
Outcome play(const std::string& path) {
    Outcome outcome;
    ConsoleCapture capture;
    {
        // The inner scope destroys the grabber before the capture stops, so whatever it prints
        // while closing is captured as well.
        OpenNIGrabber grabber;
        grabber.useTexture = false;
        outcome.opened = grabber.setupWithFile(path);
        // Forty rounds with a 5 ms sleep give playback at least 200 ms, for recordings of six
        // frames.
        for (int k = 0; outcome.opened && k < 40; ++k) {
            grabber.update();
            if (grabber.isFrameNew) ++outcome.depthFrames;
            // The result is ignored; the call is there to read a pixel inside the 160 x 120 map
            // after each update.
            grabber.getDistanceAt(100, 60);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    capture.stop();
    outcome.said = capture.out();
    for (const std::string& line : capture.outLines()) {
        // rfind with position 0 matches at the start of the line only. Errors count along with
        // warnings, so a test that expects one line also fails when an error follows the warning.
        if (line.rfind("[OpenNIGrabber:warning] ", 0) == 0 || line.rfind("[OpenNIGrabber:error] ", 0) == 0) {
            outcome.warnings.push_back(line);
        }
    }
    return outcome;
}

class DamagedPayloads : public ::testing::Test {
protected:
    void SetUp() override { GrabberTesting::logQuietly(); }
};

TEST_F(DamagedPayloads, SoundFramesPlayInEveryCodec) {
    for (const Source& source : sources()) {
        SCOPED_TRACE(source.what);
        ASSERT_FALSE(source.path.empty());
        const Outcome outcome = play(source.path);
        EXPECT_TRUE(outcome.opened) << outcome.said;
        EXPECT_TRUE(outcome.warnings.empty()) << outcome.said;
        EXPECT_GT(outcome.depthFrames, 0) << outcome.said;
    }
}

// Each case: what it damages, the recording it damages, and the words of its line.
struct Crafted {
    const char* what;
    // Index into sources(): 0 is 16zP with Im8z, 1 is 16zT with JPEG, 2 is uncompressed.
    int source;
    // Gets a fresh copy of the file and the records of the undamaged one. It must keep the file's
    // length, or the positions of later records no longer fit.
    std::function<void(std::string& file, const std::vector<Record>& records)> damage;
    // Part of the expected line, not the whole of it.
    const char* said;
};

TEST_F(DamagedPayloads, CraftedDamageIsRefusedWithItsLine) {
    const Crafted cases[] = {
        {"the field of view cut to one byte of fields", 0,
         [](std::string& f, const std::vector<Record>& r) {
             const Record& fov = named(r, "xnFOV");
             // Moves all but one byte of the fields into the payload, so not even the four-byte
             // name length is left whole.
             shiftFields(f, fov, static_cast<long>(fov.fields.size()) - 1);
         },
         "a property's name does not fit its record"},
        {"the field of view declaring a value longer than its record", 0,
         [](std::string& f, const std::vector<Record>& r) {
             const Record& fov = named(r, "xnFOV");
             // A property's fields are a four-byte name length, the name with its NUL, a four-byte
             // value size and the value. "xnFOV" and its NUL take 6 bytes, so the value size lies
             // at 4 + 6.
             put(f, fov.position + RecordingRecords::kRecordHeaderSize + 4 + 6, std::uint32_t{1000});
         },
         "a property's value is longer than its record"},
        {"the field of view holding 8 bytes, not 16", 0,
         [](std::string& f, const std::vector<Record>& r) {
             const Record& fov = named(r, "xnFOV");
             put(f, fov.position + RecordingRecords::kRecordHeaderSize + 4 + 6, std::uint32_t{8});
         },
         "the property xnFOV holds 8 bytes, not 16"},
        {"a property name without its NUL", 0,
         [](std::string& f, const std::vector<Record>& r) {
             const Record& mirror = named(r, "xnMirror");
             // The eight letters of "xnMirror" take offsets 0 to 7 of the name, so offset 8 is its
             // NUL. The declared length stays right; the terminator alone is lost.
             f[mirror.position + RecordingRecords::kRecordHeaderSize + 4 + 8] = 'X';
         },
         "a property's name does not fit its record"},
        {"an integer property of 4 bytes", 0,
         [](std::string& f, const std::vector<Record>& r) {
             const Record& bytes = named(r, "xnBytesPerPixel");
             // "xnBytesPerPixel" is 15 letters, 16 bytes with the NUL, so this is the size of its
             // value.
             put(f, bytes.position + RecordingRecords::kRecordHeaderSize + 4 + 16, std::uint32_t{4});
         },
         "the property xnBytesPerPixel holds 4 bytes, not a number's 8"},
        {"an Im8z frame of long runs, more samples than the frame", 0,
         [](std::string& f, const std::vector<Record>& r) {
             const Record& frame = *framesOf(r, streamIds(r).at(1)).at(2);
             // The first payload byte stays and the rest become long-run codes, so the frame
             // decodes to far more than its pixels while its size in the file is unchanged.
             std::memset(&f[frame.position + frame.fieldsSize + 1], 0xEF, frame.payloadSize - 1);
         },
         "colour frame 3 is broken (it decodes to more samples than the frame holds)"},
        {"an Im8z frame whose last code needs a byte after its end", 0,
         [](std::string& f, const std::vector<Record>& r) {
             // Its first value, empty runs, and a full value's first half with nothing after it.
             const Record& frame = *framesOf(r, streamIds(r).at(1)).at(0);
             const std::size_t payload = frame.position + frame.fieldsSize;
             // One byte kept, payloadSize - 2 filled and one last code add up to the payload's
             // size, so the 0xF5 is the very last byte and the half it still needs would lie in
             // the next record.
             std::memset(&f[payload + 1], 0xE0, frame.payloadSize - 2);
             f[payload + frame.payloadSize - 1] = static_cast<char>(0xF5);
         },
         "colour frame 1 is broken (its codes run past its end)"},
        {"a 16zP frame whose second half is taken for its fields", 0,
         [](std::string& f, const std::vector<Record>& r) {
             const Record& frame = *framesOf(r, streamIds(r).at(0)).at(1);
             // The negative count grows the fields by half the payload. Decoding then starts in
             // the middle of the codes and has about half of them, so the expected words name the
             // frame but not the reason.
             shiftFields(f, frame, -static_cast<long>(frame.payloadSize / 2));
         },
         "depth frame 2 is broken"},
        {"a 16zT frame looking up past its table", 1,
         [](std::string& f, const std::vector<Record>& r) {
             const Record& frame = *framesOf(r, streamIds(r).at(0)).at(0);
             const std::size_t payload = frame.position + frame.fieldsSize;
             std::uint16_t entries = 0;
             std::memcpy(&entries, &f[payload], 2);
             // The payload starts with a two-byte entry count, then two bytes per entry, then the
             // first value. With 300 entries that value lies at 2 + 600 = 602 and becomes 305,
             // while the last valid index is 299.
             put(f, payload + 2 + 2 * entries, static_cast<std::uint16_t>(entries + 5));  // the first value
         },
         "depth frame 1 is broken (it looks up a value past its table)"},
        {"uncompressed frames larger than the map mode says", 2,
         [](std::string& f, const std::vector<Record>& r) {
             const Record& mode = named(r, "xnMapOutputMode");
             // Skips the name length, the 16-byte name and the value size to reach the value's
             // first number, the width. At 159 instead of 160 the mode describes smaller frames
             // than the records hold. The expected words leave out which stream is named.
             put(f, mode.position + RecordingRecords::kRecordHeaderSize + 4 + 16 + 4, std::uint32_t{159});
         },
         "frame 1 is broken (it holds "},
    };
    int index = 0;
    for (const Crafted& crafted : cases) {
        SCOPED_TRACE(crafted.what);
        const Source& source = sources().at(static_cast<std::size_t>(crafted.source));
        std::string file = readAll(source.path);
        // The file is read anew for each case, so damage does not add up from one case to the
        // next.
        crafted.damage(file, recordsOf(source.path));
        const std::string path = Fixtures::writeFile("crafted-" + std::to_string(index++) + ".oni", file);
        const Outcome outcome = play(path);
        EXPECT_FALSE(outcome.opened) << outcome.said;
        // ASSERT, not EXPECT, because the next line reads the first warning and there must be one.
        ASSERT_EQ(outcome.warnings.size(), 1u) << outcome.said;
        EXPECT_NE(outcome.warnings[0].find(crafted.said), std::string::npos) << outcome.warnings[0];
        std::remove(path.c_str());
    }
}

// The numeric values go into the seed and the file names, so a new kind belongs at the end;
// inserting one would change the files made for those after it.
enum class Kind { PropertyCut, PropertyValueSize, PropertyNameSize, PayloadBytes, PayloadShift };

// Returns a damaged copy of the same length. Files are reproducible only while the random draws
// keep their number and order; the draws before the switch happen for each kind, even where their
// result goes unused.
std::string damaged(const std::string& good, const std::vector<Record>& records, Kind kind, std::mt19937& random) {
    std::string file = good;
    std::vector<const Record*> properties, frames;
    for (const Record& r : records) {
        if (isProperty(r)) properties.push_back(&r);
        if (r.type == RecordingRecords::NewData) frames.push_back(&r);
    }
    const Record& property = *properties[random() % properties.size()];
    // Sizes just beside the 8 and 16 bytes that sound values hold, none at all, the largest signed
    // and unsigned numbers, and one arbitrary number.
    const std::uint32_t sizes[] = {0, 1, 3, 7, 9, 15, 17, 0x7fffffffu, 0xffffffffu, static_cast<std::uint32_t>(random())};
    const std::uint32_t someSize = sizes[random() % 10];
    switch (kind) {
        case Kind::PropertyCut:
            // Takes from one byte up to all of the fields: 30 bytes of fields lose 1 to 30.
            shiftFields(file, property, 1 + static_cast<long>(random() % property.fields.size()));
            break;
        case Kind::PropertyValueSize: {
            // Read from the undamaged record, so the write below lands on the value size whatever
            // the name's length.
            const std::uint32_t nameSize = RecordingRecords::readAt<std::uint32_t>(property.fields, 0);
            put(file, property.position + RecordingRecords::kRecordHeaderSize + 4 + nameSize, someSize);
            break;
        }
        case Kind::PropertyNameSize:
            // The name length is the first field. A wrong one also moves the place where the value
            // size and value are looked for.
            put(file, property.position + RecordingRecords::kRecordHeaderSize, someSize);
            break;
        case Kind::PayloadBytes:
            // Three picks of one to eight bytes each, so at most 24 bytes change; picks may fall
            // on the same frame or byte.
            for (int k = 0; k < 3; ++k) {
                const Record& frame = *frames[random() % frames.size()];
                const std::size_t start = frame.position + frame.fieldsSize;
                for (int n = 1 + random() % 8; n > 0; --n) {
                    // Run and escape codes as often as any other byte.
                    const unsigned char codes[] = {0xE0, 0xEF, 0xF0, 0xF5, 0xFE, 0xFF, 0x0F, 0xD6};
                    const unsigned char byte = random() % 2 ? codes[random() % 8] : static_cast<unsigned char>(random());
                    file[start + random() % frame.payloadSize] = static_cast<char>(byte);
                }
            }
            break;
        case Kind::PayloadShift: {
            const Record& frame = *frames[random() % frames.size()];
            const long most = static_cast<long>(frame.payloadSize);
            // The opposite direction to PropertyCut: between one byte and the whole payload is
            // counted as fields, so the payload may end up empty.
            shiftFields(file, frame, -(1 + static_cast<long>(random() % static_cast<unsigned long>(most))));
            break;
        }
    }
    return file;
}

class SeededDamage : public ::testing::TestWithParam<Kind> {
protected:
    void SetUp() override { GrabberTesting::logQuietly(); }
};

// Made by a fixed seed, a few dozen files of each kind: each is refused with one line or
// plays, and none takes the process down (under AddressSanitizer, none reads or writes
// past a buffer either).
TEST_P(SeededDamage, EachPlaysOrIsRefusedWithALine) {
    const Kind kind = GetParam();
    // Each kind has its own sequence, so running one kind alone makes the same files as running
    // them all.
    std::mt19937 random(20261226u + static_cast<unsigned>(kind));
    int played = 0, refused = 0, index = 0;
    for (const Source& source : sources()) {
        const std::string good = readAll(source.path);
        const std::vector<Record> records = recordsOf(source.path);
        // Twelve files from each of the three sources, 36 for each kind.
        for (int i = 0; i < 12; ++i) {
            const std::string path = Fixtures::writeFile(
                "seeded-" + std::to_string(static_cast<int>(kind)) + "-" + std::to_string(index++) + ".oni",
                damaged(good, records, kind, random));
            SCOPED_TRACE(path + " from " + source.what);
            const Outcome outcome = play(path);
            // The conditional picks the counter itself, which is then incremented.
            ++(outcome.opened ? played : refused);
            if (!outcome.opened) {
                EXPECT_EQ(outcome.warnings.size(), 1u) << outcome.said;
            }
            // With the variable set, even to an empty value, the files stay on disk for a closer
            // look.
            if (std::getenv("DEPTHVIEW_KEEP_CORPUS") == nullptr) std::remove(path.c_str());
        }
    }
    // The split is printed and not checked, since either outcome is allowed for a seeded file.
    std::printf("kind %d: %d played, %d refused\n", static_cast<int>(kind), played, refused);
}

INSTANTIATE_TEST_SUITE_P(Kinds, SeededDamage,
                         ::testing::Values(Kind::PropertyCut, Kind::PropertyValueSize, Kind::PropertyNameSize,
                                           Kind::PayloadBytes, Kind::PayloadShift));

}  // namespace
