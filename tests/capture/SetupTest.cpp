/*
 * Sets up OpenNIGrabber from configurations and recordings, good, damaged, missing or of the wrong
 * kind, and checks what it returns, which flags it sets and what it prints. Fixtures writes the
 * input files, a ConsoleCapture collects the output while the grabber works, and the lines are
 * then compared whole or by their start. A configuration's name has to be put in configFileName
 * before setup(), while setupWithFile() takes the recording's path itself. Where the destructor's
 * output belongs to the check, the grabber lives in an inner block that closes before the capture
 * is read. The fixture raises the log level for each test and lowers it afterwards.
 */
#include "ConsoleCapture.h"
#include "Fixtures.h"
#include "vetting/ConfigurationCheck.h"
#include "GrabberTesting.h"

#include <SourceKind.h>

#include <ofUtils.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <fstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace depthview;  // the capture library's own helpers

namespace {

// Start of the grabber's verbose lines. A few lines it prints lack this prefix, such as "[verbose]
// allocateDepthBuffers0", and are spelled out where they are expected.
const std::string V = "[OpenNIGrabber:verbose] ";

class SetupTest : public ::testing::Test {
protected:
    // The tests below compare verbose lines, so the level must be up before a grabber is made;
    // TearDown lowers it so that later tests do not inherit it.
    void SetUp() override { GrabberTesting::logVerbose(); }
    void TearDown() override { GrabberTesting::logQuietly(); }

