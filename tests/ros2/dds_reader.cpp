// A second reader of depthview_ros2's depth images, on Cyclone DDS's own C API, with the
// sensor-data profile ROS 2 subscribers use for images (best effort, volatile, keep last
// 5): prints the first image's size, encoding and first samples, then exits.
//   depthview-dds-reader TOPIC SECONDS        (TOPIC as DDS names it: rt/...)
#include "messages.h"

#include <dds/dds.h>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: depthview-dds-reader TOPIC SECONDS\n");
        return 2;
    }
    const char* env = std::getenv("ROS_DOMAIN_ID");
    const dds_entity_t participant = dds_create_participant(env != nullptr ? std::atoi(env) : 0, nullptr, nullptr);
    const dds_entity_t topic = dds_create_topic(participant, &sensor_msgs_msg_dds__Image__desc, argv[1], nullptr, nullptr);
    dds_qos_t* qos = dds_create_qos();
    dds_qset_reliability(qos, DDS_RELIABILITY_BEST_EFFORT, 0);
    dds_qset_durability(qos, DDS_DURABILITY_VOLATILE);
    dds_qset_history(qos, DDS_HISTORY_KEEP_LAST, 5);
    const dds_entity_t reader = dds_create_reader(participant, topic, qos, nullptr);
    dds_delete_qos(qos);
    if (participant < 0 || topic < 0 || reader < 0) {
        std::fprintf(stderr, "depthview-dds-reader: DDS refused: %s\n", dds_strretcode(reader < 0 ? reader : participant));
        return 1;
    }
    const dds_time_t end = dds_time() + DDS_SECS(std::atoi(argv[2]));
    int status = 1;
    while (dds_time() < end && status != 0) {
        void* samples[1] = {nullptr};
        dds_sample_info_t info[1];
        const int n = dds_take(reader, samples, info, 1, 1);
        if (n > 0 && info[0].valid_data) {
            const auto* image = static_cast<const sensor_msgs_msg_dds__Image_*>(samples[0]);
            std::printf("image %ux%u %s step %u bytes %u samples", image->width, image->height, image->encoding, image->step,
                        image->data._length);
            for (unsigned i = 0; i < 12 && i < image->data._length; ++i) std::printf(" %u", image->data._buffer[i]);
            std::printf("\n");
            status = 0;
        }
        if (n > 0) dds_return_loan(reader, samples, n);
        if (status != 0) dds_sleepfor(DDS_MSECS(20));
    }
    dds_delete(participant);
    return status;
}
