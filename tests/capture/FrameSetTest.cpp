// Frames as values, on a recording whose every frame says which it is (depth 1000 + n,
// colour n, for frame n), played fast: every frame set's pixels are its frame IDs', a
// waiting reader gets newer sets in order and nothing at its timeout or at shutdown, and
// the specified getters may be called under lock() and agree with the pixels read there.
#include "ConsoleCapture.h"
#include "Fixtures.h"
#include "GrabberTesting.h"
#include "conversion/DepthGreyConverter.h"

#include <ofLog.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <chrono>
#include <thread>

namespace {

constexpr int kFrames = 60;

std::string numberedRecording() {
    static const std::string path = [] {
        RecordingSpec spec;
        spec.frameCount = kFrames;
        spec.depth.width = spec.image.width = 160;
        spec.depth.height = spec.image.height = 120;
        spec.depthFrame = [](int frame, std::vector<XnDepthPixel>& depth) {
            std::fill(depth.begin(), depth.end(), static_cast<XnDepthPixel>(1000 + frame + 1));
        };
        spec.imageFrame = [](int frame, std::vector<XnUInt8>& image) {
            std::fill(image.begin(), image.end(), static_cast<XnUInt8>(frame + 1));
        };
        return Fixtures::writeRecording("frame-sets-numbered.oni", spec);
    }();
    return path;
}

class FrameSetTest : public ::testing::Test {
protected:
    void SetUp() override {
        GrabberTesting::logQuietly();
        grabber.useTexture = false;
        ConsoleCapture quiet;
        ASSERT_TRUE(grabber.setupWithFile(numberedRecording()));
    }
    OpenNIGrabber grabber;
};

// A player numbers frames as it plays them, so frame ID n is the recording's frame n.
bool consistent(const FrameSet& frames) {
    const bool depth = !frames.depth || (frames.depth->millimetres[0] == 1000 + frames.depth->frameId &&
                                         frames.depth->millimetres[frames.depth->millimetres.size() - 1] ==
                                             1000 + frames.depth->frameId);
    const bool colour = !frames.colour || frames.colour->rgb[0] == frames.colour->frameId;
    return depth && colour && frames.playbackFrame == (frames.depth ? frames.depth->frameId : 0);
}

// At 16 times the recorded speed, read as fast as can be: through the frame sets, and
// through the specified getters under the grabber's lock. Not one read disagrees.
TEST_F(FrameSetTest, EveryReadOfAFrameMatchesItsID) {
    ASSERT_TRUE(grabber.setPlaybackSpeed(16.0));
    long long reads = 0, mismatches = 0, lockedReads = 0, lockedMismatches = 0;
    std::uint64_t lastSequence = 0;
    int newSets = 0;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while ((reads < 1000000 || newSets < 100) && std::chrono::steady_clock::now() < end) {
        const std::shared_ptr<const FrameSet> frames = grabber.latestFrames();
        if (!frames) continue;
        ++reads;
        mismatches += !consistent(*frames);
        newSets += frames->sequence != lastSequence;
        lastSequence = frames->sequence;
        if (reads % 8 == 0) {
            grabber.lock();
            const XnUInt32 id = grabber.getDepthFrameID();  // does not wait for the lock it is under
            const unsigned short sample = (*grabber.currentDepthRawPixels)[0];
            grabber.unlock();
            ++lockedReads;
            lockedMismatches += id != 0 && sample != 1000 + id;
        }
    }
    EXPECT_GE(reads, 1000000);
    EXPECT_GE(newSets, 100) << "frame sets kept coming";
    EXPECT_EQ(mismatches, 0) << "of " << reads << " frame-set reads";
    EXPECT_EQ(lockedMismatches, 0) << "of " << lockedReads << " reads under the lock";
}

// Without depth images the sets carry the samples alone, exact, and the conversion counts
// go on; turned on again, the next frames carry their grey picture once more.
TEST_F(FrameSetTest, DepthImagesOnlyWhenAskedFor) {
    EXPECT_TRUE(grabber.makesDepthImages()) << "on by default";
    const auto nextDepth = [this](std::uint64_t& after) {
        std::shared_ptr<const FrameSet> frames;
        for (int i = 0; i < 100; ++i) {
            frames = grabber.waitForFrames(after, std::chrono::seconds(5));
            if (!frames) break;
            after = frames->sequence;
            if (frames->depth) break;
        }
        return frames;
    };
    std::uint64_t after = 0;
    grabber.setDepthImages(false);
    // A set made before the switch reached the capture thread may still have an image.
    std::shared_ptr<const FrameSet> frames;
    for (int i = 0; i < 10 && (frames = nextDepth(after)) && frames->depth->image.isAllocated(); ++i) {
    }
    ASSERT_TRUE(frames && frames->depth);
    EXPECT_FALSE(frames->depth->image.isAllocated()) << "no grey picture made";
    EXPECT_TRUE(consistent(*frames)) << "the samples, exact";
    const unsigned long long converted = grabber.getCaptureCounts().depthConversions;
    ASSERT_TRUE(nextDepth(after));
    EXPECT_GT(grabber.getCaptureCounts().depthConversions, converted);
    grabber.setDepthImages(true);
    for (int i = 0; i < 10 && (frames = nextDepth(after)) && !frames->depth->image.isAllocated(); ++i) {
    }
    ASSERT_TRUE(frames && frames->depth);
    ASSERT_TRUE(frames->depth->image.isAllocated());
    const unsigned char grey = depthview::DepthGreyConverter::literalGrey(static_cast<std::uint16_t>(1000 + frames->depth->frameId),
                                                               grabber.maxDepth);
    EXPECT_EQ(frames->depth->image[0], grey) << "the grey of its own samples";
    EXPECT_EQ(frames->depth->image[3], 255);
}

// Frames converted straight into the sets' buffers: every set read at speed is its own
// frame's, in grey and colour too, the pairs keep what they held, the getters answer
// from the set update() took, and turned off the pairs are filled again.
TEST_F(FrameSetTest, FrameSetsOnlyFillsTheSetsAndLeavesThePairsAsTheyWere) {
    ASSERT_TRUE(grabber.setPlaybackSpeed(16.0));
    grabber.setFrameSetsOnly(true);
    EXPECT_TRUE(grabber.fillsFrameSetsOnly());
    std::uint64_t after = 0;
    // Past any frame put together before the switch.
    for (int i = 0; i < 5; ++i) {
        const std::shared_ptr<const FrameSet> frames = grabber.waitForFrames(after, std::chrono::seconds(5));
        ASSERT_TRUE(frames);
        after = frames->sequence;
    }
    grabber.lock();
    const ofPixels_<unsigned short>* rawFront = grabber.currentDepthRawPixels;
    const ofPixels_<unsigned char>* rgbFront = grabber.currentRGBPixels;
    const unsigned short rawSample = (*rawFront)[0];
    const unsigned char rgbSample = (*rgbFront)[0];
    grabber.unlock();
    std::vector<std::shared_ptr<const FrameSet>> kept;  // readers that hold on keep their frames' pixels
    int sets = 0, withDepth = 0, withColour = 0, inconsistent = 0, greyWrong = 0;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (sets < 150 && std::chrono::steady_clock::now() < end) {
        const std::shared_ptr<const FrameSet> frames = grabber.waitForFrames(after, std::chrono::seconds(5));
        ASSERT_TRUE(frames);
        after = frames->sequence;
        ++sets;
        inconsistent += !consistent(*frames);
        if (frames->depth) {
            ++withDepth;
            const DepthFrame& depth = *frames->depth;
            greyWrong += !depth.image.isAllocated() ||
                         depth.image[0] != depthview::DepthGreyConverter::literalGrey(
                                               static_cast<std::uint16_t>(1000 + depth.frameId), grabber.maxDepth);
        }
        withColour += frames->colour != nullptr;
        if (sets % 10 == 0) kept.push_back(frames);
        grabber.update();
        const std::shared_ptr<const FrameSet> shown = grabber.shownFrames();
        if (shown && shown->depth) {
            EXPECT_EQ(grabber.getDistanceAt(0, 0), 1000.0f + shown->depth->frameId);
        }
    }
    EXPECT_EQ(sets, 150);
    EXPECT_EQ(inconsistent, 0) << "of " << sets;
    EXPECT_EQ(greyWrong, 0) << "of " << withDepth << " depth frames";
    EXPECT_GT(withDepth, 100);
    EXPECT_GT(withColour, 100);
    for (const auto& frames : kept) EXPECT_TRUE(consistent(*frames)) << "set " << frames->sequence << ", held";
    grabber.lock();
    EXPECT_EQ(grabber.currentDepthRawPixels, rawFront);
    EXPECT_EQ(grabber.currentRGBPixels, rgbFront);
    EXPECT_EQ((*rawFront)[0], rawSample) << "the pairs are not written";
    EXPECT_EQ((*rgbFront)[0], rgbSample);
    grabber.unlock();

    grabber.setFrameSetsOnly(false);
    bool pairsMoved = false;
    for (int i = 0; i < 100 && !pairsMoved; ++i) {
        const std::shared_ptr<const FrameSet> frames = grabber.waitForFrames(after, std::chrono::seconds(5));
        ASSERT_TRUE(frames);
        after = frames->sequence;
        grabber.lock();
        pairsMoved = grabber.currentDepthRawPixels != rawFront && (*grabber.currentDepthRawPixels)[0] != rawSample;
        grabber.unlock();
    }
    EXPECT_TRUE(pairsMoved) << "filled again once turned off";
}

// The frame-published listener hears every frame published, on the capture thread and
// outside its locks: it may take the newest set there, and that set is the frame just
// published. Removed, it hears nothing more.
TEST_F(FrameSetTest, TheListenerHearsEachPublishedFrameAndMayTakeItThere) {
    std::atomic<long long> heard{0}, sequenceSteps{0};
    std::atomic<std::uint64_t> lastSequence{0};
    grabber.latestFrames();  // frame sets from here on
    const unsigned long long publishedBefore = grabber.getCaptureCounts().framesPublished;
    grabber.setFramePublishedListener([&] {
        const std::shared_ptr<const FrameSet> frames = grabber.latestFrames();
        if (frames && frames->sequence > lastSequence) {
            ++sequenceSteps;
            lastSequence = frames->sequence;
        }
        ++heard;
    });
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (heard < 40 && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    grabber.setFramePublishedListener(nullptr);
    const long long atRemoval = heard;
    const unsigned long long published = grabber.getCaptureCounts().framesPublished - publishedBefore;
    EXPECT_GE(atRemoval, 40);
    // The counts are read a moment apart from the calls: one frame either way.
    EXPECT_NEAR(static_cast<double>(atRemoval), static_cast<double>(published), 1.0);
    EXPECT_EQ(sequenceSteps.load(), atRemoval) << "each call found the set it was called for";
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_LE(heard - atRemoval, 1) << "calls after the listener was removed";
}

// A reader that waits gets each time a set newer than the one it had, in order; the
// sequence tells it how many it missed.
TEST_F(FrameSetTest, WaitingGivesNewerSetsInOrder) {
    std::uint64_t had = 0;
    XnUInt32 lastDepth = 0;
    int sets = 0, backwards = 0;
    while (sets < 60) {
        const std::shared_ptr<const FrameSet> frames = grabber.waitForFrames(had, std::chrono::seconds(5));
        ASSERT_TRUE(frames) << "a new set within 5 s";
        EXPECT_GT(frames->sequence, had);
        EXPECT_TRUE(consistent(*frames));
        // Frame IDs rise, but where the recording loops back to its first frame.
        if (frames->depth && frames->depth->frameId < lastDepth) ++backwards;
        if (frames->depth) lastDepth = frames->depth->frameId;
        if (sets % 10 == 9) std::this_thread::sleep_for(std::chrono::milliseconds(150));  // falls behind
        had = frames->sequence;
        ++sets;
    }
    EXPECT_LE(backwards, 1) << "60 sets of a 60-frame loop pass its start at most once";
}

// Nothing new while paused: the wait ends empty at its timeout. A wait in progress when
// the grabber goes ends empty at once.
TEST_F(FrameSetTest, AWaitEndsEmptyAtItsTimeoutAndAtShutdown) {
    ASSERT_TRUE(grabber.waitForFrames(0, std::chrono::seconds(5)));
    ASSERT_TRUE(grabber.setPaused(true));
    const std::shared_ptr<const FrameSet> last = grabber.latestFrames();
    ASSERT_TRUE(last);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(grabber.waitForFrames(last->sequence, std::chrono::milliseconds(200)));
    const auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_GE(waited, std::chrono::milliseconds(190));

    auto going = std::make_unique<OpenNIGrabber>();
    going->useTexture = false;
    {
        ConsoleCapture quiet;
        ASSERT_TRUE(going->setupWithFile(numberedRecording()));
    }
    ASSERT_TRUE(going->setPaused(true));
    const std::shared_ptr<const FrameSet> before = going->latestFrames();
    std::atomic<bool> returnedEmpty{false};
    std::atomic<bool> returned{false};
    OpenNIGrabber* const waitingOn = going.get();  // the thread must not read the pointer reset() writes
    std::thread waiter([&] {
        returnedEmpty = !waitingOn->waitForFrames(before ? before->sequence : 0, std::chrono::seconds(60));
        returned = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const auto destroying = std::chrono::steady_clock::now();
    GrabberTesting::logQuietly();
    ofSetLogLevel(OpenNIGrabber::logName, OF_LOG_WARNING);  // its last verbose line; nothing else is captured here
    going.reset();
    waiter.join();
    EXPECT_TRUE(returned);
    EXPECT_TRUE(returnedEmpty);
    EXPECT_LT(std::chrono::steady_clock::now() - destroying, std::chrono::seconds(10)) << "the wait ends with the grabber";
}

// The specified getters, read between update() calls as an application reads them, at 16
// times the recorded speed: the IDs, the pixels, the distances, the raw depth (both
// copies) and the point cloud all belong to the frame update() took, whatever the capture
// thread has published since.
TEST_F(FrameSetTest, EveryGetterAnswersForTheFrameUpdateTook) {
    ASSERT_TRUE(grabber.setPlaybackSpeed(16.0));
    long long reads = 0, mismatches = 0, takes = 0;
    // A bound only a capture that stopped delivering reaches: an emulated Pi needs about
    // 25 s for the reads that take a PC two.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(150);
    while ((reads < 1000000 || takes < 100) && std::chrono::steady_clock::now() < end) {
        grabber.update();
        if (!grabber.isFrameNew) continue;
        ++takes;
        const XnUInt32 depthId = grabber.getDepthFrameID();
        const XnUInt32 colourId = grabber.getRGBFrameID();
        const float z = grabber.getPointCloud().getVertices()[0].z;
        const ofPixels_<unsigned short> shown = grabber.copyShownDepthRawPixels();
        mismatches += depthId != 0 && (shown[0] != 1000 + depthId || z != (1000 + depthId) / grabber.maxDepth);
        for (int i = 0; i < 10000; ++i, ++reads) {
            const XnUInt32 id = grabber.getDepthFrameID();
            const float distance = grabber.getDistanceAt(i % 160, (i / 160) % 120);
            const unsigned char colour = grabber.getRGBPixels()[static_cast<std::size_t>(i) * 3 % (160 * 120 * 3)];
            mismatches += id != depthId || (id != 0 && distance != 1000.0f + id) ||
                          (colourId != 0 && (grabber.getRGBFrameID() != colourId || colour != colourId));
            if (i % 100 == 0 && depthId != 0) {
                const ofPixels_<unsigned short> raw = grabber.copyDepthRawPixels();
                mismatches += raw.size() == 0 || raw[raw.size() - 1] != 1000 + depthId;
            }
        }
    }
    EXPECT_GE(reads, 1000000);
    EXPECT_GE(takes, 100) << "frames kept coming";
    EXPECT_EQ(mismatches, 0) << "of " << reads << " reads through the getters over " << takes << " frames";
}

// Every getter returns while its caller holds lock(), before the first update() (when
// they answer from the front buffers) and after it. A getter that waited for the lock it
// is under would never return: the calls run on a thread of their own, given 10 s.
TEST_F(FrameSetTest, GettersCalledUnderLockReturn) {
    ASSERT_TRUE(grabber.waitForFrames(0, std::chrono::seconds(5)));
    for (bool updated : {false, true}) {
        SCOPED_TRACE(updated ? "after update()" : "before any update()");
        if (updated) grabber.update();
        std::atomic<bool> done{false};
        std::thread caller([&] {
            grabber.lock();
            grabber.getDepthFrameID();
            grabber.getRGBFrameID();
            grabber.getDepthPixels();
            grabber.getRGBPixels();
            grabber.getCurrentRGBPixels();
            grabber.getDistanceAt(10, 10);
            grabber.copyDepthRawPixels();
            grabber.copyShownDepthRawPixels();
            grabber.getPointCloud();
            grabber.latestFrames();
            grabber.isRecording();
            grabber.getRecordingCounts();
            grabber.getCaptureCounts();
            grabber.unlock();
            done = true;
        });
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!done && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        if (!done) {
            std::fprintf(stderr, "a getter called under lock() did not return in 10 s\n");
            std::abort();  // the caller cannot be joined: fail rather than hang
        }
        caller.join();
    }
}

}  // namespace
