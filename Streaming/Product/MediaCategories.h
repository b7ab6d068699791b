#pragma once
// Media categories name the pins to the system: the display name of a category is
// registered under the control set's MediaCategories key, named by its GUID.
#include "Streaming/Engine/FormatInfo.h"

namespace Streaming {

// "Display" is written as a DWORD 0 or as four zero bytes, as each caller has it.
void WriteMediaCategoryName(const Guid& guid, const char16_t* name, bool displayAsDword);

} // namespace Streaming
