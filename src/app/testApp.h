#pragma once
// The viewer: one grabber, its depth image at the top-left corner, its colour image
// right of it and the frame rate in a box at the window's centre. Keys switch on what
// goes beyond that view (help, information, the depth under the pointer, colourings,
// registration, mirror, snapshots, fullscreen, recording, playback control) and off again.
#include "ControlBar.h"
#include "LogNotice.h"
#include "OpenNIGrabber.h"
#include "StatusLine.h"
#include "ViewLayout.h"
#include "WindowMcapRecording.h"
#include "ViewerArguments.h"

#include <ofBaseApp.h>

class testApp : public ofBaseApp {
public:
    testApp() = default;
    // Where the frames come from; the default is the configuration in the data folder.
    explicit testApp(const ViewerArguments& arguments)
        : source(arguments.source), sourcePath(arguments.path), device(arguments.device),
          losslessRecordings(arguments.lossless), mcapRecordings(arguments.mcap), lz4Recordings(arguments.lz4),
          fit(arguments.fit) {}

    void setup() override;
    void update() override;
    void draw() override;
    // Closes a recording c started in MCAP whole (its summary written) as the viewer ends.
    ~testApp() override;

    void windowResized(int w, int h) override;
    void keyPressed(int key) override;
    void keyReleased(int key) override;
    void mouseMoved(int x, int y) override;
    void mouseDragged(int x, int y, int button) override;
    void mousePressed(int x, int y, int button) override;
    void mouseReleased(int x, int y, int button) override;
    void dragEvent(ofDragInfo dragInfo) override;
    void gotMessage(ofMessage message) override;

    OpenNIGrabber grabber;

    // What the keys have switched on; all off in the default view.
    struct Overlays {
        bool help = false;
        bool information = false;
        bool pointer = false;
    };
    const Overlays& overlays() const { return shown; }
    // The line the last key left (empty when none is showing).
    std::string statusText() const;
    // The box's text: the loop's rate; "paused"; "0" once no new frame came for a while.
    std::string frameRateText() const;
    // The box's text in the frame drawn last (the text now may differ already: it reads the clock).
    const std::string& drawnFrameRateText() const { return drawnBoxText; }
    // While no frame comes, the log's last warning or error, shown where the images would
    // be; empty otherwise.
    std::string noticeText() const;
    // The pointer mode's text for the mouse's place now (empty outside the images).
    std::string pointerText();

private:
    std::string drawnBoxText;
    void drawOverlays();
    void changeRainbowRange(int nearStep, int farStep);
    void toggleRegistrationAndSay();
    void toggleMirrorAndSay();
    void toggleRecordingAndSay();
    // The playback keys; false (after saying so) for a live sensor.
    bool playbackKey(int key);
    void sayPlaybackFrame(const std::string& before);
    void drawRecordingIndicator();
    // The window draws when something changed: these ask for the frames that time alone
    // changes (a status line going, the recording clock, the information's rates).
    void askForTimedFrames();
    // Where the images go now, for drawing them and reading the pointer.
    ViewLayout layout() const;
    void drawImages();

    ViewerArguments::Source source = ViewerArguments::Source::DefaultConfiguration;
    std::string sourcePath;
    std::string device;  // of several sensors, the one to open
    bool losslessRecordings = false;  // c records uncompressed (--lossless)
    bool mcapRecordings = false;      // c records MCAP (--mcap)
    bool lz4Recordings = false;       // in lz4 chunks (--lz4)
    // The MCAP recording c started, and where the capture thread hands it each frame set.
    std::shared_ptr<WindowMcapRecording> mcapRecording;
    std::string mcapName;
    std::shared_ptr<McapRecordingSlot> mcapSlot = std::make_shared<McapRecordingSlot>();
    bool recordingNow() const;
    void stopMcapRecording(const char* why);
    std::string openedSensor;         // which sensor is open, for the information lines
    LogNotice notices;                // taken from set-up on
    unsigned long long noticesBeforeTheLastFrame = 0;
    ControlBar controls;              // a tap's buttons, for a screen without a keyboard
    // Whether a frame of each stream has reached the window yet.
    bool depthShown = false;
    bool colourShown = false;

    Overlays shown;
    bool snapshotRequested = false;
    // z: the images scaled to fill the window, keeping their aspect; turned on by itself,
    // once, where the images side by side would reach beyond a small screen's window.
    bool fit = false;
    bool fitDecided = false;
    void fitWhereTheImagesDoNotFit();
    // v: side by side (the default view), depth over colour, one stream alone.
    using View = ViewLayout::View;
    View view = View::SideBySide;
    void nextView();
    int mouseX = -1, mouseY = -1;
    StatusLine status;
    // When the running recording started, and whether one ran at the last update.
    float recordingSince = 0.0f;
    // When the last new depth or colour frame reached the window.
    float lastNewFrameAt = 0.0f;
    static constexpr float kStillAfterSeconds = 1.0f;
    bool wasRecording = false;
};
