#pragma once
// OpenNIGrabber: opens an OpenNI sensor or recording, captures on its own thread, turns
// depth into an RGBA image (grey by default; histogram and rainbow colourings besides) and
// copies colour, and hands both to the main thread through double buffers and frame sets,
// into two textures it draws. The capture itself, without any
// window, is SensorCapture's (SensorCapture.h); this adds what needs a GL context: the
// textures, drawing, and the point cloud mesh.
//
// Threads: everything declared here is the main thread's, which holds the GL context.
#include "SensorCapture.h"

#include "ofMesh.h"
#include "ofTexture.h"

namespace depthview {

class OpenNIGrabber : public SensorCapture {
public:
    OpenNIGrabber();
    ~OpenNIGrabber() override;

    // Main thread, after update().
    void draw();
    void drawDepth();
    void drawRGB();
    // Colour at the top-left, depth right of it.
    void drawAllScreens();

    // One vertex per depth pixel: pixel x, pixel y and the depth of the frame the last
    // update() took over the sensor's largest depth (0..1); coloured from the colour
    // image of that frame when setColorPointCloud(true). For points in metres see
    // pointsInMetres() in FrameSet.h.
    ofMesh& getPointCloud();
    void setColorPointCloud(bool enabled);
    bool getColorPointCloud() const;

    ofMesh pointCloud;
    ofTexture depthTexture;
    ofTexture rgbTexture;
    bool pointCloudReady;
    bool colorPointCloud;

protected:
    bool draws() const override;
    bool texturesAvailable() const override;
    void prepareForDrawing() override;
    void takeForDrawing(bool depthChanged, bool colourChanged) override;

private:
    // The vertices (and colours) of the frame the last update() took.
    void fillPointCloud();
};

}  // namespace depthview

// The names as programs have always used them; a program that defines
// DEPTHVIEW_NO_GLOBAL_NAMES before its includes keeps them to depthview::.
#ifndef DEPTHVIEW_NO_GLOBAL_NAMES
using depthview::OpenNIGrabber;
#endif
