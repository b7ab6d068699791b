/*
 * Builds the registry path of a factory's first interface from category GUID, device instance id
 * and reference string, then creates or opens that key.
 */
#include "Platform/Kernel/KernelStreaming/KsInterfaceKey.h"

#include <string>

#include "Platform/Kernel/Irql.h"
#include "Platform/Kernel/KernelStreaming/KsDevice.h"

namespace Kernel::Ks {

NtStatus OpenDeviceInterfaceKey(FilterFactory* factory, RegistryKeyHandle& key)
{
    KERNEL_ASSERT_IRQL_IS(PassiveLevel);
    const std::span<const Guid* const> categories = factory->Descriptor()->categories;
    if (categories.empty())
        return StatusObjectNameNotFound;
    char16_t category[GuidTextSize];
    FormatGuid(*categories.front(), false, category);
    std::u16string path = u"\\Registry\\Machine\\System\\CurrentControlSet\\Control\\DeviceClasses\\";
    path += category;
    path += u"\\";
    // Going through uint8_t stops sign extension where char is signed: byte 0xE9 becomes 0x00E9,
    // not 0xFFE9.
    for (char c : factory->GetDevice()->InstanceId())
        path += char16_t(uint8_t(c));
    // The separator stays even when the reference string is empty.
    path += u"#";
    for (const char* c = factory->ReferenceString(); *c != 0; ++c)
        path += char16_t(uint8_t(*c));
    path += u"\\Device Parameters";
    return RegistryKeyHandle::Create(path.c_str(), key);
}

} // namespace Kernel::Ks
