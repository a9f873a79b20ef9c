// The kit's drawing on OpenGL ES 2.0: one shader pair for coloured and textured
// drawing, with the matrix stack and the current colour kept here. It reproduces the
// fixed function the ES 1 path uses: vertices through projection x model-view, the
// colour (or the vertex's own) times the texture (GL_MODULATE), an alpha-only texture
// tinting with the colour, points one pixel wide.
#include "ofGLRenderer.h"
#include "ofLog.h"
#include "ofMatrix4.h"

#include <GLES2/gl2.h>

#include <string>
#include <vector>

namespace ofkit {
namespace {

const char* const kModule = "ofGLES2Renderer";

// Column by column, as the fixed function's vertex transform sums them.
const char* const kVertexShader = R"(
attribute vec4 position;
attribute vec2 texCoord;
attribute vec4 colour;
uniform mat4 matrix;
varying vec4 fragmentColour;
varying vec2 fragmentTexCoord;
void main() {
    gl_Position = matrix[0] * position.x + matrix[1] * position.y + matrix[2] * position.z + matrix[3] * position.w;
    fragmentColour = colour;
    fragmentTexCoord = texCoord;
    gl_PointSize = 1.0;
}
)";

// One fragment shader a kind of drawing, each as plain as the fixed function's own:
// drivers take fast paths for shaders of that shape (llvmpipe computes them in 8 bits,
// as it does the fixed function), and a branch would keep a shader off them.
const char* const kPrecision = R"(
#ifdef GL_FRAGMENT_PRECISION_HIGH
precision highp float;
#else
precision mediump float;
#endif
varying vec4 fragmentColour;
varying vec2 fragmentTexCoord;
uniform sampler2D image;
)";
const char* const kColourShader = "void main() { gl_FragColor = fragmentColour; }\n";
const char* const kTextureShader =
    "void main() { gl_FragColor = texture2D(image, fragmentTexCoord) * fragmentColour; }\n";
const char* const kAlphaTextureShader =
    "void main() { gl_FragColor = vec4(fragmentColour.rgb, fragmentColour.a * texture2D(image, fragmentTexCoord).a); }\n";

enum Attribute : GLuint { kPosition = 0, kTexCoord = 1, kColour = 2 };

GLuint compile(GLenum type, const char* source) {
    GLuint shader = glCreateShader(type);
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    GLint ok = GL_FALSE;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (ok != GL_TRUE) {
        char log[1024] = "";
        glGetShaderInfoLog(shader, sizeof log, nullptr, log);
        ofLogError(kModule) << "the driver does not compile the kit's "
                            << (type == GL_VERTEX_SHADER ? "vertex" : "fragment") << " shader: " << log;
        glDeleteShader(shader);
        return 0;
    }
    return shader;
}

// A linked program and where its matrix goes; `matrixGeneration` tells whether it has the
// current matrix.
struct Program {
    GLuint id = 0;
    GLint matrix = -1;
    unsigned matrixGeneration = 0;
};

bool link(Program& program, GLuint vertex, const char* fragmentBody) {
    const std::string fragmentSource = std::string(kPrecision) + fragmentBody;
    const GLuint fragment = compile(GL_FRAGMENT_SHADER, fragmentSource.c_str());
    if (fragment == 0) return false;
    program.id = glCreateProgram();
    glAttachShader(program.id, vertex);
    glAttachShader(program.id, fragment);
    glBindAttribLocation(program.id, kPosition, "position");
    glBindAttribLocation(program.id, kTexCoord, "texCoord");
    glBindAttribLocation(program.id, kColour, "colour");
    glLinkProgram(program.id);
    glDeleteShader(fragment);
    GLint ok = GL_FALSE;
    glGetProgramiv(program.id, GL_LINK_STATUS, &ok);
    if (ok != GL_TRUE) {
        char log[1024] = "";
        glGetProgramInfoLog(program.id, sizeof log, nullptr, log);
        ofLogError(kModule) << "the driver does not link the kit's shaders: " << log;
        return false;
    }
    program.matrix = glGetUniformLocation(program.id, "matrix");
    glUseProgram(program.id);
    glUniform1i(glGetUniformLocation(program.id, "image"), 0);
    return true;
}

