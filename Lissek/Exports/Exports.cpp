// The library's boundary: the fourteen functions host programs bind by name. Each one
// catches everything (nothing may unwind into a host that may not even be C++),
// refuses null pointers, and forwards to the one device manager.
#include <cstddef>
#include <cstring>
#include <vector>

#include "Lissek/Common/DeviceIdentifier.h"
#include "Lissek/Common/PipeProtocol.h"
#include "Lissek/Device/DeviceManager.h"
#include "Lissek/Include/Lissek/Lissek.h"
#include "QSFramework/Notification/NoDestructor.h"
#include "QSFramework/System/LightLock.h"

namespace {

using QS::DeviceBaseRCPtr;
using QS::DeviceManagerRCPtr;

// The sum works out without hidden padding: the fields before instanceLocation end at 152 + 16 =
// 168, a multiple of 8, and isRemote with its reserved bytes ends at 252 + 1 + 3 = 256. A changed
// field that shifts this stops the build here instead of corrupting a host's record.
static_assert(sizeof(AADI_DeviceInfo) == 256, "the device-info record is 256 bytes in every build");
// name starts at an odd-looking 178 because it follows a two-byte index at 176; it ends at 242,
// and two reserved bytes bring networkAddress to 244, a multiple of 4.
static_assert(offsetof(AADI_DeviceInfo, instanceLocation) == 168 && offsetof(AADI_DeviceInfo, name) == 178 &&
                  offsetof(AADI_DeviceInfo, networkAddress) == 244 && offsetof(AADI_DeviceInfo, isRemote) == 252,
              "the device-info record's layout is fixed");

// The manager is made on first use and released when the library goes; after that
// every function answers AADI_NO_MANAGER.
struct Library {
    // Guards both fields below, which have to be read and changed together.
    QS::LightLock lock;
    // Null has two meanings, not made yet and already released; the flag below tells them apart.
    DeviceManagerRCPtr managerRCPtr;
    // Set once and not reset. Without it, a call arriving after the unload would find a null
    // pointer and make a second manager that nothing releases.
    bool unloaded = false;
};

// A function-local static is built on the first call, and the language makes that safe between
// threads, so an export works even when called from another module's early initialisation.
Library& GetLibrary()
{
    // Never destroyed: the unload below still needs it.
    static QS::Detail::NoDestructor<Library> library;
    return *library;
}

// Runs inside Guarded in every export, since making the manager may throw. The pointer then stays
// null and the next call tries again.
DeviceManagerRCPtr AcquireManager()
{
    Library& library = GetLibrary();
    QS::LightLockGuard guard(library.lock);
    // Tested and assigned under one lock, so two threads making the first call together share one
    // manager.
    if (!library.managerRCPtr && !library.unloaded)
        library.managerRCPtr = new QS::LDeviceManager;
    // The caller gets its own counted reference, taken while the lock is held, so an unload during
    // the call can't destroy the manager under it.
    return library.managerRCPtr;
}

// Runs when the library is unloaded, or at the end of the process. The manager ends
// the connections without waiting for a single thread.
struct LibraryUnload {
    ~LibraryUnload()
    {
        // Declared outside the inner block so that the reference is dropped after the lock is
        // released. Ending the connections under the lock would block any thread that enters an
        // export meanwhile.
        DeviceManagerRCPtr managerRCPtr;
        {
            Library& library = GetLibrary();
            QS::LightLockGuard guard(library.lock);
            // Changed under the same lock as the pointer, so a concurrent call gets either the
            // manager or null, and can't make a new one in between.
            library.unloaded = true;
            managerRCPtr = std::move(library.managerRCPtr);
        }
    }
} gLibraryUnload;

template <class Body>
int32_t Guarded(Body&& body) noexcept
{
    try {
        return body();
    } catch (...) {
        // As a signed number this is -2147467259, so a host testing for < 0 sees the failure; what
        // was thrown is not passed on.
        return AADI_E_FAIL;
    }
}

// The common pattern of the device functions: the manager, the listed device, then
// the operation on a counted reference that keeps the device alive through the call.
template <class Operation>
int32_t WithDevice(const AADI_Variant* identifier, bool argumentsGiven, Operation&& operation) noexcept
{
    return Guarded([&]() -> int32_t {
        const DeviceManagerRCPtr managerRCPtr = AcquireManager();
        if (!managerRCPtr)
            return AADI_NO_MANAGER;
        // The operations dereference their pointers without a check of their own, so this test has
        // to come before them. It also precedes the lookup: a null argument gives
        // AADI_E_INVALIDARG even for an unlisted device.
        if (identifier == nullptr || !argumentsGiven)
            return AADI_E_INVALIDARG;
        // FindDevice takes this argument, but its value is not used here.
        int32_t kind = 0;
        const DeviceBaseRCPtr deviceRCPtr = managerRCPtr->FindDevice(*identifier, kind);
        if (!deviceRCPtr)
            return AADI_NOT_LISTED;
        // Passed on unchanged, because positive results such as a reply's byte length carry
        // meaning.
        return operation(*deviceRCPtr);
    });
}

// Keeps the identifiers whose product GUID is one of the filter's, in their order.
void FilterByProduct(const AADI_Guid* filter, uint32_t filterCount, QS::Variant& devices)
{
    QS::Array<QS::Variant> items;
    if (devices.GetArray(items) != QS::QS_S_OK)
        return;
    std::vector<QS::Variant> kept;
    for (uint32_t i = 0; i < items.GetCount(); ++i) {
        QS::DeviceIdentifier identifier(items[i]);
        // An item that is no valid identifier is not skipped; it is compared using the product
        // GUID of a cleared one.
        if (!identifier.IsValid())
            identifier.Clear();
        const QS::GuidBytes product = identifier.GetProductGuid();
        for (uint32_t f = 0; f < filterCount; ++f) {
            if (std::memcmp(filter[f].bytes, product.data(), product.size()) == 0) {
                kept.push_back(items[i]);
                // Stops at the first match, so a GUID given twice in the filter doesn't list the
                // device twice.
                break;
            }
        }
    }
    // Equal counts mean nothing was dropped, and the list can stay as it is. With five items and
    // two matches, it is replaced by those two.
    if (kept.size() != items.GetCount())
        devices.SetArray(kept.data(), kept.size());
}

int32_t FindWithFilter(const AADI_Guid* productFilter, uint32_t filterCount, AADI_Variant* outDevices, bool remote)
{
    return Guarded([&]() -> int32_t {
        const DeviceManagerRCPtr managerRCPtr = AcquireManager();
        if (!managerRCPtr)
            return AADI_NO_MANAGER;
        // A null filter is accepted with a count of 0, while a count of 2 with a null filter is
        // refused.
        if (outDevices == nullptr || (filterCount > 0 && productFilter == nullptr))
            return AADI_E_INVALIDARG;
        const int32_t result = remote ? managerRCPtr->FindRemoteDevices(*outDevices) : managerRCPtr->FindDevices(*outDevices);
        // Filtering doesn't depend on the result, which is kept and returned afterwards, so a
        // failure code from the search still reaches the host.
        if (filterCount > 0)
            FilterByProduct(productFilter, filterCount, *outDevices);
        return result;
    });
}

} // namespace

