#include "Platform/Posix/Sdl/SdlPowerEvents.h"

#include <utility>

#include "Platform/ServiceHost.h"

namespace Platform::Sdl {

namespace {

// Bounded: a thread that stopped taking them must not make the watch grow without end.
constexpr size_t kMostPending = 64;

} // namespace

void SdlPowerEvents::Start(std::function<void()> wake)
{
    Stop();
    mWake = std::move(wake);
    mWatch.Start(
        [this](const PowerSessionEvent& event) {
            // Session changes are the service's concern, not the windows'.
            if (event.control != ServiceControlCode::PowerEvent)
                return;
            {
                std::lock_guard<std::mutex> guard(mLock);
                if (mPending.size() >= kMostPending)
                    return;
                mPending.push_back(event.eventType);
            }
            mWake();
        },
        // A panel on a machine without a login manager simply hears of no sleep.
        [](const std::string&) {});
}

void SdlPowerEvents::Stop()
{
    mWatch.Stop();
}

std::vector<uint32_t> SdlPowerEvents::Take()
{
    std::lock_guard<std::mutex> guard(mLock);
    return std::exchange(mPending, {});
}

} // namespace Platform::Sdl
