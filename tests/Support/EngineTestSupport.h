#pragma once
// What the binding's, the link's and the engine's tests share: small values, the
// installation's registry values, and a collector of what the engine posts to the
// application centre.
#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "DeviceControl/GeneratedCode/Engine/Inc/LissekInterface.h"
#include "DeviceControl/GeneratedCode/Engine/Inc/ParamValues.h"
#include "Platform/Time.h"
#include "QSFramework/Notification/NotificationCenter.h"
#include "QSFramework/Notification/NotificationClient.h"
#include "QSFramework/System/RegistryKey.h"
#include "tests/Platform/TempRoots.h"
#include "tests/Support/VariantBuilders.h"

namespace EngineTest {

using TestValues::Bool;
using TestValues::Double;
using TestValues::Int32;
using TestValues::Int64;
using TestValues::List;
using TestValues::Text;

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
