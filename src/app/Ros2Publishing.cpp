/*
 * Feeds captured frames to a ROS 2 camera node. start() settles the domain, namespace and frame
 * names, creates the node and sends its transforms; publish() then passes each frame set on until
 * stop() prints the counts and drops the node. A null `camera` means not started, refused or
 * stopped, and publish() and stop() then do nothing.
 */
#include "Ros2Publishing.h"

#include <DdsCamera.h>
#include <ImageMirroring.h>
#include <Ros2Environment.h>
#include <SensorBaseline.h>

#include <iostream>

Ros2Publishing::Ros2Publishing(const ViewerArguments& chosen) : arguments(chosen) {}

// Here, where DdsCamera is a complete type, as unique_ptr needs to delete it.
Ros2Publishing::~Ros2Publishing() = default;

bool Ros2Publishing::start(SensorCapture& capture) {
    // Its messages describe the camera as it is: the images too.
    ImageMirroring::keepUnmirrored(capture, "depthview");
    DdsCamera::Settings settings;
    std::string problem;
    if (!Ros2Environment::domainId(settings.domain, problem)) {
        std::cerr << "depthview: " << problem << "; nothing is published on ROS 2" << std::endl;
        return false;
    }
    Ros2Environment::keepToThisMachineIfAsked();
    settings.nodeNamespace = arguments.ros2Namespace;
    // Frames named after the namespace's last part (/kitchen: kitchen_link, ...).
    const std::size_t slash = arguments.ros2Namespace.rfind('/');
    // "/kitchen" gives "kitchen", while "/" leaves nothing and falls back to "camera". Without a
    // slash, npos + 1 wraps to 0 and the whole text is taken.
    const std::string last = arguments.ros2Namespace.substr(slash + 1);
    settings.framePrefix = last.empty() ? "camera" : last;
    camera = std::make_unique<DdsCamera>(settings);
    // The constructor reports failure through problem(), so it is asked before the node is used.
    if (!camera->problem().empty()) {
        std::cerr << "depthview: " << camera->problem() << "; nothing is published on ROS 2" << std::endl;
        camera.reset();
        return false;
    }
    bool reported = false;
    camera->publishTransforms(SensorBaseline::metres(capture, reported), "", CameraRig::Mount());
    std::cout << "publishing ROS 2 topics under " << arguments.ros2Namespace << " on ROS domain " << settings.domain
              << std::endl;
    return true;
}

void Ros2Publishing::publish(const FrameSet& frames) {
    if (camera) camera->publish(frames);
}

void Ros2Publishing::stop() {
    if (!camera) return;
    // The counts belong to the camera, so they are printed before it is released.
    std::cout << "ROS 2 " << camera->counts() << std::endl;
    camera.reset();
}
