// The renderer's presentation tests draw on an X server of their own, started before any
// GL call so that the context facility opens it as the process's display.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "tests/Support/Xvfb.h"

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    TestSupport::Xvfb server(320, 240);
    if (!server.Started()) {
        std::fprintf(stderr, "Xvfb did not start\n");
        return 1;
    }
    ::setenv("DISPLAY", server.DisplayName().c_str(), 1);
    // llvmpipe draws on the calling thread alone, out of the thread sanitizer's view.
    ::setenv("LP_NUM_THREADS", "0", 0);
    return RUN_ALL_TESTS();
}
