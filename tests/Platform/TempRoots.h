#pragma once
// Gives a test its own roots in a fresh temporary folder: the state and runtime roots,
// and this user's configuration home and session folder, so tests run in parallel and
// never touch the machine's own tree or the user's. The folder is readable by
// everyone, so that a child running as another user can reach what lies below it; the
// session folder is this user's alone, as a login manager makes it. The variables are
// given back as they were when this goes.
#include <array>
#include <cstdlib>
#include <filesystem>
#include <optional>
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
        if (::mkdir(SessionFolder().c_str(), 0700) != 0)
            std::abort();
        const std::array<std::string, kVariables.size()> values{StateRoot(), RuntimeRoot(), ConfigHome().string(),
                                                                SessionFolder().string()};
        for (size_t i = 0; i < kVariables.size(); ++i) {
            if (const char* previous = std::getenv(kVariables[i]))
                mPrevious[i] = previous;
            ::setenv(kVariables[i], values[i].c_str(), 1);
        }
    }
    ~TempRoots()
    {
        std::error_code ignored;
        std::filesystem::remove_all(mFolder, ignored);
        for (size_t i = 0; i < kVariables.size(); ++i) {
            if (mPrevious[i])
                ::setenv(kVariables[i], mPrevious[i]->c_str(), 1);
            else
                ::unsetenv(kVariables[i]);
        }
    }
    TempRoots(const TempRoots&) = delete;
    TempRoots& operator=(const TempRoots&) = delete;

    std::filesystem::path Folder() const { return mFolder; }
    std::string StateRoot() const { return (mFolder / "state").string(); }
    std::string RuntimeRoot() const { return (mFolder / "run").string(); }
    std::filesystem::path RegistryFolder() const { return mFolder / "state" / "registry"; }
    // XDG_CONFIG_HOME, not made until something of the user's is written there.
    std::filesystem::path ConfigHome() const { return mFolder / "config"; }
    std::filesystem::path UserRegistryFolder() const { return ConfigHome() / "koldivant" / "registry" / "HKCU"; }
    // XDG_RUNTIME_DIR.
    std::filesystem::path SessionFolder() const { return mFolder / "session"; }

private:
    static constexpr std::array kVariables{Platform::kStateDirVariable, Platform::kRuntimeDirVariable,
                                           Platform::kConfigHomeVariable, Platform::kSessionDirVariable};

    std::filesystem::path mFolder;
    std::array<std::optional<std::string>, kVariables.size()> mPrevious;
};

} // namespace TestSupport
