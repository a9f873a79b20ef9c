/*
 * Picks the size out of a map output mode property and judges it; width and height are filled in
 * only for an impossible claim and stay 0 otherwise.
 */
#include "vetting/RecordedMapSize.h"

#include "core/FrameSizeLimit.h"

namespace depthview {

namespace RecordedMapSize {

Claim of(const RecordingRecords::Record& record) {
    Claim claim;
    if (record.type != RecordingRecords::GeneralProperty) return claim;
    std::size_t valueAt = 0;
    if (RecordingRecords::propertyName(record, valueAt) != "xnMapOutputMode") return claim;
    // The value: its size, then XRes, YRes, FPS.
    const auto valueSize = RecordingRecords::readAt<std::uint32_t>(record.fields, valueAt);
    const XnUInt32 width = RecordingRecords::readAt<std::uint32_t>(record.fields, valueAt + 4);
    const XnUInt32 height = RecordingRecords::readAt<std::uint32_t>(record.fields, valueAt + 8);
    // 12 is the size word, XRes and YRes at 4 bytes each; a value without its FPS still passes.
    const bool whole = valueSize >= 8 && valueAt + 12 <= record.fields.size();
    if (!whole || width < 1 || height < 1 || width > kLargestFrameSide || height > kLargestFrameSide) {
        claim.impossible = true;
        claim.width = whole ? width : 0;
        claim.height = whole ? height : 0;
    }
    return claim;
}

}  // namespace RecordedMapSize

}  // namespace depthview
