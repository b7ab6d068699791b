#pragma once
// A list box made from the standard-control skin's "listBox" (160 x 142: ten rows of
// 14 inside a one-pixel frame, a 16-wide bar on the right), whose protected state a
// test can reach, with items that can be made unselectable.
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "QSFramework/ControlBase/ApplicationDescriptor.h"
#include "QSFramework/ControlBase/ControlFactory.h"
#include "QSFramework/Controls/ListBox.h"
#include "QSFramework/Controls/ListBoxItem.h"
#include "QSFramework/Notification/NotificationClient.h"
#include "tests/Support/StandardControlSkin.h"

namespace ListBoxTesting {

class TestList : public QS::LListBox {
public:
    TestList(const QS::RCPtr<QS::LControl>& parentRCPtr, const QS::WString& name) : LListBox(parentRCPtr, name) {}

    bool IsItemSelectable(uint32_t index) const override { return unselectable.count(index) == 0; }

    void Place(int32_t caret, int32_t anchor)
    {
        mCaret = caret;
        mAnchor = anchor;
    }
    int32_t PendingPressItem() const { return mPendingPressItem; }
    using LListBox::HandleItemPress;
    using LListBox::HandleItemRightPress;

    std::set<uint32_t> unselectable;
};

inline QS::RCPtr<TestList> MakeTestList(TestSupport::StandardControlScene& scene)
{
    QS::RCPtr<QS::LControl> controlRCPtr;
    QS::LControl::Create<TestList>(controlRCPtr, scene.Root(),
                                   scene.Factory()->FindControlDescriptor(QS::WString(QSW("listBox")), nullptr),
                                   nullptr);
    scene.Settle();
    return QS::RCPtr<TestList>::Downcast(controlRCPtr);
}

// Items "i0", "i1", ... with the given selection values (as stored, the count
// following).
inline void FillList(QS::LListBox& list, const std::vector<double>& values)
{
    QS::StringArrayT<QS::WChar, char> texts;
    for (size_t i = 0; i < values.size(); ++i)
        texts.Add(QS::WString(("i" + std::to_string(i)).c_str()));
    list.SetItemTexts(texts);
    for (size_t i = 0; i < values.size(); ++i)
        list.SetItemSelectionValue(static_cast<uint32_t>(i), values[i]);
}

inline std::vector<uint32_t> Selected(QS::LListBox& list)
{
    const QS::ArrayBuffer<uint32_t>& indices = list.GetSelectedIndices();
    std::vector<uint32_t> out;
    for (uint32_t i = 0; i < indices.GetCount(); ++i)
        out.push_back(indices[i]);
    return out;
}

inline std::string TextOf(QS::LListBox& list, uint32_t index)
{
    return QS::GetObjectText(list.GetItemObjectAt(index)).ToUtf8().GetString();
}

// Counts notifications of the given ids from one distributor and runs an action on
// each, inside the delivery.
class Receiver : public QS::LNotificationClient {
public:
    static QS::RCPtr<Receiver> Create() { return QS::RCPtr<Receiver>(new Receiver); }

    void Listen(const QS::NotificationDistributorRCPtr& distributorRCPtr, std::initializer_list<const QS::WChar*> ids)
    {
        for (const QS::WChar* id : ids)
            RegisterForNotification(distributorRCPtr, id, 0);
    }
    void ReceiveNotification(const QS::NotificationDistributorRCPtr&,
                             const QS::ConstNotificationRCPtr& notificationRCPtr) override
    {
        const std::string id = QS::WString(notificationRCPtr->GetId()).ToUtf8().GetString();
        ids.push_back(id);
        payloads.push_back(notificationRCPtr->GetPayload());
        if (action)
            action(id);
    }
    int Count(const std::string& id) const
    {
        int n = 0;
        for (const std::string& each : ids)
            n += each == id ? 1 : 0;
        return n;
    }
    void Clear()
    {
        ids.clear();
        payloads.clear();
    }

    std::vector<std::string> ids;
    std::vector<QS::RCPtr<QS::LRefCountedObject>> payloads;
    std::function<void(const std::string&)> action;

private:
    Receiver() = default;
};

} // namespace ListBoxTesting
