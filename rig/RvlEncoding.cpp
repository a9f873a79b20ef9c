#include "RvlEncoding.h"

#include <algorithm>

namespace RvlEncoding {

namespace {

// At most 11 nibbles for a 32-bit count, 6 for a 16-bit sample's zig-zagged difference.
constexpr std::size_t kCountNibbles = 11, kSampleNibbles = 6;

// Writes into `out` past its size, which room() grows ahead of the codes (a byte at a
// time costs a fifth more); finish() trims it to what was written.
class NibbleWriter {
public:
    explicit NibbleWriter(std::vector<std::uint8_t>& out) : out(out), written(out.size()) {}

    // Room for `nibbles` more nibbles.
    void room(std::size_t nibbles) {
        const std::size_t needed = written + (nibbles + 7) / 8 * 4 + 4;
        if (needed > out.size()) out.resize(std::max(needed, out.size() * 2));
    }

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
        if (nibbles != 0) {
            word <<= 4 * (8 - nibbles);
            flush();
        }
        out.resize(written);
    }

private:
    void flush() {
        std::uint8_t* at = out.data() + written;
        at[0] = static_cast<std::uint8_t>(word);
        at[1] = static_cast<std::uint8_t>(word >> 8);
        at[2] = static_cast<std::uint8_t>(word >> 16);
        at[3] = static_cast<std::uint8_t>(word >> 24);
        written += 4;
        word = 0;
        nibbles = 0;
    }

    std::vector<std::uint8_t>& out;
    std::size_t written;
    std::uint32_t word = 0;
    int nibbles = 0;
};

}  // namespace

void append(const std::uint16_t* samples, std::size_t count, std::vector<std::uint8_t>& out) {
    NibbleWriter writer(out);
    // A sensor's depth codes in about a byte a sample; room() grows it where it is more.
    writer.room(2 * count);
    const std::uint16_t* at = samples;
    const std::uint16_t* const end = samples + count;
    std::int32_t previous = 0;
    while (at != end) {
        const std::uint16_t* runStart = at;
        while (at != end && *at == 0) ++at;
        const std::uint16_t* runEnd = at;
        while (runEnd != end && *runEnd != 0) ++runEnd;
        const auto nonZeros = static_cast<std::size_t>(runEnd - at);
        writer.room(2 * kCountNibbles + kSampleNibbles * nonZeros);
        writer.put(static_cast<std::uint32_t>(at - runStart));
        writer.put(static_cast<std::uint32_t>(nonZeros));
        for (; at != runEnd; ++at) {
            const std::int32_t delta = static_cast<std::int32_t>(*at) - previous;
            writer.put((static_cast<std::uint32_t>(delta) << 1) ^ static_cast<std::uint32_t>(delta >> 31));
            previous = *at;
        }
    }
    writer.finish();
}

}  // namespace RvlEncoding
