#pragma once
// SensorCapture: opens an OpenNI sensor or recording, captures on its own thread, turns
// depth into an RGBA image (grey, histogram or rainbow) and copies colour, hands each
// frame over as a frame set (FrameSet.h) and through the double buffers, records and
// plays recordings. No window, GL or SDL: headless programs use it as it is;
// OpenNIGrabber adds textures, drawing and the point cloud mesh on top.
//
// Threads and the lock. The main thread sets up, calls update() and the accessors, and
// owns the frame set update() took, isFrameNew and the option tables. The capture thread
// owns the metadata records and the back buffers. The back/current pointer pairs,
// hasNewPixels and the newest frame set change only under the thread base's mutex, held
// as a scoped lock for a few assignments (lock()/unlock() stay for callers that read a
// front buffer). The rest is written before the capture thread starts, or is atomic.
#include "CameraIntrinsics.h"
#include "CaptureCounts.h"
#include "DepthColouring.h"
#include "DeviceChoice.h"
#include "FrameSet.h"
#include "RecordingCodec.h"

#include "ofPixels.h"
#include "ofThread.h"

#include <XnCppWrapper.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>

namespace depthview {

class CaptureThreadTasks;
class PlaybackControl;
class StreamRecorder;

class SensorCapture : public ofThread {
public:
    SensorCapture();
    ~SensorCapture() override;

    // -- The library's interface ------------------------------------------------------

    // Opens what `source` names, deciding once, by one rule for every program: empty, the
    // configuration setup() opens; a path (it has a '/' or ends in .oni or .xml) that
    // exists, a configuration or a recording as sourceKindOf() tells (relative: from the
    // working directory); a number, the sensor of that index as listDevices() numbers
    // them, and any other word the sensor of that serial, through the configuration
    // setup() opens. A set-up, once, as setup() and setupWithFile() are; false with one
    // warning line when nothing is live, or when the path does not exist.
    bool open(const std::string& source);
    // The sensor setup() opens where several are plugged in (DeviceChoice.h); set before
    // setup(). By default OpenNI's own choice, the first it finds.
    void chooseDevice(const DeviceChoice& choice);
    // Whether a depth or colour stream is live: what set-up returned, turned false while
    // every live stream has sent no new frame for two seconds (update() says so in a
    // warning, and in a notice when frames come again), and false once the capture
    // thread is stopped. Any thread.
    bool isReady() const;

    // The OpenNI frame IDs of the depth and colour images the last update() took (before
    // the first, of the front buffers; 0 before any frame). They take no lock, so they may
    // be called while holding lock().
    XnUInt32 getDepthFrameID();
    XnUInt32 getRGBFrameID();

    // Frames as values, for programs that take frames rather than textures: the newest
    // frame set, at once (null before the first); or one newer than `afterSequence` (0:
    // any), waiting at most `timeout` for it; null at the timeout and once the capture is
    // shutting down, and at once where no frame can come (before set-up, after a set-up
    // that found no stream, after stopThread()), with one warning line the first time.
    // Frame sets are built from the first call of either, or of update() (until then
    // publishing copies nothing); each costs a copy of the streams that changed, into
    // buffers that are reused once no reader holds them. Any thread.
    std::shared_ptr<const FrameSet> latestFrames();
    std::shared_ptr<const FrameSet> waitForFrames(std::uint64_t afterSequence, std::chrono::milliseconds timeout);
    // The frame set the last update() took: the frame the accessors, the point cloud and
    // the textures show. Null before update() took one. Main thread.
    std::shared_ptr<const FrameSet> shownFrames() const;
    // Called on the capture thread after each frame is published, outside every lock (it
    // may call latestFrames()): for waking a loop that sleeps until something changes, as
    // the viewer's does. Keep it short, the capture waits for it. Any thread; null removes
    // it (a call already under way may still finish).
    void setFramePublishedListener(std::function<void()> listener);
    // Each stream's camera (CameraIntrinsics.h), from the field of view the depth node
    // reports; unknown (known() false) without one. Set by start().
    CameraIntrinsics getDepthIntrinsics() const;
    CameraIntrinsics getColourIntrinsics() const;
    // What the opened sensor says of itself (empty fields where it says nothing).
    DeviceDescription getDeviceDescription() const;
    // Counts since start (CaptureCounts.h).
    using CaptureCounts = depthview::CaptureCounts;
    CaptureCounts getCaptureCounts() const;
    // Whether both a depth and a colour node exist and the depth node can take the
    // colour camera's viewpoint; whether it has it now (asked of OpenNI each time).
    bool supportsRegistration();
    bool isRegistered();

