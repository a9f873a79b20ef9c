// Every program a user starts on a damaged source, as a process: the viewer, the headless
// recorder, the browser view and depthview-probe. The kinds OpenNI crashes or hangs on while
// it plays or loads (an unknown codec, a retyped record, a broken JPEG frame, a field of
// view cut short, an Im8z frame of long runs, a mode property written differently, a
// FIFO, a decoy recording, a name OpenNI cannot take):
// no program crashes or hangs, each says why in one warning line, and the viewer keeps
// running until it is told to stop.
#include "Fixtures.h"
#include "RecordingRecords.h"
#include "ViewerProcesses.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <regex>
#include <string>
#include <vector>

using namespace depthview;  // the capture library's own helpers

using namespace ViewerProcesses;

namespace {

std::string readAll(const std::string& path) { return readText(path); }

// OpenNI's own converter gives depth in 16zT and colour in JPEG, as a sensor's recording.
std::string convertedRecording() {
    static const std::string path = [] {
        RecordingSpec spec;
        spec.frameCount = 10;
        spec.depthFrame = [](int frame, std::vector<XnDepthPixel>& depth) {
            for (std::size_t i = 0; i < depth.size(); ++i) depth[i] = static_cast<XnDepthPixel>(800 + (i * 3 + frame) % 3000);
        };
        spec.imageFrame = [](int frame, std::vector<XnUInt8>& image) {
            for (std::size_t i = 0; i < image.size(); ++i) image[i] = static_cast<XnUInt8>(i * 7 + frame);
        };
        const std::string source = Fixtures::writeRecording("damaged-process-source.oni", spec);
        const std::string converted = Fixtures::dataPath("damaged-process-converted.oni");
        std::remove(converted.c_str());
        EXPECT_EQ(std::system(("Sample-NiConvertXToONI '" + source + "' '" + converted + "' > /dev/null 2>&1").c_str()), 0);
        return converted;
    }();
    return path;
}

std::vector<RecordingRecords::Record> recordsOf(const std::string& path) {
    std::vector<RecordingRecords::Record> records;
    RecordingRecords::Reader reader(path);
    RecordingRecords::Record record;
    while (reader.next(record)) records.push_back(record);
    return records;
}

template <class T>
void put(std::string& bytes, std::size_t at, T value) {
    std::memcpy(&bytes[at], &value, sizeof value);
}

struct Source {
    std::string what, path;
};

std::vector<Source> damagedSources() {
    const std::string good = convertedRecording();
    const std::string content = readAll(good);
    const auto records = recordsOf(good);
    std::vector<Source> sources;
    auto variant = [&](const std::string& what, const std::string& name, auto change) {
        std::string bytes = content;
        change(bytes);
        sources.push_back({what, Fixtures::writeFile(name, bytes)});
    };
    variant("an unknown codec", "bad-codec.oni", [&](std::string& bytes) {
        for (const auto& r : records) {
            if (r.type != RecordingRecords::NodeAdded) continue;
            const auto nameLength = RecordingRecords::readAt<std::uint32_t>(r.fields, 0);
            put(bytes, r.position + RecordingRecords::kRecordHeaderSize + 8 + nameLength, std::uint32_t{0});
            break;
        }
    });
    std::vector<const RecordingRecords::Record*> frames;
    for (const auto& r : records) {
        if (r.type == RecordingRecords::NewData) frames.push_back(&r);
    }
    variant("a record retyped mid-file", "bad-retyped.oni", [&](std::string& bytes) {
        put(bytes, frames[frames.size() / 2]->position + 4, std::uint32_t{RecordingRecords::NodeAddedOld1});
    });
    variant("a broken JPEG frame", "bad-jpeg.oni", [&](std::string& bytes) {
        for (const auto* f : frames) {
            const std::size_t start = f->position + f->fieldsSize;
            if (bytes.compare(start, 2, "\xff\xd8") != 0) continue;  // a depth frame
            // An APP1 marker with a long length, inside the compressed data.
            const std::size_t at = start + f->payloadSize / 2;
            bytes[at] = '\xff';
            bytes[at + 1] = '\xe1';
            bytes[at + 2] = '\x7f';
            break;
        }
    });
    // A field of view whose fields are cut to one byte (the rest moved into its payload,
    // so the records still follow one another): OpenNI reads past the record on opening.
    for (const auto& r : records) {
        std::size_t valueAt = 0;
        if (r.type != RecordingRecords::GeneralProperty || RecordingRecords::propertyName(r, valueAt) != "xnFOV") continue;
        variant("a field of view cut short", "bad-fov.oni", [&](std::string& bytes) {
            put(bytes, r.position + 12, std::uint32_t{RecordingRecords::kRecordHeaderSize + 1});
            put(bytes, r.position + 16, static_cast<std::uint32_t>(r.payloadSize + r.fields.size() - 1));
        });
        sources.push_back({"a decoy recording before one with a field of view cut short",
                           Fixtures::writeFile("bad-decoy-fov.xml", "<OpenNI><Log writeToConsole=\"false\"><Recording file=\"" +
                                                                        good + "\"/></Log><ProductionNodes><Recording file=\"" +
                                                                        sources.back().path + "\"/></ProductionNodes></OpenNI>\n")});
        break;
    }
    // Colour in Im8z, one frame of nothing but long runs: OpenNI's decoder writes them all.
    {
        RecordingSpec spec;
        spec.frameCount = 6;
        spec.depthCodec = XN_CODEC_16Z;
        spec.imageCodec = XN_CODEC_8Z;
        spec.imageFrame = [](int frame, std::vector<XnUInt8>& image) {
            for (std::size_t i = 0; i < image.size(); ++i) image[i] = static_cast<XnUInt8>(i * 7 + frame);
        };
        const std::string im8z = Fixtures::writeRecording("damaged-process-im8z.oni", spec);
        std::string bytes = readAll(im8z);
        int colourFrames = 0;
        std::uint32_t depthNode = 0;
        for (const auto& r : recordsOf(im8z)) {
            if (r.type == RecordingRecords::NodeAdded && depthNode == 0) depthNode = r.nodeId;
            if (r.type != RecordingRecords::NewData || r.nodeId == depthNode || ++colourFrames != 3) continue;
            std::memset(&bytes[r.position + r.fieldsSize + 1], 0xEF, r.payloadSize - 1);
        }
        sources.push_back({"an Im8z frame of long runs", Fixtures::writeFile("bad-im8z.oni", bytes)});
    }
    const std::string claiming = Fixtures::withMapModeClaiming(good, "bad-claims.oni", 4294967295u, 1);
    sources.push_back({"a mode written with a padded name", Fixtures::withMapModeClaiming(
                                                                 Fixtures::withPaddedModeNames(good, "bad-padded-good.oni"),
                                                                 "bad-padded.oni", 4294967295u, 1)});
    const std::string fifo = Fixtures::dataPath("bad-fifo.oni");
    std::remove(fifo.c_str());
    mkfifo(fifo.c_str(), 0644);
    sources.push_back({"a FIFO named as the recording", Fixtures::writeConfigPlaying("bad-fifo.xml", fifo)});
    sources.push_back({"a decoy recording", Fixtures::writeFile("bad-decoy.xml", "<OpenNI><Log writeToConsole=\"false\"><Recording file=\"" +
                                                                                    good + "\"/></Log><ProductionNodes><Recording file=\"" +
                                                                                    claiming + "\"/></ProductionNodes></OpenNI>\n")});
    sources.push_back({"a node name OpenNI cannot take",
                       Fixtures::writeFile("bad-name.xml", "<OpenNI><ProductionNodes><Node type=\"Depth\" name=\"Tiefe\xc3\xa4\"/>"
                                                           "</ProductionNodes></OpenNI>\n")});
    return sources;
}

int warningLines(const std::string& text) {
    int n = 0;
    for (std::size_t at = text.find("[OpenNIGrabber:warning] "); at != std::string::npos;
         at = text.find("[OpenNIGrabber:warning] ", at + 1)) {
        ++n;
    }
    return n;
}

// depthview-probe, as a process: its exit status, and what it printed.
int runProbe(const std::string& source, const std::string& log) {
    const int status = std::system((std::string(DEPTH_PROBE_EXECUTABLE) + " '" + source + "' --seconds 1 > '" + log + "' 2>&1").c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

TEST(DamagedSourceProcess, NoProgramCrashesOrHangsAndEachSaysWhyOnce) {
#ifdef DEPTHVIEW_CROSS_BUILD
    GTEST_SKIP() << "OpenNI's converter is a program of the build machine";
#endif
    for (const Source& source : damagedSources()) {
        SCOPED_TRACE(source.what + ": " + source.path);
        // The viewer: it says why, keeps running, and stops in order.
        const std::string folder = makeViewerFolder("damaged-viewer", "");
        const pid_t viewer = startViewerWith(folder, {source.path});
        EXPECT_TRUE(waitForLine(folder + "/console.log", "[OpenNIGrabber:warning] ", std::chrono::seconds(20)));
        ASSERT_TRUE(waitUntilCatchingQuitSignals(viewer));
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        kill(viewer, SIGTERM);
        EXPECT_EQ(waitForExit(viewer, std::chrono::seconds(10)), 0) << "the viewer";
        EXPECT_EQ(warningLines(readText(folder + "/console.log")), 1) << readText(folder + "/console.log");

        // The headless recorder and the browser view: nothing to do, status 1.
        struct Headless {
            std::vector<std::string> arguments;
            const char* says;
        };
        const std::string out = folder + "/never.oni";
        for (const Headless& h : {Headless{{"--record", out, source.path}, "depthview: nothing to record"},
                                  Headless{{"--serve", "127.0.0.1:0", source.path}, "depthview: nothing to serve"}}) {
            SCOPED_TRACE(h.arguments[0]);
            const pid_t pid = startViewerWith(folder, h.arguments);
            EXPECT_EQ(waitForExit(pid, std::chrono::seconds(20)), 1);
            EXPECT_NE(readText(folder + "/console-errors.log").find(h.says), std::string::npos);
            EXPECT_EQ(warningLines(readText(folder + "/console.log")), 1) << readText(folder + "/console.log");
            struct stat info;
            EXPECT_NE(stat(out.c_str(), &info), 0) << "no recording is left";
        }

        // depthview-probe.
        const std::string log = folder + "/probe.log";
        EXPECT_EQ(runProbe(source.path, log), 1);
        EXPECT_EQ(warningLines(readText(log)), 1) << readText(log);
    }
}

// A recording whose streams end: one depth frame, no colour. The frame reader, asked for
// thirty sets, gets one and then none; it ends, saying so, instead of waiting for ever.
TEST(DamagedSourceProcess, TheFrameReaderEndsWhenTheRecordingSendsNoMore) {
    RecordingSpec spec;
    spec.frameCount = 1;
    spec.image.enabled = false;
    const std::string single = Fixtures::writeRecording("one-depth-frame.oni", spec);
    const std::string log = Fixtures::dataPath("frame-reader.log");
    ChildLaunch launch;
    launch.command = {FRAME_READER_EXECUTABLE, single, "--frames", "30"};
    launch.standardOutput = launch.standardError = log;
    const pid_t reader = startChild(launch);
    ASSERT_GE(reader, 0);
    EXPECT_EQ(waitForExit(reader, std::chrono::seconds(60)), 1) << readText(log);
    // It ends, and says so. (Under AddressSanitizer with the whole suite running, the one
    // frame has once come as no set at all: "0 of 30".)
    const std::regex said("depthview-frame-reader: the recording sends no more frames; [01] of 30 frame sets read");
    EXPECT_TRUE(std::regex_search(readText(log), said)) << readText(log);
}

}  // namespace
