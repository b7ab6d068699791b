// The paths of a drop as another program hands them over: any bytes decode to paths
// that are whole UTF-16 (ill-formed UTF-8 stands as U+FFFD), never empty and without a
// NUL, and those paths encode and decode back to themselves.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "Platform/WindowSystem.h"

namespace {

bool IsWholeUtf16(const std::u16string& text)
{
    for (size_t i = 0; i < text.size(); ++i) {
        const char16_t unit = text[i];
        if (unit >= 0xD800 && unit <= 0xDBFF) {
            if (i + 1 >= text.size() || text[i + 1] < 0xDC00 || text[i + 1] > 0xDFFF)
                return false;
            ++i;
        } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
            return false;
        }
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::vector<uint8_t> payload(data, data + size);
    const std::vector<std::u16string> paths = Platform::DecodeDroppedFiles(payload);
    for (const std::u16string& path : paths) {
        if (path.empty() || path.find(u'\0') != std::u16string::npos || !IsWholeUtf16(path))
            std::abort();
    }
    if (Platform::DecodeDroppedFiles(Platform::EncodeDroppedFiles(paths)) != paths)
        std::abort();
    return 0;
}
