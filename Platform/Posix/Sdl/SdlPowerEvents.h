#pragma once
// The machine going to sleep and waking, for the window system to tell its windows as
// the power message (wParam the power event: 4 suspend, 7 resume). The login manager's
// announcements come on the watch's own thread; they wait here until the window
// system's thread takes them, and `wake` rouses that thread's wait.
//
//   SdlPowerEvents power;
//   power.Start([this] { Wake(); });
//   for (uint32_t event : power.Take()) { ...send each window the power message... }
//
// Without a system bus or a login manager nothing comes, and the windows go on without.
//
// Threading: Start, Stop and Take on the window system's thread; `wake` runs on the
// watch's thread.
#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

#include "Platform/PowerSessionEvents.h"

namespace Platform::Sdl {

class SdlPowerEvents {
public:
    void Start(std::function<void()> wake);
    // Returns once no announcement is being taken and none will be.
    void Stop();
    // The power events that came since the last call, in order.
    std::vector<uint32_t> Take();

private:
    std::mutex mLock;
    std::vector<uint32_t> mPending;
    std::function<void()> mWake;
    // Last, so that it stops before what its callback reaches goes.
    PowerSessionWatch mWatch;
};

} // namespace Platform::Sdl
