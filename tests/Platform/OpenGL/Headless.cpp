// These tests run without a display server whatever the shell has, so that they test
// the surfaceless path everywhere; llvmpipe draws on the calling thread alone, which
// keeps its worker threads out of the thread sanitizer's view. Set before main, ahead
// of any GL call.
#include <cstdlib>

namespace {

struct Headless {
    Headless()
    {
        ::unsetenv("DISPLAY");
        ::setenv("LP_NUM_THREADS", "0", 0);
    }
} gHeadless;

} // namespace
