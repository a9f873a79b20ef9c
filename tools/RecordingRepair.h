#pragma once
// Makes a recording that was cut short (a power loss, a full disk, a killed recorder)
// playable again. OpenNI's recorder writes what playback needs (each stream's frame count
// and seek table, the end record) only when it closes the file, so OpenNI refuses a cut
// one; the frames in it are whole up to the cut. The repair copies the file up to the
// last whole record and writes the end that closing would have written: the end records
// and seek tables, each stream's counts, and the file header's largest timestamp and
// largest node ID (a recorder that was killed left placeholders there). A file damaged
// inside (a broken frame, a record OpenNI would misread) is ended before its first
// damaged record, so the frames before it are kept; the written file passes the checks
// depthview makes before it opens a recording, and plays, before the repair says yes.

#include <string>
#include <vector>

struct RepairReport {
    struct Stream {
        std::string name;
        unsigned type = 0;  // OpenNI's node type: 2 depth, 3 image, 5 IR
        unsigned long long frames = 0;
    };
    std::vector<Stream> streams;
    bool wasWhole = false;  // the file had its end already, and is copied as it is
    unsigned long long keptBytes = 0;
    unsigned long long fileBytes = 0;
    // Where the file was damaged inside: the byte of the first damaged record, what was
    // wrong, and the frames from there on that were dropped.
    unsigned long long damagedAt = 0;
    std::string damage;
    unsigned long long droppedFrames = 0;
};

// Writes the repaired copy of `in` to `out` (which must not exist), checks it as
// depthview checks a recording before it opens one, then plays it through OpenNI's player
// in a child process. True only when it passes the checks and plays with every frame the
// report counts. False, with the reason in `error`, when `in` is not an OpenNI
// recording, holds no whole frame (before its damage), cannot be read or written, or the
// written file fails the checks or does not play as counted; nothing is left at `out` then.
bool repairRecording(const std::string& in, const std::string& out, RepairReport& report, std::string& error);
