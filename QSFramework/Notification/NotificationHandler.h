#pragma once
// Routing a delivered notification to a member function of the receiving class, with
// class-by-class fallback. Each class that handles notifications owns one table,
// LNotificationHandler<ItsClass>, mapping (distributor, id) to a member function. Its
// receive operation asks its own table first and hands the delivery to its base class
// when there is no entry or the handler answers NH_FORWARD_TO_BASE:
//
//   class LDeviceView : public LPanel {
//       NHRESULT OnIdleNotification(const NotificationDistributorRCPtr& distributorRCPtr,
//                                   const ConstNotificationRCPtr& notificationRCPtr);
//       void Initialize() {
//           mNotificationHandlerRCPtr = new LNotificationHandler<LDeviceView>(this);
//           mNotificationHandlerRCPtr->RegisterForNotification(&LDeviceView::OnIdleNotification,
//                                                              centerRCPtr, QSW("NID_IDLE"), 0);
//       }
//       void ReceiveNotification(const NotificationDistributorRCPtr& distributorRCPtr,
//                                const ConstNotificationRCPtr& notificationRCPtr) override {
//           if (IsInitialized() && mNotificationHandlerRCPtr &&
//               mNotificationHandlerRCPtr->HandleNotification(distributorRCPtr, notificationRCPtr) != NH_FORWARD_TO_BASE)
//               return;
//           LPanel::ReceiveNotification(distributorRCPtr, notificationRCPtr);
//       }
//   };
//
// CAutoNotificationDisabler<T> suspends one handler and its registration for a scope;
// T reaches its table through GetNotificationHandler().
//
// Threading: the table has its own lock; handlers run without it, on the delivering
// thread.
#include <cstdint>
#include <map>
#include <string>
#include <utility>

#include "Platform/DebugOutput.h"
#include "QSFramework/Notification/NotificationClient.h"
#include "QSFramework/Notification/NotificationDistributor.h"
#include "QSFramework/ObjectBase/Exception.h"
#include "QSFramework/System/Mutex.h"

namespace QS {

// A handler's answer: NH_FORWARD_TO_BASE lets the base class handle the delivery too;
// any other value ends it.
using NHRESULT = int32_t;
inline constexpr NHRESULT NH_FORWARD_TO_BASE = 0;

template <class T>
class LNotificationHandler : public virtual LRefCountedObject {
public:
    using Handler = NHRESULT (T::*)(const NotificationDistributorRCPtr& distributorRCPtr,
                                    const ConstNotificationRCPtr& notificationRCPtr);

    // The owner holds the table; the table does not hold the owner.
    explicit LNotificationHandler(T* owner) : mOwner(owner) {}

    // Registers the owner with the distributor for the id and routes those deliveries
    // to the handler. A handler entered for the pair already stays. QS_S_OK;
    // QS_E_INVALIDARG for a null distributor; QS_E_FAIL when the registration failed.
    Result RegisterForNotification(Handler handler, const NotificationDistributorRCPtr& distributorRCPtr,
                                   const WChar* idText, uint32_t flags)
    {
        if (!distributorRCPtr)
            return QS_E_INVALIDARG;
        const WChar* id = static_cast<LNotificationClient*>(mOwner)->RegisterForNotification(distributorRCPtr,
                                                                                          idText, flags);
        if (id == nullptr)
            return QS_E_FAIL;
        MutexGuard guard(mLock);
        mEntries.emplace(MakeKey(distributorRCPtr.Get(), id), handler);
        return QS_S_OK;
    }

    // Routes notifications of the id handed over without a distributor. No
    // registration is made. QS_S_OK; QS_E_FAIL for an empty id.
    Result RegisterForAnyNotification(Handler handler, const WChar* idText)
    {
        const WChar* id = InternNotificationId(idText);
        if (id == nullptr)
            return QS_E_FAIL;
        MutexGuard guard(mLock);
        mEntries.emplace(MakeKey(nullptr, id), handler);
        return QS_S_OK;
    }

    // Removes the entry; the registration stays. True when there was one.
    bool Unregister(const NotificationDistributorRCPtr& distributorRCPtr, const WChar* idText)
    {
        const WChar* id = InternNotificationId(idText);
        MutexGuard guard(mLock);
        return id != nullptr && mEntries.erase(MakeKey(distributorRCPtr.Get(), id)) != 0;
    }

    bool FindHandler(const LNotificationDistributor* distributor, const WChar* idText, Handler& handler) const
    {
        const WChar* id = InternNotificationId(idText);
        MutexGuard guard(mLock);
        auto entry = mEntries.find(MakeKey(distributor, id));
        if (entry == mEntries.end())
            return false;
        handler = entry->second;
        return true;
    }

