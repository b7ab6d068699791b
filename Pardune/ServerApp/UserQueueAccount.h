#pragma once
// What the waiting messages of all clients of one peer user hold on the heap, so that a
// user with many clients cannot hold many times what one client may. Each client of
// the user charges what it queues for its notification pipe and gives it back as it is
// written or dropped; a charge that would take the total past the bound is refused, and
// the client that asked is dropped.
//
//   RCPtr<LUserQueueAccount> accountRCPtr(new LUserQueueAccount(peer.userId));
//   size_t total = 0;
//   if (!accountRCPtr->Charge(bytes, bound, total)) ...drop the client; `total` is the figure
//   accountRCPtr->Refund(bytes);
//
// Threading: any thread; the total is one atomic number.
#include <atomic>
#include <cstddef>
#include <cstdint>

#include "QSFramework/ObjectBase/RefCountedObject.h"

namespace QS {

class LUserQueueAccount : public LRefCountedObject {
public:
    explicit LUserQueueAccount(uint32_t userId) : mUserId(userId) {}

    uint32_t GetUserId() const { return mUserId; }
    size_t GetHeld() const { return mHeld.load(); }

    // Adds `bytes` when the total stays within `bound`. False otherwise, with nothing
    // added; `total` is the total the charge would have made (or made).
    bool Charge(size_t bytes, size_t bound, size_t& total)
    {
        size_t held = mHeld.load();
        do {
            total = held + bytes;
            if (total > bound)
                return false;
        } while (!mHeld.compare_exchange_weak(held, total));
        return true;
    }
    void Refund(size_t bytes) { mHeld.fetch_sub(bytes); }

    WString ToString() const override { return WString(QSW("LUserQueueAccount")); }

private:
    const uint32_t mUserId;
    std::atomic<size_t> mHeld{0};
};

} // namespace QS
