// The stand-in client library (see FakeLissek.h). With FAKE_LISSEK_PARTIAL it leaves
// out two entry points, for the binding's test of a library that lacks some.
#include "tests/Support/FakeLissek/FakeLissek.h"

#include <atomic>
#include <thread>

// Default visibility and C linkage keep each entry point in the library's symbol table under its
// plain name, so a lookup by that name finds it even in a build that hides symbols.
#define FAKE_LISSEK_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

FakeLissekState gState;
std::mutex gCallbackLock; // the callback and its context
DeviceControlCallback gCallback = nullptr;
void* gContext = nullptr;
std::mutex gNotifierLock; // the notifier thread object; never held by the notifier
std::thread gNotifier;
// The notifier reads this between calls, so a stop takes effect once the callback in progress has
// returned.
std::atomic<bool> gNotifierStop{false};
std::atomic<uint32_t> gNotifyCount{0};

// Takes gState.lock itself, and that mutex is not recursive, so the entry points call this before
// they lock the state. A null identifier is recorded as an empty Variant.
void Record(const char* name, const QS::Variant* identifier, const QS::ParamDescriptor& descriptor = {},
            const QS::Variant& value = {})
{
    std::lock_guard<std::mutex> guard(gState.lock);
    gState.calls.push_back({name, identifier != nullptr ? *identifier : QS::Variant(), descriptor, value});
}

void WriteList(const std::vector<QS::Variant>& items, QS::Variant* out)
{
    // A caller may pass no list and still get the result code.
    if (out != nullptr)
        out->SetArray(items.data(), items.size());
}

// Caller holds gNotifierLock.
void JoinNotifierLocked()
{
    // The order matters: the flag goes up before the join, or the join would wait for the
    // notifier's full count. It must not run on the notifier's own thread, which cannot join
    // itself.
    gNotifierStop.store(true);
    if (gNotifier.joinable())
        gNotifier.join();
    // Lowered again, or the next notifier would end before its first call.
    gNotifierStop.store(false);
}

void CallBack(const QS::ParamValues& changes)
{
    DeviceControlCallback callback = nullptr;
    void* context = nullptr;
    {
        // The pair is copied under the lock and called without it, so that the callback may enter
        // the library again, even to connect, without waiting for a lock its own caller holds.
        std::lock_guard<std::mutex> guard(gCallbackLock);
        callback = gCallback;
        context = gContext;
    }
    // With nobody connected the change is dropped and not counted.
    if (callback == nullptr)
        return;
    // The library's own copy, gone when the call returns.
    QS::ParamValues copy;
    copy.Assign(changes);
    callback(context, nullptr, &copy); // the panel tells its one device by the context
    // Counted after the return, so a count of 3 means that three callbacks have finished.
    gNotifyCount.fetch_add(1);
}

// Ends the notifier and forgets the callback: no call may come after a disconnect.
void Disconnect()
{
    {
        // The three locks are taken one after another and never nested. The notifier ends first,
        // so it can no longer be inside a callback when the callback is forgotten.
        std::lock_guard<std::mutex> guard(gNotifierLock);
        JoinNotifierLocked();
    }
    {
        std::lock_guard<std::mutex> guard(gCallbackLock);
        gCallback = nullptr;
        gContext = nullptr;
    }
    std::lock_guard<std::mutex> guard(gState.lock);
    gState.connected = false;
}

} // namespace

// ---------------------------------------------------------------------------------------
// Control

FAKE_LISSEK_EXPORT FakeLissekState* FakeLissek_State()
{
    return &gState;
}

FAKE_LISSEK_EXPORT void FakeLissek_Reset()
{
    // Must come before the lock below, because Disconnect takes gState.lock too.
    Disconnect();
    std::lock_guard<std::mutex> guard(gState.lock);
    gState.devices.clear();
    gState.known = true;
    gState.connectResult = 0;
    gState.connected = false;
    gState.remoteResult = -4;
    gState.remoteDevices.clear();
    gState.setResult = 0;
    gState.getValue.Clear();
    gState.calls.clear();
    gState.releaseAllCalls = 0;
    // The notifier has ended by now, so it cannot add to the fresh count.
    gNotifyCount.store(0);
}

FAKE_LISSEK_EXPORT void FakeLissek_Notify(const QS::ParamValues* changes)
{
    QS::ParamValues list;
    list.Assign(*changes);
    // Capturing by reference is enough, as the join below keeps `list` alive for as long as the
    // thread runs.
    std::thread reader([&list] { CallBack(list); });
    reader.join();
}

FAKE_LISSEK_EXPORT void FakeLissek_StartNotifier(const QS::ParamValues* changes, uint32_t count)
{
    QS::ParamValues list;
    list.Assign(*changes);
    std::lock_guard<std::mutex> guard(gNotifierLock);
    // Ends an earlier notifier first: assigning to a std::thread that is still joinable would
    // terminate the program.
    JoinNotifierLocked();
    // The list is captured by value because the thread goes on after this function has returned.
    gNotifier = std::thread([list, count] {
        const uint32_t records = list.GetArrayCount();
        // The test for zero records also protects the modulo below. With 2 records and a count of
        // 5 the calls carry records 0, 1, 0, 1, 0.
        for (uint32_t i = 0; i < count && records != 0 && !gNotifierStop.load(); ++i) {
            QS::ParamValue record;
            list.GetAt(i % records, record.mValue, record.mDescriptor.mID, record.mDescriptor.mSubAddress);
            QS::ParamValues one;
            one.SetSingle(record.mDescriptor, record.mValue);
            CallBack(one);
        }
    });
}

