// Defaults of the address sanitizer for the test and fuzz programs; the
// environment still overrides each.
//
// The runtime's hook for dynamic thread-local storage guesses the size of a
// block from the sixteen bytes before it when the block starts sixteen bytes
// into a page. The block comes from malloc, so those bytes are the heap's own
// header: a small block lands there once in 256, and its thread then counts a
// range of tens of gigabytes. A leak check (at exit, and in the fuzzer after an
// input that allocated more than it freed) then reads that range with every
// other thread stopped, the fuzzer's memory watcher among them, until the
// kernel ends the process and the input is lost. The blocks come from malloc and are
// reachable through the thread's own table, so the leak check loses nothing
// without the hook.
//
// A frame kept after its function returned (a callback holding a local by
// reference, called later by a tear-down) is caught only with the
// use-after-return check: without it the next call reuses the frame and the
// write lands silently, to crash an optimised build.
extern "C" const char* __asan_default_options();

extern "C" __attribute__((used, visibility("default"))) const char* __asan_default_options() {
    return "intercept_tls_get_addr=0:detect_stack_use_after_return=1";
}
