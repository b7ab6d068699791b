// Entry names found in a key's folder, as anyone with access may have made them. A
// name that reads as a registry name must escape back to exactly that file name, so no
// two files can stand for one name; and every name escapes to one that reads back.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "Platform/Posix/RegistryNames.h"

using namespace Platform::RegistryNames;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view fileName(reinterpret_cast<const char*>(data), size);
    if (std::optional<std::u16string> name = Unescape(fileName)) {
        std::optional<std::string> again = Escape(*name);
        if (!again || *again != fileName)
            std::abort();
        if (!EqualIgnoringCase(*name, *name) || LessIgnoringCase(*name, *name))
            std::abort();
    }

    // The same bytes as UTF-16 units: a name that escapes reads back unchanged.
    std::u16string units(size / 2, u'\0');
    for (size_t i = 0; i < units.size(); ++i)
        units[i] = static_cast<char16_t>(data[2 * i] | data[2 * i + 1] << 8);
    if (std::optional<std::string> escaped = Escape(units)) {
        std::optional<std::u16string> back = Unescape(*escaped);
        if (!back || *back != units)
            std::abort();
    }
    return 0;
}
