/*
 * Forms the top of the parameter tree, between the engine, the cache and the device link. Client
 * changes go to the module that owns the id, or straight to the cache while no device is
 * connected; device values arrive through ReceiveParamValues, marked so that they are not sent
 * back. SetParamValue stores both kinds through SetCachedValue, which announces real changes to
 * the engine's callback. Initialize must come before Connect. mLock is taken again by the same
 * thread on the way to the callback, so it has to be recursive.
 */
#include "DeviceControl/GeneratedCode/Engine/Inc/RootModule.h"

#include "QSFramework/ObjectBase/Result.h"

namespace QS {

LRootModule::LRootModule(bool cacheOnly) : IRootModule(cacheOnly)
{
    // NotifyParamValueChanged writes slot 0 without a size check and reuses it for each change.
    mChangeList.SetCount(1);
}

RCPtr<LRootModule> LRootModule::Create(bool cacheOnly)
{
    RCPtr<LRootModule> rootRCPtr(new LRootModule(cacheOnly));
    rootRCPtr->CreateChildModules();
    return rootRCPtr;
}

LRootModule::~LRootModule()
{
    if (mCommunicationRCPtr) {
        // Delivery is switched off before disconnecting, so that values do not come in while the
        // root is being destroyed.
        mCommunicationRCPtr->SetReceiving(false);
        (void)mCommunicationRCPtr->Disconnect(); // nothing is left to tell of a failure
        // The link may outlive the root: it must not deliver to it any more.
        if (mCommunicationRCPtr->GetReceiver() == this)
            mCommunicationRCPtr->SetReceiver(nullptr);
    }
}

void LRootModule::CreateChildModules()
{
    mDeviceRCPtr = LDevice::Create();
}

RCPtr<IDevice> LRootModule::GetDeviceModule()
{
    return mDeviceRCPtr;
}

int32_t LRootModule::Initialize(ChangeCallback callback, void* context, const RCPtr<LParamCache>& cacheRCPtr,
                                const RCPtr<LDeviceCommunicationBase>& communicationRCPtr, int32_t firstID)
{
    mCallback = callback;
    mCallbackContext = context;
    mCacheRCPtr = cacheRCPtr;
    mCommunicationRCPtr = RCPtr<LDeviceCommunicationInterfaceT<1>>::Downcast(communicationRCPtr);
    // Ids are laid out first, because the loop below finds modules by absolute id, while the cache
    // is keyed from 0. With firstID 1000, the default of parameter 1003 is stored under key 3.
    SetFirstParamID(nullptr, firstID, 0);
    if (mCacheRCPtr) {
        for (int32_t i = 0; i < kTreeParamCount; ++i) {
            if (RCPtr<LParameterizedModule> moduleRCPtr = GetModuleForParamID(firstID + i)) {
                Variant defaultValue;
                moduleRCPtr->GetParamValueDefault(firstID + i, defaultValue);
                (void)mCacheRCPtr->Store(ParamDescriptor(i), defaultValue, false);
            }
        }
        // Loaded after the defaults, so that a saved value replaces a default and not the other
        // way round.
        mCacheRCPtr->LoadPersistedValues(1);
    }
    if (mCommunicationRCPtr) {
        // Delivery starts last: by now the cache is filled and the receiver is set, so the first
        // value to arrive has somewhere to go.
        mCommunicationRCPtr->SetReceiver(this);
        mCommunicationRCPtr->SetReceiving(true);
        mCommunicationRCPtr->NoOperation();
    }
    return 0;
}

// mCacheOnly follows the outcome: after a failure clients are served from the cache, after a
// success their changes pass through the modules. The two requests sent on success are not waited
// for, and their failure does not alter the result.
int32_t LRootModule::Connect(const Variant& identifier)
{
    if (!mCommunicationRCPtr) {
        mCacheOnly = true;
        return -1;
    }
    (void)mCommunicationRCPtr->Disconnect(); // there may be nothing to disconnect
    const int32_t result = mCommunicationRCPtr->Connect(identifier);
    if (result < 0) {
        mCacheOnly = true;
        return result;
    }
    mCacheOnly = false;
    // The answers come back through the device link as device values.
    const ParamRange tree{mFirstParamID, kTreeParamCount};
    ParamRanges ranges;
    ranges.Set(&tree, 1);
    (void)mCommunicationRCPtr->RequestParamRanges(ranges);
    (void)mCommunicationRCPtr->RequestParamValue(ParamDescriptor(kParamUserDefinedName));
    return result;
}

int32_t LRootModule::StopDelivery()
{
    if (mCommunicationRCPtr)
        mCommunicationRCPtr->SetReceiving(false);
    return 0;
}

int32_t LRootModule::InvokeChangeCallback(const Array<ParamValue>& changes, int32_t kind)
{
    return mCallback != nullptr ? mCallback(mCallbackContext, &changes, kind) : QS_E_FAIL;
}

int32_t LRootModule::SetParamValueFromClient(const ParamDescriptor& descriptor, const Variant& value)
{
    MutexGuard guard(mLock);
    if (descriptor.mID == kParamConnectionState)
        return mCommunicationRCPtr && mCommunicationRCPtr->SetConnectionState(value.ToInt64()) ? 0 : 1;
    // Without a device the modules are bypassed: the value is cached and announced, but not sent.
    if (mCacheOnly)
        return SetCachedValue(descriptor, value);
    RCPtr<LParameterizedModule> moduleRCPtr;
    if (descriptor.mID >= 0)
        moduleRCPtr = GetModuleForParamID(descriptor.mID);
    else if (IsModulePseudoParamID(descriptor.mID))
        moduleRCPtr = GetModuleForPseudoParamID(descriptor);
    return moduleRCPtr ? moduleRCPtr->SetParamValueLocal(descriptor, value, false) : QS_E_FAIL;
}

int32_t LRootModule::GetParamValueFromClient(const ParamDescriptor& descriptor, Variant& outValue)
{
    MutexGuard guard(mLock);
    // Negative ids are answered by the link, even in cache-only mode.
    if (descriptor.mID < 0) {
        if (!mCommunicationRCPtr) {
            outValue.Clear();
            return QS_E_FAIL;
        }
        return mCommunicationRCPtr->GetParamValue(descriptor, outValue);
    }
    // The answer is 0 even if the cache does not hold the id; the caller then gets an empty value.
    if (mCacheOnly) {
        GetCachedValue(descriptor, outValue);
        return 0;
    }
    RCPtr<LParameterizedModule> moduleRCPtr = GetModuleForParamID(descriptor.mID);
    if (!moduleRCPtr) {
        outValue.Clear();
        return QS_E_FAIL;
    }
    moduleRCPtr->GetParamValueLocal(descriptor, outValue);
    return 0;
}

void LRootModule::ReceiveParamValues(const ParamValues& values)
{
    MutexGuard guard(mLock);
    ParamValuesCursor records(values);
    Variant value;
    ParamDescriptor descriptor;
    for (int32_t result; (result = records.Next(value, descriptor.mID, descriptor.mSubAddress)) != kParamMissing;) {
        if (result != 0)
            continue; // a record of the wrong shape carries nothing to report
        RCPtr<LParameterizedModule> moduleRCPtr;
        if (descriptor.mID >= 0) {
            moduleRCPtr = GetModuleForParamID(descriptor.mID);
        } else if (IsModulePseudoParamID(descriptor.mID)) {
            moduleRCPtr = GetModuleForPseudoParamID(descriptor);
        } else if (descriptor.mID == kParamDeviceAvailable && value.ToBool()) {
            // The module pointer stays null here, so the event is also announced to the client
            // below.
            OnDeviceAvailable();
        }
        if (moduleRCPtr)
            (void)moduleRCPtr->SetParamValueLocal(descriptor, value, true); // stored and reported on the way up
        else
            NotifyParamValueChanged(ParamDescriptor(descriptor.mID), value, 0);
    }
}

int32_t LRootModule::ConvertPersistedValues(const ParamValues&, int32_t, ParamValues&)
{
    return QS_E_FAIL;
}

// A client's value is cached and announced before it is sent, and the result is then the link's
// alone. It is sent even if the cache already held the same value.
int32_t LRootModule::SetParamValue(const ParamDescriptor& descriptor, const Variant& value, bool fromDevice)
{
    const int32_t cached = SetCachedValue(descriptor, value);
    if (fromDevice)
        return cached; // never echoed back to the device
    return mCommunicationRCPtr ? mCommunicationRCPtr->SetParamValue(descriptor, value) : QS_E_FAIL;
}

void LRootModule::GetParamValue(const ParamDescriptor& descriptor, Variant& outValue)
{
    GetCachedValue(descriptor, outValue);
}

bool LRootModule::CacheKey(const ParamDescriptor& descriptor, ParamDescriptor& outKey) const
{
    // One unsigned comparison tests both ends. With a first id of 1000, id 1003 gives 3, while id
    // 999 gives 4294967295 and is refused.
    const uint32_t relative = static_cast<uint32_t>(descriptor.mID - mFirstParamID);
    if (relative >= static_cast<uint32_t>(kTreeParamCount) || !mCacheRCPtr)
        return false;
    outKey = ParamDescriptor(static_cast<int32_t>(relative), descriptor.mSubAddress);
    return true;
}

int32_t LRootModule::SetCachedValue(const ParamDescriptor& descriptor, const Variant& value)
{
    ParamDescriptor key;
    if (!CacheKey(descriptor, key))
        return -1;
    // An empty value never erases what is cached.
    if (value.IsEmpty())
        return 0;
    Variant cached;
    (void)mCacheRCPtr->Lookup(key, cached); // a failed look-up leaves it empty
    // An unchanged value stops here, so a device that repeats a setting causes no second
    // announcement. The type is compared too, so the same number in another type counts as a
    // change.
    if (cached.GetType() == value.GetType() && cached.Equals(value))
        return 0;
    // Only a value that the cache now holds is announced.
    if (mCacheRCPtr->Store(key, value, true) == 0)
        NotifyParamValueChanged(descriptor, value, 0);
    return 0;
}

void LRootModule::GetCachedValue(const ParamDescriptor& descriptor, Variant& outValue)
{
    ParamDescriptor key;
    if (!CacheKey(descriptor, key) || mCacheRCPtr->Lookup(key, outValue) < 0)
        outValue.Clear();
}

int32_t LRootModule::NotifyParamValueChanged(const ParamDescriptor& descriptor, const Variant& value, int32_t kind)
{
    // mChangeList is shared, so the lock covers both the write and the callback. The callback
    // therefore runs with mLock held and must copy what it wants to keep, since the next change
    // overwrites the slot.
    MutexGuard guard(mLock);
    mChangeList[0] = ParamValue(descriptor, value);
    return InvokeChangeCallback(mChangeList, kind);
}

} // namespace QS
