// A stand-in AppKit: loading it is all the probe does with it (the system's
// registers the pasteboard classes as it loads).
extern "C" int corvane_fake_appkit_loaded(void) { return 1; }
