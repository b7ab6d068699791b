#pragma once
// What the binding's, the link's and the engine's tests share: small values, the
// stand-in client library installed in a private tree the way an installation names
// it, and a collector of what the engine posts to the application centre.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <initializer_list>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "DeviceControl/GeneratedCode/Engine/Inc/LissekInterface.h"
#include "DeviceControl/GeneratedCode/Engine/Inc/ParamValues.h"
#include "Platform/DynamicLibrary.h"
#include "Platform/FileTrust.h"
#include "Platform/Time.h"
#include "QSFramework/Notification/NotificationCenter.h"
#include "QSFramework/Notification/NotificationClient.h"
#include "QSFramework/System/RegistryKey.h"
#include "tests/DeviceControl/FakeLissek/FakeLissek.h"
#include "tests/Platform/TempRoots.h"

namespace EngineTest {

inline QS::Variant Int32(int32_t value)
{
    QS::Variant v;
    v.SetInt32(value);
    return v;
}

inline QS::Variant Int64(int64_t value)
{
    QS::Variant v;
    v.SetInt64(value);
    return v;
}

inline QS::Variant Bool(bool value)
{
    QS::Variant v;
    v.SetBool(value);
    return v;
}

inline QS::Variant Double(double value)
{
    QS::Variant v;
    v.SetDouble(value);
    return v;
}

inline QS::Variant Text(const char* value)
{
    QS::Variant v;
    v.SetString(value);
    return v;
}

inline QS::Variant List(std::initializer_list<QS::Variant> items)
{
    const std::vector<QS::Variant> copies(items);
    QS::Variant v;
    v.SetArray(copies.data(), copies.size());
    return v;
}

// A device identifier as the panel sees one: a value it stores and passes on.
inline QS::Variant Identifier(int32_t ordinal)
{
    return List({Int32(0x2F6B), Int32(0x0025), Int32(ordinal)});
}

inline QS::ParamValues Values(std::initializer_list<QS::ParamValue> records)
{
    const std::vector<QS::ParamValue> copies(records);
    QS::ParamValues values;
    values.Set(copies.data(), static_cast<uint32_t>(copies.size()));
    return values;
}

inline QS::ParamValue Record(int32_t id, const QS::Variant& value)
{
    return QS::ParamValue(QS::ParamDescriptor(id), value);
}

// The records of a list, in order.
inline std::vector<QS::ParamValue> Records(const QS::ParamValues& values)
{
    std::vector<QS::ParamValue> records(values.GetArrayCount());
    for (uint32_t i = 0; i < records.size(); ++i)
        values.GetAt(i, records[i].mValue, records[i].mDescriptor.mID, records[i].mDescriptor.mSubAddress);
    return records;
}

// Waits, draining the application centre's queue on this thread, until the condition
// holds or the time is up.
inline bool WaitUntil(const std::function<bool()>& condition, uint32_t timeoutMs = 10000)
{
    const uint64_t deadline = Platform::MonotonicMilliseconds() + timeoutMs;
    for (;;) {
        QS::GetApplicationNotificationCenter()->ProcessQueue(false);
        if (condition())
            return true;
        if (Platform::MonotonicMilliseconds() >= deadline)
            return false;
        Platform::SleepMilliseconds(2);
    }
}

// Sets the installation's value naming the client library's folder or file.
inline void SetInstallValue(const QS::WChar* name, const std::string& text)
{
    QS::WString path(QS::LissekInterface::kDriversKeyPath);
    path.Append(QS::WString(QSW("\\")));
    path.Append(QS::WString(QS::LissekInterface::kDriversGuidKey));
    QS::RegistryKeyRCPtr keyRCPtr(new QS::LRegistryKey(QS::LRegistryKey::kLocalMachine, path, false));
    ASSERT_EQ(keyRCPtr->SetValue(QS::WString(name), Text(text.c_str())), QS::QS_S_OK);
}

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

// What reached this client through the application centre, in order.
class Collector : public QS::LNotificationClient {
public:
    struct Entry {
        std::wstring id;
        QS::RefCountedObjectRCPtr payloadRCPtr;
    };

    void Listen(std::initializer_list<const QS::WChar*> ids)
    {
        for (const QS::WChar* id : ids)
            ASSERT_NE(RegisterForNotification(QS::GetApplicationNotificationCenter(), id, 0), nullptr);
    }
    void ReceiveNotification(const QS::NotificationDistributorRCPtr&,
                             const QS::ConstNotificationRCPtr& notificationRCPtr) override
    {
        std::wstring id;
        for (const QS::WChar* c = notificationRCPtr->GetId(); *c != 0; ++c)
            id.push_back(static_cast<wchar_t>(*c));
        mEntries.push_back({id, notificationRCPtr->GetPayload()});
    }
    std::vector<Entry> Take(const wchar_t* id)
    {
        std::vector<Entry> taken;
        std::vector<Entry> kept;
        for (Entry& entry : mEntries)
            (entry.id == id ? taken : kept).push_back(entry);
        mEntries = kept;
        return taken;
    }
    size_t Count(const wchar_t* id) const
    {
        size_t n = 0;
        for (const Entry& entry : mEntries)
            n += entry.id == id ? 1 : 0;
        return n;
    }
    void Clear() { mEntries.clear(); }

private:
    std::vector<Entry> mEntries;
};

} // namespace EngineTest
