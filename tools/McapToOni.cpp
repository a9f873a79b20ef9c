/*
 * Converts at most one depth and one colour stream of an MCAP recording into an ONI file, reading
 * the input twice. The first reading fills a Plan: planImage claims a channel for each kind of
 * image and takeView adds the camera's angles. That has to be settled before the writer opens,
 * because size, rate and field of view are handed over at that point. The second reading decodes
 * the claimed channels again, and samplesOf turns each image into packed samples for the writer.
 * An output that got no frame, stopped on an error or does not play back with the same frame
 * counts is removed.
 */
#include "RecordingConversion.h"

#include "OniFileWriter.h"
#include "PlaybackCheck.h"
#include "recording/RecordingRoom.h"

#include <CdrEncoding.h>
#include <McapReader.h>
#include <messages.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <vector>

namespace RecordingConversion {

namespace {

// Stamps from 2001 on are a clock's, not a device's: the recording's ONI times then count
// from its first frame.
constexpr std::uint64_t kWallClockFrom = 1000000000000000000ull;

// A decoded Image, released with it.
struct DecodedImage {
    sensor_msgs_msg_dds__Image_ message{};
    // Tells whether decoding succeeded. The destructor releases the message only then, so code
    // reading the message has to check this first.
    bool fine = false;
    DecodedImage(const McapMessage& m) {
        fine = CdrEncoding::decode(m.data, m.size, sensor_msgs_msg_dds__Image__desc, &message);
    }
    ~DecodedImage() {
        if (fine) CdrEncoding::release(&message, sensor_msgs_msg_dds__Image__desc);
    }
    // The message owns what decoding allocated; a copy would release the same memory a second
    // time.
    DecodedImage(const DecodedImage&) = delete;
    DecodedImage& operator=(const DecodedImage&) = delete;
    // Empty for an image that did not decode, which kindOf then sorts under None.
    std::string encoding() const { return fine && message.encoding != nullptr ? message.encoding : ""; }
    // Seconds and nanoseconds as one count: 12 s and 500000000 ns give 12500000000.
    std::uint64_t stampNanos() const {
        return static_cast<std::uint64_t>(message.header.stamp.sec) * 1000000000ull + message.header.stamp.nanosec;
    }
};

enum class Kind { None, Depth, Colour };

// The match is exact, so any other spelling or encoding is None and its topic ends up among the
// images left out.
Kind kindOf(const std::string& encoding) {
    if (encoding == "16UC1" || encoding == "mono16") return Kind::Depth;
    if (encoding == "rgb8" || encoding == "bgr8") return Kind::Colour;
    return Kind::None;
}

// "/camera/depth/image_raw" gives "/camera/depth". A topic without a slash gives an empty parent,
// so two such topics count as neighbours.
std::string parentOf(const std::string& topic) {
    const std::size_t slash = topic.rfind('/');
    return slash == std::string::npos ? "" : topic.substr(0, slash);
}

// What the first reading finds: which channel holds depth and which colour, their sizes,
// rates and fields of view.
struct Plan {
    std::map<std::uint16_t, McapChannel> channels;
    std::map<std::uint16_t, std::string> schemaNames;
    struct Stream {
        // An int although channel ids are 16 bits wide, so that -1 for "not found" can never equal
        // a real id.
        int channel = -1;
        std::string encoding;
        OniStream oni;
        std::uint64_t firstStamp = 0, secondStamp = 0;
        unsigned long long frames = 0;
        bool viewKnown = false;
    } depth, colour;
    // The earliest stamp over both streams, not the stamp of whichever image comes first in the
    // file.
    std::uint64_t firstStamp = 0;
    bool anyStamp = false;
    std::vector<std::string> otherImages;
};

// False as well for a channel or schema that has not been announced yet, so messages are judged by
// what the reading has delivered up to then.
bool isImageChannel(const Plan& plan, std::uint16_t channel, const char* schema) {
    const auto c = plan.channels.find(channel);
    if (c == plan.channels.end() || c->second.messageEncoding != "cdr") return false;
    const auto s = plan.schemaNames.find(c->second.schema);
    return s != plan.schemaNames.end() && s->second == schema;
}

// The field of view of a camera_info next to the stream's topic, once.
void takeView(Plan& plan, Plan::Stream& stream, const McapMessage& m) {
    // The stream's topic is known only from its first image on. A camera_info that comes before it
    // is passed over, and a later one on the same channel is used instead.
    if (stream.channel < 0 || stream.viewKnown) return;
    if (parentOf(plan.channels[m.channel].topic) != parentOf(plan.channels[static_cast<std::uint16_t>(stream.channel)].topic)) return;
    sensor_msgs_msg_dds__CameraInfo_ info{};
    if (!CdrEncoding::decode(m.data, m.size, sensor_msgs_msg_dds__CameraInfo__desc, &info)) return;
    // k is the 3 by 3 camera matrix row by row: the focal lengths in pixels are at 0 and 4.
    const double fx = info.k[0], fy = info.k[4];
    if (fx > 0 && fy > 0 && info.width > 0 && info.height > 0) {
        // Half the width over the focal length is the tangent of half the angle: a width of 640
        // with fx 320 gives 2 * atan(1), about 1.571 radians or 90 degrees.
        stream.oni.horizontalFieldOfView = 2 * std::atan(info.width / (2 * fx));
        stream.oni.verticalFieldOfView = 2 * std::atan(info.height / (2 * fy));
        stream.viewKnown = true;
    }
    // Reached with usable and unusable values alike; an uncalibrated camera with zero focal
    // lengths leaves viewKnown false, so a later message can still supply the view.
    CdrEncoding::release(&info, sensor_msgs_msg_dds__CameraInfo__desc);
}

void planImage(Plan& plan, const McapMessage& m) {
    const DecodedImage image(m);
    const Kind kind = kindOf(image.encoding());
    if (!image.fine || kind == Kind::None) {
        const std::string& topic = plan.channels[m.channel].topic;
        bool named = false;
        // Called for every image, so the topic is looked up first to be listed once.
        for (const std::string& t : plan.otherImages) named = named || t == topic;
        if (!named) plan.otherImages.push_back(topic);
        return;
    }
    Plan::Stream& stream = kind == Kind::Depth ? plan.depth : plan.colour;
    // The first image of a kind claims its channel and fixes the encoding and size that samplesOf
    // holds all later frames to.
    if (stream.channel < 0) {
        stream.channel = m.channel;
        stream.encoding = image.encoding();
        stream.oni.present = true;
        stream.oni.width = static_cast<int>(image.message.width);
        stream.oni.height = static_cast<int>(image.message.height);
        stream.firstStamp = image.stampNanos();
    }
    // A further channel of the same kind adds nothing to the plan: neither its rate nor its stamps
    // count.
    if (stream.channel != m.channel) return;
    if (++stream.frames == 2) stream.secondStamp = image.stampNanos();
    if (!plan.anyStamp || image.stampNanos() < plan.firstStamp) plan.firstStamp = image.stampNanos();
    plan.anyStamp = true;
}

// The stream's rate from its first two frames, as OpenNI's modes give it.
void settleRate(Plan::Stream& stream) {
    // With a single frame secondStamp is still 0, and the rate OniStream came with stays. The test
    // also keeps the unsigned difference below from wrapping or being zero.
    if (stream.secondStamp <= stream.firstStamp) return;
    const double rate = 1e9 / static_cast<double>(stream.secondStamp - stream.firstStamp);
    // Stamps 33333333 ns apart give 30. Frames 5 s apart give 0.2, which rounds to 0 and is raised
    // to 1.
    stream.oni.framesPerSecond = std::max(1, static_cast<int>(std::lround(rate)));
}

// One frame's samples as OpenNI takes them: rows packed, this machine's byte order, rgb.
bool samplesOf(const DecodedImage& image, const Plan::Stream& stream, std::vector<std::uint8_t>& samples) {
    const sensor_msgs_msg_dds__Image_& m = image.message;
    const std::size_t bytesPerPixel = stream.encoding == "16UC1" || stream.encoding == "mono16" ? 2 : 3;
    const std::size_t row = static_cast<std::size_t>(stream.oni.width) * bytesPerPixel;
    // The last row may come without its padding. For 16UC1 at 320 by 240 with a step of 704, a row
    // is 640 bytes and 704 * 239 + 640 = 168896 bytes are enough. The product is taken in 64 bits
    // so that a large step cannot wrap it.
    if (image.encoding() != stream.encoding || m.width != static_cast<std::uint32_t>(stream.oni.width) ||
        m.height != static_cast<std::uint32_t>(stream.oni.height) || m.step < row ||
        static_cast<std::uint64_t>(m.data._length) < static_cast<std::uint64_t>(m.step) * (m.height - 1) + row) {
        return false;
    }
    samples.resize(row * m.height);
    for (std::uint32_t y = 0; y < m.height; ++y) {
        // Source rows lie step bytes apart, packed ones row bytes apart, so padding is dropped
        // here.
        std::memcpy(samples.data() + y * row, m.data._buffer + static_cast<std::size_t>(y) * m.step, row);
    }
    // Two-byte samples are swapped only when the image's byte order differs from this machine's;
    // colour has single bytes and no order to mend.
    const bool swap = bytesPerPixel == 2 && (m.is_bigendian != 0) != (__BYTE_ORDER__ == __ORDER_BIG_ENDIAN__);
    for (std::size_t i = 0; swap && i + 1 < samples.size(); i += 2) std::swap(samples[i], samples[i + 1]);
    for (std::size_t i = 0; stream.encoding == "bgr8" && i + 2 < samples.size(); i += 3) std::swap(samples[i], samples[i + 2]);
    return true;
}

}  // namespace

bool mcapToOni(const std::string& in, const std::string& out, ConversionReport& report, std::string& error) {
    // First reading: the streams and their cameras.
    Plan plan;
    McapVisitor look;
    look.schema = [&](const McapSchema& s) { plan.schemaNames[s.id] = s.name; };
    look.channel = [&](const McapChannel& c) { plan.channels[c.id] = c; };
    look.message = [&](const McapMessage& m) {
        if (isImageChannel(plan, m.channel, "sensor_msgs/msg/Image")) planImage(plan, m);
        if (isImageChannel(plan, m.channel, "sensor_msgs/msg/CameraInfo")) {
            takeView(plan, plan.depth, m);
            takeView(plan, plan.colour, m);
        }
        return true;
    };
    McapReading reading;
    // A file that breaks off can still be read up to there: reading.whole is then false,
    // reading.cut says where, and the frames before it are converted.
    if (!McapReader::read(in, look, reading, error)) {
        error = "cannot convert " + in + ": " + error;
        return false;
    }
    if (!plan.depth.oni.present && !plan.colour.oni.present) {
        const std::string none = "no depth (16UC1, mono16) or colour (rgb8, bgr8) image in ROS 2's CDR";
        error = "cannot convert " + in + ": " + (reading.whole ? "it holds " + none : reading.cut + ", and before it there is " + none);
        return false;
    }
    settleRate(plan.depth);
    settleRate(plan.colour);
    // Without a camera_info of its own, colour takes depth's view, as a sensor's streams do.
    if (!plan.colour.viewKnown && plan.depth.viewKnown) {
        plan.colour.oni.horizontalFieldOfView = plan.depth.oni.horizontalFieldOfView;
        plan.colour.oni.verticalFieldOfView = plan.depth.oni.verticalFieldOfView;
    }
    // With a first stamp of 1700000000000000000 that frame is at 0. Device stamps keep their own
    // count: 5000000000 ns stays 5000000 microseconds.
    const std::uint64_t origin = plan.firstStamp >= kWallClockFrom ? plan.firstStamp : 0;

    // Second reading: the frames into the recording.
    OniFileWriter writer;
    if (!writer.open(out, plan.depth.oni, plan.colour.oni, error)) {
        error = "cannot write " + out + ": " + error;
        return false;
    }
    depthview::keepFileSizeLimitFromKilling();
    unsigned long long written = 0, unreadable = 0, outOfOrder = 0;
    // Order is kept for each stream by itself, so a colour frame may be stamped earlier than the
    // depth frame written before it.
    std::uint64_t lastDepth = 0, lastColour = 0;
    bool anyDepth = false, anyColour = false;
    std::string problem;
    std::vector<std::uint8_t> samples;
    McapVisitor copy;
    copy.message = [&](const McapMessage& m) {
        const bool isDepth = static_cast<int>(m.channel) == plan.depth.channel;
        if (!isDepth && static_cast<int>(m.channel) != plan.colour.channel) return true;
        const Plan::Stream& stream = isDepth ? plan.depth : plan.colour;
        const DecodedImage image(m);
        // One bad image is counted and skipped; it does not end the conversion.
        if (!image.fine || !samplesOf(image, stream, samples)) {
            ++unreadable;
            return true;
        }
        const std::uint64_t stamp = image.stampNanos();
        std::uint64_t& last = isDepth ? lastDepth : lastColour;
        bool& any = isDepth ? anyDepth : anyColour;
        // An equal stamp is left out too. Comparing with origin first keeps the unsigned
        // subtraction below from wrapping.
        if (stamp < origin || (any && stamp <= last)) {  // OpenNI would leave it out
            ++outOfOrder;
            return true;
        }
        // Asked before each frame; a refusal ends the copying with its reason in problem.
        if (!depthview::recordingHasRoom(out, samples.size(), written + 1, problem)) return false;
        const std::uint64_t micros = (stamp - origin) / 1000;
        unsigned long long& frames = isDepth ? report.depthFrames : report.colourFrames;
        // Frame numbers continue the report's own counters, which move only after a successful
        // write, so skipped images leave no gaps in the numbering.
        const bool fine = isDepth ? writer.writeDepth(static_cast<std::uint32_t>(frames + 1), micros,
                                                      reinterpret_cast<const std::uint16_t*>(samples.data()), problem)
                                  : writer.writeColour(static_cast<std::uint32_t>(frames + 1), micros, samples.data(), problem);
        if (!fine) return false;
        last = stamp;
        any = true;
        ++frames;
        ++written;
        return true;
    };
    std::string unread;
    const bool copied = McapReader::read(in, copy, reading, unread);
    // Closed before anything else is done with the file, be it removing it or playing it back.
    writer.close();
    if (!copied || written == 0) {
        error = written == 0 ? "no frame of " + in + " could be written" : "cannot write " + out + ": " + problem;
        error += "; " + out + " is removed";
        std::remove(out.c_str());
        return false;
    }
    // A stream that was not found has channel -1 and gets an empty source name.
    const auto topic = [&](int channel) { return channel < 0 ? std::string() : plan.channels[static_cast<std::uint16_t>(channel)].topic; };
    report.depthSource = topic(plan.depth.channel);
    report.colourSource = topic(plan.colour.channel);
    std::string left;
    const auto note = [&](const std::string& what) { left += (left.empty() ? "" : "; ") + what; };
    if (unreadable > 0) note(std::to_string(unreadable) + " images that do not decode or change size");
    if (outOfOrder > 0) note(std::to_string(outOfOrder) + " images stamped before the one written last");
    for (const std::string& t : plan.otherImages) note(t + " (an encoding that is neither depth nor colour)");
    if (!reading.whole) note("what follows where " + reading.cut + " (depthview-repair IN.mcap OUT.mcap makes the MCAP file itself whole)");
    report.leftOut = left;
    // Read back through OpenNI's own player: every frame written plays.
    const PlaybackCount played = playThrough(out);
    // Both counts have to match exactly; a file that opens but plays fewer frames is treated as a
    // failed conversion.
    if (!played.plays || played.depthFrames != report.depthFrames || played.colourFrames != report.colourFrames) {
        error = out + " does not play back whole (" +
                (played.plays ? std::to_string(played.depthFrames) + " of " + std::to_string(report.depthFrames) + " depth frames"
                              : played.error) +
                "); it is removed";
        std::remove(out.c_str());
        return false;
    }
    return true;
}

}  // namespace RecordingConversion
