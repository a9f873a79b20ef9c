// The grabber's playback controls; PlaybackControl carries them out on the capture thread.
#include "SensorCapture.h"

#include "playback/PlaybackControl.h"

using depthview::PlaybackControl;
using Action = PlaybackControl::Action;

bool SensorCapture::isPlayingRecording() const { return playback->isAttached(); }

// Blocks until the capture thread answers or the wait runs out. Pausing also publishes the frame
// that had already arrived, so picture and position agree.
bool SensorCapture::setPaused(bool paused) { return playback->request(paused ? Action::Pause : Action::Resume); }

bool SensorCapture::isPaused() const { return playback->isPaused(); }

// Refused unless paused, and for a step of 0. Negative steps go back: at frame 10, -3 seeks to
// frame 7. A target outside 1 to the frame count is refused, not clamped.
bool SensorCapture::stepFrames(int frames) { return playback->request(Action::Step, frames); }

bool SensorCapture::seekToFrame(XnUInt32 frame) { return playback->request(Action::Seek, static_cast<long>(frame)); }

bool SensorCapture::setPlaybackSpeed(double speed) { return playback->request(Action::Speed, 0, speed); }

double SensorCapture::getPlaybackSpeed() const { return playback->isAttached() ? playback->getSpeed() : 0.0; }

bool SensorCapture::setLooping(bool looping) { return playback->request(Action::Loop, looping ? 1 : 0); }

// The attached test matters because the looping flag starts out true even with no recording.
bool SensorCapture::isLooping() const { return playback->isAttached() && playback->isLooping(); }

XnUInt32 SensorCapture::getPlaybackFrame() const { return playback->getFrame(); }

XnUInt32 SensorCapture::getPlaybackFrameCount() const { return playback->getFrameCount(); }
