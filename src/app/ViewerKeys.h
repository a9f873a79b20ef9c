#pragma once
// The viewer's keys and what each does: the help screen shows this table, and the
// README's Controls section repeats it.
#include <string>
#include <vector>

struct ViewerKey {
    const char* keys;
    const char* action;
};

const std::vector<ViewerKey>& viewerKeys();
// The table as the help screen's lines: each row's keys in a column as wide as the widest
// keys and two spaces, then what they do.
std::vector<std::string> viewerHelpLines();
