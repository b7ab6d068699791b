// Class lists of any bytes. Whatever reads must write back as a list that reads equal,
// and its registration header, when the classes allow one, holds one line per entry: no
// name may break out of its literal.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "QSFramework/Controls/ControlClassListText.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace QS;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    Array<SkinUtils::ControlClassInfo> list;
    std::string reason;
    if (Failed(ControlClassListText::Parse(bytes, list, reason))) {
        if (reason.empty() || list.GetCount() != 0)
            std::abort();
        return 0;
    }

    std::string text;
    if (Failed(ControlClassListText::Format(list, text, reason)))
        std::abort();
    Array<SkinUtils::ControlClassInfo> again;
    if (Failed(ControlClassListText::Parse(text, again, reason)) || again.GetCount() != list.GetCount())
        std::abort();
    for (uint32_t i = 0; i < list.GetCount(); ++i)
        if (!(again[i] == list[i]))
            std::abort();

    std::string header;
    if (Succeeded(ControlClassListText::FormatRegistrations(list, header, reason))) {
        const auto lines = static_cast<uint32_t>(std::count(header.begin(), header.end(), '\n'));
        if (lines != list.GetCount() + 3)
            std::abort();
    }
    return 0;
}