FAKE_LISSEK_EXPORT uint32_t FakeLissek_NotifyCount()
{
    return gNotifyCount.load();
}

// ---------------------------------------------------------------------------------------
// The fourteen entry points

FAKE_LISSEK_EXPORT int32_t AADI_FindDevices(const AADI_Guid*, uint32_t, QS::Variant* outDevices)
{
    Record("FindDevices", nullptr);
    std::lock_guard<std::mutex> guard(gState.lock);
    // On a negative answer the caller's list is left untouched.
    if (gState.findResult >= 0)
        WriteList(gState.devices, outDevices);
    return gState.findResult;
}

FAKE_LISSEK_EXPORT int32_t AADI_FindRemoteDevices(const AADI_Guid*, uint32_t, QS::Variant* outDevices,
                                                  bool refresh, intptr_t, int32_t, int32_t, int32_t, int32_t)
{
    // The refresh flag shows only in the recorded name, so a test asks for the two kinds of search
    // separately.
    Record(refresh ? "RefreshRemoteDevices" : "FindRemoteDevices", nullptr);
    std::lock_guard<std::mutex> guard(gState.lock);
    if (gState.remoteResult >= 0)
        WriteList(gState.remoteDevices, outDevices);
    return gState.remoteResult;
}

FAKE_LISSEK_EXPORT int32_t AADI_GetDeviceInfo(const QS::Variant* identifier, AADI_DeviceInfo* info, bool)
{
    Record("GetDeviceInfo", identifier);
    *info = AADI_DeviceInfo{};
    std::lock_guard<std::mutex> guard(gState.lock);
    return gState.known ? 0 : 1;
}

FAKE_LISSEK_EXPORT int32_t AADI_ConnectDevice(const QS::Variant* identifier, DeviceControlCallback callback,
                                              void* context)
{
    Record("ConnectDevice", identifier);
    int32_t result = 0;
    {
        // The result is read and the state lock released before the callback lock is taken. A
        // refused connect leaves the earlier callback and the connected flag as they were.
        std::lock_guard<std::mutex> guard(gState.lock);
        result = gState.connectResult;
        if (result >= 0)
            gState.connected = true;
    }
    if (result >= 0) {
        std::lock_guard<std::mutex> guard(gCallbackLock);
        gCallback = callback;
        gContext = context;
    }
    return result;
}

FAKE_LISSEK_EXPORT int32_t AADI_DisconnectDevice(const QS::Variant* identifier)
{
    Record("DisconnectDevice", identifier);
    // Returns once the notifier has ended, and succeeds whether or not a device was connected.
    Disconnect();
    return 0;
}

FAKE_LISSEK_EXPORT int32_t AADI_IsDeviceConnected(const QS::Variant* identifier, bool, uint32_t)
{
    Record("IsDeviceConnected", identifier);
    std::lock_guard<std::mutex> guard(gState.lock);
    return gState.connected ? 0 : -3;
}

FAKE_LISSEK_EXPORT int32_t AADI_RequestParamRanges(const QS::Variant* identifier, const QS::ParamRanges* ranges)
{
    Record("RequestParamRanges", identifier, {}, *ranges);
    // Success means only that the request was recorded; no callback follows from it.
    return 0;
}

FAKE_LISSEK_EXPORT int32_t AADI_RequestParamValues(const QS::Variant* identifier,
                                                   const QS::ParamDescriptors* descriptors)
{
    Record("RequestParamValues", identifier, {}, *descriptors);
    return 0;
}

FAKE_LISSEK_EXPORT int32_t AADI_GetParamRanges(const QS::Variant* identifier, const QS::ParamRanges* ranges,
                                               QS::Variant* out)
{
    Record("GetParamRanges", identifier, {}, *ranges);
    // Answers success with an empty list, whatever was asked for.
    out->Clear();
    return 0;
}

FAKE_LISSEK_EXPORT int32_t AADI_GetParamValues(const QS::Variant* identifier, const QS::ParamDescriptors* descriptors,
                                               QS::Variant* out)
{
    Record("GetParamValues", identifier, {}, *descriptors);
    out->Clear();
    return 0;
}

#ifndef FAKE_LISSEK_PARTIAL
FAKE_LISSEK_EXPORT int32_t AADI_GetParamValue(const QS::Variant* identifier, const QS::ParamDescriptor* descriptor,
                                              QS::Variant* outValue)
{
    Record("GetParamValue", identifier, *descriptor);
    std::lock_guard<std::mutex> guard(gState.lock);
    *outValue = gState.getValue;
    return 0;
}
#endif

FAKE_LISSEK_EXPORT int32_t AADI_SetParamValue(const QS::Variant* identifier, const QS::ParamDescriptor* descriptor,
                                              const QS::Variant* value)
{
    // Recorded before the scripted result is read, so a refused set shows among the calls too.
    Record("SetParamValue", identifier, *descriptor, *value);
    std::lock_guard<std::mutex> guard(gState.lock);
    return gState.setResult;
}

FAKE_LISSEK_EXPORT int32_t AADI_SetParamValues(const QS::Variant* identifier, const QS::ParamValues* values)
{
    Record("SetParamValues", identifier, {}, *values);
    std::lock_guard<std::mutex> guard(gState.lock);
    return gState.setResult;
}

#ifndef FAKE_LISSEK_PARTIAL
FAKE_LISSEK_EXPORT int32_t AADI_ReleaseAll()
{
    // This call is not put among the recorded calls; only the counter below tells of it.
    Disconnect();
    std::lock_guard<std::mutex> guard(gState.lock);
    ++gState.releaseAllCalls;
    return 0;
}
#endif
