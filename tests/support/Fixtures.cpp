#include "Fixtures.h"

#include "RecordingRecords.h"
#include "RecordingRepair.h"

#include <ofUtils.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using namespace depthview;  // the capture library's own helpers

namespace Fixtures {

namespace {

std::string folderName(pid_t process) { return "fixtures-" + std::to_string(process); }

// Set once, before the exit handler that reads them is registered; never freed, as the
// handler runs while statics are being destroyed (the data folder's among them).
pid_t folderOwner = 0;
const std::string* ownFolder = nullptr;

// A suite writes about a gigabyte of recordings a run; kept, they fill the disk of a
// machine that runs it often. What a failing process wrote is kept to look at.
void removeFolderIfAllPassed() {
    if (getpid() != folderOwner) return;  // a forked child leaving
    const std::string& folder = *ownFolder;
    if (!::testing::UnitTest::GetInstance()->Passed() || std::getenv("DEPTHVIEW_KEEP_TEST_FILES") != nullptr) {
        std::cerr << "the files these tests wrote are kept in " << folder << "\n";
        return;
    }
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
}

}  // namespace

// Each test process has a folder of its own, so tests running side by side never write
// the same file.
std::string dataPath(const std::string& name) {
    const std::string folder = folderName(getpid());
    static const bool cleanupAtExit = [] {
        folderOwner = getpid();
        ownFolder = new std::string(ofToDataPath(folderName(folderOwner), true));
        return std::atexit(removeFolderIfAllPassed) == 0;
    }();
    (void)cleanupAtExit;
    mkdir(ofToDataPath("").c_str(), 0755);
    mkdir(ofToDataPath(folder).c_str(), 0755);
    return ofToDataPath(folder + "/" + name, true);
}

std::string writeRecording(const std::string& name, const RecordingSpec& spec) {
    const std::string path = dataPath(name);
    std::remove(path.c_str());
    std::string error;
    EXPECT_TRUE(::writeRecording(path, spec, error)) << error;
    return path;
}

std::string writeFile(const std::string& name, const std::string& content) {
    const std::string path = dataPath(name);
    std::ofstream(path, std::ios::binary | std::ios::trunc) << content;
    return path;
}

std::string writeFrameNumberedRecording(const std::string& name, int frames) {
    RecordingSpec spec;
    spec.frameCount = frames;
    spec.depthFrame = [](int frame, std::vector<XnDepthPixel>& depth) {
        for (std::size_t i = 0; i < depth.size(); ++i) depth[i] = static_cast<XnDepthPixel>(1000 + 10 * (frame + 1) + (i % 320) % 7);
    };
    spec.imageFrame = [](int frame, std::vector<XnUInt8>& image) {
        for (std::size_t p = 0; p < image.size() / 3; ++p) {
            image[3 * p] = static_cast<XnUInt8>(frame + 1);
            image[3 * p + 1] = static_cast<XnUInt8>(p % 320);
            image[3 * p + 2] = static_cast<XnUInt8>(p / 320);
        }
    };
    return writeRecording(name, spec);
}

std::string writeConfigPlaying(const std::string& name, const std::string& recordingPath) {
    return writeFile(name, "<OpenNI>\n  <Log writeToConsole=\"false\" writeToFile=\"false\"/>\n"
                           "  <ProductionNodes>\n    <Recording file=\"" +
                               recordingPath + "\"/>\n  </ProductionNodes>\n</OpenNI>\n");
}

std::string truncatedCopy(const std::string& source, const std::string& name, long bytes) {
    std::ifstream in(source, std::ios::binary);
    std::vector<char> content(static_cast<std::size_t>(bytes));
    in.read(content.data(), bytes);
    return writeFile(name, std::string(content.data(), static_cast<std::size_t>(in.gcount())));
}

std::string withMapModeClaiming(const std::string& source, const std::string& name, XnUInt32 width, XnUInt32 height) {
    std::ifstream in(source, std::ios::binary);
    std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const XnUInt32 qvga[3] = {320, 240, 30};
    const XnUInt32 vga[2] = {width, height};
    const std::string pattern(reinterpret_cast<const char*>(qvga), sizeof qvga);
    int changed = 0;
    for (std::size_t at = content.find(pattern); at != std::string::npos; at = content.find(pattern, at + 1)) {
        content.replace(at, sizeof vga, reinterpret_cast<const char*>(vga), sizeof vga);
        ++changed;
    }
    EXPECT_GT(changed, 0) << "no map output mode found in " << source;
    return writeFile(name, content);
}

RecordingSpec uniformRecording(int frames, XnUInt16 (*depthValue)(int frame), XnUInt8 r, XnUInt8 g, XnUInt8 b) {
    RecordingSpec spec;
    spec.frameCount = frames;
    spec.depthFrame = [depthValue](int frame, std::vector<XnDepthPixel>& depth) {
        std::fill(depth.begin(), depth.end(), depthValue(frame));
    };
    spec.imageFrame = [r, g, b](int, std::vector<XnUInt8>& image) {
        for (std::size_t i = 0; i + 2 < image.size(); i += 3) {
            image[i] = r;
            image[i + 1] = g;
            image[i + 2] = b;
        }
    };
    return spec;
}

XnDepthPixel depthBandAt(int x) { return x < 80 ? 1000 : x < 160 ? 2000 : x < 240 ? 3000 : 0; }

RecordingSpec depthBandsRecording(int frames) {
    RecordingSpec spec;
    spec.frameCount = frames;
    spec.depth.width = 320;
    spec.depth.height = 240;
    spec.depthFrame = [](int, std::vector<XnDepthPixel>& depth) {
        for (std::size_t i = 0; i < depth.size(); ++i) depth[i] = depthBandAt(static_cast<int>(i % 320));
    };
    return spec;
}

std::string withPaddedModeNames(const std::string& source, const std::string& name) {
    std::ifstream in(source, std::ios::binary);
    std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string usual("\x10\0\0\0xnMapOutputMode\0", 20);
    const std::string padded("\x11\0\0\0xnMapOutputMode\0\0", 21);
    for (std::size_t at = content.find(usual); at != std::string::npos; at = content.find(usual, at + padded.size())) {
        content.replace(at, usual.size(), padded);
        // The record's header (28 bytes before its fields) holds the size of header and fields.
        XnUInt32 fieldsSize = 0;
        std::memcpy(&fieldsSize, &content[at - 28 + 12], sizeof fieldsSize);
        ++fieldsSize;
        std::memcpy(&content[at - 28 + 12], &fieldsSize, sizeof fieldsSize);
    }
    // Every position after the first change moved: the file is cut at its end record and
    // its end written anew, as the repair of a recording cut short does.
    const std::string cut = writeFile(name + ".cut", content);
    RecordingRecords::Reader reader(cut);
    RecordingRecords::Record record;
    std::uint64_t endAt = content.size();
    while (reader.next(record)) {
        if (record.type == RecordingRecords::End) endAt = record.position;
    }
    truncatedCopy(cut, name + ".cut", static_cast<long>(endAt));
    const std::string path = dataPath(name);
    std::remove(path.c_str());
    RepairReport report;
    std::string error;
    EXPECT_TRUE(repairRecording(cut, path, report, error)) << error;
    std::remove(cut.c_str());
    return path;
}

}  // namespace Fixtures
