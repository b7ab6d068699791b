#pragma once
// An X server of the test's own, with no screen behind it: started on a display number
// it picks itself (so parallel runs never collide), reachable only on this machine's
// socket, and stopped when this goes.
//
//   TestSupport::Xvfb server(320, 240);
//   if (server.Started()) ::setenv("DISPLAY", server.DisplayName().c_str(), 1);
#include <cstdint>
#include <string>
#include <sys/types.h>

namespace TestSupport {

class Xvfb {
public:
    // A screen of width x height pixels, 24 bits deep, at the server's own resolution or
    // at `dotsPerInch` when that is given. Waits a bounded time for the server to be ready.
    Xvfb(int32_t width, int32_t height, int32_t dotsPerInch = 0);
    ~Xvfb();
    Xvfb(const Xvfb&) = delete;
    Xvfb& operator=(const Xvfb&) = delete;

    bool Started() const { return !mDisplayName.empty(); }
    // ":N", or empty when the server did not start.
    const std::string& DisplayName() const { return mDisplayName; }

private:
    void Stop();

    pid_t mPid = -1;
    std::string mDisplayName;
};

// The main of a test program whose tests draw on real windows: starts its server
// before any GL call, so that the OpenGL facility opens it as the process's display,
// and keeps llvmpipe on the calling thread (out of the thread sanitizer's view) unless
// the caller chose otherwise. 1 when the server does not start.
int RunAllTestsOnOwnDisplay(int argc, char** argv, int32_t width, int32_t height);

} // namespace TestSupport
