#include "ofMesh.h"

#include <GLES/gl.h>

namespace {
GLenum glModeFor(ofPrimitiveMode mode) {
    switch (mode) {
        case OF_PRIMITIVE_TRIANGLES: return GL_TRIANGLES;
        case OF_PRIMITIVE_TRIANGLE_STRIP: return GL_TRIANGLE_STRIP;
        case OF_PRIMITIVE_TRIANGLE_FAN: return GL_TRIANGLE_FAN;
        case OF_PRIMITIVE_LINES: return GL_LINES;
        case OF_PRIMITIVE_LINE_STRIP: return GL_LINE_STRIP;
        case OF_PRIMITIVE_LINE_LOOP: return GL_LINE_LOOP;
        case OF_PRIMITIVE_POINTS: return GL_POINTS;
    }
    return GL_POINTS;
}
}  // namespace

void ofMesh::draw() const {
    if (vertices.empty()) return;
    const bool withColors = colors.size() == vertices.size();
    glDisable(GL_TEXTURE_2D);
    glEnableClientState(GL_VERTEX_ARRAY);
    glVertexPointer(3, GL_FLOAT, sizeof(ofVec3f), &vertices[0].x);
    if (withColors) {
        glEnableClientState(GL_COLOR_ARRAY);
        glColorPointer(4, GL_FLOAT, sizeof(ofFloatColor), &colors[0].r);
    }
    glDrawArrays(glModeFor(mode), 0, static_cast<GLsizei>(vertices.size()));
    if (withColors) glDisableClientState(GL_COLOR_ARRAY);
    glDisableClientState(GL_VERTEX_ARRAY);
}
