/*
 * Gives an application one class to derive from, with empty handlers for its life cycle, input and
 * window events, and for sound in both directions. The sound handlers form chains: the
 * five-argument call drops the device and tick count and passes on to the three-argument one,
 * which calls the older-style name. Overriding any link therefore receives the sound, and stops it
 * going further unless the override passes it on.
 */
#pragma once
// Application base classes: every handler has a default that does nothing.
#include <string>
#include <vector>

struct ofDragInfo {
    std::vector<std::string> files;
    float x = 0, y = 0;
};

struct ofMessage {
    std::string message;
};

class ofBaseSoundInput {
public:
    virtual ~ofBaseSoundInput() = default;
    virtual void audioIn(float* input, int bufferSize, int nChannels, int deviceID, unsigned long long tickCount) {
        (void)deviceID;
        (void)tickCount;
        audioIn(input, bufferSize, nChannels);
    }
    virtual void audioIn(float* input, int bufferSize, int nChannels) { audioReceived(input, bufferSize, nChannels); }
    virtual void audioReceived(float*, int, int) {}
};

class ofBaseSoundOutput {
public:
    virtual ~ofBaseSoundOutput() = default;
    virtual void audioOut(float* output, int bufferSize, int nChannels, int deviceID, unsigned long long tickCount) {
        (void)deviceID;
        (void)tickCount;
        audioOut(output, bufferSize, nChannels);
    }
    virtual void audioOut(float* output, int bufferSize, int nChannels) { audioRequested(output, bufferSize, nChannels); }
    virtual void audioRequested(float*, int, int) {}
};

class ofBaseApp : public ofBaseSoundInput, public ofBaseSoundOutput {
public:
    // Both sound bases have virtual destructors, so an application may be deleted through a
    // pointer to either.
    ~ofBaseApp() override = default;

    virtual void setup() {}
    virtual void update() {}
    virtual void draw() {}
    virtual void exit() {}

    virtual void windowResized(int, int) {}
    virtual void keyPressed(int) {}
    virtual void keyReleased(int) {}
    virtual void mouseMoved(int, int) {}
    virtual void mouseDragged(int, int, int) {}
    virtual void mousePressed(int, int, int) {}
    // The two mouseReleased overloads are independent: neither calls the other.
    virtual void mouseReleased() {}
    virtual void mouseReleased(int, int, int) {}
    virtual void dragEvent(ofDragInfo) {}
    virtual void gotMessage(ofMessage) {}
    virtual void windowEntry(int) {}
};
