// What the viewer draws over its images: the information lines, the pointer's readout,
// the recording indicator, why nothing moves, the status line and the help.
#include "testApp.h"

#include "ViewerKeys.h"
#include "ViewerReadouts.h"

#include <ofAppRunner.h>
#include <ofGraphics.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace {
const ofColor kPanel(0, 0, 0, 255);
const ofColor kPanelText(255, 255, 255, 255);
}  // namespace

namespace {
// A text line's panel reaches this far above and below its baseline.
constexpr float kAboveBaseline = 14, kBelowBaseline = 6;
}  // namespace

void testApp::drawOverlays() {
    const float bottom = static_cast<float>(ofGetHeight());
    // Characters a line of text holds in this window (8 pixels a glyph, margins aside).
    const std::size_t columns = static_cast<std::size_t>(std::max(1, (ofGetWidth() - 40) / 8));
    // Help, asked for, goes over the rest; in a window too short for both (800 x 480), the
    // information and the status line it would overlap wait until it is hidden.
    const std::vector<std::string> help = shown.help ? viewerHelpLines() : std::vector<std::string>();
    const float helpBottom = shown.help ? 30 + 20.0f * static_cast<float>(help.size()) + kBelowBaseline : 0;
    // The status line's place, moved up above the information when that is taller.
    float statusY = bottom - 80;
    if (shown.information) {
        const std::vector<std::string> lines = ViewerReadouts::information(grabber, openedSensor);
        const float top = bottom - 10 - 20.0f * static_cast<float>(lines.size() - 1) - kAboveBaseline;
        for (std::size_t i = 0; top >= helpBottom && i < lines.size(); ++i) {
            ofDrawBitmapStringHighlight(lines[i], 10, bottom - 10 - 20.0f * static_cast<float>(lines.size() - 1 - i),
                                        kPanel, kPanelText);
        }
        statusY = std::min(statusY, bottom - 10 - 20.0f * static_cast<float>(lines.size()) - 10);
    }
    const std::string pointing = pointerText();
    if (!pointing.empty()) {
        ofDrawBitmapStringHighlight(pointing, static_cast<float>(mouseX + 16), static_cast<float>(mouseY + 4), kPanel,
                                    ofColor::yellow);
    }
    drawRecordingIndicator();
    // While nothing moves, why, where the images would be.
    const std::string why = shown.help ? std::string() : noticeText();
    if (!why.empty()) {
        float y = 30;
        for (const std::string& line : LogNotice::wrapped(why, columns)) {
            ofDrawBitmapStringHighlight(line, 10, y, kPanel, ofColor::yellow);
            y += 20;
        }
    }
    // The status line, wrapped where the window is narrower than it: its last line where
    // a single one goes, the others above.
    const std::vector<std::string> said = LogNotice::wrapped(statusText(), columns);
    const float saidTop = statusY - 20.0f * static_cast<float>(said.size()) + 20 - kAboveBaseline;
    for (std::size_t i = 0; saidTop >= helpBottom && i < said.size(); ++i) {
        ofDrawBitmapStringHighlight(said[i], 10, statusY - 20.0f * static_cast<float>(said.size() - 1 - i), kPanel,
                                    ofColor::yellow);
    }
    controls.draw(ofGetHeight(), ofGetElapsedTimef());
    if (shown.help) {
        float y = 30;
        ofDrawBitmapStringHighlight("depthview keys (any key hides this)", 30, y, kPanel, ofColor::yellow);
        for (const std::string& line : help) {
            y += 20;
            ofDrawBitmapStringHighlight(line, 30, y, kPanel, kPanelText);
        }
    }
}

void testApp::drawRecordingIndicator() {
    if (!recordingNow()) return;
    const int seconds = static_cast<int>(ofGetElapsedTimef() - recordingSince);
    char elapsed[32];
    std::snprintf(elapsed, sizeof elapsed, "REC %d:%02d", seconds / 60, seconds % 60);
    ofDrawBitmapStringHighlight(elapsed, static_cast<float>(ofGetWidth() - 100), 20, ofColor(200, 0, 0, 255),
                                ofColor(255, 255, 255, 255));
}
