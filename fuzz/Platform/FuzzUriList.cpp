// A text/uri-list as a drag's source hands it over: any bytes give absolute paths
// without a NUL, never more than the list has lines.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "Platform/Posix/Sdl/SdlDragAndDrop.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view list(reinterpret_cast<const char*>(data), size);
    const std::vector<std::string> paths = Platform::Sdl::LocalPathsOfUriList(list, "host");
    const size_t lines = static_cast<size_t>(std::count(list.begin(), list.end(), '\n')) + 1;
    if (paths.size() > lines)
        std::abort();
    for (const std::string& path : paths) {
        if (path.empty() || path.front() != '/' || path.find('\0') != std::string::npos)
            std::abort();
    }
    return 0;
}
