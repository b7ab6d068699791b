/*
 * Carries parameter reads, writes and notifications through a tree of modules: a root, one device
 * and the device's children. SetFirstParamID runs down the tree first, giving each module its
 * parent and first ID; lookups by ID rely on those positions. A client call enters at the root,
 * finds the module responsible for the ID and starts there with its Local method. The base
 * implementations then pass the request up through mParent until an override answers it or the top
 * of the tree ends it.
 */
#include "DeviceControl/GeneratedCode/Engine/Inc/RootModuleInterface.h"

#include "QSFramework/ObjectBase/Exception.h"
#include "QSFramework/ObjectBase/Result.h"

// Records the position only. Overrides call this first and then place their own children.
void LParameterizedModule::SetFirstParamID(LParameterizedModule* parent, int32_t firstID, int32_t reserved)
{
    mParent = parent;
    mFirstParamID = firstID;
    mReserved = reserved;
}

QS::ConstRCPtr<LParameterizedModule> LParameterizedModule::FindModuleForParamID(int32_t id)
{
    return GetModuleForParamID(id);
}

// Answers with itself for whatever ID it is given, so the range must be checked before the call,
// as IDevice does when it picks a child.
QS::RCPtr<LParameterizedModule> LParameterizedModule::GetModuleForParamID(int32_t)
{
    return QS::RCPtr<LParameterizedModule>(this);
}

// A module without parameters of its own accepts only pseudo IDs here; another ID means the lookup
// chose the wrong module, and LogicError is thrown. The write then goes straight to the parent,
// past this module's own SetParamValue.
int32_t LParameterizedModule::SetParamValueLocal(const QS::ParamDescriptor& descriptor, const QS::Variant& value,
                                                 bool fromDevice)
{
    if (mParamCount == 0 && !IsModulePseudoParamID(descriptor.mID))
        QS_THROW(LogicError, "");
    return mParent != nullptr ? mParent->SetParamValue(descriptor, value, fromDevice) : -1;
}

void LParameterizedModule::GetParamValueLocal(const QS::ParamDescriptor& descriptor, QS::Variant& outValue)
{
    if (mParamCount == 0 && !IsModulePseudoParamID(descriptor.mID))
        QS_THROW(LogicError, "");
    // Unlike the setter above, a read begins with this module's own GetParamValue, so an override
    // there gets the first chance to answer.
    GetParamValue(descriptor, outValue);
}

// Entry for values a child reports about itself, as LVersions does for its own IDs. Here it is the
// same as an ordinary write; an override can tell the two apart.
int32_t LParameterizedModule::SetParamValueChild(const QS::ParamDescriptor& descriptor, const QS::Variant& value,
                                                 bool fromDevice)
{
    return SetParamValue(descriptor, value, fromDevice);
}

// Climbs one level per call; -1 means that the top was reached and no override took the value.
int32_t LParameterizedModule::SetParamValue(const QS::ParamDescriptor& descriptor, const QS::Variant& value, bool fromDevice)
{
    return mParent != nullptr ? mParent->SetParamValue(descriptor, value, fromDevice) : -1;
}

// At the top the value is cleared, so a caller that reuses a Variant does not take its old content
// for an answer.
void LParameterizedModule::GetParamValue(const QS::ParamDescriptor& descriptor, QS::Variant& outValue)
{
    if (mParent != nullptr)
        mParent->GetParamValue(descriptor, outValue);
    else
        outValue.Clear();
}

void LParameterizedModule::GetParamValueDefault(int32_t, QS::Variant& outValue)
{
    outValue.Clear();
}

// Climbs in pairs: this calls the parent's ForwardNotifyToParent, which calls that parent's
// ForwardNotify, and so on. A notification that reaches a module without a parent is dropped.
void LParameterizedModule::ForwardNotify(int32_t a, int32_t b, int32_t c, int32_t d)
{
    if (mParent != nullptr)
        mParent->ForwardNotifyToParent(a, b, c, d);
}

void LParameterizedModule::ForwardNotifyToParent(int32_t a, int32_t b, int32_t c, int32_t d)
{
    ForwardNotify(a, b, c, d);
}

// Climbs like SetParamValue, but reports an unanswered write as QS_E_FAIL instead of -1.
int32_t LParameterizedModule::SetCachedValue(const QS::ParamDescriptor& descriptor, const QS::Variant& value)
{
    return mParent != nullptr ? mParent->SetCachedValue(descriptor, value) : QS::QS_E_FAIL;
}

void LParameterizedModule::GetCachedValue(const QS::ParamDescriptor& descriptor, QS::Variant& outValue)
{
    if (mParent != nullptr)
        mParent->GetCachedValue(descriptor, outValue);
    else
        outValue.Clear();
}

// A module without a parent is its own top, so the result is not null.
LParameterizedModule* LParameterizedModule::GetTopModule()
{
    LParameterizedModule* module = this;
    while (module->mParent != nullptr)
        module = module->mParent;
    return module;
}

