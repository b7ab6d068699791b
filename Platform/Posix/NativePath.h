#pragma once
// Paths as code written for Windows gives them: a backslash is a separator. Linux
// file names could hold one, but no file of this system has such a name.
#include <string>
#include <string_view>

namespace Platform {

inline std::string NativePath(std::string_view path)
{
    std::string native(path);
    for (char& c : native)
        if (c == '\\')
            c = '/';
    return native;
}

} // namespace Platform
