#pragma once
// What the buffer-size panel's tests share: a listener for the sizes the panel sends and
// the range value the device gives.
#include <cstdint>
#include <vector>

#include "Panel/UI/Common/BufferSizePanel.h"
#include "QSFramework/Notification/NotificationClient.h"
#include "tests/Support/VariantBuilders.h"

namespace BufferSizeTest {

// Every "NID_BUFFER_SIZE_CHANGE" the panel sends, as the sizes its holders carry; -1
// for a payload of another kind.
class SizeListener : public QS::LNotificationClient {
public:
    static QS::RCPtr<SizeListener> On(const QS::RCPtr<QS::LControl>& panelRCPtr)
    {
        QS::RCPtr<SizeListener> listenerRCPtr(new SizeListener);
        listenerRCPtr->RegisterForNotification(panelRCPtr, QS::kNidBufferSizeChange, 0);
        return listenerRCPtr;
    }
    ~SizeListener() override { UnregisterAll(); }
    void ReceiveNotification(const QS::NotificationDistributorRCPtr&,
                             const QS::ConstNotificationRCPtr& notificationRCPtr) override
    {
        const auto* holder = dynamic_cast<const QS::LHolder<long>*>(notificationRCPtr->GetPayload().Get());
        sizes.push_back(holder != nullptr ? holder->GetValue() : -1);
    }

    std::vector<long> sizes;

private:
    SizeListener() = default;
};

// [minimum, maximum, granularity] as the device reports it.
inline QS::Variant Range(int32_t minimum, int32_t maximum, int32_t granularity)
{
    return TestValues::List({TestValues::Int32(minimum), TestValues::Int32(maximum), TestValues::Int32(granularity)});
}

} // namespace BufferSizeTest
