#pragma once
// One device the client library knows of: its identifier, the unit's name and texts,
// and its instance state from the registry, with the operations that the exported
// functions reach through the device manager. LDeviceLocal is the implementation for a
// mixer on this computer.
//
// The record (identifier value, name, address, port and the two texts) and the instance
// state are refreshed by enumeration, connection and a network device's identity query
// while other threads read them, and live under the device's own lock. The host's
// callback receives the address of the stored record, which never changes.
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
    // Takes the identifier's value, name, address, port and texts.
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

    // The stored record, as the host's callback receives it. Its contents change only
    // through ReplaceRecord; other readers take a copy.
    const DeviceIdentifier& GetIdentifier() const { return mIdentifier; }
    // A copy of the whole record: value, name, address, port and both texts.
    DeviceIdentifier CopyRecord() const;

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
        DeviceIdentifier identifier;
        InstanceState state;
    };
    SortKey GetSortKey() const;

    // The list order: attached units first, the most recently attached at the head;
    // then the most recently detached. Network units order by identifier value.
    static bool SortsBefore(const SortKey& a, const SortKey& b);

protected:
    ~LDeviceBase() override = default;

    // Replaces value, name, address, port and both texts at once.
    void ReplaceRecord(const DeviceIdentifier& record);

private:
    mutable LightLock mInfoLock;
    DeviceIdentifier mIdentifier;
    WString mName;
    WString mVendorText;
    WString mProductText;
    InstanceState mInstance;
};

using DeviceBaseRCPtr = RCPtr<LDeviceBase>;

} // namespace QS
