#pragma once
// Gives a test its own state and runtime roots in a fresh temporary folder, so tests
// run in parallel and never touch the machine's own tree. The folder is readable by
// everyone, so that a child running as another user can reach what lies below it.
#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/stat.h>

#include "Platform/Paths.h"

namespace TestSupport {

class TempRoots {
public:
    TempRoots()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "koldivant-test-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr)
            std::abort();
        mFolder = pattern;
        ::chmod(mFolder.c_str(), 0755);
        ::setenv(Platform::kStateDirVariable, StateRoot().c_str(), 1);
        ::setenv(Platform::kRuntimeDirVariable, (mFolder / "run").c_str(), 1);
    }
    ~TempRoots()
    {
        std::error_code ignored;
        std::filesystem::remove_all(mFolder, ignored);
        ::unsetenv(Platform::kStateDirVariable);
        ::unsetenv(Platform::kRuntimeDirVariable);
    }
    TempRoots(const TempRoots&) = delete;
    TempRoots& operator=(const TempRoots&) = delete;

    std::filesystem::path Folder() const { return mFolder; }
    std::string StateRoot() const { return (mFolder / "state").string(); }
    std::filesystem::path RegistryFolder() const { return mFolder / "state" / "registry"; }

private:
    std::filesystem::path mFolder;
};

} // namespace TestSupport