    // Mirror for every stream that offers it; false when none does (nothing changes).
    bool setMirror(bool mirrored);
    bool supportsMirror();
    bool isMirrored();

    // How the depth image is coloured, on the capture thread, from the next frame on:
    // Grey (the default), Histogram or Rainbow over nearDepth..farDepth millimetres.
    void setDepthColouring(DepthColouring colouring);
    DepthColouring getDepthColouring() const;
    void setRainbowRange(int nearDepth, int farDepth);
    int getRainbowNear() const;
    int getRainbowFar() const;
    // Whether the depth image (the colouring above) is made at all; on by default. A
    // program that reads only the raw depth (a ROS node, a recorder, Python) turns it off,
    // from the next frame on: the capture thread then copies the samples only,
    // getDepthPixels() keeps the last image made (blank before any), and frame sets carry
    // an empty `image`. Any thread.
    void setDepthImages(bool made);
    bool makesDepthImages() const;
    // Whether frames go into frame sets only; off by default. A program that takes its
    // frames from frame sets (latestFrames(), waitForFrames(), or the getters after
    // update()) and uploads no texture turns it on: the capture thread then converts each
    // frame straight into the buffers of the set it publishes, one copy a stream, and the
    // double buffers (depthPixels, depthRawPixels, rgbPixels and their pointers) keep what
    // they held. Any thread, from the next frame on.
    void setFrameSetsOnly(bool only);
    bool fillsFrameSetsOnly() const;

    // Each stream's own frame rate, from its frame IDs and timestamps; 0 until measured.
    float getDepthFrameRate() const;
    float getRGBFrameRate() const;
    // A copy of the raw depth (16-bit millimetres, 0 for no reading) of the frame the last
    // update() took, as every getter answers: the one the depth texture shows, even when
    // the capture thread has published newer ones since (latestFrames() has the newest).
    // Before the first update() that took a depth frame, the front raw depth buffer,
    // taken under the lock; empty without a depth stream.
    ofPixels_<unsigned short> copyDepthRawPixels();
    // The same as copyDepthRawPixels(), under the name earlier releases gave it.
    ofPixels_<unsigned short> copyShownDepthRawPixels();

    // Recording: every live stream goes to an OpenNI recording at `path` (relative to the
    // working directory), written by OpenNI's recorder on a thread of its own; capture
    // never waits for the disk. False, with one error line, when nothing is live, a
    // recording is already running, the file exists (nothing is overwritten) or cannot
    // be made. A full disk stops the recording with one error line and leaves a file
    // that plays; capture goes on.
    bool startRecording(const std::string& path, RecordingCodec codec = RecordingCodec::Compressed);
    // Writes what is still queued and closes the file; false when nothing was recording.
    bool stopRecording();
    // Whether frames are being recorded now (false once a full disk stopped it).
    bool isRecording() const;
    using RecordingCounts = depthview::RecordingCounts;
    // Frames written so far by the current recording, or by the last one.
    RecordingCounts getRecordingCounts() const;

    // Playback control, for a capture that plays a recording (application's thread).
    // Each returns whether it was done; a live sensor, or a request out of range, gets
    // false and nothing changes. Frames are numbered from 1 as OpenNI's player counts them.
    bool isPlayingRecording() const;
    bool setPaused(bool paused);
    bool isPaused() const;
    // Moves by `frames` (negative: back) while paused, and shows that frame.
    bool stepFrames(int frames);
    bool seekToFrame(XnUInt32 frame);
    // 1 is the recorded speed; from 1/16 to 16.
    bool setPlaybackSpeed(double speed);
    double getPlaybackSpeed() const;
    // With looping off, playback stops at the last frame (isFrameNew stays false) and
    // can still be stepped or sought from there. On by default.
    bool setLooping(bool looping);
    bool isLooping() const;
    // The frame shown and the recording's length (of the depth stream, or of colour
    // where there is no depth); 0 for a live sensor.
    XnUInt32 getPlaybackFrame() const;
    XnUInt32 getPlaybackFrameCount() const;