    // The recording is written on the first call and its path kept for the life of the process, so
    // the tests share one file. A test that needs a damaged one must work on a copy.
    static std::string depthAndColourRecording() {
        static const std::string path = Fixtures::writeRecording("setup-depth-colour.oni", [] {
            RecordingSpec spec;
            spec.frameCount = 3;
            return spec;
        }());
        return path;
    }
};

// Keeps the order in which the lines were printed, so a comparison checks which nodes were created
// and also in what sequence.
std::vector<std::string> creatingLines(const std::vector<std::string>& lines) {
    return linesStartingWith(lines, V + "Creating");
}

TEST_F(SetupTest, MissingConfigurationLogsItsStatusAndStillStarts) {
    OpenNIGrabber grabber;
    grabber.configFileName = "no-such-config.xml";
    grabber.useTexture = false;
    ConsoleCapture capture;
    grabber.setup();
    // The thread is waited for before the output is read, so the list compared below is complete.
    grabber.waitForThread(true);
    const std::string path = ofToDataPath("no-such-config.xml", true);
    // The whole transcript, in order. A missing file does not end set-up: the generators are still
    // tried, the constants are set, the buffers are allocated with size 0, and the warning comes
    // last.
    const std::vector<std::string> expected = {
        V + "OpenNIGrabber::setup",
        V + "OpenNIGrabber::setup File not found! : " + path,
        V + "OpenNIGrabber::createGenerators",
        V + "OpenNIGrabber::setup failed: Input pointer is null!",
        V + "OpenNIGrabber::initConstants",
        "[verbose] allocateDepthBuffers0",
        V + "allocateDepthRawBuffers 0",
        V + "allocateRGBBuffers0",
        "[OpenNIGrabber:warning] configuration file not found: " + path + "; no stream is running",
    };
    EXPECT_EQ(capture.outLines(), expected);
    EXPECT_FALSE(grabber.usingDepth || grabber.usingImage || grabber.usingIR || grabber.usingPlayer ||
                 grabber.usingRawDepth);
}

TEST_F(SetupTest, ConfigurationPlayingARecordingTakesItsNodes) {
    const std::string config = Fixtures::writeConfigPlaying("setup-plays.xml", depthAndColourRecording());
    OpenNIGrabber grabber;
    grabber.configFileName = config;
    grabber.useTexture = false;
    ConsoleCapture capture;
    grabber.setup();
    grabber.waitForThread(true);
    const auto lines = capture.outLines();
    EXPECT_EQ(lines.at(1), V + "OpenNIGrabber::setup OK : " + config);
    // The player's line comes between those of depth and image, so the comparison holds set-up to
    // that order of nodes.
    const std::vector<std::string> expected = {V + "Creating depth generator", V + "Creating player",
                                               V + "Creating image generator"};
    EXPECT_EQ(creatingLines(lines), expected);
    EXPECT_TRUE(grabber.usingDepth);
    EXPECT_TRUE(grabber.usingRawDepth);
    EXPECT_TRUE(grabber.usingImage);
    EXPECT_TRUE(grabber.usingPlayer);
    EXPECT_FALSE(grabber.usingIR);
    EXPECT_EQ(grabber.width, 320);
    EXPECT_EQ(grabber.maxDepth, 10000.0f);
}

TEST_F(SetupTest, SetupWithFileOpensARecording) {
    const std::string recording = depthAndColourRecording();
    OpenNIGrabber grabber;
    grabber.useTexture = false;
    ConsoleCapture capture;
    grabber.setupWithFile(recording);
    grabber.waitForThread(true);
    const auto lines = capture.outLines();
    // Guards the three indexed lines below.
    ASSERT_GE(lines.size(), 4u);
    EXPECT_EQ(lines[0], V + "OpenNIGrabber::setupWithFile");
    // This line has no log prefix, and the text before the path is printed literally. The
    // recording's path is expected to come through ofToDataPath unchanged.
    EXPECT_EQ(lines[1], "ofToDataPath(recording).c_str()" + recording);
    EXPECT_EQ(lines[2], V + "OpenNIGrabber::createGenerators");
    auto passed = std::find(lines.begin(), lines.end(), V + "Setup passed OK");
    ASSERT_NE(passed, lines.end());
    auto player = std::find(lines.begin(), lines.end(), V + "Creating player");
    ASSERT_NE(player, lines.end());
    // Both iterators point into the same list, so this says the player was created before set-up
    // reported success; the constants must follow on the very next line.
    EXPECT_LT(player, passed);
    EXPECT_EQ(*(passed + 1), V + "OpenNIGrabber::initConstants");
    EXPECT_TRUE(grabber.usingPlayer);
}

TEST_F(SetupTest, SetupWithFileOnAMissingRecordingStillStarts) {
    OpenNIGrabber grabber;
    grabber.useTexture = false;
    ConsoleCapture capture;
    grabber.setupWithFile("no-such-recording.oni");
    grabber.waitForThread(true);
    const auto lines = capture.outLines();
    // A relative name is resolved against the data folder, and the line must show the resolved
    // path.
    EXPECT_EQ(lines.at(1), "ofToDataPath(recording).c_str()" + ofToDataPath("no-such-recording.oni"));
    EXPECT_TRUE(creatingLines(lines).empty());
    const auto failed = linesStartingWith(lines, V + "Setup with File failed: ");
    ASSERT_EQ(failed.size(), 1u);
    EXPECT_EQ(failed[0], V + "Setup with File failed: Failed to open the file!");
    // The constants are set once even though the recording failed to open, which is what lets
    // later calls on the grabber be answered.
    EXPECT_EQ(linesStartingWith(lines, V + "OpenNIGrabber::initConstants").size(), 1u);
    EXPECT_FALSE(grabber.player.IsValid());
}

// Every bad file must give a clear status line and leave a grabber that can update,
// draw, answer and be destroyed.
TEST_F(SetupTest, BadFilesLeaveASafeGrabber) {
    const std::string recording = depthAndColourRecording();
    // Cut to 102400 bytes, as a copy, because the shared recording is used by other tests.
    const std::string truncated = Fixtures::truncatedCopy(recording, "setup-truncated.oni", 100 * 1024);
    Fixtures::writeFile("setup-empty.xml", "");
    Fixtures::writeFile("setup-garbage.xml", "this is not <xml at all");
    Fixtures::writeConfigPlaying("setup-plays-truncated.xml", truncated);
    Fixtures::writeConfigPlaying("setup-plays-garbage.xml", Fixtures::writeFile("setup-garbage.oni", "garbage"));
    // withFile chooses setupWithFile() over setup(). Configurations are given by bare name and
    // resolved in the loop; recordings carry their full path.
    struct Case {
        bool withFile;
        std::string name;
        std::string expectedLinePrefix;
    };
    const Case cases[] = {
        {false, "setup-empty.xml", V + "OpenNIGrabber::setup The file is corrupted! : "},
        {false, "setup-garbage.xml", V + "OpenNIGrabber::setup The file is corrupted! : "},
        {false, "setup-plays-truncated.xml", V + "OpenNIGrabber::setup The file is corrupted! : "},
        {false, "setup-plays-garbage.xml", V + "OpenNIGrabber::setup "},
        {true, truncated, V + "Setup with File failed: "},
        {true, Fixtures::dataPath("setup-garbage.oni"), V + "Setup with File failed: "},
        {true, Fixtures::dataPath("setup-empty.xml"), V + "Setup with File failed: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Opened outside the grabber's block, so that the destructor's line is still caught and
        // can be checked as the last one.
        ConsoleCapture capture;
        {
            OpenNIGrabber grabber;
            grabber.useTexture = false;
            if (c.withFile) {
                grabber.setupWithFile(c.name);
            } else {
                grabber.configFileName = Fixtures::dataPath(c.name);
                grabber.setup();
            }
            // Several rounds, so that a call is also tried after the others have already run on a
            // grabber with no stream.
            for (int i = 0; i < 3; ++i) {
                grabber.update();
                grabber.draw();
                grabber.getDistanceAt(1, 1);
                grabber.getPointCloud();
                grabber.getCurrentRGBPixels();
            }
        }
        const auto lines = capture.outLines();
        std::vector<std::string> status;
        for (const auto& line : linesStartingWith(lines, c.expectedLinePrefix)) {
            // The prefix for the garbage recording is just "setup ", which also matches "setup
            // failed: ...". The status line of setup() is the one with a blank before its colon, "
            // : ", so "failed: " is passed over.
            if (c.withFile || line.find(" : ") != std::string::npos) status.push_back(line);
        }
        ASSERT_EQ(status.size(), 1u) << capture.out();
        EXPECT_EQ(status[0].find(" OK"), std::string::npos) << status[0];
        EXPECT_EQ(lines.back(), V + "OpenNIGrabber::~OpenNIGrabber");
    }
}

TEST_F(SetupTest, ErrorStateHandlerLogsErrorsOnly) {
    OpenNIGrabber grabber;
    ConsoleCapture capture;
    // The handler is static and gets the grabber as its second argument, so it can be called here
    // directly, without a real change of state.
    OpenNIGrabber::onErrorStateChanged(XN_STATUS_OK, &grabber);
    EXPECT_EQ(capture.out(), "");
    // The first capture is ended before the second begins, so that the two do not overlap and the
    // second holds the error line alone.
    capture.stop();
    ConsoleCapture second;
    OpenNIGrabber::onErrorStateChanged(XN_STATUS_DEVICE_NOT_CONNECTED, &grabber);
    EXPECT_EQ(second.out(),
              V + "OpenNIGrabber::onErrorStateChanged" + xnGetStatusString(XN_STATUS_DEVICE_NOT_CONNECTED) + "\n");
}

}  // namespace

namespace {

// A set-up that leaves no stream returns false and says, in one warning line, which file
// or device is the trouble; one that has a stream returns true and warns of nothing.
TEST_F(SetupTest, SetupSaysWhetherAStreamIsLiveAndWhyNot) {
    const std::string good = depthAndColourRecording();
    const std::string missingRecording = Fixtures::dataPath("advice-no-such.oni");
    const std::string garbage = Fixtures::writeFile("advice-garbage.oni", "garbage");
    const std::string playsMissing = Fixtures::writeConfigPlaying("advice-plays-missing.xml", missingRecording);
    const std::string playsGood = Fixtures::writeConfigPlaying("advice-plays-good.xml", good);
    const std::string notXml = Fixtures::writeFile("advice-not-xml.xml", "this is not <xml at all");
    // Well-formed XML with nothing to create: it gets past the parser, so the warning must be
    // about streams and not about the syntax.
    const std::string noNodes = Fixtures::writeFile("advice-no-nodes.xml", "<OpenNI><ProductionNodes/></OpenNI>\n");
    const std::string recordingAndNodes = Fixtures::writeFile(
        "advice-recording-and-nodes.xml",
        "<OpenNI><ProductionNodes><Recording file=\"" + good +
            "\"/><Node type=\"Depth\" name=\"D\"/></ProductionNodes></OpenNI>\n");
    // No sensor: a module list with no module at all, so nothing can make a depth node.
    const std::string noModules = Fixtures::dataPath("advice-no-modules");
    // Made one level at a time because mkdir does not create parents. Results are ignored, as the
    // folders may remain from an earlier run.
    mkdir(noModules.c_str(), 0755);
    mkdir((noModules + "/var").c_str(), 0755);
    mkdir((noModules + "/var/lib").c_str(), 0755);
    mkdir((noModules + "/var/lib/ni").c_str(), 0755);
    Fixtures::writeFile("advice-no-modules/var/lib/ni/modules.xml", "<Modules>\n</Modules>\n");
    Fixtures::writeFile("advice-no-modules/var/lib/ni/licenses.xml", "<Licenses>\n</Licenses>\n");
    const std::string wantsSensor = Fixtures::writeFile(
        "advice-wants-sensor.xml", "<OpenNI><ProductionNodes><Node type=\"Depth\" name=\"D\"/></ProductionNodes></OpenNI>\n");
    const std::string missingConfig = Fixtures::dataPath("advice-no-such.xml");

    // `warning` has three forms for a set-up that fails: a whole line, a line ending in "(" that
    // is matched as a start, and an empty string, where the check builds the start from the
    // recording's path.
    struct Case {
        bool withFile;
        std::string path;
        bool ready;
        std::string warning;  // the whole line, or empty for none
        std::string moduleList = "";  // OPEN_NI_INSTALL_PATH for this case, when set
    };
    const std::string W = "[OpenNIGrabber:warning] ";
    // Each failure has its own wording, so a case passes only if set-up found the real cause. For
    // the missing recording reached through a configuration, both files must be named.
    const Case cases[] = {
        {true, good, true, ""},
        {false, playsGood, true, ""},
        {false, missingConfig, false, W + "configuration file not found: " + missingConfig + "; no stream is running"},
        {false, playsMissing, false,
         W + "recording not found: " + missingRecording + " (named in " + playsMissing + "); no stream is running"},
        {false, notXml, false, W + "the configuration file " + notXml + " is not valid OpenNI XML ("},
        {false, noNodes, false, W + "the configuration " + noNodes + " sets up no depth or colour stream that can be shown; no stream is running"},
        {false, recordingAndNodes, false,
         W + "the configuration " + recordingAndNodes +
             " plays a recording and configures nodes as well, which OpenNI refuses: keep only the <Recording> "
             "element in <ProductionNodes>, or open the recording directly; no stream is running"},
        {false, wantsSensor, false,
         W + "no depth sensor found: is the sensor plugged in and its OpenNI driver module installed? (README: With a "
             "sensor)",
         noModules},
        {true, missingRecording, false, W + "recording not found: " + missingRecording + "; no stream is running"},
        {true, garbage, false, ""},  // the line names OpenNI's reason: checked below
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const char* savedList = std::getenv("OPEN_NI_INSTALL_PATH");
        // Copied, because setenv may invalidate the pointer getenv gave. The pointer itself is
        // still tested against null later, to tell a variable that was unset from one that was
        // empty.
        const std::string saved = savedList != nullptr ? savedList : "";
        // Set before the grabber is constructed, so that everything it does with OpenNI sees this
        // module list.
        if (!c.moduleList.empty()) setenv("OPEN_NI_INSTALL_PATH", c.moduleList.c_str(), 1);
        ConsoleCapture capture;
        bool returned;
        OpenNIGrabber grabber;
        grabber.useTexture = false;
        if (c.withFile) {
            returned = grabber.setupWithFile(c.path);
        } else {
            grabber.configFileName = c.path;
            returned = grabber.setup();
        }
        capture.stop();
        // The environment is restored before the checks: a failing ASSERT returns from the test at
        // once and would leave later tests with a list of no modules.
        if (!c.moduleList.empty()) {
            if (savedList != nullptr) {
                setenv("OPEN_NI_INSTALL_PATH", saved.c_str(), 1);
            } else {
                unsetenv("OPEN_NI_INSTALL_PATH");
            }
        }
        EXPECT_EQ(returned, c.ready);
        EXPECT_EQ(grabber.isReady(), c.ready);
        const auto warnings = linesStartingWith(capture.outLines(), W);
        if (c.ready) {
            EXPECT_TRUE(warnings.empty()) << capture.out();
        } else if (!c.warning.empty() && c.warning.back() == '(') {  // the parser's own words follow
            ASSERT_EQ(warnings.size(), 1u) << capture.out();
            // rfind with position 0 can match at the very start alone, so a result of 0 means
            // "starts with".
            EXPECT_EQ(warnings[0].rfind(c.warning, 0), 0u) << warnings[0];
        } else if (!c.warning.empty()) {
            // Comparing whole vectors checks the text and, at the same time, that there is exactly
            // one warning.
            EXPECT_EQ(warnings, std::vector<std::string>{c.warning}) << capture.out();
        } else {
            ASSERT_EQ(warnings.size(), 1u) << capture.out();
            EXPECT_EQ(warnings[0].rfind(W + "cannot play the recording " + c.path + ": ", 0), 0u) << warnings[0];
        }
    }
}

}  // namespace

namespace {

// Sizes no sensor sends, as a damaged recording declares them: the file is not opened
// (OpenNI would allocate and clear what it declares on opening it: 4 GB for 4294967295 x
// 1), one error line says why and one warning that nothing runs, and the grabber stays
// safe to call.
TEST_F(SetupTest, RecordingsDeclaringImpossibleFrameSizesAreNotOpened) {
    RecordingSpec spec;
    spec.frameCount = 2;
    const std::string good = Fixtures::writeRecording("sizes-good.oni", spec);
    // The fixture turned verbose lines on; this test needs just warnings and errors, which are
    // still printed at the quiet level.
    GrabberTesting::logQuietly();
    // The sides must be judged one by one, since products can wrap in 32 bits: 0x80000000 x 2 is
    // 2^32 and becomes 0, and 65536 x 65537 becomes 65536. The last two are a zero width and a
    // width one above the limit of 4096.
    const std::pair<XnUInt32, XnUInt32> sizes[] = {{0x80000000u, 2}, {4294967295u, 1}, {65536, 65537}, {0, 240}, {4097, 1}};
    int index = 0;
    for (const auto& [w, h] : sizes) {
        SCOPED_TRACE(std::to_string(w) + " x " + std::to_string(h));
        const std::string damaged =
            Fixtures::withMapModeClaiming(good, "sizes-" + std::to_string(index++) + ".oni", w, h);
        ConsoleCapture capture;
        {
            OpenNIGrabber grabber;
            grabber.useTexture = false;
            EXPECT_FALSE(grabber.setupWithFile(damaged));
            EXPECT_FALSE(grabber.usingDepth);
            EXPECT_FALSE(grabber.usingImage);
            // No buffer may have been allocated from the declared size, and the point cloud may
            // not exceed an ordinary 320 x 240 map, 76800 vertices.
            EXPECT_EQ(grabber.currentDepthPixels, nullptr);
            EXPECT_LE(grabber.pointCloud.getNumVertices(), 320u * 240u);
            grabber.update();
            // With no depth pixels, a distance is answered as 0 and not read from memory.
            EXPECT_EQ(grabber.getDistanceAt(1, 1), 0.0f);
            grabber.getPointCloud();
        }
        capture.stop();
        const auto errors = capture.errLines();
        // The error goes to the error stream and the warning to standard output, so each is
        // counted in its own list.
        ASSERT_EQ(errors.size(), 1u) << capture.err();
        EXPECT_EQ(errors[0], "[OpenNIGrabber:error] the recording " + damaged + " declares a map of " + std::to_string(w) +
                                 " x " + std::to_string(h) + " pixels, not a size a sensor sends (1 to 4096 a side); "
                                 "it is not opened");
        EXPECT_EQ(linesStartingWith(capture.outLines(), "[OpenNIGrabber:warning] ").size(), 1u) << capture.out();
    }
    // Mode properties written with their names one byte longer: OpenNI reads them as ever
    // (the good file plays), and the guard reads them as records, not as a byte pattern.
    const std::string paddedGood = Fixtures::withPaddedModeNames(good, "sizes-padded-good.oni");
    {
        ConsoleCapture quiet;
        OpenNIGrabber grabber;
        grabber.useTexture = false;
        // The longer names must not be a ground for refusal by themselves; otherwise the damaged
        // padded file below would prove nothing about its size.
        EXPECT_TRUE(grabber.setupWithFile(paddedGood));
        EXPECT_EQ(grabber.width, 320);
    }
    {
        const std::string padded = Fixtures::withMapModeClaiming(paddedGood, "sizes-padded.oni", 4294967295u, 1);
        ConsoleCapture padding;
        {
            OpenNIGrabber grabber;
            grabber.useTexture = false;
            EXPECT_FALSE(grabber.setupWithFile(padded));
        }
        padding.stop();
        EXPECT_NE(padding.err().find("declares a map of 4294967295 x 1 pixels"), std::string::npos) << padding.err();
    }
    // The same through a configuration that plays it.
    ConsoleCapture capture;
    {
        OpenNIGrabber grabber;
        grabber.useTexture = false;
        // The recording is now reached through the configuration's text, so set-up has to find and
        // vet it before OpenNI runs the file.
        grabber.configFileName = Fixtures::writeConfigPlaying("sizes.xml", Fixtures::dataPath("sizes-1.oni"));
        EXPECT_FALSE(grabber.setup());
    }
    capture.stop();
    EXPECT_NE(capture.err().find("declares a map of 4294967295 x 1 pixels"), std::string::npos) << capture.err();
}

}  // namespace

namespace {

// Configurations OpenNI's own XML loader would take the process down with (a folder:
// abort; 200,000 nested elements: stack overflow; a name with characters other than
// ASCII, in UTF-8 or Latin-1: a crash in its name hashing) never reach it; they, a file
// far too large to be a configuration, and one that plays a FIFO give their status line
// and one warning saying why.
TEST_F(SetupTest, ConfigurationsOpenNIWouldCrashOnAreRefused) {
    const std::string folder = Fixtures::dataPath("refused-folder.xml");
    mkdir(folder.c_str(), 0755);
    std::string deep;
    // The elements are never closed, yet the warning expected is about depth, so the nesting has
    // to be noticed before the missing end tags. At three bytes each they come to 600,000 bytes,
    // and the size check must let those through.
    for (int i = 0; i < 200000; ++i) deep += "<a>";
    const std::string nested = Fixtures::writeFile("refused-nested.xml", "<OpenNI>" + deep);
    // The text around the filler is 42 characters, 30 before it and 12 after, which is where the
    // 42 in the expected size comes from: 2097152 + 42 = 2097194 bytes.
    const std::string large = Fixtures::writeFile(
        "refused-large.xml", "<OpenNI><ProductionNodes/><!--" + std::string(2 * 1024 * 1024, 'x') + "--></OpenNI>");
    const std::string utf8Name = Fixtures::writeFile(
        "refused-utf8.xml", "<OpenNI><ProductionNodes><Node type=\"Depth\" name=\"D\xc3\xa9\"/></ProductionNodes></OpenNI>");
    const std::string utf8Mask = Fixtures::writeFile(
        "refused-mask.xml", "<OpenNI><Log writeToConsole=\"false\"><Masks><Mask name=\"\xc3\xa4\" on=\"true\"/></Masks></Log>"
                            "<ProductionNodes/></OpenNI>");
    // Here the letter is the single byte E9, but the warning is expected with C3 A9: the name is
    // reported in UTF-8 whatever encoding the file declares.
    const std::string latin1Name = Fixtures::writeFile(
        "refused-latin1.xml", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><OpenNI><ProductionNodes>"
                              "<Node type=\"Depth\" name=\"D\xe9\"/></ProductionNodes></OpenNI>");
    const std::string fifo = Fixtures::dataPath("refused-fifo.oni");
    // mkfifo fails if the name exists, so one left by an earlier run is removed first.
    std::remove(fifo.c_str());
    ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
    const std::string playsFifo = Fixtures::writeConfigPlaying("refused-plays-fifo.xml", fifo);
    const std::string W = "[OpenNIGrabber:warning] ";
    // `status` is the text OpenNI would give, shown in the verbose line; `warningStart` is matched
    // as a start, since some warnings go on with details not repeated here.
    struct Case {
        std::string path, status, warningStart;
    };
    const Case cases[] = {
        {folder, "Failed to open the file!", W + "the configuration " + folder + " is not a file; no stream is running"},
        {utf8Name, "The file is corrupted!", W + "the configuration file " + utf8Name + " has <Node name=\"D\xc3\xa9\">, a name "
                                                 "with characters other than ASCII, which OpenNI cannot take"},
        {utf8Mask, "The file is corrupted!", W + "the configuration file " + utf8Mask + " has <Mask name=\"\xc3\xa4\">"},
        {latin1Name, "The file is corrupted!", W + "the configuration file " + latin1Name + " has <Node name=\"D\xc3\xa9\">"},
        {playsFifo, "Failed to open the file!", W + "recording is not a file: " + fifo + " (named in " + playsFifo + "); no stream is running"},
        {nested, "The file is corrupted!", W + "the configuration file " + nested + " nests its elements more than 64 deep"},
        {large, "The file is corrupted!", W + "the configuration file " + large + " is " + std::to_string(2 * 1024 * 1024 + 42) + " bytes, more than"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        ConsoleCapture capture;
        bool ready;
        {
            OpenNIGrabber grabber;
            grabber.useTexture = false;
            grabber.configFileName = c.path;
            ready = grabber.setup();
            // One call after the refusal, to show that the grabber can still be updated before it
            // is destroyed.
            grabber.update();
        }
        capture.stop();
        EXPECT_FALSE(ready);
        const auto lines = capture.outLines();
        EXPECT_EQ(lines.at(1), V + "OpenNIGrabber::setup " + c.status + " : " + c.path);
        const auto warnings = linesStartingWith(lines, W);
        ASSERT_EQ(warnings.size(), 1u) << capture.out();
        EXPECT_EQ(warnings[0].rfind(c.warningStart, 0), 0u) << warnings[0];
    }
}

}  // namespace

namespace {

// A configuration whose decoy <Recording> sits where OpenNI does not look (in <Log>,
// before <ProductionNodes>, in a second <ProductionNodes>) is vetted by the recording
// OpenNI really opens: here one declaring a 4294967295 x 1 map, refused before OpenNI
// allocates 4 GB for it.
TEST_F(SetupTest, TheRecordingVettedIsTheOneOpenNIOpens) {
    RecordingSpec spec;
    spec.frameCount = 2;
    const std::string harmless = Fixtures::writeRecording("decoy-harmless.oni", spec);
    const std::string huge = Fixtures::withMapModeClaiming(harmless, "decoy-huge.oni", 4294967295u, 1);
    const std::string decoy = "<Recording file=\"" + harmless + "\"/>";
    const std::string real = "<Recording file=\"" + huge + "\"/>";
    // In each text the huge recording is the first <Recording> directly inside the first
    // <ProductionNodes>. The decoys come earlier in the file, deeper in an <Other> element, or
    // after it, so taking the first or the last one found would pick the wrong file in some case.
    const std::string configurations[] = {
        "<OpenNI><Log writeToConsole=\"false\">" + decoy + "</Log><ProductionNodes>" + real + "</ProductionNodes></OpenNI>",
        "<OpenNI>" + decoy + "<ProductionNodes>" + real + "</ProductionNodes></OpenNI>",
        "<OpenNI><ProductionNodes><Other>" + decoy + "</Other>" + real + "</ProductionNodes></OpenNI>",
        "<OpenNI><ProductionNodes>" + real + decoy + "</ProductionNodes><ProductionNodes>" + decoy + "</ProductionNodes></OpenNI>",
    };
    int index = 0;
    for (const std::string& content : configurations) {
        SCOPED_TRACE(content);
        const std::string path = Fixtures::writeFile("decoy-" + std::to_string(index++) + ".xml", content);
        ConsoleCapture capture;
        {
            OpenNIGrabber grabber;
            grabber.useTexture = false;
            grabber.configFileName = path;
            EXPECT_FALSE(grabber.setup());
        }
        capture.stop();
        // The error must name the huge file. Had the decoy been vetted instead, its sizes would
        // have passed and this line would not appear.
        EXPECT_NE(capture.err().find("the recording " + huge + " declares a map of 4294967295 x 1 pixels"), std::string::npos)
            << capture.err();
    }
}

// A FIFO given as the recording is refused at once, not opened (which would block until
// a writer came); one line says it is not a file.
TEST_F(SetupTest, ARecordingThatIsNotAFileIsNeverOpened) {
    const std::string fifo = Fixtures::dataPath("not-a-file.oni");
    std::remove(fifo.c_str());
    ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
    ConsoleCapture capture;
    {
        OpenNIGrabber grabber;
        grabber.useTexture = false;
        // No writer ever opens this FIFO, so a set-up that tried to read it would hang here
        // instead of returning false.
        EXPECT_FALSE(grabber.setupWithFile(fifo));
    }
    capture.stop();
    EXPECT_EQ(linesStartingWith(capture.outLines(), "[OpenNIGrabber:warning] "),
              std::vector<std::string>{"[OpenNIGrabber:warning] recording is not a file: " + fifo + "; no stream is running"});
}

// A configuration its reader may not read is said to be unreadable, not malformed (read
// by an ordinary user: root reads everything).
TEST_F(SetupTest, AnUnreadableConfigurationIsSaidToBeUnreadable) {
    // In a folder of /tmp, which the ordinary user can reach wherever the build lies.
    char folder[] = "/tmp/depthview-unreadable-XXXXXX";
    // mkdtemp writes the chosen name over the X's, so the path has to be a writable array and not
    // a string literal.
    ASSERT_NE(mkdtemp(folder), nullptr);
    // mkdtemp makes the folder for its owner alone. It is opened to others so that the file's own
    // mode is what stops the reader.
    chmod(folder, 0755);
    const std::string path = std::string(folder) + "/unreadable.xml";
    std::ofstream(path) << "<OpenNI><ProductionNodes/></OpenNI>\n";
    // Done after writing, since the mode would also keep an ordinary user from opening the file to
    // fill it.
    chmod(path.c_str(), 0000);
    int answer[2];
    ASSERT_EQ(pipe(answer), 0);
    // Giving up root cannot be undone, so it is done in a child process, and the test program
    // keeps its rights. The child sends its answer back through the pipe.
    const pid_t child = fork();
    if (child == 0) {
        close(answer[0]);
        // An ordinary user needs no change. If root cannot be given up, exit code 3 makes the
        // parent's status check fail rather than let the file be read as root.
        if (geteuid() == 0 && setuid(65534) != 0) _exit(3);
        const std::string reason = ConfigurationCheck::check(path).reason;
        (void)!write(answer[1], reason.data(), reason.size());
        // _exit skips the exit handlers and buffered output inherited from the parent, which would
        // otherwise run or be printed twice.
        _exit(0);
    }
    // The parent must close its own writing end: while it is open, read would wait forever if the
    // child ended without writing.
    close(answer[1]);
    char text[512] = {};
    const ssize_t n = read(answer[0], text, sizeof text - 1);
    close(answer[0]);
    int status = 0;
    waitpid(child, &status, 0);
    // Cleaned up before the ASSERT, which could return early and leave the folder in /tmp.
    std::remove(path.c_str());
    rmdir(folder);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    // A failed read gives -1, which is turned into an empty string here so that it fails the
    // comparison and is not used as a length.
    EXPECT_EQ(std::string(text, n > 0 ? static_cast<std::size_t>(n) : 0),
              "the configuration file " + path + " cannot be read (Permission denied)");
}

// One rule, for every program, for what a named file is.
TEST_F(SetupTest, AFileIsAConfigurationOrARecordingByOneRule) {
    const std::string fifo = Fixtures::dataPath("kind-fifo");
    std::remove(fifo.c_str());
    ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
    struct Case {
        std::string path;
        SourceKind kind;
    };
    // An extension outweighs the content: "kind.xml" counts as a configuration without being XML,
    // and "kind.oni" as a recording though it holds XML. The case of the letters does not matter.
    // With no extension the content decides, with leading blanks skipped, and a missing file
    // counts as a recording.
    const Case cases[] = {
        {Fixtures::writeFile("kind.xml", "not even XML"), SourceKind::Configuration},
        {Fixtures::writeFile("kind.XML", ""), SourceKind::Configuration},
        {Fixtures::writeFile("kind.oni", "<OpenNI/>"), SourceKind::Recording},
        {Fixtures::writeFile("kind-xml-without-extension", "  \n<OpenNI/>"), SourceKind::Configuration},
        {Fixtures::writeFile("kind-binary-without-extension", "NI10\x01"), SourceKind::Recording},
        {fifo, SourceKind::Recording},  // not read: reading a FIFO would wait for a writer
        {Fixtures::dataPath("kind-missing"), SourceKind::Recording},
    };
    for (const Case& c : cases) EXPECT_EQ(sourceKindOf(c.path) == SourceKind::Configuration, c.kind == SourceKind::Configuration) << c.path;
}

}  // namespace

// Calls in an order the capture cannot serve are answered at once, with one warning line
// saying why, and leave a working capture working: a second set-up (of either kind) opens
// nothing and returns false while the first goes on delivering; a wait for frames before
// set-up, after one that found no stream, or after the capture thread was stopped
// returns null at once instead of waiting out its timeout.
TEST_F(SetupTest, CallsOutOfOrderAreAnsweredAtOnceWithAReason) {
    GrabberTesting::logQuietly();
    const std::string recording = depthAndColourRecording();
    const std::string configuration = Fixtures::writeConfigPlaying("setup-twice.xml", recording);
    // Shared by both halves of the test. The captures are stopped before it is called, so it
    // counts a finished output.
    const auto warnings = [](ConsoleCapture& capture) {
        return linesStartingWith(capture.outLines(), "[OpenNIGrabber:warning] ");
    };
    // Both set-ups are functions of the grabber, so any pair of kinds can be run through the same
    // checks.
    struct Twice {
        const char* what;
        std::function<bool(OpenNIGrabber&)> first, second;
    };
    const auto byConfiguration = [&](OpenNIGrabber& g) {
        g.configFileName = configuration;
        return g.setup();
    };
    const auto byRecording = [&](OpenNIGrabber& g) { return g.setupWithFile(recording); };
    for (const Twice& twice : {Twice{"setup() twice", byConfiguration, byConfiguration},
                               Twice{"setupWithFile() twice", byRecording, byRecording},
                               Twice{"setupWithFile() after setup()", byConfiguration, byRecording}}) {
        SCOPED_TRACE(twice.what);
        OpenNIGrabber grabber;
        grabber.useTexture = false;
        ASSERT_TRUE(twice.first(grabber));
        // A first frame set has to be there before the second set-up is tried: it proves the
        // capture works, and it means latestFrames() has something to give below.
        ASSERT_TRUE(grabber.waitForFrames(0, std::chrono::seconds(5)));
        // Begun after the first set-up, so that the single warning counted can come only from the
        // refused one.
        ConsoleCapture capture;
        EXPECT_FALSE(twice.second(grabber));
        capture.stop();
        EXPECT_EQ(warnings(capture).size(), 1u) << capture.out();
        EXPECT_NE(capture.out().find("the first set-up goes on"), std::string::npos) << capture.out();
        // The sequence is read after the refused call, so the wait below can be met only by a set
        // that arrives later, not by one delivered before.
        const std::shared_ptr<const FrameSet> before = grabber.latestFrames();
        EXPECT_TRUE(grabber.waitForFrames(before->sequence, std::chrono::seconds(5))) << "frames still come";
        EXPECT_TRUE(grabber.isReady());
    }

    // `prepare` brings the grabber to a state where no frame can come, and `says` is the part of
    // the warning that names that state.
    struct Hopeless {
        const char* what;
        std::function<void(OpenNIGrabber&)> prepare;
        const char* says;
    };
    for (const Hopeless& h :
         {Hopeless{"before set-up", [](OpenNIGrabber&) {}, "nothing is set up yet"},
          Hopeless{"after a set-up that found nothing",
                   [](OpenNIGrabber& g) { g.setupWithFile(Fixtures::dataPath("setup-no-such.oni")); }, "set-up found no stream"},
          Hopeless{"after stopThread()",
                   [&](OpenNIGrabber& g) {
                       g.setupWithFile(recording);
                       g.waitForFrames(0, std::chrono::seconds(5));
                       g.stopThread();
                       g.latestFrames();
                   },
                   "the capture thread is stopped"}}) {
        SCOPED_TRACE(h.what);
        OpenNIGrabber grabber;
        grabber.useTexture = false;
        {
            ConsoleCapture quiet;
            h.prepare(grabber);
        }
        // Null where no set was ever delivered, as before set-up; after stopThread() it may be the
        // last set received.
        const std::shared_ptr<const FrameSet> had = grabber.latestFrames();
        ConsoleCapture capture;
        const auto start = std::chrono::steady_clock::now();
        // Asking for a sequence a million ahead means that a set already held cannot satisfy the
        // call, so the null must come from the grabber seeing that waiting is hopeless. It is
        // asked twice to show that the warning is not repeated.
        EXPECT_FALSE(grabber.waitForFrames(had ? had->sequence + 1000000 : 0, std::chrono::seconds(30)));
        EXPECT_FALSE(grabber.waitForFrames(had ? had->sequence + 1000000 : 0, std::chrono::seconds(30)));
        // Either wait would take 30 seconds if it ran out, so both together ending within 10 shows
        // that neither did.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10)) << "not the timeout";
        capture.stop();
        ASSERT_EQ(warnings(capture).size(), 1u) << "once, however often it is asked: " << capture.out();
        EXPECT_NE(warnings(capture)[0].find(h.says), std::string::npos) << capture.out();
        // Holds for the stopped capture too: it had a live stream, but it is no longer ready once
        // its thread has ended.
        EXPECT_FALSE(grabber.isReady());
    }
}
