#include "QSFramework/System/LightLock.h"

namespace QS {

void LightLock::Lock()
{
    if (mState.exchange(kHeld) == kFree)
        return;
    // Contended: mark the lock so that its holder wakes us. The mark stays when we get
    // the lock this way, since other threads may still be waiting behind us.
    while (mState.exchange(kContended) != kFree)
        mState.wait(kContended);
}

void LightLock::Unlock()
{
    if (mState.exchange(kFree) == kContended)
        mState.notify_one();
}

} // namespace QS
