// libsane and its backends keep strings from sane_init and sane_open, and
// buffers of the test backend's own reader thread, for good; sane_exit then
// unloads the backends, so the leak checker cannot even name their frames.
// Leak checking is left to the tests without libsane (the frame conversion
// and its fuzz target); the address checks stay on here.
extern "C" int __lsan_is_turned_off() { return 1; }
