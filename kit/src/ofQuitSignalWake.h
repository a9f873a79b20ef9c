#pragma once
#include "ofPrivate.h"

namespace ofkit OF_KIT_PRIVATE {

// Called, from the signal handler, by each quit signal ofHandleQuitSignals() handles:
// a main loop asleep until something changes wakes for it. Must be async-signal-safe;
// null for none. The window, in the kit's other library, sets it: visible where the kit
// is built as shared libraries, though no header outside the kit declares it.
__attribute__((visibility("default"))) void setQuitSignalWake(void (*wake)());

}  // namespace ofkit
