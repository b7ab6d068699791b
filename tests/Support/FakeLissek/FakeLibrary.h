#pragma once
// The stand-in client library installed in a private tree the way an installation names
// it, for the binding's, the link's and the engine's unit tests.
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "Platform/DynamicLibrary.h"
#include "Platform/FileTrust.h"
#include "tests/Support/EngineTestSupport.h"
#include "tests/Support/FakeLissek/FakeLissek.h"

namespace EngineTest {

// The stand-in library, copied into a private tree (a folder that passes the trust
// check wherever the build lies) and named by the installation's registry values, so
// that the binding loads this very copy. The test reaches the library's state through
// the same loaded copy.
class FakeLibrary {
public:
    explicit FakeLibrary(const char* builtPath = FAKE_LISSEK_PATH, bool install = true)
    {
        const std::filesystem::path folder = mRoots.Folder() / "lib";
        std::filesystem::create_directories(folder);
        ::chmod(folder.c_str(), 0755);
        mPath = (folder / std::filesystem::path(builtPath).filename()).string();
        std::filesystem::copy_file(builtPath, mPath);
        ::chmod(mPath.c_str(), 0755);
        if (install) {
            SetInstallValue(QS::LissekInterface::kSoftwarePathValue, folder.string());
            SetInstallValue(QS::LissekInterface::kLibraryNameValue, std::filesystem::path(mPath).filename().string());
        }
        Platform::TrustedProgram file;
        std::string reason;
        EXPECT_EQ(Platform::OpenTrustedProgram(mPath, file, reason), Platform::FileTrustStatus::Trusted) << reason;
        EXPECT_TRUE(mLibrary.Load(file, reason)) << reason;
        mState = Find<FakeLissekStateFn>("FakeLissek_State");
        mReset = Find<FakeLissekResetFn>("FakeLissek_Reset");
        mNotify = Find<FakeLissekNotifyFn>("FakeLissek_Notify");
        mStartNotifier = Find<FakeLissekStartNotifierFn>("FakeLissek_StartNotifier");
        mNotifyCount = Find<FakeLissekNotifyCountFn>("FakeLissek_NotifyCount");
        QS::GetApplicationNotificationCenter()->ClearQueue();
    }
    ~FakeLibrary()
    {
        if (mReset != nullptr)
            mReset(); // ends the library's own threads before it goes
        QS::GetApplicationNotificationCenter()->ClearQueue();
    }
    FakeLibrary(const FakeLibrary&) = delete;
    FakeLibrary& operator=(const FakeLibrary&) = delete;

    const std::string& Path() const { return mPath; }
    const TestSupport::TempRoots& Roots() const { return mRoots; }
    FakeLissekState& State() { return *mState(); }
    void Notify(const QS::ParamValues& changes) { mNotify(&changes); }
    void StartNotifier(const QS::ParamValues& changes, uint32_t count) { mStartNotifier(&changes, count); }
    uint32_t NotifyCount() { return mNotifyCount(); }

    // The calls of that name, in order.
    std::vector<FakeLissekCall> Calls(const std::string& name)
    {
        std::lock_guard<std::mutex> guard(State().lock);
        std::vector<FakeLissekCall> found;
        for (const FakeLissekCall& call : State().calls)
            if (call.name == name)
                found.push_back(call);
        return found;
    }
    void ClearCalls()
    {
        std::lock_guard<std::mutex> guard(State().lock);
        State().calls.clear();
    }
    template <class F>
    void Edit(F&& edit)
    {
        std::lock_guard<std::mutex> guard(State().lock);
        edit(State());
    }

private:
    template <class Fn>
    Fn Find(const char* name)
    {
        Fn fn = reinterpret_cast<Fn>(mLibrary.FindSymbol(name));
        EXPECT_NE(fn, nullptr) << name;
        return fn;
    }

    TestSupport::TempRoots mRoots;
    std::string mPath;
    Platform::DynamicLibrary mLibrary;
    FakeLissekStateFn mState = nullptr;
    FakeLissekResetFn mReset = nullptr;
    FakeLissekNotifyFn mNotify = nullptr;
    FakeLissekStartNotifierFn mStartNotifier = nullptr;
    FakeLissekNotifyCountFn mNotifyCount = nullptr;
};

// The stand-in library installed for a program the test starts, as the driver package
// installs the client library: copied into `folder` (readable by everyone) and named by
// the installation's registry values in the current state root. The program's panel
// binds it and finds no device. Its path.
inline std::string InstallForProgram(const std::filesystem::path& folder, const char* builtPath = FAKE_LISSEK_PATH)
{
    std::filesystem::create_directories(folder);
    ::chmod(folder.c_str(), 0755);
    const std::filesystem::path path = folder / std::filesystem::path(builtPath).filename();
    std::filesystem::copy_file(builtPath, path, std::filesystem::copy_options::overwrite_existing);
    ::chmod(path.c_str(), 0755);
    SetInstallValue(QS::LissekInterface::kSoftwarePathValue, folder.string());
    SetInstallValue(QS::LissekInterface::kLibraryNameValue, path.filename().string());
    return path.string();
}

} // namespace EngineTest
