#include "RvlEncoding.h"

namespace RvlEncoding {

namespace {

class NibbleWriter {
public:
    explicit NibbleWriter(std::vector<std::uint8_t>& out) : out(out) {}

    void put(std::uint32_t value) {
        do {
            std::uint32_t nibble = value & 0x7u;
            value >>= 3;
            if (value != 0) nibble |= 0x8u;
            word = (word << 4) | nibble;
            if (++nibbles == 8) flush();
        } while (value != 0);
    }

    // The last word's nibbles move to its top, where a reader takes them from.
    void finish() {
        if (nibbles == 0) return;
        word <<= 4 * (8 - nibbles);
        flush();
    }

private:
    void flush() {
        for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<std::uint8_t>(word >> shift));
        word = 0;
        nibbles = 0;
    }

    std::vector<std::uint8_t>& out;
    std::uint32_t word = 0;
    int nibbles = 0;
};

}  // namespace

void append(const std::uint16_t* samples, std::size_t count, std::vector<std::uint8_t>& out) {
    // A smooth depth map codes in well under two bytes a sample; growth covers the rest.
    out.reserve(out.size() + count + 64);
    NibbleWriter writer(out);
    const std::uint16_t* at = samples;
    const std::uint16_t* const end = samples + count;
    std::int32_t previous = 0;
    while (at != end) {
        const std::uint16_t* runStart = at;
        while (at != end && *at == 0) ++at;
        writer.put(static_cast<std::uint32_t>(at - runStart));
        runStart = at;
        const std::uint16_t* runEnd = at;
        while (runEnd != end && *runEnd != 0) ++runEnd;
        writer.put(static_cast<std::uint32_t>(runEnd - runStart));
        for (; at != runEnd; ++at) {
            const std::int32_t delta = static_cast<std::int32_t>(*at) - previous;
            writer.put((static_cast<std::uint32_t>(delta) << 1) ^ static_cast<std::uint32_t>(delta >> 31));
            previous = *at;
        }
    }
    writer.finish();
}

}  // namespace RvlEncoding
