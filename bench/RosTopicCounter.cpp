// Subscribes to topics for bench/ros-node-cpu.sh and counts what arrives, so that a
// node's CPU is divided by the frames its subscribers really received. Each topic's type
// follows from its name: .../points is a PointCloud2, .../compressed and
// .../compressedDepth a CompressedImage, anything else an Image. It counts for SECONDS
// after WARMUP seconds (the window the script measures the node's CPU over), then prints
// "TOPIC COUNT" a line.
//   ros_topic_counter WARMUP SECONDS TOPIC...
#include <ros/ros.h>
#include <sensor_msgs/CompressedImage.h>
#include <sensor_msgs/Image.h>
#include <sensor_msgs/PointCloud2.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

namespace {

bool endsWith(const std::string& text, const std::string& end) {
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

}  // namespace

int main(int argc, char** argv) {
    ros::init(argc, argv, "depthview_topic_counter", ros::init_options::AnonymousName);
    if (argc < 4) {
        std::fprintf(stderr, "usage: ros_topic_counter WARMUP SECONDS TOPIC...\n");
        return 2;
    }
    const double warmup = std::atof(argv[1]), seconds = std::atof(argv[2]);
    bool counting = false;
    ros::NodeHandle node;
    std::map<std::string, long> counts;
    std::vector<ros::Subscriber> subscribers;
    for (int i = 3; i < argc; ++i) {
        const std::string topic = argv[i];
        long* count = &counts[topic];  // (std::map keeps its elements where they are)
        if (endsWith(topic, "/points")) {
            subscribers.push_back(node.subscribe<sensor_msgs::PointCloud2>(
                topic, 2, [count, &counting](const sensor_msgs::PointCloud2::ConstPtr&) { *count += counting; }));
        } else if (endsWith(topic, "/compressed") || endsWith(topic, "/compressedDepth")) {
            subscribers.push_back(node.subscribe<sensor_msgs::CompressedImage>(
                topic, 2, [count, &counting](const sensor_msgs::CompressedImage::ConstPtr&) { *count += counting; }));
        } else {
            subscribers.push_back(
                node.subscribe<sensor_msgs::Image>(topic, 2, [count, &counting](const sensor_msgs::Image::ConstPtr&) { *count += counting; }));
        }
    }
    const ros::WallTime start = ros::WallTime::now() + ros::WallDuration(warmup);
    const ros::WallTime end = start + ros::WallDuration(seconds);
    while (ros::ok() && ros::WallTime::now() < end) {
        ros::spinOnce();
        counting = ros::WallTime::now() >= start;
        ros::WallDuration(0.005).sleep();
    }
    for (const auto& topic : counts) std::printf("%s %ld\n", topic.first.c_str(), topic.second);
    return 0;
}
