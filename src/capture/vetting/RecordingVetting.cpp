#include "vetting/RecordingVetting.h"

#include "core/FrameSizeLimit.h"
#include "SensorCapture.h"
#include "vetting/RecordingProbe.h"
#include "vetting/RecordingScan.h"
#include "core/SetupAdvice.h"

#include <ofLog.h>

#include <XnStatusCodes.h>

#include <sys/stat.h>

namespace depthview {

namespace RecordingVetting {

Verdict vet(const std::string& recording, const std::string& namedIn) {
    Verdict verdict;
    verdict.refused = true;
    verdict.status = XN_STATUS_CORRUPT_FILE;
    struct stat info;
    if (stat(recording.c_str(), &info) == 0 && !S_ISREG(info.st_mode)) {
        verdict.status = XN_STATUS_OS_FILE_OPEN_FAILED;
        verdict.warning = SetupAdvice::fileProblem("recording", recording) +
                          (namedIn.empty() ? "" : " (named in " + namedIn + ")") + "; no stream is running";
        return verdict;
    }
    const RecordingScan::Damage damage = RecordingScan::scan(recording);
    const RecordedMapSize::Claim& claim = damage.impossibleMap;
    if (claim.impossible) {
        ofLogError(SensorCapture::logName) << "the recording " << recording << " declares a map of " << claim.width << " x "
                                           << claim.height << " pixels, not a size a sensor sends (1 to " << kLargestFrameSide
                                           << " a side); it is not opened";
        verdict.warning = SetupAdvice::forRecording(recording, XN_STATUS_CORRUPT_FILE);
        return verdict;
    }
    if (damage.found) {
        verdict.warning = SetupAdvice::forBrokenRecording(recording, damage.what);
        return verdict;
    }
    // The probe opens the file in a child, for faults no check above models (OpenNI's own,
    // while it opens). It is not what makes a file safe: a read past a buffer that lands
    // on mapped memory in the child can land off it here, so a child that survived proves
    // nothing about such damage. The scan's checks are the safety; the probe is a last net.
    const RecordingProbe::Result probe = RecordingProbe::probe(recording);
    if (probe.outcome == RecordingProbe::Outcome::Crashed || probe.outcome == RecordingProbe::Outcome::Hung) {
        verdict.warning = SetupAdvice::forDamagedRecording(recording, probe);
        return verdict;
    }
    return Verdict{};
}

}  // namespace RecordingVetting

}  // namespace depthview
