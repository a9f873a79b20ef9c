#pragma once
// What the kit keeps to itself lives in namespace ofkit, declared
//     namespace ofkit OF_KIT_PRIVATE { ... }
// so that none of it is exported from a shared object the kit is linked into.
#define OF_KIT_PRIVATE __attribute__((visibility("hidden")))
