#pragma once
#include "ofPrivate.h"
namespace ofkit OF_KIT_PRIVATE {

// Kit-internal: puts the fixed-function state back to what an application finds when its
// setup runs (white colour, grey background, filled shapes, alpha blending on).
void ofResetRendererState();

}  // namespace ofkit
