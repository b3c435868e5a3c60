// In sanitizer builds a sanitizer that stops the run exits with 70, a status that no outcome of a
// run uses (see the README), so that a stop is never taken for a refused scene.
#if defined(__SANITIZE_ADDRESS__)
extern "C" const char* __asan_default_options() { return "exitcode=70"; }
extern "C" const char* __ubsan_default_options() { return "exitcode=70"; }
#endif
#if defined(__SANITIZE_THREAD__)
extern "C" const char* __tsan_default_options() { return "exitcode=70"; }
#endif
