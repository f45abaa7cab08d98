// Sanitizer defaults of every test and benchmark program; ASAN_OPTIONS from the environment still wins.
//
// LeakSanitizer would also scan the dynamic TLS blocks its __tls_get_addr hook records. With the GL driver's
// libraries loaded, that record has held nonsense ranges, and the scan at exit crashed after every test had
// passed. Static TLS and every thread's stack are still scanned.
extern "C" const char* __asan_default_options() { return "intercept_tls_get_addr=0"; }
