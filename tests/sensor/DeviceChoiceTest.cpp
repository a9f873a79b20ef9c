// Choosing among several sensors: the virtual sensor module offers two devices (serials
// VS0001 and VS0002; the second sees the scene a metre further back, red for blue), so two
// captures, each on its own device and thread, can be told apart without hardware.
#include "ConsoleCapture.h"
#include "devices/DeviceOpening.h"
#include "Fixtures.h"
#include "GrabberTesting.h"

#include <DeviceChoice.h>
#include <SensorCapture.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>

namespace {

const std::string kConfiguration =
    "<OpenNI><Log writeToConsole=\"false\" writeToFile=\"false\"/><ProductionNodes>"
    "<Node type=\"Depth\" name=\"Depth1\"><Configuration><MapOutputMode xRes=\"320\" yRes=\"240\" FPS=\"30\"/>"
    "</Configuration></Node><Node type=\"Image\" name=\"Image1\"><Configuration>"
    "<MapOutputMode xRes=\"320\" yRes=\"240\" FPS=\"30\"/></Configuration></Node></ProductionNodes></OpenNI>\n";

class DeviceChoiceTest : public ::testing::Test {
protected:
    void SetUp() override { GrabberTesting::logQuietly(); }

    // A frame set with both streams, waited for with a bound.
    static std::shared_ptr<const FrameSet> bothStreams(SensorCapture& capture) {
        std::shared_ptr<const FrameSet> frames;
        for (int i = 0; i < 100 && !(frames && frames->depth && frames->colour); ++i) {
            frames = capture.waitForFrames(frames ? frames->sequence : 0, std::chrono::seconds(2));
        }
        return frames;
    }
};

TEST_F(DeviceChoiceTest, ListsBothVirtualDevicesWithTheirSerials) {
    std::string problem;
    const std::vector<DeviceDescription> devices = listDevices(&problem);
    ASSERT_EQ(devices.size(), 2u) << problem;
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(devices[i].index, i);
        EXPECT_EQ(devices[i].serial, "VS000" + std::to_string(i + 1));
        EXPECT_EQ(devices[i].vendor, "depthview");
        EXPECT_EQ(devices[i].usbBus, -1) << "no USB place for a virtual device";
    }
}

TEST_F(DeviceChoiceTest, TwoCapturesOnTwoDevicesDeliverTheirOwnScenesAtOnce) {
    const std::string config = Fixtures::writeFile("two-devices.xml", kConfiguration);
    SensorCapture first, second;
    first.configFileName = second.configFileName = config;
    first.chooseDevice(DeviceChoice::parse("VS0001"));
    second.chooseDevice(DeviceChoice::parse("1"));  // the same device as serial VS0002
    {
        ConsoleCapture console;
        const bool ready = first.setup() && second.setup();
        console.stop();
        ASSERT_TRUE(ready) << console.out() << console.err();
    }
    EXPECT_EQ(first.getDeviceDescription().serial, "VS0001");
    EXPECT_EQ(second.getDeviceDescription().serial, "VS0002");
    // Numbered as listDevices() and depthview --list number them.
    EXPECT_EQ(first.getDeviceDescription().index, 0);
    EXPECT_EQ(second.getDeviceDescription().index, 1);

    const std::shared_ptr<const FrameSet> a = bothStreams(first), b = bothStreams(second);
    ASSERT_TRUE(a && a->depth && a->colour);
    ASSERT_TRUE(b && b->depth && b->colour);
    // The wall in the top row: 4000 mm from the first, 5000 mm from the second.
    EXPECT_EQ(a->depth->millimetres[0], 4000);
    EXPECT_EQ(b->depth->millimetres[0], 5000);
    // The same scene pixel, red and blue exchanged.
    const std::size_t pixel = 3 * (20 * 320 + 20);
    EXPECT_EQ(a->colour->rgb[pixel], b->colour->rgb[pixel + 2]);
    EXPECT_EQ(a->colour->rgb[pixel + 2], b->colour->rgb[pixel]);
    EXPECT_NE(a->colour->rgb[pixel], a->colour->rgb[pixel + 2]) << "a pixel whose exchange shows";

    // Both keep delivering, each with its own frame IDs.
    const std::shared_ptr<const FrameSet> a2 = first.waitForFrames(a->sequence, std::chrono::seconds(2));
    const std::shared_ptr<const FrameSet> b2 = second.waitForFrames(b->sequence, std::chrono::seconds(2));
    ASSERT_TRUE(a2 && a2->depth && b2 && b2->depth);
    EXPECT_GT(a2->depth->frameId, a->depth->frameId);
    EXPECT_GT(b2->depth->frameId, b->depth->frameId);
}