    // Calls the handler for the delivery; NH_FORWARD_TO_BASE when there is none.
    NHRESULT HandleNotification(const NotificationDistributorRCPtr& distributorRCPtr,
                                const ConstNotificationRCPtr& notificationRCPtr) const
    {
        if (!notificationRCPtr)
            return NH_FORWARD_TO_BASE;
        Handler handler = nullptr;
        {
            MutexGuard guard(mLock);
            auto entry = mEntries.find(MakeKey(distributorRCPtr.Get(), notificationRCPtr->GetId()));
            if (entry == mEntries.end())
                return NH_FORWARD_TO_BASE;
            handler = entry->second;
        }
        return (mOwner->*handler)(distributorRCPtr, notificationRCPtr);
    }

private:
    // Distributor address first, then id address, both as unsigned numbers.
    using Key = std::pair<uintptr_t, uintptr_t>;
    static Key MakeKey(const LNotificationDistributor* distributor, const WChar* id)
    {
        return {reinterpret_cast<uintptr_t>(distributor), reinterpret_cast<uintptr_t>(id)};
    }

    T* mOwner;
    mutable Mutex mLock;
    std::map<Key, Handler> mEntries;
};

// Suspends the owner's handler and registration for (distributor, id) for the length
// of a scope: notifications sent meanwhile are lost, not deferred. The constructor
// raises Failed Result when there is nothing to suspend. The destructor registers
// again with the earlier flags; should that fail, it reports on the debug output
// instead of throwing, since an exception there would end the program.
//
//   CAutoNotificationDisabler<LScrollView> quiet(this, scrollBarRCPtr, QSW("NID_VALUE_CHANGED"));
//
// T derives from LNotificationClient and has GetNotificationHandler(), answering its
// RCPtr<LNotificationHandler<T>> (null when it has none).
template <class T>
class CAutoNotificationDisabler {
public:
    CAutoNotificationDisabler(T* owner, const NotificationDistributorRCPtr& distributorRCPtr, const WChar* idText)
        : mOwnerRCPtr(owner), mDistributorRCPtr(distributorRCPtr), mId(InternNotificationId(idText))
    {
        if (!mOwnerRCPtr || !mDistributorRCPtr || mId == nullptr)
            QS_THROW(FailedResult, FormatResultCode(QS_E_INVALIDARG));
        const auto& tableRCPtr = mOwnerRCPtr->GetNotificationHandler();
        Result result = QS_E_FAIL;
        if (tableRCPtr && tableRCPtr->FindHandler(mDistributorRCPtr.Get(), mId, mSavedHandler))
            result = mDistributorRCPtr->GetClientFlags(Client(), mId, mSavedFlags);
        if (Failed(result))
            QS_THROW(FailedResult, FormatResultCode(result));
        result = Client()->UnregisterForNotification(mDistributorRCPtr, mId);
        if (Succeeded(result) && !tableRCPtr->Unregister(mDistributorRCPtr, mId))
            result = QS_E_FAIL;
        if (Failed(result))
            QS_THROW(FailedResult, FormatResultCode(result));
    }

    ~CAutoNotificationDisabler()
    {
        try {
            const auto& tableRCPtr = mOwnerRCPtr->GetNotificationHandler();
            Result result = tableRCPtr
                                ? tableRCPtr->RegisterForNotification(mSavedHandler, mDistributorRCPtr, mId, mSavedFlags)
                                : QS_E_FAIL;
            if (Failed(result))
                Report(FormatResultCode(result), QS_THROW_SITE);
        } catch (const std::exception& failure) {
            Report(failure.what(), QS_THROW_SITE);
        } catch (...) {
            Report("unknown exception", QS_THROW_SITE);
        }
    }

    CAutoNotificationDisabler(const CAutoNotificationDisabler&) = delete;
    CAutoNotificationDisabler& operator=(const CAutoNotificationDisabler&) = delete;

private:
    LNotificationClient* Client() const { return static_cast<LNotificationClient*>(mOwnerRCPtr.Get()); }

    static void Report(const std::string& text, const Detail::ThrowSite& site) noexcept
    {
        try {
            Platform::WriteDebugOutput(Detail::FormatFailure(FailureKind::FailedResult, {}, text, site) + "\n");
        } catch (...) {
            // Nowhere left to report to.
        }
    }

    RCPtr<T> mOwnerRCPtr;
    NotificationDistributorRCPtr mDistributorRCPtr;
    const WChar* mId;
    uint32_t mSavedFlags = 0;
    typename LNotificationHandler<T>::Handler mSavedHandler = nullptr;
};

} // namespace QS
