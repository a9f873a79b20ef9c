/*
 * Runs the scan in this process first and the child-process probe only when the scan finds
 * nothing, so a file the scan faults is not opened by either. The step that objects fills in the
 * problem, and the first objection ends the check.
 */
#include "RecordingCheck.h"

#include "core/FrameSizeLimit.h"
#include "vetting/RecordingProbe.h"
#include "vetting/RecordingScan.h"

#include <XnOpenNI.h>

using namespace depthview;

RecordingCheck depthview::checkRecording(const std::string& path) {
    RecordingCheck check;
    const RecordingScan::Damage damage = RecordingScan::scan(path);
    const RecordedMapSize::Claim& claim = damage.impossibleMap;
    // Tested apart from found, which the scan leaves false for an impossible map.
    if (claim.impossible) {
        check.problem = "it declares a map of " + std::to_string(claim.width) + " x " + std::to_string(claim.height) +
                        " pixels, not a size a sensor sends (1 to " + std::to_string(kLargestFrameSide) + " a side)";
        check.damagedAt = damage.at;
        return check;
    }
    if (damage.found) {
        check.problem = damage.what;
        check.damagedAt = damage.at;
        return check;
    }
    // A probe yields no position in the file, so damagedAt is left as it was from here on.
    const RecordingProbe::Result probe = RecordingProbe::probe(path);
    switch (probe.outcome) {
        // Where no child can be started (under ThreadSanitizer), the checks above decide.
        case RecordingProbe::Outcome::Opens:
        // NotTried also comes back when the pipe or the fork fails.
        case RecordingProbe::Outcome::NotTried: check.opens = true; break;
        case RecordingProbe::Outcome::Refused:
            check.problem = std::string("OpenNI refuses it: ") + xnGetStatusString(probe.status);
            break;
        case RecordingProbe::Outcome::Crashed: check.problem = "OpenNI crashed while opening it"; break;
        case RecordingProbe::Outcome::Hung: check.problem = "OpenNI hung while opening it"; break;
    }
    return check;
}
