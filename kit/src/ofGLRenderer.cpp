/*
 * Holds the one renderer that the kit's drawing goes through and works out the view frustum from a
 * window's size.
 */
#include "ofGLRenderer.h"

#include <cmath>

namespace ofkit {
namespace {
std::unique_ptr<ofGLRenderer>& current() {
    static std::unique_ptr<ofGLRenderer> renderer = ofMakeGLES1Renderer();
    return renderer;
}
}  // namespace

ofGLRenderer& ofCurrentRenderer() { return *current(); }

void ofSetCurrentRenderer(std::unique_ptr<ofGLRenderer> renderer) { current() = std::move(renderer); }

ofScreenPerspective ofScreenPerspectiveFor(int width, int height) {
    const float fovY = 60.0f;
    const float halfHeight = height / 2.0f;
    // Half the height over tan(30 degrees): a window 600 high gives 300 / 0.577, about 520, so the
    // planes lie at about 52 and 5196.
    const float eyeDistance = halfHeight / std::tan(fovY * 0.5f * static_cast<float>(M_PI) / 180.0f);
    const float nearPlane = eyeDistance / 10.0f;
    const float farPlane = eyeDistance * 10.0f;
    const float aspect = static_cast<float>(width) / static_cast<float>(height);
    const float top = nearPlane * std::tan(fovY * 0.5f * static_cast<float>(M_PI) / 180.0f);
    return {-top * aspect, top * aspect, -top, top, nearPlane, farPlane, eyeDistance};
}

}  // namespace ofkit
