#pragma once
// The parameter module tree. Every parameter id has one owning module; a module checks
// the ids it owns, supplies their defaults and passes reads and writes up to the root,
// which keeps the values. Each tree has a first id and twelve ids above it:
//
//   relative 0, 1    versions                   (IVersions)
//   relative 2 .. 8  driver standard properties (IDriverStandardProperties)
//   relative 9, 10   audio status               (IAudioStatus)
//   relative 11      hardware configuration     (IHardwareConfig)
//   device (IDevice) is the parent of the four; the root (IRootModule) the device's.
//
// Ids -256 .. -129 are pseudo ids that belong to no module of the tree; modules hand
// them to the device side. Relative ids are unsigned differences, so an id below the
// first one is out of range.
//
// Modules hold no lock: every entry into a tree goes through its root, which
// serialises them.
#include <atomic>
#include <cstdint>

#include "DeviceControl/GeneratedCode/Engine/Inc/ParamValues.h"
#include "QSFramework/ObjectBase/RefCountedObject.h"
#include "QSFramework/Utilities/Storage/Variant.h"

inline constexpr int32_t kTreeParamCount = 12;

// Whether an id lies in the pseudo range -256 .. -129.
constexpr bool IsModulePseudoParamID(int32_t id)
{
    return static_cast<uint32_t>(id + 256) < 128u;
}

class LParameterizedModule : public virtual QS::LRefCountedObject {
public:
    explicit LParameterizedModule(uint32_t paramCount) : mParamCount(paramCount) {}

    virtual void SetFirstParamID(LParameterizedModule* parent, int32_t firstID, int32_t reserved);
    virtual QS::ConstRCPtr<LParameterizedModule> FindModuleForParamID(int32_t id);
    // The base answers itself whatever the id.
    virtual QS::RCPtr<LParameterizedModule> GetModuleForParamID(int32_t id);
    // A module without parameters takes only pseudo ids (Logic Error otherwise); then
    // both forward to the parent.
    virtual int32_t SetParamValueLocal(const QS::ParamDescriptor& descriptor, const QS::Variant& value, bool fromDevice);
    virtual void GetParamValueLocal(const QS::ParamDescriptor& descriptor, QS::Variant& outValue);
    // A child reports a value set on it; the base passes it on up as SetParamValue.
    virtual int32_t SetParamValueChild(const QS::ParamDescriptor& descriptor, const QS::Variant& value, bool fromDevice);
    // Forward to the parent: -1 or an empty value without one.
    virtual int32_t SetParamValue(const QS::ParamDescriptor& descriptor, const QS::Variant& value, bool fromDevice);
    virtual void GetParamValue(const QS::ParamDescriptor& descriptor, QS::Variant& outValue);
    virtual void GetParamValueDefault(int32_t id, QS::Variant& outValue);
    // Runs when the device side reports the device available.
    virtual void OnDeviceAvailable() {}
    // A walk over the whole tree; what it does is the concrete tree's.
    virtual void OnTreeBroadcast() {}
    virtual bool ReservedQuery(int32_t) { return true; }
    virtual void ForwardNotify(int32_t a, int32_t b, int32_t c, int32_t d);
    virtual void ForwardNotifyToParent(int32_t a, int32_t b, int32_t c, int32_t d);
    // Forward to the parent: QS_E_FAIL or an empty value without one.
    virtual int32_t SetCachedValue(const QS::ParamDescriptor& descriptor, const QS::Variant& value);
    virtual void GetCachedValue(const QS::ParamDescriptor& descriptor, QS::Variant& outValue);

    LParameterizedModule* GetParent() const { return mParent; }
    int32_t GetFirstParamID() const { return mFirstParamID; }
    uint32_t GetParamCount() const { return mParamCount; }
    // Whether the id is one of this module's own.
    bool OwnsParamID(int32_t id) const { return static_cast<uint32_t>(id - mFirstParamID) < mParamCount; }
    // The module at the top of the parent chain.
    LParameterizedModule* GetTopModule();

protected:
    LParameterizedModule* mParent = nullptr; // the parent owns its children, not the reverse
    uint32_t mParamCount;
    int32_t mFirstParamID = 0;
    int32_t mReserved = 0;
};

