/*
 * Holds the viewer's keys as plain text and lays them out for the help screen. The rows only
 * describe keys and bind nothing, so a key's handling has to be kept in step with its row by hand.
 * The column width is worked out from the table at each call, so a longer row needs no other
 * change here.
 */
#include "ViewerKeys.h"

#include <algorithm>
#include <cstring>

const std::vector<ViewerKey>& viewerKeys() {
    // Built at the first call and kept until exit, so the returned reference stays valid.
    static const std::vector<ViewerKey> keys = {
        {"h ?", "this help; any key hides it"},
        {"i", "information: each stream's size, frame rate and frame; registration, mirror"},
        {"p", "pointer mode: the depth under the mouse"},
        {"1 2 3", "depth colouring: grey, histogram, rainbow"},
        {"[ ]", "rainbow: far end of the range nearer / farther"},
        {"{ }", "rainbow: near end of the range nearer / farther"},
        {"r", "depth-to-colour registration on / off"},
        {"m", "mirror on / off"},
        {"s", "snapshot: the window and the raw depth, as PNG files here"},
        {"f", "fullscreen on / off"},
        {"z", "images: fit to the window / at their own size"},
        {"v", "views: side by side, depth over colour, depth alone, colour alone"},
        {"c", "record to depthview-DATE-TIME.oni here / stop recording"},
        {"space", "recording: pause / play"},
        {". ,", "recording: one frame forward / back while paused"},
        {"PgUp PgDn", "recording: ten frames back / forward"},
        {"+ -", "recording: playback speed x2 / /2"},
        {"l", "recording: loop on / off"},
        {"Esc", "quit"},
    };
    return keys;
}

std::vector<std::string> viewerHelpLines() {
    std::size_t column = 0;
    // "PgUp PgDn", the widest at 9 characters, makes the column 11.
    for (const ViewerKey& key : viewerKeys()) column = std::max(column, std::strlen(key.keys) + 2);
    std::vector<std::string> lines;
    for (const ViewerKey& key : viewerKeys()) {
        std::string line = key.keys;
        // This only ever pads, as the column exceeds every row's keys by at least two.
        line.resize(column, ' ');
        lines.push_back(line + key.action);
    }
    return lines;
}
