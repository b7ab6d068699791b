#pragma once
// The panel's binding of the client library. The panel does not link the library: it
// loads it at run time and calls its fourteen C entry points through this table, one
// guarding wrapper per entry point. A missing library is no error at binding time: the
// table then has no module and every wrapper answers -1 (IsDeviceConnected false), as
// does the wrapper of an entry point the library lacks.
//
//   auto table = std::make_unique<QS::LissekInterface>();
//   table->Load(QS::LissekInterface::LibraryPath());
//   table->ConnectDevice(identifier, &Callback, context);
//
// The library is looked for where the installation says (machine registry, drivers
// key: "SoftwarePath" and "LissekLib"), else next to the running program under its
// default name, and loaded only from a file that passes the trust check that the
// service applies to the programs it starts.
//
// Tables are counted program-wide: when the last one goes it asks the library to
// disconnect every device (AADI_ReleaseAll) before letting it go.
//
// Threading: the wrappers hold no lock; the owner serialises what it passes in. The
// library calls the connection callback on threads of its own.
#include <atomic>
#include <cstdint>
#include <string>

#include "DeviceControl/GeneratedCode/Engine/Inc/ParamValues.h"
#include "Lissek/Include/Lissek/Lissek.h"
#include "Platform/DynamicLibrary.h"
#include "QSFramework/Utilities/Storage/Variant.h"

namespace QS {

class LissekInterface {
public:
    // The registry key of the installation and the two values naming the library.
    static constexpr const WChar* kDriversKeyPath = QSW("Software\\Trevoxa\\Audio\\Drivers");
    static constexpr const WChar* kDriversGuidKey = QSW("{6e9aac96-aeda-4f9a-b222-13ea83facee8}");
    static constexpr const WChar* kSoftwarePathValue = QSW("SoftwarePath");
    static constexpr const WChar* kLibraryNameValue = QSW("LissekLib");
    static constexpr const char* kLibraryBaseName = "Lissek";

    // A table without a module, counted among the live tables.
    LissekInterface();
    // Uncounts the table; the last one calls AADI_ReleaseAll first. Unloads.
    virtual ~LissekInterface();
    LissekInterface(const LissekInterface&) = delete;
    LissekInterface& operator=(const LissekInterface&) = delete;

    // Where the library is to be loaded from: "SoftwarePath\LissekLib" when the
    // installation names both, else the running program's folder and the default name.
    static std::string LibraryPath();
    // Checks the file, loads it and binds every entry point it has. False, leaving the
    // table without a module, when the file is missing, untrusted or not a library.
    bool Load(const std::string& path);
    bool HasModule() const { return mModule.IsLoaded(); }
    static int32_t GetLiveCount() { return sLiveCount.load(); }

    virtual int32_t FindDevices(const AADI_Guid* filter, uint32_t filterCount, Variant* outDevices);
    virtual int32_t FindRemoteDevices(const AADI_Guid* filter, uint32_t filterCount, Variant* outDevices, bool refresh,
                                      intptr_t option1, int32_t option2, int32_t option3, int32_t option4,
                                      int32_t option5);
    virtual int32_t ConnectDevice(const Variant& identifier, DeviceControlCallback callback, void* context);
    virtual int32_t RequestParamRanges(const Variant& identifier, const ParamRanges& ranges);
    virtual int32_t RequestParamValues(const Variant& identifier, const ParamDescriptors& descriptors);
    // One descriptor as a one-record list, or an empty list without one.
    virtual int32_t RequestParamValue(const Variant& identifier, const ParamDescriptor* descriptor);
    virtual int32_t GetParamRanges(const Variant& identifier, const ParamRanges& ranges, Variant& outValue);
    virtual int32_t GetParamValues(const Variant& identifier, const ParamDescriptors& descriptors,
                                   ParamValues& outValues);
    virtual int32_t GetParamValue(const Variant& identifier, const ParamDescriptor& descriptor, Variant& outValue);
    virtual int32_t SetParamValue(const Variant& identifier, const ParamDescriptor& descriptor, const Variant& value);
    virtual int32_t SetParamValues(const Variant& identifier, const ParamValues& values);
    // True exactly when the library answers 0.
    virtual bool IsDeviceConnected(const Variant& identifier, bool wait, uint32_t timeoutMs);
    virtual int32_t DisconnectDevice(const Variant& identifier);
    virtual int32_t GetDeviceInfo(const Variant& identifier, AADI_DeviceInfo* outInfo, bool flag);

private:
    // Entry points as the library's header declares them; only their types are taken
    // from it, nothing is linked.
    using FindDevicesFn = decltype(&::AADI_FindDevices);
    using FindRemoteDevicesFn = decltype(&::AADI_FindRemoteDevices);
    using ConnectDeviceFn = decltype(&::AADI_ConnectDevice);
    using RequestParamRangesFn = decltype(&::AADI_RequestParamRanges);
    using RequestParamValuesFn = decltype(&::AADI_RequestParamValues);
    using GetParamRangesFn = decltype(&::AADI_GetParamRanges);
    using GetParamValuesFn = decltype(&::AADI_GetParamValues);
    using GetParamValueFn = decltype(&::AADI_GetParamValue);
    using SetParamValueFn = decltype(&::AADI_SetParamValue);
    using SetParamValuesFn = decltype(&::AADI_SetParamValues);
    using DisconnectDeviceFn = decltype(&::AADI_DisconnectDevice);
    using IsDeviceConnectedFn = decltype(&::AADI_IsDeviceConnected);
    using GetDeviceInfoFn = decltype(&::AADI_GetDeviceInfo);
    using ReleaseAllFn = decltype(&::AADI_ReleaseAll);

    template <class Fn>
    void Bind(Fn& entry, const char* name);

    static std::atomic<int32_t> sLiveCount;

    Platform::DynamicLibrary mModule;
    FindDevicesFn mFindDevices = nullptr;
    FindRemoteDevicesFn mFindRemoteDevices = nullptr;
    ConnectDeviceFn mConnectDevice = nullptr;
    RequestParamRangesFn mRequestParamRanges = nullptr;
    RequestParamValuesFn mRequestParamValues = nullptr;
    GetParamRangesFn mGetParamRanges = nullptr;
    GetParamValuesFn mGetParamValues = nullptr;
    GetParamValueFn mGetParamValue = nullptr;
    SetParamValueFn mSetParamValue = nullptr;
    SetParamValuesFn mSetParamValues = nullptr;
    DisconnectDeviceFn mDisconnectDevice = nullptr;
    IsDeviceConnectedFn mIsDeviceConnected = nullptr;
    GetDeviceInfoFn mGetDeviceInfo = nullptr;
    ReleaseAllFn mReleaseAll = nullptr;
};

} // namespace QS