// ---------------------------------------------------------------------------------------

void IDevice::SetFirstParamID(LParameterizedModule* parent, int32_t firstID, int32_t reserved)
{
    // The device's own position is set before its children are placed, so it is already valid
    // while their SetFirstParamID runs.
    LParameterizedModule::SetFirstParamID(parent, firstID, reserved);
    const QS::RCPtr<LParameterizedModule> children[] = {GetVersionsModule(), GetDriverStandardPropertiesModule(),
                                                        GetAudioStatusModule(), GetHardwareConfigModule()};
    // With firstID 100 the children start at 100, 102, 109 and 111. GetModuleForParamID tests the
    // same boundaries, so the two must change together.
    const int32_t offsets[] = {0, 2, 9, 11};
    // An absent child leaves a gap in the IDs; the others do not move up.
    for (size_t i = 0; i < 4; ++i)
        if (!children[i].IsNull())
            children[i]->SetFirstParamID(this, firstID + offsets[i], 0);
}

QS::RCPtr<LParameterizedModule> IDevice::GetModuleForParamID(int32_t id)
{
    // As an unsigned number, an ID below the first one wraps to a huge value, so one comparison
    // refuses both sides. With a first ID of 100, 99 becomes 4294967295 and is refused, while 108
    // becomes 8 and goes to the driver standard properties.
    const uint32_t relative = static_cast<uint32_t>(id - mFirstParamID);
    QS::RCPtr<LParameterizedModule> child;
    if (relative >= 12)
        return nullptr;
    // Tested from the highest start downwards, so each branch needs only its lower bound.
    if (relative == 11)
        child = GetHardwareConfigModule();
    else if (relative >= 9)
        child = GetAudioStatusModule();
    else if (relative >= 2)
        child = GetDriverStandardPropertiesModule();
    else
        child = GetVersionsModule();
    return child.IsNull() ? nullptr : child->GetModuleForParamID(id);
}

void IDevice::OnDeviceAvailable()
{
    ForEachChild([](LParameterizedModule& child) { child.OnDeviceAvailable(); });
}

void IDevice::OnTreeBroadcast()
{
    ForEachChild([](LParameterizedModule& child) { child.OnTreeBroadcast(); });
}

// ---------------------------------------------------------------------------------------

void IRootModule::SetFirstParamID(LParameterizedModule* parent, int32_t firstID, int32_t reserved)
{
    LParameterizedModule::SetFirstParamID(parent, firstID, reserved);
    // The device starts at the root's own first ID, so both measure relative IDs from the same
    // base.
    QS::RCPtr<IDevice> device = GetDeviceModule();
    if (!device.IsNull())
        device->SetFirstParamID(this, firstID, 0);
}

QS::RCPtr<LParameterizedModule> IRootModule::GetModuleForParamID(int32_t id)
{
    if (static_cast<uint32_t>(id - mFirstParamID) >= static_cast<uint32_t>(kTreeParamCount))
        return nullptr;
    QS::RCPtr<IDevice> device = GetDeviceModule();
    return device.IsNull() ? nullptr : device->GetModuleForParamID(id);
}

void IRootModule::OnDeviceAvailable()
{
    QS::RCPtr<IDevice> device = GetDeviceModule();
    if (!device.IsNull())
        device->OnDeviceAvailable();
}

void IRootModule::OnTreeBroadcast()
{
    QS::RCPtr<IDevice> device = GetDeviceModule();
    if (!device.IsNull())
        device->OnTreeBroadcast();
}

int32_t IRootModule::SetParamValueFromClient(const QS::ParamDescriptor& descriptor, const QS::Variant& value)
{
    // In cache-only mode the write goes to the cache and no module is looked up.
    if (mCacheOnly)
        return SetCachedValue(descriptor, value);
    QS::RCPtr<LParameterizedModule> module;
    // Negative IDs are looked up only if they are pseudo IDs; any other leaves module null and the
    // write fails.
    if (descriptor.mID >= 0)
        module = GetModuleForParamID(descriptor.mID);
    else if (IsModulePseudoParamID(descriptor.mID))
        module = GetModuleForPseudoParamID(descriptor);
    return module.IsNull() ? QS::QS_E_FAIL : module->SetParamValueLocal(descriptor, value, false);
}

int32_t IRootModule::GetParamValueFromClient(const QS::ParamDescriptor& descriptor, QS::Variant& outValue)
{
    if (mCacheOnly) {
        GetCachedValue(descriptor, outValue);
        return 0;
    }
    // Reads have no branch for pseudo IDs: an ID outside the tree's range ends with a cleared
    // value and QS_E_FAIL.
    QS::RCPtr<LParameterizedModule> module = GetModuleForParamID(descriptor.mID);
    if (module.IsNull()) {
        outValue.Clear();
        return QS::QS_E_FAIL;
    }
    module->GetParamValueLocal(descriptor, outValue);
    return 0;
}