TEST_F(DeviceChoiceTest, ADeviceThatIsNotThereIsRefusedWithTheOnesThatAre) {
    const std::string config = Fixtures::writeFile("absent-device.xml", kConfiguration);
    struct Case {
        const char* choice;
    };
    for (const Case& c : {Case{"VS0009"}, Case{"7"}}) {
        SCOPED_TRACE(c.choice);
        SensorCapture capture;
        capture.configFileName = config;
        capture.chooseDevice(DeviceChoice::parse(c.choice));
        ConsoleCapture console;
        EXPECT_FALSE(capture.setup());
        const std::string said = console.out() + console.err();
        EXPECT_NE(said.find("there is no sensor"), std::string::npos) << said;
        EXPECT_NE(said.find("0 (serial VS0001), 1 (serial VS0002)"), std::string::npos) << said;
        EXPECT_NE(said.find("no stream is running"), std::string::npos) << said;
    }
}

// open() takes the one name a user gives and decides, by one rule, what it stands for: a
// serial or an index (through the configuration set-up reads), a configuration or a
// recording (a relative path from the working directory); a path that is not there gets
// one line, as does a serial no sensor has.
TEST_F(DeviceChoiceTest, OpenTakesASerialAnIndexAConfigurationOrARecording) {
    const std::string config = Fixtures::writeFile("open-devices.xml", kConfiguration);
    RecordingSpec spec;
    spec.frameCount = 3;
    const std::string recording = Fixtures::writeRecording("open-recording.oni", spec);
    struct Opened {
        std::string source;
        int wall;  // the depth of the top row: 4000 mm on the first device, 5000 on the second
        bool plays;
    };
    for (const Opened& o : {Opened{"VS0002", 5000, false}, Opened{"1", 5000, false}, Opened{"0", 4000, false},
                            Opened{config, 4000, false},
                            Opened{std::filesystem::relative(config).string(), 4000, false},
                            Opened{recording, 0, true}}) {
        SCOPED_TRACE(o.source);
        SensorCapture capture;
        capture.configFileName = config;  // what a serial or an index opens through
        {
            ConsoleCapture quiet;
            ASSERT_TRUE(capture.open(o.source));
        }
        EXPECT_EQ(capture.isPlayingRecording(), o.plays);
        const std::shared_ptr<const FrameSet> frames = bothStreams(capture);
        ASSERT_TRUE(frames && frames->depth);
        if (!o.plays) {
            EXPECT_EQ(frames->depth->millimetres[0], o.wall);
        }
    }
    struct Refused {
        std::string source;
        const char* says;
    };
    for (const Refused& r : {Refused{"no-such.oni", "no such file: "}, Refused{"nowhere/config", "no such file: "},
                             Refused{"kitchen", "there is no sensor with serial kitchen"}}) {
        SCOPED_TRACE(r.source);
        SensorCapture capture;
        capture.configFileName = config;
        ConsoleCapture console;
        EXPECT_FALSE(capture.open(r.source));
        console.stop();
        const std::vector<std::string> warnings = linesStartingWith(console.outLines(), "[OpenNIGrabber:warning] ");
        ASSERT_EQ(warnings.size(), 1u) << console.out();
        EXPECT_NE(warnings[0].find(r.says), std::string::npos) << warnings[0];
    }
}

// What a choice on the command line means, and the USB place a creation info names
// (PrimeSense's drivers write "vendor/product@bus/address").
TEST(DeviceChoice, ReadsChoicesAndUsbPlaces) {
    struct Choice {
        const char* text;
        DeviceChoice::By by;
        int index;
        const char* serial;
    };
    for (const Choice& c : {Choice{"0", DeviceChoice::By::Index, 0, ""}, Choice{"12", DeviceChoice::By::Index, 12, ""},
                            Choice{"A00367A01187105A", DeviceChoice::By::Serial, 0, "A00367A01187105A"},
                            Choice{"1234567", DeviceChoice::By::Serial, 0, "1234567"},  // too long for an index
                            Choice{"-1", DeviceChoice::By::Serial, 0, "-1"}}) {
        SCOPED_TRACE(c.text);
        const DeviceChoice choice = DeviceChoice::parse(c.text);
        EXPECT_EQ(choice.by, c.by);
        EXPECT_EQ(choice.index, c.index);
        EXPECT_EQ(choice.serial, c.serial);
    }
    struct Place {
        const char* creationInfo;
        int bus, address;
    };
    for (const Place& p : {Place{"045e/02ae@1/5", 1, 5}, Place{"1d27/0600@3/12", 3, 12}, Place{"", -1, -1},
                           Place{"VirtualDevice 1", -1, -1}, Place{"045e/02ae@1", -1, -1}}) {
        SCOPED_TRACE(p.creationInfo);
        DeviceDescription device;
        device.creationInfo = p.creationInfo;
        depthview::DeviceOpening::readUsbPlace(device);
        EXPECT_EQ(device.usbBus, p.bus);
        EXPECT_EQ(device.usbAddress, p.address);
    }
}

}  // namespace

int main(int argc, char** argv) {
    // The private module list that holds the virtual sensor; set before OpenNI starts.
    setenv("OPEN_NI_INSTALL_PATH", VIRTUAL_SENSOR_INSTALL_PATH, 1);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
