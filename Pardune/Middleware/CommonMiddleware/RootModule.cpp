/*
 * Routes values between the clients, the module tree and the device side, with one parameter cache
 * in the middle. Initialize binds the three and seeds the cache, so it has to run before a client
 * call. A device report goes to the module that owns its id, or straight to the callback when none
 * does. What modules hand up ends in SetCachedValue, which stores, announces and then persists a
 * change. Cache keys are relative to the root's first id.
 */
#include "Pardune/Middleware/CommonMiddleware/RootModule.h"

#include "Pardune/Middleware/CommonMiddleware/Device.h"
#include "Pardune/Middleware/CommonMiddleware/ServerParamIds.h"
#include "QSFramework/ObjectBase/Result.h"

namespace QS {
inline namespace ServerBuild {

LRootModule::LRootModule() : IRootModule(false)
{
    mDevice = RCPtr<LDevice>(new LDevice);
    mDevice->CreateChildModules();
}

LRootModule::~LRootModule()
{
    // The communication object is shared and can outlive this module, whose pointer it holds since
    // Initialize, so the receiver is cleared before the module goes.
    if (!mCommunication.IsNull()) {
        mCommunication->SetReceiving(false);
        (void)mCommunication->Disconnect();
        mCommunication->SetReceiver(nullptr);
    }
}

int32_t LRootModule::Initialize(ChangeCallback callback, void* context, const RCPtr<LParamCache>& cacheRCPtr,
                                const RCPtr<LDeviceCommunicationInterfaceT<2>>& communicationRCPtr, int32_t firstID)
{
    {
        MutexGuard guard(mModuleLock);
        mCallback = callback;
        mCallbackContext = context;
        mParamCache = cacheRCPtr;
        mCommunication = communicationRCPtr;
        // Ids have to be assigned before the loop can ask who owns one. With firstID 100, the
        // owner is asked about id 102, but its default is stored under key 2.
        SetFirstParamID(nullptr, firstID, 0);
        for (int32_t index = 0; index < kTreeParamCount; ++index) {
            RCPtr<LParameterizedModule> owner = GetModuleForParamID(firstID + index);
            if (owner.IsNull())
                continue;
            Variant value;
            owner->GetParamValueDefault(firstID + index, value);
            (void)mParamCache->Store(ParamDescriptor(index), value, false);
        }
        mCommunication->SetReceiver(this);
        // Loaded after the defaults, so a saved value can replace one, and before delivery starts,
        // so it cannot replace a newer device report.
        mParamCache->LoadPersistedValues(kPersistedFormatVersion);
        mCommunication->SetReceiving(true);
    }
    // Outside the module lock: the device side's own threads take their locks first and
    // the module lock last, and opening the device may wait on them.
    mCommunication->OpenDriverIfAttached();
    return 0;
}

int32_t LRootModule::Disconnect()
{
    if (!mCommunication.IsNull())
        mCommunication->SetReceiving(false);
    return 0;
}

RCPtr<IDevice> LRootModule::GetDeviceModule()
{
    return mDevice;
}

RCPtr<LParameterizedModule> LRootModule::GetModuleForPseudoParamID(const ParamDescriptor& descriptor)
{
    using namespace ServerParamIds;
    const int32_t id = descriptor.mID;
    if (id == kDriverVersion || id == kFirmwareVersion)
        return mDevice->GetVersionsModule();
    if (id == kStreaming || id == kStatusFlag)
        return mDevice->GetAudioStatusModule();
    // Relies on these ids being consecutive, -251 to -244; the buffer size, -246, falls inside.
    if (id >= kSampleRate && id <= kLatencies)
        return mDevice->GetDriverStandardPropertiesModule();
    if (id == kAudioStatus || id == kUsbStateFlag || id == kDeviceRequest)
        return mDevice;
    return nullptr;
}

int32_t LRootModule::SetParamValueFromClient(const ParamDescriptor& descriptor, const Variant& value)
{
    MutexGuard guard(mModuleLock);
    // A result of 1 is an answer, not an error: the client connection reads 0 as true and 1 as
    // false.
    if (descriptor.mID == kParamConnectionState)
        return mCommunication->SetConnectionState(value.ToInt64()) ? 0 : 1;
    return IRootModule::SetParamValueFromClient(descriptor, value);
}

int32_t LRootModule::GetParamValueFromClient(const ParamDescriptor& descriptor, Variant& outValue)
{
    MutexGuard guard(mModuleLock);
    // Negative ids have no key in the cache, so the device side answers them, with the module lock
    // held meanwhile.
    if (descriptor.mID < 0)
        return mCommunication->GetParamValue(descriptor, outValue);
    return IRootModule::GetParamValueFromClient(descriptor, outValue);
}

void LRootModule::ReceiveParamValues(const ParamValues& values)
{
    MutexGuard guard(mModuleLock);
    ParamValuesCursor records(values);
    Variant value;
    ParamDescriptor descriptor;
    for (int32_t result; (result = records.Next(value, descriptor.mID, descriptor.mSubAddress)) != kParamMissing;) {
        // An unreadable record is skipped and the rest of the batch still handled.
        if (result != 0)
            continue;
        RCPtr<LParameterizedModule> module;
        if (descriptor.mID >= 0)
            module = GetModuleForParamID(descriptor.mID);
        else if (IsModulePseudoParamID(descriptor.mID))
            module = GetModuleForPseudoParamID(descriptor);
        else if (descriptor.mID == kParamDeviceAvailable && value.ToBool())
            OnDeviceAvailable();
        // A value without an owner is passed on uncached and without its sub-address. The
        // device-available report takes this path too, after OnDeviceAvailable has run.
        if (!module.IsNull())
            (void)module->SetParamValueLocal(descriptor, value, true);
        else
            (void)NotifyParamValueChanged(ParamDescriptor(descriptor.mID), value, kParamValueNotificationOrdinary);
    }
}

int32_t LRootModule::ConvertPersistedValues(const ParamValues&, int32_t, ParamValues&)
{
    return QS_E_FAIL; // there is no older format to convert from
}

int32_t LRootModule::SetParamValue(const ParamDescriptor& descriptor, const Variant& value, bool)
{
    return SetCachedValue(descriptor, value);
}

void LRootModule::GetParamValue(const ParamDescriptor& descriptor, Variant& outValue)
{
    GetCachedValue(descriptor, outValue);
}

int32_t LRootModule::SetCachedValue(const ParamDescriptor& descriptor, const Variant& value)
{
    // An id below the first wraps to a huge unsigned number, so one comparison rejects both ends:
    // with first id 100, id 99 gives 4294967295.
    const uint32_t index = static_cast<uint32_t>(descriptor.mID - mFirstParamID);
    if (index >= static_cast<uint32_t>(kTreeParamCount) || mParamCache.IsNull())
        return -1;
    const ParamDescriptor key(static_cast<int32_t>(index), descriptor.mSubAddress);
    Variant cached;
    (void)mParamCache->Lookup(key, cached);
    // Types are compared too, so an equal number of another type counts as a change. An empty or
    // unchanged value still returns 0.
    if (!value.IsEmpty() && !(cached.GetType() == value.GetType() && cached.Equals(value))) {
        // Announced before it is saved: no client waits on the disk for a change.
        const bool changed = mParamCache->Store(key, value, false) == 0;
        (void)NotifyParamValueChanged(descriptor, value, kParamValueNotificationOrdinary);
        // Persisting goes by bare id, so after a change to one sub-address the entry is read back
        // without it.
        Variant entry;
        if (changed && mParamCache->Lookup(ParamDescriptor(key.mID), entry) == 0)
            (void)mParamCache->StorePersistedValue(key.mID, entry);
    }
    return 0;
}

void LRootModule::GetCachedValue(const ParamDescriptor& descriptor, Variant& outValue)
{
    // Cleared first, so an id outside the tree, or a call before Initialize, leaves an empty
    // value.
    outValue.Clear();
    const uint32_t index = static_cast<uint32_t>(descriptor.mID - mFirstParamID);
    if (index < static_cast<uint32_t>(kTreeParamCount) && !mParamCache.IsNull())
        (void)mParamCache->Lookup(ParamDescriptor(static_cast<int32_t>(index), descriptor.mSubAddress), outValue);
}

int32_t LRootModule::NotifyParamValueChanged(const ParamDescriptor& descriptor, const Variant& value, int32_t kind)
{
    ParamValues single;
    single.SetSingle(descriptor, value);
    NotifyParamValuesChanged(single, kind);
    return 0;
}

void LRootModule::NotifyParamValuesChanged(const ParamValues& changes, int32_t kind)
{
    if (mCallback != nullptr)
        mCallback(mCallbackContext, changes, kind);
}

} // namespace ServerBuild
} // namespace QS
