#pragma once
// Finds mixers on the local network by DNS service discovery: browses for
// "_trevoxa-device._tcp." in "local.", resolves every instance to an IPv4 address, a
// port and a TXT record, turns the record into a device identifier, and lists the
// devices whose product GUID text is in the filter. Its user reads the list whenever it
// likes; there are no notifications. Nothing in the shipped library starts one.
//
//   RCPtr<LNetworkDiscoveryClient> clientRCPtr;
//   LNetworkDiscoveryClient::Start(clientRCPtr, filter);     // empty when it cannot run
//   std::vector<DeviceIdentifier> devices;
//   if (clientRCPtr) clientRCPtr->GetDevices(devices);
//
// Its input comes from anyone on the local network: one device per service instance
// name, at most kMaxDevices of them, and TXT values of the wrong length are ignored.
//
// Threading: answers arrive on the core's thread; the user's calls come from any
// thread; the pending and resolved lists live under the list lock. The engine is never
// called with the list lock held: a stop waits for an answer of its request that is
// under way, and that answer takes the list lock.
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "Lissek/Common/DeviceIdentifier.h"
#include "Lissek/Network/NetworkDiscoveryCore.h"
#include "QSFramework/System/Mutex.h"
#include "QSFramework/Utilities/Storage/RCPtrArray.h"
#include "QSFramework/Utilities/Storage/StringArray.h"

namespace QS {

class LNetworkDiscoveryClient : public LNetworkDiscoveryCore, private Platform::DnsSdBrowseCallback {
public:
    class LDiscoveredDevice;

    static constexpr uint32_t kCacheEntries = 64;
    // Pending and resolved devices together; answers beyond it are dropped.
    static constexpr uint32_t kMaxDevices = 256;
    static constexpr const char* kServiceType = "_trevoxa-device._tcp.";
    static constexpr const char* kDomain = "local.";

    // A running client in `outRCPtr`, or empty when it cannot be made, its engine could
    // not be initialised, or the browse does not start. `engine`: the system's when
    // empty.
    static void Start(RCPtr<LNetworkDiscoveryClient>& outRCPtr, const StringArrayT<WChar, char>& filter,
                      std::unique_ptr<Platform::DnsSdEngine> engine = nullptr);

    ~LNetworkDiscoveryClient() override;
    // Drops the pending devices' references to the client.
    Result ReleaseInternalReferences() override;

    // Issues the browse again: 0, or QS_E_FAIL when the engine refuses it (also while
    // the browse runs).
    int32_t Restart();
    // A copy of every listed device's identifier, in list order.
    void GetDevices(std::vector<DeviceIdentifier>& out);
    // The first listed device with the same identity value takes every field of
    // `identifier`; false when none has it.
    bool UpdateDevice(const DeviceIdentifier& identifier);
    // Every listed device with the same identity value, address and port is resolved
    // again.
    void ResolveAgain(const DeviceIdentifier& identifier);
    // Removes every listed device of the answer's service instance name.
    void RemoveDevicesByName(const Platform::DnsSdBrowseAnswer& answer);

    // Fills `identifier` from a TXT record: name, product and instance GUIDs (32
    // characters exactly), instance index, instance location (17 characters exactly),
    // vendor-id and product-id texts (after the last entry, when not empty).
    static void ParseTxtRecord(DeviceIdentifier& identifier, std::span<const uint8_t> txt);

    size_t GetPendingCount();
    size_t GetResolvedCount();

    // The browse callback (on the core's thread).
    void OnBrowseAnswer(const Platform::DnsSdBrowseAnswer& answer) override;
    // An answer of `device`'s resolve `resolve` (on the core's thread).
    void OnResolveAnswer(LDiscoveredDevice& device, uint64_t resolve, const Platform::DnsSdResolveAnswer& answer);
    // Moves a resolved device through the filter.
    void OnDeviceResolved(const RCPtr<LDiscoveredDevice>& deviceRCPtr);

private:
    explicit LNetworkDiscoveryClient(const StringArrayT<WChar, char>& filter,
                                     std::unique_ptr<Platform::DnsSdEngine> engine);

    // A resolve taken from a device under the list lock, stopped once the lock is let
    // go; the device is held until then.
    struct ResolveStop {
        RCPtr<LDiscoveredDevice> deviceRCPtr;
        uint64_t resolve;
    };
    using StopList = std::vector<ResolveStop>;

    // Whether a device of the answer's service is pending or listed (under the list
    // lock).
    bool IsListed(const Platform::DnsSdBrowseAnswer& answer);
    // Marks a device about to be resolved (under the list lock); the start's number.
    static uint64_t MarkStarting(LDiscoveredDevice& device);
    // Takes a pending device's owner back and drops it from the pending list; its
    // running resolve goes into `stops` (under the list lock).
    void DropPending(uint32_t index, StopList& stops);
    // Stops the resolves taken (without the list lock).
    void StopResolves(StopList& stops);
    // Starts the resolve of a device marked as starting by `start` (without the list
    // lock); a device whose resolve cannot start is dropped, and a resolve whose device
    // was dropped or started again meanwhile is stopped again.
    void StartResolveFor(const RCPtr<LDiscoveredDevice>& deviceRCPtr, uint64_t start);

    StringArrayT<WChar, char> mFilter;
    RCPtrArray<LDiscoveredDevice> mResolved;
    RCPtrArray<LDiscoveredDevice> mPending;
    Mutex mListLock;
    uint64_t mBrowse = 0;
    bool mBrowsing = false;
    // Owner references for pending devices, made on the starting thread, one per device
    // the cap allows, and handed between this pool and the pending devices. Changing the
    // client's two counts on the core's thread would race the last outside release,
    // whose judgement could then fall to the core's thread and destroy the client there.
    std::vector<RCPtr<LNetworkDiscoveryClient>> mSpareOwners;
    // The last outside reference has gone: answers change nothing any more.
    bool mClosed = false;
};

// One service instance found: pending while it resolves (holding its client, counted
// as the client's internal reference), then listed or dropped.
class LNetworkDiscoveryClient::LDiscoveredDevice : public virtual LRefCountedObject,
                                                   private Platform::DnsSdResolveCallback {
public:
    static RCPtr<LDiscoveredDevice> Create(const Platform::DnsSdBrowseAnswer& answer,
                                           const RCPtr<LNetworkDiscoveryClient>& ownerRCPtr);

    const DeviceIdentifier& GetIdentifier() const { return mIdentifier; }
    const Platform::DnsSdBrowseAnswer& GetInfo() const { return mInfo; }

private:
    friend class LNetworkDiscoveryClient;
    LDiscoveredDevice(const Platform::DnsSdBrowseAnswer& answer, RCPtr<LNetworkDiscoveryClient> ownerRCPtr);
    void OnResolveAnswer(uint64_t resolve, const Platform::DnsSdResolveAnswer& answer) override;

    // The client whose list lock guards this device; it outlives every answer, since its
    // destruction stops the core's thread before the devices go.
    LNetworkDiscoveryClient* mClient;
    RCPtr<LNetworkDiscoveryClient> mOwnerRCPtr;
    DeviceIdentifier mIdentifier;
    Platform::DnsSdBrowseAnswer mInfo;
    // Under the client's list lock: the running resolve, whose id is not known while it
    // is starting (until its start has returned or its first answer came).
    uint64_t mResolve = 0;
    bool mResolving = false;
    bool mStarting = false;
    // Counts the starts, so a start that was overtaken knows it.
    uint64_t mStart = 0;
};

} // namespace QS
