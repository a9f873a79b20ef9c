#include "vetting/FramePayload.h"

#include <XnCodecIDs.h>

namespace depthview {

namespace FramePayload {

namespace {

// A walk over a payload: bytes read in order, samples counted against the frame's.
class Walk {
public:
    Walk(const unsigned char* data, std::size_t size, std::size_t samples) : at(data), end(data + size), wanted(samples) {}
    bool more() const { return at != end; }
    // The next byte, or false when the payload has ended.
    bool take(unsigned char& byte) {
        if (at == end) return false;
        byte = *at++;
        return true;
    }
    // `count` more samples; false once there are more than the frame holds.
    bool emit(std::size_t count) {
        made += count;
        return made <= wanted;
    }
    std::string ending() const {
        if (made == wanted) return "";
        return "it decodes to " + std::to_string(made) + " of the frame's " + std::to_string(wanted) + " samples";
    }

private:
    const unsigned char* at;
    const unsigned char* end;
    std::size_t wanted;
    std::size_t made = 0;
};

const char* const kPastEnd = "its codes run past its end";
const char* const kTooMany = "it decodes to more samples than the frame holds";

// 16zP and 16zT: a first value in 16 bits, then codes: two 4-bit differences in a byte
// below 0xE0 (0xF in the second: a full or 7-bit difference follows; 0xD: none), 0xFF
// with a full or 7-bit difference, or 0xE0 + n for n pairs of repeats. With a table
// (`entries` > 0, 16zT) every value is an index into it.
std::string walk16(Walk& walk, std::size_t entries) {
    unsigned char low = 0, high = 0;
    if (!walk.take(low) || !walk.take(high)) return "it is too short to hold its first value";
    std::uint16_t value = static_cast<std::uint16_t>(low | high << 8);
    const bool tabled = entries > 0;
    auto index = [&] { return !tabled || value < entries; };
    if (!index()) return "it looks up a value past its table";
    if (!walk.emit(1)) return kTooMany;
    // A full value (its high byte first) or a 7-bit difference, after an escape.
    auto escaped = [&]() -> const char* {
        unsigned char next = 0;
        if (!walk.take(next)) return kPastEnd;
        if (next & 0x80) {
            value = static_cast<std::uint16_t>(value - (next - 192));
        } else {
            unsigned char second = 0;
            if (!walk.take(second)) return kPastEnd;
            value = static_cast<std::uint16_t>(next << 8 | second);
        }
        if (!index()) return "it looks up a value past its table";
        return walk.emit(1) ? nullptr : kTooMany;
    };
    while (walk.more()) {
        unsigned char code = 0;
        walk.take(code);
        if (code < 0xE0) {
            value = static_cast<std::uint16_t>(value - ((code >> 4) - 6));
            if (!index()) return "it looks up a value past its table";
            if (!walk.emit(1)) return kTooMany;
            const int second = code & 0x0F;
            if (second == 0x0F) {
                if (const char* wrong = escaped()) return wrong;
            } else if (second != 0x0D) {
                value = static_cast<std::uint16_t>(value - (second - 6));
                if (!index()) return "it looks up a value past its table";
                if (!walk.emit(1)) return kTooMany;
            }
        } else if (code == 0xFF) {
            if (const char* wrong = escaped()) return wrong;
        } else if (!walk.emit(2 * static_cast<std::size_t>(code - 0xE0))) {
            return kTooMany;
        }
    }
    return walk.ending();
}

// Im8z: a first byte, then codes: two 4-bit differences in a byte below 0xE0 (0xF in the
// second: a full byte follows; 0xD: none), 0xE0 + n for n pairs of repeats, or 0xF0 + the
// high half of a full value whose low half leads the next byte (its second half as above).
std::string walk8(Walk& walk) {
    unsigned char code = 0;
    if (!walk.take(code)) return "it is empty";
    if (!walk.emit(1)) return kTooMany;
    auto secondHalf = [&](int second) -> const char* {
        if (second == 0x0F) {
            unsigned char full = 0;
            if (!walk.take(full)) return kPastEnd;
            return walk.emit(1) ? nullptr : kTooMany;
        }
        if (second != 0x0D && !walk.emit(1)) return kTooMany;
        return nullptr;
    };
    while (walk.more()) {
        walk.take(code);
        if (code < 0xE0) {
            if (!walk.emit(1)) return kTooMany;
            if (const char* wrong = secondHalf(code & 0x0F)) return wrong;
        } else if (code >= 0xF0) {
            unsigned char next = 0;
            if (!walk.take(next)) return kPastEnd;
            if (!walk.emit(1)) return kTooMany;
            if (const char* wrong = secondHalf(next & 0x0F)) return wrong;
        } else if (!walk.emit(2 * static_cast<std::size_t>(code - 0xE0))) {
            return kTooMany;
        }
    }
    return walk.ending();
}

}  // namespace

std::string problem(std::uint32_t codec, const unsigned char* data, std::size_t size, std::size_t frameBytes) {
    switch (codec) {
        case XN_CODEC_UNCOMPRESSED:
            // Copied as it is: more than the frame would be written past it. Fewer is not a
            // fault of memory (OpenNI delivers no such frame, and the capture says so).
            if (size > frameBytes) {
                return "it holds " + std::to_string(size) + " bytes, more than the frame's " + std::to_string(frameBytes);
            }
            return "";
        case XN_CODEC_16Z: {
            Walk walk(data, size, frameBytes / 2);
            return walk16(walk, 0);
        }
        case XN_CODEC_16Z_EMB_TABLES: {
            if (size < 2) return "it is too short to hold its table";
            const std::size_t entries = data[0] | static_cast<std::size_t>(data[1]) << 8;
            if (2 + 2 * entries > size) return "its table runs past the frame";
            if (entries == 0) return "its table is empty";
            Walk walk(data + 2 + 2 * entries, size - 2 - 2 * entries, frameBytes / 2);
            return walk16(walk, entries);
        }
        case XN_CODEC_8Z: {
            Walk walk(data, size, frameBytes);
            return walk8(walk);
        }
        default: return "";
    }
}

}  // namespace FramePayload

}  // namespace depthview
