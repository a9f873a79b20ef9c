// The floor for bench/ros-node-cpu.sh: a plain roscpp publisher of the messages the node
// sends, as a driver would write it, with no capture behind it. At 30 Hz it builds and
// publishes, for the topics that have a subscriber, camera/depth/image_raw (16UC1),
// camera/rgb/image_raw (rgb8), camera/depth/points (x y z float32, NaN without a reading)
// and the two compressed topics (the node's default codecs: PNG depth, JPEG colour at 80),
// from frames of the synthetic scene made before it starts.
//   ros_floor_publisher WIDTH HEIGHT      (under ROS_MASTER_URI; __ns:= as any node)
#include "CompressedImages.h"
#include "SyntheticScene.h"

#include <ros/ros.h>
#include <sensor_msgs/CompressedImage.h>
#include <sensor_msgs/Image.h>
#include <sensor_msgs/PointCloud2.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

namespace {

// The loop takes frame % kFrames. As 16 divides 2^32, the sequence carries on unbroken even when
// the unsigned counter wraps.
constexpr int kFrames = 16;  // a few different frames, used in turn
// Radians, about 58.1 degrees, for the full width of the image; the focal length below uses half
// of it.
constexpr double kHorizontalFieldOfView = 1.0144686707507438;

}  // namespace

