/*
 * Checks the logger through the text it leaves on stdout and stderr: the line format, the choice
 * of stream, the filtering by global and module level, and whole lines from concurrent threads.
 * Each test captures the console first, logs, and then compares what was captured. The global
 * level is shared by the whole process, so the fixture puts it back to notice around each test.
 */
#include "ConsoleCapture.h"

#include <ofLog.h>

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

class LoggerTest : public ::testing::Test {
protected:
    void SetUp() override { ofSetLogLevel(OF_LOG_NOTICE); }
    void TearDown() override { ofSetLogLevel(OF_LOG_NOTICE); }
};

// One message and the exact text expected on each stream; an empty string means that the stream
// must stay silent.
struct LogCase {
    ofLogLevel level;
    const char* module;
    const char* expectedOut;
    const char* expectedErr;
};

// Picks the logging class for a level, so that the tests can be driven by tables. Any level
// without a case of its own is logged as a fatal error.
void logAt(ofLogLevel level, const std::string& module, const std::string& text) {
    switch (level) {
        case OF_LOG_VERBOSE: ofLogVerbose(module) << text; break;
        case OF_LOG_NOTICE: ofLogNotice(module) << text; break;
        case OF_LOG_WARNING: ofLogWarning(module) << text; break;
        case OF_LOG_ERROR: ofLogError(module) << text; break;
        default: ofLogFatalError(module) << text; break;
    }
}

// Warnings still go to stdout; only errors and fatal errors go to stderr. The module name "OF" is
// left out of the prefix, giving "[error] hi" rather than "[OF:error] hi".
TEST_F(LoggerTest, FormatsEachLevelAndRoutesItToItsStream) {
    ofSetLogLevel(OF_LOG_VERBOSE);
    const LogCase cases[] = {
        {OF_LOG_VERBOSE, "Grab", "[Grab:verbose] hi\n", ""},
        {OF_LOG_NOTICE, "Grab", "[Grab:notice] hi\n", ""},
        {OF_LOG_WARNING, "Grab", "[Grab:warning] hi\n", ""},
        {OF_LOG_ERROR, "Grab", "", "[Grab:error] hi\n"},
        {OF_LOG_FATAL_ERROR, "Grab", "", "[Grab:fatal error] hi\n"},
        {OF_LOG_VERBOSE, "OF", "[verbose] hi\n", ""},
        {OF_LOG_ERROR, "OF", "", "[error] hi\n"},
    };
    for (const LogCase& c : cases) {
        ConsoleCapture capture;
        logAt(c.level, c.module, "hi");
        EXPECT_EQ(capture.out(), c.expectedOut) << c.module << " " << c.level;
        EXPECT_EQ(capture.err(), c.expectedErr) << c.module << " " << c.level;
    }
}

// A module's own level replaces the global one in both directions: it lets a verbose message
// through under a global notice, and holds a notice back under a global verbose. With no module
// level, a silent global level drops even fatal errors.
TEST_F(LoggerTest, ModuleLevelTakesPrecedenceOverTheGlobalOne) {
    struct Case {
        ofLogLevel global;
        bool moduleSet;
        ofLogLevel moduleLevel;
        ofLogLevel messageLevel;
        bool printed;
    };
    const Case cases[] = {
        {OF_LOG_NOTICE, false, OF_LOG_VERBOSE, OF_LOG_VERBOSE, false},  // global starts at notice
        {OF_LOG_NOTICE, false, OF_LOG_VERBOSE, OF_LOG_NOTICE, true},
        {OF_LOG_NOTICE, true, OF_LOG_VERBOSE, OF_LOG_VERBOSE, true},
        {OF_LOG_VERBOSE, true, OF_LOG_WARNING, OF_LOG_NOTICE, false},
        {OF_LOG_VERBOSE, true, OF_LOG_WARNING, OF_LOG_WARNING, true},
        {OF_LOG_SILENT, false, OF_LOG_VERBOSE, OF_LOG_FATAL_ERROR, false},
    };
    int index = 0;
    for (const Case& c : cases) {
        // A new name for each case, because a module's level stays set and the fixture resets only
        // the global one.
        const std::string module = "PrecedenceCase" + std::to_string(index++);
        ofSetLogLevel(c.global);
        if (c.moduleSet) ofSetLogLevel(module, c.moduleLevel);
        ConsoleCapture capture;
        logAt(c.messageLevel, module, "x");
        const bool printed = !capture.out().empty() || !capture.err().empty();
        EXPECT_EQ(printed, c.printed) << module;
    }
}

// A module with no level of its own reports the global level.
TEST_F(LoggerTest, StartsAtNoticeGlobally) { EXPECT_EQ(ofGetLogLevel("NeverSetModule"), OF_LOG_NOTICE); }

// No separators are added between pieces: true, a space, false, 3 and 2.5 come out as "1 032.5".
// The std::endl becomes part of the message and the logger still adds its own newline, hence the
// blank line.
TEST_F(LoggerTest, PiecesFollowEachOtherBoolsAreDigitsAndEndlStaysInside) {
    ConsoleCapture capture;
    ofLogNotice("M") << "allocate" << true << " " << false << 3 << 2.5f;
    ofLogNotice("M") << "DEPTH IS NULL" << std::endl;
    EXPECT_EQ(capture.out(), "[M:notice] allocate1 032.5\n[M:notice] DEPTH IS NULL\n\n");
}

// Four threads with 200 messages each make 800 lines. Messages that mixed would break the count, a
// line's start or its end; the order between threads is left open.
TEST_F(LoggerTest, MessagesFromManyThreadsStayWholeLines) {
    ConsoleCapture capture;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([t] {
            for (int i = 0; i < 200; ++i) ofLogNotice("T") << "thread " << t << " piece " << i << " end";
        });
    }
    for (auto& thread : threads) thread.join();
    const auto lines = capture.outLines();
    ASSERT_EQ(lines.size(), 800u);
    for (const auto& line : lines) {
        EXPECT_EQ(line.rfind("[T:notice] thread ", 0), 0u) << line;
        EXPECT_EQ(line.substr(line.size() - 4), " end") << line;
    }
}

}  // namespace
