// Readers of depthview_ros2's depth images on Cyclone DDS's own C API, beside the npm
// peer:
//   depthview-dds-reader TOPIC SECONDS          with ROS 2's sensor-data profile (best
//       effort, volatile, keep last 5): prints the first image's size, encoding and first
//       samples, then exits;
//   depthview-dds-reader --count TOPIC SECONDS  with ROS 2's default profile (reliable,
//       volatile, keep last 10): prints how many messages came in the SECONDS after the
//       first (which it waits up to 20 s for); images, or clouds for a TOPIC ending in
//       "points";
//   depthview-dds-reader --stall TOPIC          reliable: takes one image, says "stalled"
//       and stops itself (SIGSTOP), DDS threads and all, as a hung subscriber would.
// TOPIC as DDS names it (rt/...).
#include "messages.h"

#include <dds/dds.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

dds_entity_t imageReader(dds_entity_t participant, const char* topicName, bool reliable, int depth) {
    const std::size_t length = std::strlen(topicName);
    const bool clouds = length >= 6 && std::strcmp(topicName + length - 6, "points") == 0;
    const dds_entity_t topic = dds_create_topic(
        participant, clouds ? &sensor_msgs_msg_dds__PointCloud2__desc : &sensor_msgs_msg_dds__Image__desc, topicName, nullptr, nullptr);
    dds_qos_t* qos = dds_create_qos();
    dds_qset_reliability(qos, reliable ? DDS_RELIABILITY_RELIABLE : DDS_RELIABILITY_BEST_EFFORT, DDS_SECS(1));
    dds_qset_durability(qos, DDS_DURABILITY_VOLATILE);
    dds_qset_history(qos, DDS_HISTORY_KEEP_LAST, depth);
    const dds_entity_t reader = topic < 0 ? topic : dds_create_reader(participant, topic, qos, nullptr);
    dds_delete_qos(qos);
    return reader;
}

// Takes what is there; the number of valid images, and the first one's line if asked.
int takeImages(dds_entity_t reader, bool describeFirst) {
    void* samples[16] = {nullptr};
    dds_sample_info_t info[16];
    const int n = dds_take(reader, samples, info, 16, 16);
    int images = 0;
    for (int i = 0; i < n; ++i) {
        if (!info[i].valid_data) continue;
        if (describeFirst && images == 0) {
            const auto* image = static_cast<const sensor_msgs_msg_dds__Image_*>(samples[i]);
            std::printf("image %ux%u %s step %u bytes %u samples", image->width, image->height, image->encoding,
                        image->step, image->data._length);
            for (unsigned b = 0; b < 12 && b < image->data._length; ++b) std::printf(" %u", image->data._buffer[b]);
            std::printf("\n");
        }
        ++images;
    }
    if (n > 0) dds_return_loan(reader, samples, n);
    return images;
}

}  // namespace

int main(int argc, char** argv) {
    const bool count = argc == 4 && std::strcmp(argv[1], "--count") == 0;
    const bool stall = argc == 3 && std::strcmp(argv[1], "--stall") == 0;
    if (!count && !stall && argc != 3) {
        std::fprintf(stderr, "usage: depthview-dds-reader [--count] TOPIC SECONDS | --stall TOPIC\n");
        return 2;
    }
    const char* topic = count || stall ? argv[2] : argv[1];
    const int seconds = stall ? 60 : std::atoi(argv[argc - 1]);
    const char* env = std::getenv("ROS_DOMAIN_ID");
    const dds_entity_t participant = dds_create_participant(env != nullptr ? std::atoi(env) : 0, nullptr, nullptr);
    const dds_entity_t reader = participant < 0 ? participant : imageReader(participant, topic, count || stall, count ? 10 : stall ? 1 : 5);
    if (reader < 0) {
        std::fprintf(stderr, "depthview-dds-reader: DDS refused: %s\n", dds_strretcode(reader));
        return 1;
    }
    dds_time_t end = dds_time() + DDS_SECS(count ? 20 : seconds);
    int images = 0;
    bool counting = false;
    while (dds_time() < end) {
        images += takeImages(reader, !count && !stall && images == 0);
        if (count && !counting && images > 0) {
            counting = true;  // the window starts after the first
            end = dds_time() + DDS_SECS(seconds);
            images = 0;
        }
        if (images > 0 && !count) break;
        dds_sleepfor(DDS_MSECS(count ? 5 : 20));
    }
    if (stall && images > 0) {
        std::printf("stalled\n");
        std::fflush(stdout);
        std::raise(SIGSTOP);
    }
    if (count) std::printf("received %d\n", images);
    dds_delete(participant);
    return count || images > 0 ? 0 : 1;
}
