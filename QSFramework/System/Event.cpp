/*
 * Wraps a platform event and counts the threads inside Wait, including the zero-millisecond waits
 * of IsSignalled.
 */
#include "QSFramework/System/Event.h"

namespace QS {

Event::Event(bool autoReset) : mEvent(autoReset ? Platform::EventReset::Auto : Platform::EventReset::Manual)
{
}

uint32_t Event::Wait(uint32_t timeoutMs)
{
    mWaiterCount.fetch_add(1);
    uint32_t result = mEvent.Wait(timeoutMs);
    mWaiterCount.fetch_sub(1);
    return result;
}

} // namespace QS
