#pragma once
// The entries of a folder of this process's /proc record (its threads in
// "/proc/self/task", its open descriptors in "/proc/self/fd"), for tests that show a
// facility leaves nothing behind. Dot entries count too: compare counts, never totals.
#include <dirent.h>

#include <cstddef>

namespace TestSupport {

inline size_t CountEntries(const char* folder)
{
    size_t count = 0;
    if (DIR* directory = ::opendir(folder)) {
        while (::readdir(directory) != nullptr)
            ++count;
        ::closedir(directory);
    }
    return count;
}

} // namespace TestSupport
