#pragma once
// One device the client library knows of: its identifier, the unit's name and texts,
// and its instance state from the registry, with the operations that the exported
// functions reach through the device manager. LDeviceLocal is the implementation for a
// mixer on this computer.
//
// The identifier's value never changes after construction, so lookups and the host's
// callback read it without a lock; the name, the texts and the instance state are
// refreshed by enumeration and connection while other threads read them, and live
// under the device's own lock.
//
// Threading: any operation from any thread (see the implementation for the rules of
// connecting and disconnecting).
#include <cstdint>

#include "DeviceControl/GeneratedCode/Engine/Inc/ParamValues.h"
#include "Lissek/Common/DeviceIdentifier.h"
#include "Lissek/Include/Lissek/Lissek.h"
#include "QSFramework/ObjectBase/RefCountedObject.h"
#include "QSFramework/System/LightLock.h"
#include "QSFramework/Utilities/Storage/StringT.h"
#include "QSFramework/Utilities/Storage/Variant.h"

namespace QS {

class LDeviceBase : public virtual LRefCountedObject {
public:
    // Copies the identifier by its copy constructor: value, name, address and port.
    explicit LDeviceBase(const DeviceIdentifier& identifier);

    virtual bool IsConnected(bool refresh, uint32_t intervalMs) = 0;
    virtual int32_t Connect(DeviceControlCallback callback, void* context) = 0;
    virtual int32_t Disconnect() = 0;
    // An asynchronous request: the answer comes through the callback.
    virtual int32_t Request(int32_t command, const Variant& payload) = 0;
    // Synchronous requests: the reply's byte length on success.
    virtual int32_t GetParamRanges(const ParamRanges& ranges, Variant& out) = 0;
    virtual int32_t GetParamValues(const ParamDescriptors& descriptors, Variant& out) = 0;
    virtual int32_t GetParamValue(const ParamDescriptor& descriptor, Variant& out) = 0;
    virtual int32_t SetParamValue(const ParamDescriptor& descriptor, const Variant& value) = 0;
    // Ends the connection without waiting for anything, for the library's unload;
    // true when the device owns a thread that must be left to end by itself.
    virtual bool StopForUnload() = 0;

    virtual WString GetName() const;
    virtual WString GetVendorText() const;
    virtual WString GetProductText() const;
    virtual int32_t GetNetworkAddress() const;
    virtual int32_t GetNetworkPort() const;
    // Same value type and equal bytes.
    virtual bool MatchesIdentifier(const Variant& identifier) const;
    virtual bool IsLocal() const { return true; }

    // The identifier as the host's callback receives it.
    const DeviceIdentifier& GetIdentifier() const { return mIdentifier; }

    void SetName(const WString& name);
    void SetVendorText(const WString& text);
    void SetProductText(const WString& text);
    void SetInstanceState(bool attached, int64_t lastAttachTime, int64_t lastDetachTime);

    struct InstanceState {
        bool attached = false;
        int64_t lastAttachTime = 0;
        int64_t lastDetachTime = 0;
    };
    InstanceState GetInstanceState() const;

    // What the list order looks at, read once, so that a sort sees every device the
    // same way however often it compares it.
    struct SortKey {
        const DeviceIdentifier* identifier;
        InstanceState state;
    };
    SortKey GetSortKey() const { return {&mIdentifier, GetInstanceState()}; }

    // The list order: attached units first, the most recently attached at the head;
    // then the most recently detached. Network units order by identifier value.
    static bool SortsBefore(const SortKey& a, const SortKey& b);

protected:
    ~LDeviceBase() override = default;

private:
    const DeviceIdentifier mIdentifier;
    mutable LightLock mInfoLock;
    WString mName;
    WString mVendorText;
    WString mProductText;
    InstanceState mInstance;
};

using DeviceBaseRCPtr = RCPtr<LDeviceBase>;

} // namespace QS
