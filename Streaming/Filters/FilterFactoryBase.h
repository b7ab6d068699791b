#pragma once
// What the audio and MIDI filter factory objects share: the kernel-streaming factory
// whose context they are, whether its interfaces are on, and how a new one is
// published. The object is handed to the factory's bag through this base, so the
// bag's free routine and FromFactory both convert from the base pointer.
#include <cstdint>

#include "Platform/Kernel/KernelStreaming/KsDevice.h"
#include "Platform/Kernel/KernelStreaming/KsFilterFactory.h"
#include "Platform/Kernel/KernelStreaming/KsObjectBag.h"
#include "Platform/Kernel/KernelStreaming/KsPinDescriptor.h"
#include "Platform/Kernel/KernelStreaming/KsStandardSets.h"
#include "Streaming/Kernels/Result.h"

namespace Streaming {

// The medium of every pin both factories describe: the standard one, any instance.
inline constexpr Kernel::Ks::PinIdentifier kStandardMediums[] = {
    {&Kernel::Ks::kMediumSetStandard, Kernel::Ks::kMediumTypeAnyInstance, 0},
};

class FilterFactoryBase {
public:
    Kernel::Ks::FilterFactory* KsFactory() const { return mFactory; }

protected:
    FilterFactoryBase() = default;
    ~FilterFactoryBase() = default;
    FilterFactoryBase(const FilterFactoryBase&) = delete;
    FilterFactoryBase& operator=(const FilterFactoryBase&) = delete;

    // StatusUnsuccessful without a kernel-streaming factory.
    Kernel::NtStatus SetEnabled(bool enabled);
    bool IsEnabled() const { return mEnabled != 0; }

    // Creates the kernel-streaming factory for `descriptor` under `reference`, hands
    // the object to its bag as its context, writes the interface's class id and
    // friendly name (at most `nameChars` characters) and turns its interfaces on or
    // leaves them off. kResultFail when any of it fails; nothing is left behind then,
    // the object included.
    static HResult Publish(Kernel::Ks::Device* device, FilterFactoryBase* object, Kernel::Ks::BagFreeRoutine free,
                           const Kernel::Ks::FilterDescriptor* descriptor, const char* reference,
                           const char16_t* friendlyName, uint32_t nameChars, bool enable);

    // The base of the object whose factory's descriptor carries `reference`, or null.
    static FilterFactoryBase* ObjectOf(const Kernel::Ks::FilterFactory* factory, const Kernel::Guid& reference);

private:
    Kernel::Ks::FilterFactory* mFactory = nullptr;
    uint8_t mEnabled = 0;
};

// Writes at most `maxChars` characters of the name as an interface reference may hold
// them (a-z raised, U+00A0 as '_', only A-Z, 0-9 and '_' kept) and returns how many it
// wrote; the caller ends the string. A null name writes nothing.
uint32_t WriteReferenceChars(const char16_t* name, uint32_t maxChars, char* reference);

} // namespace Streaming
