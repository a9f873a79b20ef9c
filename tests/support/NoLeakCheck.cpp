// Linked into the test programs that open a GL context: Mesa's driver is unloaded at
// exit, so what it keeps shows up as leaks that cannot be told apart by name. Leak
// checking stays on for every other test program.
extern "C" const char* __asan_default_options() { return "detect_leaks=0"; }
