#pragma once
#include "ofColor.h"
#include "ofVec3f.h"

#include <vector>

enum ofPrimitiveMode {
    OF_PRIMITIVE_TRIANGLES = 0,
    OF_PRIMITIVE_TRIANGLE_STRIP = 1,
    OF_PRIMITIVE_TRIANGLE_FAN = 2,
    OF_PRIMITIVE_LINES = 3,
    OF_PRIMITIVE_LINE_STRIP = 4,
    OF_PRIMITIVE_LINE_LOOP = 5,
    OF_PRIMITIVE_POINTS = 6
};

// Vertices and optional per-vertex colours, drawn with the current matrices.
class ofMesh {
public:
    void setMode(ofPrimitiveMode newMode) { mode = newMode; }
    ofPrimitiveMode getMode() const { return mode; }

    std::vector<ofVec3f>& getVertices() { return vertices; }
    const std::vector<ofVec3f>& getVertices() const { return vertices; }
    std::vector<ofFloatColor>& getColors() { return colors; }
    const std::vector<ofFloatColor>& getColors() const { return colors; }
    std::size_t getNumVertices() const { return vertices.size(); }

    // Needs the GL context (main thread). Colours are used when there is one per vertex.
    void draw() const;

private:
    ofPrimitiveMode mode = OF_PRIMITIVE_TRIANGLES;
    std::vector<ofVec3f> vertices;
    std::vector<ofFloatColor> colors;
};
