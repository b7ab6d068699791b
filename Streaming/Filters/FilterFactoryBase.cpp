/*
 * Ties a driver factory object to a kernel-streaming factory and controls whether its interfaces
 * are on. Publishing creates the factory, gives the object to its bag, writes the registry values
 * and then sets the interface state, which later calls can change. Lookups go back from a factory
 * to its object by reference GUID.
 */
#include "Streaming/Filters/FilterFactoryBase.h"

#include "Platform/Kernel/KernelStreaming/KsInterfaceKey.h"
#include "Platform/Kernel/String.h"

namespace Streaming {

using Kernel::NtStatus;
namespace Ks = Kernel::Ks;

namespace {

// What the system opens an audio or MIDI interface with.
constexpr char16_t kAudioInterfaceClassId[] = u"{17CCA71B-ECD7-11D0-B908-00A0C9223196}";

} // namespace

NtStatus FilterFactoryBase::SetEnabled(bool enabled)
{
    if (mFactory == nullptr)
        return Kernel::StatusUnsuccessful;
    const NtStatus status = mFactory->SetDeviceClassesState(enabled);
    // The flag follows the interfaces only on success, so a refused change leaves the last known
    // state.
    if (Kernel::IsSuccess(status))
        mEnabled = enabled ? 1 : 0;
    return status;
}

HResult FilterFactoryBase::Publish(Ks::Device* device, FilterFactoryBase* object, Ks::BagFreeRoutine free,
                                   const Ks::FilterDescriptor* descriptor, const char* reference,
                                   const char16_t* friendlyName, uint32_t nameChars, bool enable)
{
    Ks::FilterFactory* factory = nullptr;
    if (!Kernel::IsSuccess(device->CreateFilterFactory(descriptor, reference, &factory))) {
        // Until the bag accepts the object, each failure path has to free it here.
        free(object);
        return kResultFail;
    }
    device->Acquire();
    const NtStatus added = factory->Bag().Add(object, free);
    if (Kernel::IsSuccess(added)) {
        // Both links are set while the device is still held; SetEnabled below fails without
        // mFactory.
        factory->context = object;
        object->mFactory = factory;
    }
    device->Release();
    if (!Kernel::IsSuccess(added)) {
        // The factory goes before the descriptors it points at.
        device->FreeCreateItems(factory);
        free(object);
        return kResultFail;
    }

    Kernel::RegistryKeyHandle key;
    NtStatus status = Ks::OpenDeviceInterfaceKey(factory, key);
    if (Kernel::IsSuccess(status))
        status = key.SetValue(u"CLSID", Kernel::RegistryTypeString, kAudioInterfaceClassId,
                              uint32_t(sizeof kAudioInterfaceClassId));
    // The size is in bytes and counts the terminator: a five-character name gives (5 + 1) * 2 =
    // 12.
    if (Kernel::IsSuccess(status))
        status = key.SetValue(u"FriendlyName", Kernel::RegistryTypeString, friendlyName,
                              uint32_t((Kernel::StringLength(friendlyName, nameChars) + 1) * 2));
    // Comes last, so the class id and name are in place before the interfaces go on.
    if (Kernel::IsSuccess(status))
        status = object->SetEnabled(enable);
    if (!Kernel::IsSuccess(status)) {
        device->FreeCreateItems(factory); // the object goes with the factory's bag
        return kResultFail;
    }
    return kResultOk;
}

FilterFactoryBase* FilterFactoryBase::ObjectOf(const Ks::FilterFactory* factory, const Kernel::Guid& reference)
{
    if (factory == nullptr || factory->Descriptor()->referenceGuid == nullptr ||
        *factory->Descriptor()->referenceGuid != reference)
        return nullptr;
    // The context was stored as a base pointer, so this cast from void must name the base too.
    return static_cast<FilterFactoryBase*>(factory->context);
}

uint32_t WriteReferenceChars(const char16_t* name, uint32_t maxChars, char* reference)
{
    uint32_t out = 0;
    for (uint32_t i = 0; i < maxChars && name != nullptr && name[i] != 0; ++i) {
        char16_t c = name[i];
        if (c >= u'a' && c <= u'z')
            c = char16_t(c - u'a' + u'A');
        else if (c == u'\u00A0')
            c = u'_';
        if ((c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'_')
            reference[out++] = char(c);
    }
    return out;
}

} // namespace Streaming
