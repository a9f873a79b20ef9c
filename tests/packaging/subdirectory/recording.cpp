// Returns a constant 1 and has external linkage, so other sources can link against it.
int parentsOwnRecording() { return 1; }