    // -- The grabber's long-standing interface ---------------------------------------
    // The records, operations and fields below are what programs written for
    // OpenNIGrabber call and read: they keep these names, and the fields this order. A
    // program that takes frame sets needs only the calls above.

    // A table of names.
    struct DeviceStringProperty {
        int count = 0;
        std::string values[20];
    };
    // Numeric choices; valueNames is indexed by the value itself.
    struct DeviceParameter {
        int count = 0;
        XnUInt32 values[20] = {};
        std::string valueNames[20];
    };

    // Module name of every log line the capture writes.
    static const std::string logName;

    // Set-up, once, on the main thread; both end by calling start(). They return true
    // when at least one depth or colour stream is live; otherwise one warning line has
    // said what failed and what to do. A second call of either opens nothing and
    // returns false, with one warning line; the first set-up goes on as it was.
    bool setup();
    bool setupWithFile(std::string recording);
    void createGenerators();
    static void XN_CALLBACK_TYPE onErrorStateChanged(XnStatus errorState, void* cookie);

    void start();
    void initConstants();

    // Capture thread.
    void threadedFunction() override;
    void readFrame();

    // Main thread, once per frame: takes the newest published frame, if there is one.
    void update();

    // The images of the frame the last update() took (before the first, the front
    // buffers). An absent stream answers an empty buffer. Stable until the next update().
    ofPixels_<unsigned char>& getDepthPixels();
    ofPixels_<unsigned char>& getRGBPixels();
    ofPixels_<unsigned char>& getCurrentRGBPixels();

    // Raw depth at (x, y) of the frame the last update() took (before the first, of the
    // front raw buffer); 0 (no reading) outside the map or without a depth stream.
    float getDistanceAt(int x, int y);

    void allocateDepthBuffers();
    void allocateDepthRawBuffers();
    void allocateRGBBuffers();
    // Fill the back buffers from the current metadata; true when they now hold its frame.
    bool generateDepthPixels();
    bool generateImagePixels();

    void toggleRegistration();
    void registerDepthToImage();
    void unregisterDepthToImage();

    // State, in declaration order. width x height is the depth frame's full size (a
    // cropped map is placed inside it); rgbWidth x rgbHeight the colour frame's.
    int width;
    int height;
    int rgbWidth;
    int rgbHeight;
    xn::ScriptNode scriptNode;
    xn::Context context;
    xn::DepthGenerator depthGenerator;
    xn::ImageGenerator imageGenerator;
    xn::IRGenerator irGenerator;
    xn::Player player;
    xn::Device device;
    xn::ProductionNode* primaryNode;
    xn::DepthMetaData depthMetaData;
    xn::ImageMetaData imageMetaData;
    xn::IRMetaData irMetaData;
    std::atomic<bool> isShuttingDown;
    bool isFrameNew;
    // Which streams the frame taken by the last update() changed.
    bool isDepthFrameNew = false;
    bool isRGBFrameNew = false;
    std::string configFileName;
    DeviceStringProperty primaryStreamOptions;
    DeviceParameter registrationOptions;
    DeviceParameter resolutionOptions;
    bool usingDepth;
    bool usingImage;
    bool usingIR;
    bool usingPlayer;
    bool usingRawDepth;
    ofPixels_<unsigned char> depthPixels[2];
    ofPixels_<unsigned char>* backDepthPixels;
    ofPixels_<unsigned char>* currentDepthPixels;
    float maxDepth;
    ofPixels_<unsigned short> depthRawPixels[2];
    ofPixels_<unsigned short>* backDepthRawPixels;
    ofPixels_<unsigned short>* currentDepthRawPixels;
    ofPixels_<unsigned char> rgbPixels[2];
    ofPixels_<unsigned char>* backRGBPixels;
    ofPixels_<unsigned char>* currentRGBPixels;
    bool hasNewPixels;
    // Whether frames go to textures as well; start() turns it off (with one notice)
    // where the thread has no GL context, as in a program without a window.
    bool useTexture;

protected:
    // The end of a capture cycle that brought a new frame: exchanges the back and front
    // pointers of the streams that changed and raises hasNewPixels, all under the lock.
    // Capture thread only.
    void publishFrame(bool depthChanged, bool colourChanged);
    // Stops the capture thread and lets OpenNI go; idempotent. A subclass that draws
    // calls it first in its destructor, so nothing of it is gone while capture runs.
    void shutDown();