class GLES2Renderer final : public ofGLRenderer {
public:
    std::string name() const override { return "OpenGL ES 2.0"; }

    bool prepare() override {
        const GLuint vertex = compile(GL_VERTEX_SHADER, kVertexShader);
        if (vertex == 0) return false;
        const bool linked = link(colourProgram, vertex, kColourShader) && link(textureProgram, vertex, kTextureShader) &&
                            link(alphaTextureProgram, vertex, kAlphaTextureShader);
        glDeleteShader(vertex);
        if (!linked) return false;
        glActiveTexture(GL_TEXTURE0);
        ready = true;
        return true;
    }

    void setViewportAndPerspective(int width, int height) override {
        const ofScreenPerspective view = ofScreenPerspectiveFor(width, height);
        glViewport(0, 0, width, height);
        projection = ofMatrix4::frustum(view.left, view.right, view.bottom, view.top, view.nearPlane, view.farPlane);
        modelView = ofMatrix4();
        modelView.scale(1.0f, -1.0f, 1.0f);
        modelView.translate(-width / 2.0f, -height / 2.0f, -view.eyeDistance);
        stack.clear();
        ++matrixGeneration;
    }

    void pushMatrix() override { stack.push_back(modelView); }
    void popMatrix() override {
        if (stack.empty()) return;  // GL's stack underflow: an error, and nothing changes
        modelView = stack.back();
        stack.pop_back();
        ++matrixGeneration;
    }
    void translate(float x, float y, float z) override {
        modelView.translate(x, y, z);
        ++matrixGeneration;
    }
    void scale(float x, float y, float z) override {
        modelView.scale(x, y, z);
        ++matrixGeneration;
    }
    void rotate(float degrees, float x, float y, float z) override {
        modelView.rotate(degrees, x, y, z);
        ++matrixGeneration;
    }
    void setColour(const ofColor& c) override { colour = c; }

    void draw(const ofVertexArrays& a) override {
        if (!ready) return;
        const bool textured = a.texCoords != nullptr;
        Program& program = !textured ? colourProgram : a.alphaTexture ? alphaTextureProgram : textureProgram;
        if (program.id != programInUse) {
            glUseProgram(program.id);
            programInUse = program.id;
        }
        if (program.matrixGeneration != matrixGeneration) {
            const ofMatrix4 combined = ofMatrix4::product(projection, modelView);
            glUniformMatrix4fv(program.matrix, 1, GL_FALSE, combined.m.data());
            program.matrixGeneration = matrixGeneration;
        }
        if (textured) {
            glBindTexture(GL_TEXTURE_2D, a.texture);
            glEnableVertexAttribArray(kTexCoord);
            glVertexAttribPointer(kTexCoord, 2, GL_FLOAT, GL_FALSE, 0, a.texCoords);
        }
        glEnableVertexAttribArray(kPosition);
        glVertexAttribPointer(kPosition, a.positionSize, GL_FLOAT, GL_FALSE, a.positionStride, a.positions);
        if (a.colours != nullptr) {
            glEnableVertexAttribArray(kColour);
            glVertexAttribPointer(kColour, 4, GL_FLOAT, GL_FALSE, a.colourStride, a.colours);
        } else {
            // As glColor4ub hands a colour to the fixed function: each byte over 255.
            glVertexAttrib4f(kColour, colour.r / 255.0f, colour.g / 255.0f, colour.b / 255.0f, colour.a / 255.0f);
        }
        glDrawArrays(a.primitive, 0, a.count);
        if (a.colours != nullptr) glDisableVertexAttribArray(kColour);
        glDisableVertexAttribArray(kPosition);
        if (textured) glDisableVertexAttribArray(kTexCoord);
    }

private:
    bool ready = false;
    Program colourProgram, textureProgram, alphaTextureProgram;
    GLuint programInUse = 0;
    unsigned matrixGeneration = 1;  // programs start at 0: none has the matrix yet
    ofMatrix4 projection;
    ofMatrix4 modelView;
    std::vector<ofMatrix4> stack;
    ofColor colour = ofColor::white;
};

}  // namespace

std::unique_ptr<ofGLRenderer> ofMakeGLES2Renderer() { return std::make_unique<GLES2Renderer>(); }

}  // namespace ofkit
