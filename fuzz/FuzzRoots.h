#pragma once
// A folder for a target's files that lasts the process: made fresh in the temporary
// folder ($TMPDIR) and removed, with what it holds, when the process exits. A fuzzing
// run that libFuzzer ends by its limits exits without that; tools/run gives each run a
// temporary folder of its own and removes it.
//
//   const std::string root = FuzzSupport::ProcessRoot("koldivant-fuzz-pins");
#include <stdlib.h>

#include <filesystem>
#include <mutex>
#include <string>
#include <system_error>
#include <vector>

#include "fuzz/FuzzBytes.h"

namespace FuzzSupport {

namespace Detail {

inline std::vector<std::string>& ProcessRoots()
{
    static std::vector<std::string> roots;
    return roots;
}

inline void RemoveProcessRoots()
{
    for (const std::string& root : ProcessRoots()) {
        std::error_code ignored;
        std::filesystem::remove_all(root, ignored);
    }
}

} // namespace Detail

inline std::string ProcessRoot(const char* prefix)
{
    static std::mutex lock;
    std::lock_guard guard(lock);
    std::string folder = (std::filesystem::temp_directory_path() / (std::string(prefix) + "-XXXXXX")).string();
    Check(::mkdtemp(folder.data()) != nullptr);
    if (Detail::ProcessRoots().empty())
        std::atexit(Detail::RemoveProcessRoots);
    Detail::ProcessRoots().push_back(folder);
    return folder;
}

} // namespace FuzzSupport
