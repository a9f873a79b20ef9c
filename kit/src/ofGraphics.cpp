/*
 * Keeps the current colour, the background colour and a blending flag, and turns drawing calls
 * into calls on the current renderer. Matrix calls are forwarded as they are, a colour is stored
 * here and then handed to the renderer, and blending goes straight to GL. The stored copies are
 * what lets the highlighted string put colour and blending back afterwards. ofResetRendererState()
 * brings both the copies and GL to their starting state, so it needs the context current.
 */
#include "ofGraphics.h"

#include "ofBitmapFont.h"
#include "ofGLRenderer.h"
#include "ofRendererState.h"

#include <GLES2/gl2.h>

using namespace ofkit;

namespace {

struct RendererState {
    ofColor current = ofColor::white;
    ofColor background = ofColor(200, 200, 200, 255);
    bool blending = true;
};

RendererState& renderer() {
    static RendererState s;
    return s;
}

void applyColor() { ofCurrentRenderer().setColour(renderer().current); }

}  // namespace

void ofkit::ofResetRendererState() {
    // The copies are reset first, because applyColor() below sends the colour held in them.
    renderer() = RendererState();
    ofBitmapFont::forgetTexture();
    applyColor();
    // Blending is on from the very first frame, so pixels without a reading show the
    // background rather than black.
    ofEnableAlphaBlending();
    glDisable(GL_DEPTH_TEST);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
}

void ofPushMatrix() { ofCurrentRenderer().pushMatrix(); }

void ofPopMatrix() { ofCurrentRenderer().popMatrix(); }

void ofTranslate(float x, float y, float z) { ofCurrentRenderer().translate(x, y, z); }

void ofScale(float x, float y, float z) { ofCurrentRenderer().scale(x, y, z); }

void ofRotateDeg(float degrees, float x, float y, float z) { ofCurrentRenderer().rotate(degrees, x, y, z); }

void ofSetColor(int r, int g, int b, int a) {
    // The casts keep the low 8 bits: 256 becomes 0 and -1 becomes 255.
    renderer().current = ofColor(static_cast<unsigned char>(r), static_cast<unsigned char>(g),
                                 static_cast<unsigned char>(b), static_cast<unsigned char>(a));
    applyColor();
}

void ofSetColor(const ofColor& color) { ofSetColor(color.r, color.g, color.b, color.a); }

ofColor ofGetCurrentColor() { return renderer().current; }

void ofBackground(int r, int g, int b, int a) {
    // Only stored for ofGetBackgroundColor(); nothing is cleared here.
    renderer().background = ofColor(static_cast<unsigned char>(r), static_cast<unsigned char>(g),
                                    static_cast<unsigned char>(b), static_cast<unsigned char>(a));
}

ofColor ofGetBackgroundColor() { return renderer().background; }

void ofEnableAlphaBlending() {
    renderer().blending = true;
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
}

void ofDisableAlphaBlending() {
    renderer().blending = false;
    glDisable(GL_BLEND);
}

void ofDrawRectangle(float x, float y, float w, float h) {
    // Strip order: top-left, top-right, bottom-left, bottom-right, which makes two triangles
    // sharing a diagonal.
    const GLfloat corners[] = {x, y, x + w, y, x, y + h, x + w, y + h};
    ofVertexArrays quad;
    quad.primitive = GL_TRIANGLE_STRIP;
    quad.count = 4;
    quad.positions = corners;
    ofCurrentRenderer().draw(quad);
}

void ofDrawBitmapString(const std::string& text, float x, float y) { ofBitmapFont::draw(text, x, y); }

void ofDrawBitmapStringHighlight(const std::string& text, float x, float y, const ofColor& background,
                                 const ofColor& foreground) {
    const ofColor savedColor = renderer().current;
    const bool savedBlending = renderer().blending;

    const float textWidth = static_cast<float>(ofBitmapFont::kCellWidth * text.size());
    ofSetColor(background);
    // The box reaches 4 units past the text on both sides, and from 14 above y to 6 below it: for
    // y = 100 it covers 86 to 106.
    ofDrawRectangle(x - 4, y - 14, textWidth + 8, 20);
    ofSetColor(foreground);
    // The box is drawn with whatever blending the caller had, the text with blending on.
    ofEnableAlphaBlending();
    ofDrawBitmapString(text, x, y);

    ofSetColor(savedColor);
    if (!savedBlending) ofDisableAlphaBlending();
}
