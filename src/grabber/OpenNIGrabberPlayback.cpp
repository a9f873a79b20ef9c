// The grabber's playback controls; PlaybackControl carries them out on the capture thread.
#include "OpenNIGrabber.h"

#include "PlaybackControl.h"

using Action = PlaybackControl::Action;

bool OpenNIGrabber::isPlayingRecording() const { return playback->isAttached(); }

// Pausing and resuming are two separate actions, so asking twice for the same state sends the same
// request and does not toggle.
bool OpenNIGrabber::setPaused(bool paused) { return playback->request(paused ? Action::Pause : Action::Resume); }

bool OpenNIGrabber::isPaused() const { return playback->isPaused(); }

bool OpenNIGrabber::stepFrames(int frames) { return playback->request(Action::Step, frames); }

// The frame number travels in the argument that stepFrames() uses for its count; the action
// decides how it is read.
bool OpenNIGrabber::seekToFrame(XnUInt32 frame) { return playback->request(Action::Seek, static_cast<long>(frame)); }

bool OpenNIGrabber::setPlaybackSpeed(double speed) { return playback->request(Action::Speed, 0, speed); }

// 0.0 stands for no recording attached, whatever speed the control holds.
double OpenNIGrabber::getPlaybackSpeed() const { return playback->isAttached() ? playback->getSpeed() : 0.0; }

// The flag travels as a number, 1 for on and 0 for off.
bool OpenNIGrabber::setLooping(bool looping) { return playback->request(Action::Loop, looping ? 1 : 0); }

bool OpenNIGrabber::isLooping() const { return playback->isAttached() && playback->isLooping(); }

XnUInt32 OpenNIGrabber::getPlaybackFrame() const { return playback->getFrame(); }

XnUInt32 OpenNIGrabber::getPlaybackFrameCount() const { return playback->getFrameCount(); }
