// The SDL window system's tests run on an X server of their own.
#include "tests/Support/Xvfb.h"

int main(int argc, char** argv) { return TestSupport::RunAllTestsOnOwnDisplay(argc, argv, 800, 600); }
