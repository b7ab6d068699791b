#pragma once
// Gives a test its own roots in a fresh temporary folder: the state and runtime roots,
// and this user's home, configuration and data homes and session folder, so tests run
// in parallel and never touch the machine's own tree or the user's. The folder is
// readable by everyone, so that a child running as another user can reach what lies
// below it; the session folder is this user's alone, as a login manager makes it. The
// variables are given back as they were when this goes, and the folder is removed,
// whatever rights a test took away from folders in it.
#include <array>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <vector>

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
        const std::array<std::string, kVariables.size()> values{StateRoot(),           RuntimeRoot(),
                                                                ConfigHome().string(), SessionFolder().string(),
                                                                Home().string(),       DataHome().string()};
        for (size_t i = 0; i < kVariables.size(); ++i) {
            if (const char* previous = std::getenv(kVariables[i]))
                mPrevious[i] = previous;
            ::setenv(kVariables[i], values[i].c_str(), 1);
        }
    }
    ~TempRoots()
    {
        RemoveTree(mFolder);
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
    // HOME and XDG_DATA_HOME, made by whatever writes there first.
    std::filesystem::path Home() const { return mFolder / "home"; }
    std::filesystem::path DataHome() const { return mFolder / "data"; }

    // Removes the tree even where a test took its owner's rights away from a folder in
    // it (one made read-only to show a refusal), which would stop the removal of what
    // the folder holds for any user but the administrator: each folder gets them back
    // before what is in it goes. Links are removed, never followed.
    static void RemoveTree(const std::filesystem::path& root)
    {
        namespace fs = std::filesystem;
        std::error_code ignored;
        std::vector<fs::path> folders{root};
        while (!folders.empty()) {
            const fs::path folder = std::move(folders.back());
            folders.pop_back();
            fs::permissions(folder, fs::perms::owner_all, fs::perm_options::add, ignored);
            for (fs::directory_iterator it(folder, ignored), end; !ignored && it != end; it.increment(ignored))
                if (it->is_directory(ignored) && !it->is_symlink(ignored))
                    folders.push_back(it->path());
            ignored.clear();
        }
        fs::remove_all(root, ignored);
    }

private:
    static constexpr std::array<const char*, 6> kVariables{Platform::kStateDirVariable,  Platform::kRuntimeDirVariable,
                                                           Platform::kConfigHomeVariable, Platform::kSessionDirVariable,
                                                           "HOME",                        "XDG_DATA_HOME"};

    std::filesystem::path mFolder;
    std::array<std::optional<std::string>, kVariables.size()> mPrevious;
};

} // namespace TestSupport
