#pragma once
// The viewer's keys and what each does: the help screen shows this table, and the
// README's Controls section repeats it.
#include <vector>

struct ViewerKey {
    const char* keys;
    const char* action;
};

const std::vector<ViewerKey>& viewerKeys();