int main(int argc, char** argv) {
    // Runs before the argument check because ros::init takes remappings such as __ns:= out of argc
    // and argv, leaving only WIDTH and HEIGHT to count.
    ros::init(argc, argv, "depthview_floor");
    if (argc < 3) {
        std::fprintf(stderr, "usage: ros_floor_publisher WIDTH HEIGHT\n");
        return 2;
    }
    const int width = std::atoi(argv[1]), height = std::atoi(argv[2]);
    // All rendering happens before the loop, so the publishing loop pays only for building and
    // sending messages.
    std::vector<DepthFrame> depthFrames(kFrames);
    std::vector<ColourFrame> colourFrames(kFrames);
    for (int f = 0; f < kFrames; ++f) {
        depthFrames[f].millimetres.allocate(width, height, OF_PIXELS_MONO);
        SyntheticScene::renderDepth(f * 5, width, height, depthFrames[f].millimetres.getPixels());
        colourFrames[f].rgb.allocate(width, height, OF_IMAGE_COLOR);
        // The same f * 5 as for the depth, so both images of a pair show the scene at the same
        // step.
        SyntheticScene::renderColour(f * 5, width, height, colourFrames[f].rgb.getPixels());
    }
    // Each column's and row's ray, once.
    const double focal = (width / 2.0) / std::tan(kHorizontalFieldOfView / 2.0);
    std::vector<float> across(width), down(height);
    // Offsets are taken from the image centre: at width 640 the focal length is about 575.8
    // pixels, so x = 0 gives -319.5 / 575.8 = -0.555 and x = 639 gives +0.555.
    for (int x = 0; x < width; ++x) across[x] = static_cast<float>((x - (width - 1) / 2.0) / focal);
    // Rows share the focal length derived from the width, which treats pixels as square.
    for (int y = 0; y < height; ++y) down[y] = static_cast<float>((y - (height - 1) / 2.0) / focal);

    ros::NodeHandle node;
    // Topic names are relative, so a namespace given at start applies to them. The queue of 2
    // drops the oldest message when a subscriber falls behind.
    ros::Publisher depthImage = node.advertise<sensor_msgs::Image>("camera/depth/image_raw", 2);
    ros::Publisher rgbImage = node.advertise<sensor_msgs::Image>("camera/rgb/image_raw", 2);
    ros::Publisher points = node.advertise<sensor_msgs::PointCloud2>("camera/depth/points", 2);
    ros::Publisher depthCompressed =
        node.advertise<sensor_msgs::CompressedImage>("camera/depth/image_raw/compressedDepth", 2);
    ros::Publisher rgbCompressed = node.advertise<sensor_msgs::CompressedImage>("camera/rgb/image_raw/compressed", 2);

    sensor_msgs::PointCloud2 cloud;  // kept: its block is reused from frame to frame
    cloud.height = height;
    cloud.width = width;
    for (const char* name : {"x", "y", "z"}) {
        sensor_msgs::PointField field;
        field.name = name;
        // Read before the push_back, so the size is the count of earlier fields: x, y and z land
        // at 0, 4 and 8.
        field.offset = static_cast<std::uint32_t>(cloud.fields.size() * 4);
        field.datatype = sensor_msgs::PointField::FLOAT32;
        field.count = 1;
        cloud.fields.push_back(field);
    }
    // Twelve bytes of floats and four of padding. The fill loop's step of four floats must match
    // this.
    cloud.point_step = 16;
    cloud.row_step = cloud.point_step * width;
    cloud.data.resize(static_cast<std::size_t>(cloud.row_step) * height);
    cloud.header.frame_id = "camera_depth_optical_frame";

    ros::Rate rate(30.0);
    for (unsigned frame = 0; ros::ok(); ++frame) {
        const DepthFrame& depth = depthFrames[frame % kFrames];
        const ColourFrame& colour = colourFrames[frame % kFrames];
        // One header for the whole round, so messages built from the same frame carry an identical
        // stamp and can be paired by it.
        std_msgs::Header header;
        header.stamp = ros::Time::now();
        header.seq = frame;
        header.frame_id = "camera_depth_optical_frame";
        // Messages are built only when someone listens, so the CPU used depends on which topics
        // are subscribed.
        if (depthImage.getNumSubscribers() > 0) {
            sensor_msgs::Image image;
            image.header = header;
            image.height = height;
            image.width = width;
            image.encoding = "16UC1";
            image.step = width * 2;
            const auto* bytes = reinterpret_cast<const std::uint8_t*>(depth.millimetres.getPixels());
            // size() counts 16-bit samples, hence the doubling: 640 x 480 gives 614400 bytes,
            // which equals step * height.
            image.data.assign(bytes, bytes + depth.millimetres.size() * 2);
            depthImage.publish(image);
        }
        if (rgbImage.getNumSubscribers() > 0) {
            sensor_msgs::Image image;
            image.header = header;
            // Must follow the header copy, which brings in the depth frame's name.
            image.header.frame_id = "camera_rgb_optical_frame";
            image.height = height;
            image.width = width;
            image.encoding = "rgb8";
            image.step = width * 3;
            image.data.assign(colour.rgb.getPixels(), colour.rgb.getPixels() + colour.rgb.size());
            rgbImage.publish(image);
        }
        if (points.getNumSubscribers() > 0) {
            cloud.header = header;
            const float noReading = std::numeric_limits<float>::quiet_NaN();
            float* out = reinterpret_cast<float*>(cloud.data.data());
            const unsigned short* mm = depth.millimetres.getPixels();
            for (int y = 0; y < height; ++y) {
                // Both pointers advance in the loop header, so the continue for a missing reading
                // still moves on to the next point.
                for (int x = 0; x < width; ++x, out += 4, ++mm) {
                    if (*mm == 0) {
                        // Written out even without a reading, since the reused cloud would
                        // otherwise keep the previous frame's point here.
                        out[0] = out[1] = out[2] = noReading;
                        continue;
                    }
                    // Millimetres to metres: 1500 becomes 1.5, and at x = 639 of 640 that puts the
                    // point about 0.83 m to the side.
                    const float z = *mm * 0.001f;
                    out[0] = across[x] * z;
                    out[1] = down[y] * z;
                    out[2] = z;
                }
            }
            points.publish(cloud);
        }
        if (depthCompressed.getNumSubscribers() > 0) {
            sensor_msgs::CompressedImage message;
            message.header = header;
            message.format = CompressedImages::depthFormat(CompressedImages::DepthCodec::Png);
            // The codec here must be the one named in format, which tells subscribers how to
            // decode the data.
            message.data = CompressedImages::compressedDepth(depth, CompressedImages::DepthCodec::Png);
            depthCompressed.publish(message);
        }
        if (rgbCompressed.getNumSubscribers() > 0) {
            sensor_msgs::CompressedImage message;
            message.header = header;
            message.format = CompressedImages::kColourFormat;
            message.data = CompressedImages::colourJpeg(colour, 80);
            rgbCompressed.publish(message);
        }
        ros::spinOnce();
        // Sleeps only for what is left of the 33.3 ms period after the work above.
        rate.sleep();
    }
    return 0;
}
