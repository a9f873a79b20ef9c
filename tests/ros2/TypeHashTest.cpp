// The type hashes depthview_ros2 puts in its endpoints' USER_DATA against those ROS 2
// Jazzy computes for the same types (as `ros2 topic info -v` prints them), so ROS 2's
// tools take its topics for the types they name.
#include <TypeDescriptions.h>
#include <TypeHash.h>

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

// A type's hash covers the descriptions of the types nested in it, so a wrong field in
// builtin_interfaces/msg/Time also fails Header, Image and the other types that carry a header.
// When several rows fail together, look first at the innermost type.
TEST(TypeHash, EachTypeSentHashesAsRos2Does) {
    // The loop below walks this list and not TypeDescriptions::all(), so a type added there is
    // checked only once it has a row here.
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"builtin_interfaces/msg/Time", "RIHS01_b106235e25a4c5ed35098aa0a61a3ee9c9b18d197f398b0e4206cea9acf9c197"},
        {"std_msgs/msg/Header", "RIHS01_f49fb3ae2cf070f793645ff749683ac6b06203e41c891e17701b1cb597ce6a01"},
        {"sensor_msgs/msg/Image", "RIHS01_d31d41a9a4c4bc8eae9be757b0beed306564f7526c88ea6a4588fb9582527d47"},
        {"sensor_msgs/msg/RegionOfInterest", "RIHS01_ad16bcba5f9131dcdba6fbded19f726f5440e3c513b4fb586dd3027eeed8abb1"},
        {"sensor_msgs/msg/CameraInfo", "RIHS01_b3dfd68ff46c9d56c80fd3bd4ed22c7a4ddce8c8348f2f59c299e73118e7e275"},
        {"sensor_msgs/msg/PointField", "RIHS01_5c6a4750728c2bcfbbf7037225b20b02d4429634732146b742dee1726637ef01"},
        {"sensor_msgs/msg/PointCloud2", "RIHS01_9198cabf7da3796ae6fe19c4cb3bdd3525492988c70522628af5daa124bae2b5"},
        {"geometry_msgs/msg/Vector3", "RIHS01_cc12fe83e4c02719f1ce8070bfd14aecd40f75a96696a67a2a1f37f7dbb0765d"},
        {"geometry_msgs/msg/Quaternion", "RIHS01_8a765f66778c8ff7c8ab94afcc590a2ed5325a1d9a076ffff38fbce36f458684"},
        {"geometry_msgs/msg/Transform", "RIHS01_beb83fbe698636351461f6f35d1abb20010c43d55374d81bd041f1ba2581fddc"},
        {"geometry_msgs/msg/TransformStamped", "RIHS01_0a241f87d04668d94099cbb5ba11691d5ad32c2f29682e4eb5653424bd275206"},
        {"tf2_msgs/msg/TFMessage", "RIHS01_e369d0f05a23ae52508854b66f6aa0437f3449d652e8cbf22d5abe85d020f087"},
    };
    for (const auto& type : expected) {
        // A name the table lacks hashes to an empty string, so a missing description fails here as
        // a wrong one does. EXPECT lets the remaining types be checked after a mismatch.
        EXPECT_EQ(TypeHash::of(type.first, TypeDescriptions::all()), type.second) << type.first;
    }
}

// Uses a small table of its own, so that it can hold a type whose nested type is absent. The last
// string of a field names its nested type and stays empty for plain fields.
TEST(TypeHash, NestedTypesAndUnknownTypes) {
    using namespace TypeHash;
    // std_msgs/String and geometry_msgs/Twist (two of the same nested type), as Jazzy hashes them.
    const std::vector<Description> known = {
        {"std_msgs/msg/String", {{"data", kString, 0, 0, ""}}},
        {"geometry_msgs/msg/Vector3", {{"x", kDouble, 0, 0, ""}, {"y", kDouble, 0, 0, ""}, {"z", kDouble, 0, 0, ""}}},
        {"geometry_msgs/msg/Twist",
         {{"linear", kNested, 0, 0, "geometry_msgs/msg/Vector3"}, {"angular", kNested, 0, 0, "geometry_msgs/msg/Vector3"}}},
        {"example/msg/Broken", {{"part", kNested, 0, 0, "example/msg/Missing"}}},
    };
    EXPECT_EQ(of("std_msgs/msg/String", known), "RIHS01_df668c740482bbd48fb39d76a70dfd4bd59db1288021743503259e948f6b1a18");
    // Both fields name Vector3, whose description must enter the hash once, not once per field.
    EXPECT_EQ(of("geometry_msgs/msg/Twist", known), "RIHS01_9c45bf16fe0983d80e3cfe750d6835843d265a9a6c46bd2e609fcddde6fb8d2a");
    // Broken itself is in the table but its part's type is not: the result is empty, not a hash of
    // the half that is known.
    EXPECT_EQ(of("example/msg/Broken", known), "");
    EXPECT_EQ(of("example/msg/Nothing", known), "");
}

}  // namespace
