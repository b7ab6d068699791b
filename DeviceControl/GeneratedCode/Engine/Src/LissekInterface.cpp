/*
 * Finds the client library, loads it after a trust check and forwards calls to its exported
 * functions through a table of pointers. LibraryPath gives the path, Load opens it and binds the
 * entries, and each wrapper then calls its entry or answers a failure value when the entry is
 * null, so a table that was never loaded can still be called. The tables of the process share one
 * live count, by which the last one to go ends the library's connections.
 */
#include "DeviceControl/GeneratedCode/Engine/Inc/LissekInterface.h"

#include "Platform/DebugOutput.h"
#include "Platform/FileTrust.h"
#include "Platform/Process.h"
#include "QSFramework/System/RegistryKey.h"

namespace QS {

namespace {

// A text value of the key; false when it is missing or not text.
bool ReadText(LRegistryKey& key, const WChar* name, std::string& outText)
{
    // A failed read leaves outText as it was, since the text is assigned only after both checks.
    Variant value;
    if (Failed(key.GetValue(WString(name), value)) || value.GetType() != VariantType::String)
        return false;
    outText = value.GetString();
    return true;
}

} // namespace

// Atomic because tables may be created and destroyed on different threads.
std::atomic<int32_t> LissekInterface::sLiveCount{0};

LissekInterface::LissekInterface()
{
    // Counted here and not in Load, so the destructor's subtraction has its match even when no
    // library was loaded.
    sLiveCount.fetch_add(1);
}

// The release call has to come before Unload, because mReleaseAll points into the library.
// fetch_sub gives the count before the subtraction, so 1 means that this was the last table.
LissekInterface::~LissekInterface()
{
    // Only the last table may end every connection: others may still be in use.
    if (sLiveCount.fetch_sub(1) == 1 && mReleaseAll != nullptr)
        (void)mReleaseAll(); // nothing is left to do with a failure on the way out
    // The loader keeps the library for as long as any other table holds it.
    mModule.Unload();
}

std::string LissekInterface::LibraryPath()
{
    RegistryKeyRCPtr driversRCPtr(new LRegistryKey(LRegistryKey::kLocalMachine, WString(kDriversKeyPath), false));
    if (RegistryKeyRCPtr installRCPtr = driversRCPtr->GetSubKey(WString(kDriversGuidKey))) {
        std::string folder;
        std::string file;
        // Both values are needed: if either is missing or not text, the search falls through to
        // the program's own folder.
        if (ReadText(*installRCPtr, kSoftwarePathValue, folder) && ReadText(*installRCPtr, kLibraryNameValue, file))
            return folder + "\\" + file;
    }
    std::string path = Platform::CurrentProgramPath();
    const size_t separator = path.find_last_of("/\\");
    // Keeps the folder with its separator: in "C:\App\Panel.exe" the last separator is at 6, so
    // erasing from 7 leaves "C:\App\". Without a separator everything is erased and the bare
    // library name is returned.
    path.erase(separator == std::string::npos ? 0 : separator + 1);
    return path + Platform::LibraryFileName(kLibraryBaseName);
}

bool LissekInterface::Load(const std::string& path)
{
    Platform::TrustedProgram file;
    std::string reason;
    // The file opened by this check is the object handed to mModule.Load below, so the path is not
    // looked up a second time between the check and the load.
    const Platform::FileTrustStatus trust = Platform::OpenTrustedProgram(path, file, reason);
    if (trust != Platform::FileTrustStatus::Trusted) {
        // A missing library is the ordinary case of a panel without an installation.
        if (trust != Platform::FileTrustStatus::Missing)
            Platform::WriteDebugOutput("The client library is not loaded: " + reason + "\n");
        return false;
    }
    if (!mModule.Load(file, reason)) {
        Platform::WriteDebugOutput("The client library is not loaded: " + reason + "\n");
        return false;
    }
    // The result of each lookup is not checked here: Load still succeeds when a function is
    // absent, and only the wrapper that needs it fails.
    Bind(mFindDevices, "AADI_FindDevices");
    Bind(mFindRemoteDevices, "AADI_FindRemoteDevices");
    Bind(mConnectDevice, "AADI_ConnectDevice");
    Bind(mRequestParamRanges, "AADI_RequestParamRanges");
    Bind(mRequestParamValues, "AADI_RequestParamValues");
    Bind(mGetParamRanges, "AADI_GetParamRanges");
    Bind(mGetParamValues, "AADI_GetParamValues");
    Bind(mGetParamValue, "AADI_GetParamValue");
    Bind(mSetParamValue, "AADI_SetParamValue");
    Bind(mSetParamValues, "AADI_SetParamValues");
    Bind(mDisconnectDevice, "AADI_DisconnectDevice");
    Bind(mIsDeviceConnected, "AADI_IsDeviceConnected");
    Bind(mGetDeviceInfo, "AADI_GetDeviceInfo");
    Bind(mReleaseAll, "AADI_ReleaseAll");
    return true;
}

template <class Fn>
void LissekInterface::Bind(Fn& entry, const char* name)
{
    // The cast checks nothing, so the pointer type of each member must match the signature and
    // calling convention of the exported function.
    entry = reinterpret_cast<Fn>(mModule.FindSymbol(name));
}

int32_t LissekInterface::FindDevices(const AADI_Guid* filter, uint32_t filterCount, Variant* outDevices)
{
    return mFindDevices != nullptr ? mFindDevices(filter, filterCount, outDevices) : -1;
}

int32_t LissekInterface::FindRemoteDevices(const AADI_Guid* filter, uint32_t filterCount, Variant* outDevices,
                                           bool refresh, intptr_t option1, int32_t option2, int32_t option3,
                                           int32_t option4, int32_t option5)
{
    return mFindRemoteDevices != nullptr ? mFindRemoteDevices(filter, filterCount, outDevices, refresh, option1,
                                                              option2, option3, option4, option5)
                                         : -1;
}

int32_t LissekInterface::ConnectDevice(const Variant& identifier, DeviceControlCallback callback, void* context)
{
    return mConnectDevice != nullptr ? mConnectDevice(&identifier, callback, context) : -1;
}

int32_t LissekInterface::RequestParamRanges(const Variant& identifier, const ParamRanges& ranges)
{
    return mRequestParamRanges != nullptr ? mRequestParamRanges(&identifier, &ranges) : -1;
}

int32_t LissekInterface::RequestParamValues(const Variant& identifier, const ParamDescriptors& descriptors)
{
    return mRequestParamValues != nullptr ? mRequestParamValues(&identifier, &descriptors) : -1;
}

int32_t LissekInterface::RequestParamValue(const Variant& identifier, const ParamDescriptor* descriptor)
{
    // There is no entry of its own for a single value: the request goes out as a list of one
    // through the entry for several. A null descriptor sends the list as constructed, with nothing
    // set in it.
    if (mRequestParamValues == nullptr)
        return -1;
    ParamDescriptors descriptors;
    if (descriptor != nullptr)
        descriptors.Set(descriptor, 1);
    return mRequestParamValues(&identifier, &descriptors);
}

int32_t LissekInterface::GetParamRanges(const Variant& identifier, const ParamRanges& ranges, Variant& outValue)
{
    return mGetParamRanges != nullptr ? mGetParamRanges(&identifier, &ranges, &outValue) : -1;
}

int32_t LissekInterface::GetParamValues(const Variant& identifier, const ParamDescriptors& descriptors,
                                        ParamValues& outValues)
{
    return mGetParamValues != nullptr ? mGetParamValues(&identifier, &descriptors, &outValues) : -1;
}

int32_t LissekInterface::GetParamValue(const Variant& identifier, const ParamDescriptor& descriptor, Variant& outValue)
{
    return mGetParamValue != nullptr ? mGetParamValue(&identifier, &descriptor, &outValue) : -1;
}

int32_t LissekInterface::SetParamValue(const Variant& identifier, const ParamDescriptor& descriptor,
                                       const Variant& value)
{
    return mSetParamValue != nullptr ? mSetParamValue(&identifier, &descriptor, &value) : -1;
}

int32_t LissekInterface::SetParamValues(const Variant& identifier, const ParamValues& values)
{
    return mSetParamValues != nullptr ? mSetParamValues(&identifier, &values) : -1;
}

bool LissekInterface::IsDeviceConnected(const Variant& identifier, bool wait, uint32_t timeoutMs)
{
    // The library answers 0 for a connected device. Any other result, a failure included, reads as
    // not connected, and so does a missing entry.
    return mIsDeviceConnected != nullptr && mIsDeviceConnected(&identifier, wait, timeoutMs) == 0;
}

int32_t LissekInterface::DisconnectDevice(const Variant& identifier)
{
    return mDisconnectDevice != nullptr ? mDisconnectDevice(&identifier) : -1;
}

int32_t LissekInterface::GetDeviceInfo(const Variant& identifier, AADI_DeviceInfo* outInfo, bool flag)
{
    return mGetDeviceInfo != nullptr ? mGetDeviceInfo(&identifier, outInfo, flag) : -1;
}

} // namespace QS
