#pragma once
// What the capture library keeps to itself lives in namespace depthview, declared
//     namespace depthview DEPTHVIEW_PRIVATE { ... }
// so that none of it is exported from a shared object the library is linked into.
#define DEPTHVIEW_PRIVATE __attribute__((visibility("hidden")))