extern "C" {

AADI_API int32_t AADI_CALL AADI_FindDevices(const AADI_Guid* productFilter, uint32_t filterCount,
                                            AADI_Variant* outDevices)
{
    return FindWithFilter(productFilter, filterCount, outDevices, false);
}

AADI_API int32_t AADI_CALL AADI_FindRemoteDevices(const AADI_Guid* productFilter, uint32_t filterCount,
                                                  AADI_Variant* outDevices, bool /*refresh*/, intptr_t /*reserved*/,
                                                  int32_t /*option1*/, int32_t /*option2*/, int32_t /*option3*/,
                                                  int32_t /*option4*/)
{
    return FindWithFilter(productFilter, filterCount, outDevices, true);
}

AADI_API int32_t AADI_CALL AADI_GetDeviceInfo(const AADI_Variant* identifier, AADI_DeviceInfo* info, bool /*unused*/)
{
    return Guarded([&]() -> int32_t {
        const DeviceManagerRCPtr managerRCPtr = AcquireManager();
        if (!managerRCPtr)
            return AADI_NO_MANAGER;
        if (identifier == nullptr || info == nullptr)
            return AADI_E_INVALIDARG;
        // WithDevice doesn't fit here: it would answer AADI_NOT_LISTED where an unlisted
        // identifier should still yield a filled record.
        return managerRCPtr->GetDeviceInfo(*identifier, *info);
    });
}

AADI_API int32_t AADI_CALL AADI_ConnectDevice(const AADI_Variant* identifier, DeviceControlCallback callback,
                                              void* context)
{
    return Guarded([&]() -> int32_t {
        const DeviceManagerRCPtr managerRCPtr = AcquireManager();
        if (!managerRCPtr)
            return AADI_NO_MANAGER;
        if (identifier == nullptr)
            return AADI_E_INVALIDARG;
        // The callback is passed on unchecked; a network device refuses a null one itself.
        return managerRCPtr->ConnectDevice(*identifier, callback, context);
    });
}

AADI_API int32_t AADI_CALL AADI_DisconnectDevice(const AADI_Variant* identifier)
{
    return WithDevice(identifier, true, [](QS::LDeviceBase& device) { return device.Disconnect(); });
}

AADI_API int32_t AADI_CALL AADI_IsDeviceConnected(const AADI_Variant* identifier, bool refresh, uint32_t intervalMs)
{
    return WithDevice(identifier, true, [&](QS::LDeviceBase& device) {
        // This can do more than look: a network device whose check fails disconnects itself. With
        // refresh set and intervalMs 500, contact 300 ms ago counts as connected without a probe.
        return device.IsConnected(refresh, intervalMs) ? AADI_OK : AADI_NOT_CONNECTED;
    });
}

AADI_API int32_t AADI_CALL AADI_RequestParamRanges(const AADI_Variant* identifier, const AADI_ParamRanges* ranges)
{
    return WithDevice(identifier, ranges != nullptr,
                      [&](QS::LDeviceBase& device) { return device.Request(QS::kPipeCommandRanges, *ranges); });
}

AADI_API int32_t AADI_CALL AADI_RequestParamValues(const AADI_Variant* identifier,
                                                   const AADI_ParamDescriptors* descriptors)
{
    return WithDevice(identifier, descriptors != nullptr,
                      [&](QS::LDeviceBase& device) { return device.Request(QS::kPipeCommandDescriptors, *descriptors); });
}

AADI_API int32_t AADI_CALL AADI_GetParamRanges(const AADI_Variant* identifier, const AADI_ParamRanges* ranges,
                                               AADI_Variant* out)
{
    // When the exchange fails, a network device clears the output, so the host must not expect its
    // earlier contents to survive.
    return WithDevice(identifier, ranges != nullptr && out != nullptr,
                      [&](QS::LDeviceBase& device) { return device.GetParamRanges(*ranges, *out); });
}

AADI_API int32_t AADI_CALL AADI_GetParamValues(const AADI_Variant* identifier,
                                               const AADI_ParamDescriptors* descriptors, AADI_Variant* out)
{
    return WithDevice(identifier, descriptors != nullptr && out != nullptr,
                      [&](QS::LDeviceBase& device) { return device.GetParamValues(*descriptors, *out); });
}

AADI_API int32_t AADI_CALL AADI_GetParamValue(const AADI_Variant* identifier, const AADI_ParamDescriptor* descriptor,
                                              AADI_Variant* outValue)
{
    // A network device accepts a reply holding exactly one value and otherwise reports failure
    // with the output cleared.
    return WithDevice(identifier, descriptor != nullptr && outValue != nullptr,
                      [&](QS::LDeviceBase& device) { return device.GetParamValue(*descriptor, *outValue); });
}

AADI_API int32_t AADI_CALL AADI_SetParamValue(const AADI_Variant* identifier, const AADI_ParamDescriptor* descriptor,
                                              const AADI_Variant* value)
{
    return WithDevice(identifier, descriptor != nullptr && value != nullptr,
                      [&](QS::LDeviceBase& device) { return device.SetParamValue(*descriptor, *value); });
}

AADI_API int32_t AADI_CALL AADI_SetParamValues(const AADI_Variant* identifier, const AADI_ParamValues* values)
{
    return Guarded([&]() -> int32_t {
        const DeviceManagerRCPtr managerRCPtr = AcquireManager();
        if (!managerRCPtr)
            return AADI_NO_MANAGER;
        if (identifier == nullptr || values == nullptr)
            return AADI_E_INVALIDARG;
        // The manager does its own lookup for this call, so no device reference is taken here.
        return managerRCPtr->SetParamValues(*identifier, *values);
    });
}

AADI_API int32_t AADI_CALL AADI_ReleaseAll(void)
{
    return Guarded([]() -> int32_t {
        const DeviceManagerRCPtr managerRCPtr = AcquireManager();
        // The library keeps its reference, so later calls use the same manager. If none existed
        // yet, this call makes one first.
        return managerRCPtr ? managerRCPtr->ReleaseAll() : AADI_NO_MANAGER;
    });
}

} // extern "C"
