/*
 * Draws a mesh in one call by describing its vertices and colours to the current renderer, without
 * copying them.
 */
#include "ofMesh.h"

#include "ofGLRenderer.h"

#include <GLES2/gl2.h>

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
    // Colours count only when there is one for each vertex: with 4 vertices and 3 colours the mesh
    // takes the current colour, and nothing reads past the end of the colours.
    const bool withColors = colors.size() == vertices.size();
    ofkit::ofVertexArrays arrays;
    arrays.primitive = glModeFor(mode);
    arrays.count = static_cast<int>(vertices.size());
    arrays.positionSize = 3;
    arrays.positions = &vertices[0].x;
    arrays.positionStride = sizeof(ofVec3f);
    if (withColors) {
        arrays.colours = &colors[0].r;
        arrays.colourStride = sizeof(ofFloatColor);
    }
    ofkit::ofCurrentRenderer().draw(arrays);
}