class IVersions : public LParameterizedModule {
public:
    using LParameterizedModule::LParameterizedModule;
};

class IDriverStandardProperties : public LParameterizedModule {
public:
    using LParameterizedModule::LParameterizedModule;
};

class IAudioStatus : public LParameterizedModule {
public:
    using LParameterizedModule::LParameterizedModule;
};

class IHardwareConfig : public LParameterizedModule {
public:
    using LParameterizedModule::LParameterizedModule;
};

class IDevice : public LParameterizedModule {
public:
    IDevice() : LParameterizedModule(0) {}

    // Stores the values and places the children: versions +0, standard properties +2,
    // audio status +9, hardware configuration +11.
    void SetFirstParamID(LParameterizedModule* parent, int32_t firstID, int32_t reserved) override;
    // The child owning the relative id, asked in turn; null past relative 11.
    QS::RCPtr<LParameterizedModule> GetModuleForParamID(int32_t id) override;
    void OnDeviceAvailable() override;
    void OnTreeBroadcast() override;

    QS::ConstRCPtr<IVersions> GetVersions() { return GetVersionsModule(); }
    virtual QS::RCPtr<IVersions> GetVersionsModule() = 0;
    QS::ConstRCPtr<IDriverStandardProperties> GetDriverStandardProperties() { return GetDriverStandardPropertiesModule(); }
    virtual QS::RCPtr<IDriverStandardProperties> GetDriverStandardPropertiesModule() = 0;
    QS::ConstRCPtr<IAudioStatus> GetAudioStatus() { return GetAudioStatusModule(); }
    virtual QS::RCPtr<IAudioStatus> GetAudioStatusModule() = 0;
    QS::ConstRCPtr<IHardwareConfig> GetHardwareConfig() { return GetHardwareConfigModule(); }
    virtual QS::RCPtr<IHardwareConfig> GetHardwareConfigModule() = 0;

protected:
    // The children that exist, in the order versions, standard properties, audio
    // status, hardware configuration.
    template <class F>
    void ForEachChild(F&& f)
    {
        LParameterizedModule* children[] = {GetVersionsModule().Get(), GetDriverStandardPropertiesModule().Get(),
                                            GetAudioStatusModule().Get(), GetHardwareConfigModule().Get()};
        for (LParameterizedModule* child : children)
            if (child != nullptr)
                f(*child);
    }
};

class IRootModule : public LParameterizedModule {
public:
    explicit IRootModule(bool cacheOnly) : LParameterizedModule(0), mCacheOnly(cacheOnly) {}

    void SetFirstParamID(LParameterizedModule* parent, int32_t firstID, int32_t reserved) override;
    // Relative ids 0 .. 11 go to the device module; others have no owner.
    QS::RCPtr<LParameterizedModule> GetModuleForParamID(int32_t id) override;
    void OnDeviceAvailable() override;
    void OnTreeBroadcast() override;

    // Reports a changed value to the tree's owner.
    virtual int32_t NotifyParamValueChanged(const QS::ParamDescriptor& descriptor, const QS::Variant& value, int32_t kind) = 0;
    QS::ConstRCPtr<LParameterizedModule> FindModuleForPseudoParamID(const QS::ParamDescriptor& descriptor)
    {
        return GetModuleForPseudoParamID(descriptor);
    }
    virtual QS::RCPtr<LParameterizedModule> GetModuleForPseudoParamID(const QS::ParamDescriptor&) { return nullptr; }
    virtual int32_t SetParamValueFromClient(const QS::ParamDescriptor& descriptor, const QS::Variant& value);
    virtual int32_t GetParamValueFromClient(const QS::ParamDescriptor& descriptor, QS::Variant& outValue);
    QS::ConstRCPtr<IDevice> GetDevice() { return GetDeviceModule(); }
    virtual QS::RCPtr<IDevice> GetDeviceModule() = 0;

protected:
    // Client reads and writes go to the cache instead of the modules. Set by a connect
    // on one thread while clients read it on others.
    std::atomic<bool> mCacheOnly;
};
