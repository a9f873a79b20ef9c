/*
 * Walks a frame once from front to back, decoding nothing, and returns at the first fault. The two
 * end markers are tested first, since the later bounds count on the EOI; then one loop hops from
 * segment to segment by their lengths, and a second goes byte by byte from where the first
 * stopped.
 */
#include "vetting/JpegStructure.h"

namespace depthview {

namespace JpegStructure {

namespace {

constexpr unsigned char kSOI = 0xD8, kEOI = 0xD9, kSOS = 0xDA;

bool isRestart(unsigned char marker) { return marker >= 0xD0 && marker <= 0xD7; }
// 0xC4, 0xC8 and 0xCC lie in the same range but hold Huffman tables, a reserved code and
// arithmetic conditioning, not a picture size.
bool isFrameHeader(unsigned char marker) {
    return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
}
std::uint32_t bigEndian16(const unsigned char* p) { return static_cast<std::uint32_t>(p[0]) << 8 | p[1]; }

}  // namespace

std::string problem(const unsigned char* data, std::size_t size, std::uint32_t width, std::uint32_t height) {
    if (size < 4 || data[0] != 0xFF || data[1] != kSOI) return "it does not begin as a JPEG image";
    if (data[size - 2] != 0xFF || data[size - 1] != kEOI) return "it does not end as a JPEG image";
    std::size_t at = 2;
    bool frameSeen = false;
    // Marker segments up to the start of the scan.
    for (;;) {
        if (at + 4 > size || data[at] != 0xFF) return "a segment runs past the frame";
        while (at + 1 < size && data[at + 1] == 0xFF) ++at;  // fill bytes before a marker
        if (at + 4 > size) return "a segment runs past the frame";
        const unsigned char marker = data[at + 1];
        if (marker == kSOI || marker == kEOI || isRestart(marker) || marker == 0x01 || marker == 0x00) {
            return "a marker stands where a segment should";
        }
        const std::uint32_t length = bigEndian16(data + at + 2);
        // The length counts its own two bytes but not the marker, so 2 is the least; the segment
        // may end where the EOI begins, no later.
        if (length < 2 || at + 2 + length > size - 2) return "a segment runs past the frame";
        if (isFrameHeader(marker)) {
            if (frameSeen) return "it has two frame headers";
            // Length (2), precision (1), rows (2), columns (2) and component count (1) make 8,
            // which keeps the reads up to at + 8 inside the segment.
            if (length < 8) return "its frame header is cut short";
            frameSeen = true;
            const std::uint32_t rows = bigEndian16(data + at + 5), columns = bigEndian16(data + at + 7);
            if ((width != 0 && columns != width) || (height != 0 && rows != height)) {
                return "its size (" + std::to_string(columns) + " x " + std::to_string(rows) + ") is not the stream's";
            }
        }
        // Stepping before the SOS test leaves the position on the first compressed byte, past the
        // scan's own header.
        at += 2 + length;
        if (marker == kSOS) break;
    }
    if (!frameSeen) return "it has no frame header";
    // The scan's compressed data: a 0xFF byte is stuffing (0x00) or a restart marker, up to
    // the EOI that ends the frame.
    for (std::size_t i = at; i + 2 < size; ++i) {
        if (data[i] != 0xFF) continue;
        const unsigned char next = data[i + 1];
        if (next == 0x00 || isRestart(next)) {
            ++i;
            continue;
        }
        if (next == 0xFF) continue;  // a fill byte before the next marker
        return "its compressed data holds a stray marker";
    }
    return "";
}

}  // namespace JpegStructure

}  // namespace depthview