    // What a subclass that draws adds (main thread; the capture thread never calls
    // them). Whether it draws at all (the capture alone never does, so it says nothing of
    // GL), and whether this thread can hold textures (no: nothing is drawn here).
    virtual bool draws() const;
    virtual bool texturesAvailable() const;
    // After start() allocated the buffers, before the capture thread runs.
    virtual void prepareForDrawing();
    // Inside update(), under the lock, when a published frame is taken: the front buffers
    // (and the colour's RGBA copy) hold the frame update() takes, and `depthChanged`,
    // `colourChanged` say which streams it changed.
    virtual void takeForDrawing(bool depthChanged, bool colourChanged);
    // The colour image again with alpha, for a texture (GL uploads four channels far
    // faster than three); kept, as a pair exchanged with the colour pair, only with
    // useTexture. Null without.
    const ofPixels_<unsigned char>* frontRGBAPixels() const;

private:
    void exchangeBuffers(bool depthChanged, bool colourChanged);
    ofPixels_<unsigned char>& frontOrEmpty(ofPixels_<unsigned char>* front);
    bool canRegister();
    bool hasLiveStream() const;
    void readFrameSizes();
    XnStatus openConfiguration(const std::string& path, const std::string& text, xn::EnumerationErrors& errors,
                               std::string& problem);

    // The set-up's own state: the sensor asked for, the error-state callback, the stage.
    struct Session;
    std::unique_ptr<Session> session;
    bool refusedSecondSetup();
    // Capture thread only: what has come from OpenNI since the last publish.
    struct Cycle;
    std::unique_ptr<Cycle> cycle;
    void publishArrived();
    void takeFrames();
    // What the capture thread hands to update() and to frame-set readers.
    struct HandOff;
    std::unique_ptr<HandOff> handOff;
    CameraIntrinsics depthIntrinsics, colourIntrinsics;  // written by start(), before the capture thread
    void releaseFrameSetWaiters();
    std::shared_ptr<const FrameSet> makeFrameSet(bool depthChanged, bool colourChanged);
    std::shared_ptr<const FrameSet> frameSetOfFront();
    // Written by the capture thread, read by anyone.
    std::atomic<unsigned long long> depthConversions{0}, colourConversions{0}, framesPublished{0};

    // The conversions and measures the capture thread uses (grey, the other colourings,
    // colour formats, each stream's rate); their types stay inside the library.
    struct Converters;
    std::unique_ptr<Converters> converters;
    // Each live stream's last frame; see isReady().
    struct Watches;
    std::unique_ptr<Watches> watches;
    void checkStreamsDeliver();
    // The running recording, if any: set and cleared by the application's thread, read
    // by the capture thread, under the lock. Its counts are kept when it closes.
    std::shared_ptr<depthview::StreamRecorder> recorder;
    RecordingCounts lastRecordingCounts;
    std::shared_ptr<depthview::StreamRecorder> currentRecorder() const;
    std::unique_ptr<depthview::PlaybackControl> playback;
    // Work that must come between two of the capture thread's OpenNI waits.
    std::unique_ptr<depthview::CaptureThreadTasks> captureTasks;
    std::string configurationPath() const;
    const char* whyNoFrameWillCome() const;
    // Set by the application's thread, read by the capture thread.
    std::atomic<int> depthColouring{static_cast<int>(DepthColouring::Grey)};
    std::atomic<int> rainbowNear{500}, rainbowFar{4500};
    std::atomic<bool> depthImagesMade{true};
    std::atomic<bool> frameSetsOnly{false};
    std::atomic<float> depthFrameRate{0.0f}, rgbFrameRate{0.0f};
    // Answered by the accessors of an absent stream; never written.
    ofPixels_<unsigned char> emptyPixels;
};

}  // namespace depthview

// The names as programs have always used them; a program that defines
// DEPTHVIEW_NO_GLOBAL_NAMES before its includes keeps them to depthview::.
#ifndef DEPTHVIEW_NO_GLOBAL_NAMES
using depthview::SensorCapture;
#endif
