#pragma once
// What the skin storage tests share: a temporary folder that goes with the test, a copy
// of the hand-written skin source tree to change, the current folder set for one test,
// and the conversions between the framework's strings and the test's own.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "QSFramework/Utilities/Storage/Array.h"
#include "QSFramework/Utilities/Storage/StringT.h"

namespace QS::SkinFolderTesting {

inline WString W(const std::string& utf8)
{
    return WString(utf8.c_str());
}

inline std::string U(const WString& text)
{
    return text.ToUtf8().GetString();
}

inline std::vector<std::string> Strings(const Array<WString>& array)
{
    std::vector<std::string> out;
    for (uint32_t i = 0; i < array.GetCount(); ++i)
        out.push_back(U(array[i]));
    return out;
}

inline Array<WString> WArray(const std::vector<std::string>& strings)
{
    Array<WString> out;
    for (const std::string& text : strings)
        out.Add(W(text));
    return out;
}

inline std::filesystem::path FixtureTree()
{
    return SKIN_FOLDER_FIXTURES_DIR;
}

class TempFolder {
public:
    TempFolder()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "koldivant-skins-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr)
            std::abort();
        mPath = pattern;
    }
    ~TempFolder()
    {
        std::error_code ignored;
        std::filesystem::remove_all(mPath, ignored);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::filesystem::path& Path() const { return mPath; }
    WString WPath() const { return W(mPath.string()); }

    // Writes the file, making the folders on the way.
    void Write(const std::filesystem::path& relative, const std::string& bytes) const
    {
        const std::filesystem::path path = mPath / relative;
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << bytes;
    }

private:
    std::filesystem::path mPath;
};

// A temporary copy of the fixture tree, for tests that add or change documents.
class TreeCopy : public TempFolder {
public:
    TreeCopy() { std::filesystem::copy(FixtureTree(), Path(), std::filesystem::copy_options::recursive); }
};

// The current folder for one test, given back afterwards.
class ScopedCurrentFolder {
public:
    explicit ScopedCurrentFolder(const std::filesystem::path& folder) : mPrevious(std::filesystem::current_path())
    {
        std::filesystem::current_path(folder);
    }
    ~ScopedCurrentFolder()
    {
        std::error_code ignored;
        std::filesystem::current_path(mPrevious, ignored);
    }
    ScopedCurrentFolder(const ScopedCurrentFolder&) = delete;
    ScopedCurrentFolder& operator=(const ScopedCurrentFolder&) = delete;

private:
    std::filesystem::path mPrevious;
};

} // namespace QS::SkinFolderTesting
