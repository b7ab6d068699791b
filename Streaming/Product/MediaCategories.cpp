/*
 * Formats a category GUID as text, builds its MediaCategories registry path and writes two values
 * there, the display name and a four-byte zero.
 */
#include "Streaming/Product/MediaCategories.h"

#include "Platform/Kernel/KernelRegistry.h"
#include "Platform/Kernel/KernelStreaming/KsTypes.h"
#include "Platform/Kernel/String.h"

namespace Streaming {

void WriteMediaCategoryName(const Guid& guid, const char16_t* name, bool displayAsDword)
{
    const Kernel::Guid kernelGuid{guid.data1, guid.data2, guid.data3,
                                  {guid.data4[0], guid.data4[1], guid.data4[2], guid.data4[3], guid.data4[4],
                                   guid.data4[5], guid.data4[6], guid.data4[7]}};
    char16_t text[Kernel::Ks::GuidTextSize];
    Kernel::Ks::FormatGuid(kernelGuid, true, text);
    // The prefix takes 17 of the 64 characters, which leaves 46 for the GUID text and one for the
    // terminator.
    char16_t path[64];
    Kernel::StringCopy(path, 64, u"\\MediaCategories\\");
    Kernel::StringCat(path, 64, text);
    // The byte count includes the terminator: "Mic 1/2" has 7 characters, so 8 * 2 = 16 bytes are
    // written.
    const size_t nameBytes = (Kernel::StringLength(name, 256) + 1) * sizeof(char16_t);
    Kernel::WriteRegistryValue(Kernel::RegistryRelative::Control, path, u"Name", Kernel::RegistryTypeString, name,
                               uint32_t(nameBytes));
    const uint8_t zero[4] = {};
    Kernel::WriteRegistryValue(Kernel::RegistryRelative::Control, path, u"Display",
                               displayAsDword ? Kernel::RegistryTypeDword : Kernel::RegistryTypeBinary, zero, 4);
}

} // namespace Streaming
