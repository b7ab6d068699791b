#pragma once
// The entries of a folder of this process's /proc record (its threads in
// "/proc/self/task", its open descriptors in "/proc/self/fd"), for tests that show a
// facility leaves nothing behind. Dot entries count too: compare counts, never totals.
#include <dirent.h>

#include <cstddef>
#include <thread>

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

// The entries of "/proc/self/task". A thread is made and joined first: a runtime that starts
// a helper thread of its own with the process's first thread (the thread sanitizer does)
// then has it already, so a count taken before a facility's first thread compares with
// one taken after.
inline size_t CountThreads()
{
    std::thread([] {}).join();
    return CountEntries("/proc/self/task");
}

} // namespace TestSupport
