#pragma once
// Kit-internal: what the kit's drawing asks of GL, behind one interface with two
// implementations: OpenGL ES 1.x's fixed function, and OpenGL ES 2.0 with a shader pair
// and matrices the kit keeps itself (drivers such as Mesa 25's refuse ES 1 contexts).
// Both draw the same pictures. Main thread only, with the window's context current.
#include "ofColor.h"
#include "ofPrivate.h"

#include <memory>
#include <string>

namespace ofkit OF_KIT_PRIVATE {

// One draw call's vertices. Positions have 2 or 3 floats a vertex; texture coordinates
// (2 floats) and colours (RGBA floats, replacing the current colour) are optional.
struct ofVertexArrays {
    unsigned primitive = 0;  // GL_TRIANGLES, GL_TRIANGLE_STRIP, GL_POINTS ...
    int count = 0;
    int positionSize = 2;
    const float* positions = nullptr;
    int positionStride = 0;  // in bytes; 0 for tightly packed
    const float* texCoords = nullptr;
    const float* colours = nullptr;
    int colourStride = 0;
    unsigned texture = 0;
    // The texture holds only alpha (the font's atlas): the current colour shows through it.
    bool alphaTexture = false;
};

class ofGLRenderer {
public:
    virtual ~ofGLRenderer() = default;
    // "OpenGL ES 1.1" or "OpenGL ES 2.0".
    virtual std::string name() const = 0;
    // Prepares the context just made current; false, with an error line, when it cannot.
    virtual bool prepare() = 0;
    virtual void setViewportAndPerspective(int width, int height) = 0;
    virtual void pushMatrix() = 0;
    virtual void popMatrix() = 0;
    virtual void translate(float x, float y, float z) = 0;
    virtual void scale(float x, float y, float z) = 0;
    virtual void rotate(float degrees, float x, float y, float z) = 0;
    virtual void setColour(const ofColor& colour) = 0;
    virtual void draw(const ofVertexArrays& arrays) = 0;
};

// The window's view: a 60 degree vertical field of view, the eye on the window's centre
// at the distance where one unit is one pixel in z = 0; origin top-left, y down. Both
// renderers build the same frustum from it, then scale y by -1 and move the origin.
struct ofScreenPerspective {
    float left, right, bottom, top, nearPlane, farPlane;
    float eyeDistance;
};
ofScreenPerspective ofScreenPerspectiveFor(int width, int height);

std::unique_ptr<ofGLRenderer> ofMakeGLES1Renderer();
std::unique_ptr<ofGLRenderer> ofMakeGLES2Renderer();

// The renderer of the current window; set by the window as it makes its context.
ofGLRenderer& ofCurrentRenderer();
void ofSetCurrentRenderer(std::unique_ptr<ofGLRenderer> renderer);

}  // namespace ofkit
