// The kit's drawing on OpenGL ES 1.x: GL's own matrix stack and fixed function.
#include "ofGLRenderer.h"

#include <GLES/gl.h>
#include <GLES/glext.h>

#include <cstring>

namespace ofkit {
namespace {

// Holds no fields: the matrices and the current colour live in the GL context, so each call takes
// effect there at once.
class GLES1Renderer final : public ofGLRenderer {
public:
    std::string name() const override { return "OpenGL ES 1.1"; }

    bool prepare() override {
        glDisable(GL_LIGHTING);
        // Points as ES 2 draws them (it has no others): a one-pixel point covers the pixel
        // whose centre its square holds. Without this, llvmpipe's fixed-function points
        // land a pixel off for about one in a hundred positions.
        const char* extensions = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
        // glGetString can return null, which strstr must not be given. Enabling point sprites
        // without the extension would raise a GL error.
        if (extensions != nullptr && std::strstr(extensions, "GL_OES_point_sprite") != nullptr) {
            glEnable(GL_POINT_SPRITE_OES);
        }
        return true;
    }

    void setViewportAndPerspective(int width, int height) override {
        const ofScreenPerspective view = ofScreenPerspectiveFor(width, height);
        glViewport(0, 0, width, height);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glFrustumf(view.left, view.right, view.bottom, view.top, view.nearPlane, view.farPlane);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        // GL multiplies on the right, so a vertex meets the translation first and the flip second.
        // At 640 x 480 the point (0, 0) moves to (-320, -240), then to (-320, 240): the top left
        // corner, with y growing downwards.
        glScalef(1.0f, -1.0f, 1.0f);
        glTranslatef(-width / 2.0f, -height / 2.0f, -view.eyeDistance);
    }

    void pushMatrix() override {
        // The matrix calls act on whichever stack is selected, so each method selects the
        // model-view stack itself rather than rely on an earlier call.
        glMatrixMode(GL_MODELVIEW);
        glPushMatrix();
    }
    void popMatrix() override {
        glMatrixMode(GL_MODELVIEW);
        glPopMatrix();
    }
    void translate(float x, float y, float z) override {
        glMatrixMode(GL_MODELVIEW);
        glTranslatef(x, y, z);
    }
    void scale(float x, float y, float z) override {
        glMatrixMode(GL_MODELVIEW);
        glScalef(x, y, z);
    }
    void rotate(float degrees, float x, float y, float z) override {
        glMatrixMode(GL_MODELVIEW);
        glRotatef(degrees, x, y, z);
    }
    void setColour(const ofColor& c) override { glColor4ub(c.r, c.g, c.b, c.a); }

    void draw(const ofVertexArrays& a) override {
        // Texture coordinates alone decide whether to texture. The alphaTexture flag is not needed
        // here: for a GL_ALPHA texture, GL_MODULATE keeps the colour's RGB and multiplies only the
        // alpha.
        if (a.texCoords != nullptr) {
            glEnable(GL_TEXTURE_2D);
            glBindTexture(GL_TEXTURE_2D, a.texture);
            glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
            glEnableClientState(GL_TEXTURE_COORD_ARRAY);
            glTexCoordPointer(2, GL_FLOAT, 0, a.texCoords);
        } else {
            glDisable(GL_TEXTURE_2D);
        }
        glEnableClientState(GL_VERTEX_ARRAY);
        glVertexPointer(a.positionSize, GL_FLOAT, a.positionStride, a.positions);
        if (a.colours != nullptr) {
            glEnableClientState(GL_COLOR_ARRAY);
            glColorPointer(4, GL_FLOAT, a.colourStride, a.colours);
        }
        glDrawArrays(a.primitive, 0, a.count);
        // Client arrays stay enabled until switched off; one left on would make a later draw read
        // this call's pointers, whose memory may be gone.
        if (a.colours != nullptr) glDisableClientState(GL_COLOR_ARRAY);
        glDisableClientState(GL_VERTEX_ARRAY);
        if (a.texCoords != nullptr) {
            glDisableClientState(GL_TEXTURE_COORD_ARRAY);
            glDisable(GL_TEXTURE_2D);
        }
    }
};

}  // namespace

// The caller owns the renderer and runs prepare on it for the GL setup.
std::unique_ptr<ofGLRenderer> ofMakeGLES1Renderer() { return std::make_unique<GLES1Renderer>(); }

}  // namespace ofkit
