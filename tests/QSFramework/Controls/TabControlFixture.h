#pragma once
// Tab controls made in code over the standard-control skin (sizes at 96 DPI), and a log
// of what they send. The control "tabs" is 300 x 160 in look 6:
// - "buttonHolder" (Framework.ScrollView 300 x 24 at (0, 0), look 13): the tab buttons,
//   Framework.Button 60 x 24 at x 0, 64, 128, ... in the order given, with the fourteen
//   button looks, IS_RADIO and AUTO_VALUE_SET "true", their caption and tab stops 1, 2,
//   3, ... unless the TabsSpec gives others; optionally a panel "gap" after them;
// - "pageHolder" (Framework.ScrollView 300 x 136 at (0, 24), look 12): the pages in the
//   order given, Framework.Panel filling the holder, page i (counted in the TabsSpec's
//   tab list) in look 3 + i, each with a Framework.Label "caption" (120 x 20 at (8, 8),
//   look 0) and a focusable Framework.Button "field" (80 x 24 at (8, 40)).
// Every control down to the fields has a create-parameter table, so the focus can reach
// the pages' fields.
//
// The log is a client of the tab control that keeps its notifications as texts:
// "clicked c" (NID_TAB_BUTTON_CLICKED, the button's name), "leaving 0>2"
// (NID_TAB_BECOMING_UNSELECTED, OldIndex>NewIndex as they arrived) and "selected c"
// (NID_TAB_SELECTED, the page's name, "-" for none). It answers a change with its
// redirects: NewIndex r becomes redirects[r] (-1 refuses).
//
// Threading: the test's thread only.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "QSFramework/ControlBase/ControlDescriptor.h"
#include "QSFramework/ControlBase/LookDescriptor.h"
#include "QSFramework/Controls/TabControl.h"
#include "QSFramework/Notification/Notification.h"
#include "QSFramework/Notification/NotificationClient.h"
#include "tests/Support/SkinBuilder.h"

namespace QS::TabControlFixture {

struct TabsSpec {
    std::vector<const WChar*> tabs{QSW("a"), QSW("b"), QSW("c")};
    // The button captions; the names when empty.
    std::vector<const WChar*> captions;
    // The pages in the skin's order; the tabs' order when empty.
    std::vector<const WChar*> pages;
    // Per tab; 1, 2, 3, ... when empty.
    std::vector<int32_t> tabStops;
    std::vector<const WChar*> deferredPages;
    bool buttonHolder = true;
    bool pageHolder = true;
    // A panel "gap" after the buttons, with the next tab stop: a child that is no tab.
    bool gapInButtonHolder = false;
    // The class of the control itself.
    const WChar* className = QSW("Framework.TabControl");
    bool visible = true;
};

inline RCPtr<LLookDescriptorBase> Look(int32_t index)
{
    return LLookDescriptorBase::Find(WString::Format(QSW("look%d"), index), false);
}

inline TestSupport::ControlSpec& WithButtonLooks(TestSupport::ControlSpec& spec)
{
    return spec.Looks({Look(0), Look(1), Look(2), Look(3), Look(4), Look(5), Look(6), Look(7), Look(8), Look(9),
                       Look(10), Look(11), Look(12), Look(13)});
}

inline RCPtr<LControlDescriptor> BuildTabs(const TabsSpec& spec)
{
    using TestSupport::ControlSpec;
    using TestSupport::FixedLayout;
    ControlSpec tabs(spec.className, QSW("tabs"));
    RCPtr<LLayoutDescriptor> tabsLayoutRCPtr = FixedLayout(0, 0, 300, 160);
    tabsLayoutRCPtr->visible = spec.visible;
    tabs.Layout(tabsLayoutRCPtr).Param(QSW("WANTS_TAB"), QSW("false")).Looks({Look(6)});

    if (spec.buttonHolder) {
        ControlSpec holder(QSW("Framework.ScrollView"), QSW("buttonHolder"));
        holder.Layout(FixedLayout(0, 0, 300, 24)).Param(QSW("WANTS_TAB"), QSW("false")).Looks({Look(13)});
        for (size_t i = 0; i < spec.tabs.size(); ++i) {
            RCPtr<LLayoutDescriptor> layoutRCPtr = FixedLayout(64.0 * static_cast<double>(i), 0, 60, 24);
            layoutRCPtr->tabStop = i < spec.tabStops.size() ? spec.tabStops[i] : static_cast<int32_t>(i) + 1;
            ControlSpec button(QSW("Framework.Button"), spec.tabs[i]);
            button.Layout(layoutRCPtr)
                .Param(QSW("IS_RADIO"), QSW("true"))
                .Param(QSW("AUTO_VALUE_SET"), QSW("true"))
                .Text(QSW("LABEL"), i < spec.captions.size() ? spec.captions[i] : spec.tabs[i]);
            holder.Child(WithButtonLooks(button));
        }
        if (spec.gapInButtonHolder) {
            RCPtr<LLayoutDescriptor> layoutRCPtr = FixedLayout(64.0 * static_cast<double>(spec.tabs.size()), 0, 20, 24);
            layoutRCPtr->tabStop = static_cast<int32_t>(spec.tabs.size()) + 1;
            holder.Child(ControlSpec(QSW("Framework.Panel"), QSW("gap"))
                             .Layout(layoutRCPtr)
                             .Param(QSW("WANTS_TAB"), QSW("false"))
                             .Looks({Look(0)}));
        }
        tabs.Child(holder);
    }

    if (spec.pageHolder) {
        ControlSpec holder(QSW("Framework.ScrollView"), QSW("pageHolder"));
        holder.Layout(FixedLayout(0, 24, 300, 136)).Param(QSW("WANTS_TAB"), QSW("false")).Looks({Look(12)});
        const std::vector<const WChar*>& pages = spec.pages.empty() ? spec.tabs : spec.pages;
        for (const WChar* page : pages) {
            int32_t look = 3;
            for (size_t i = 0; i < spec.tabs.size(); ++i) {
                if (WString(spec.tabs[i]) == WString(page))
                    look = 3 + static_cast<int32_t>(i);
            }
            ControlSpec pageSpec(QSW("Framework.Panel"), page);
            pageSpec.Layout(TestSupport::FillLayout()).Param(QSW("WANTS_TAB"), QSW("false")).Looks({Look(look)});
            for (const WChar* deferred : spec.deferredPages) {
                if (WString(deferred) == WString(page))
                    pageSpec.Param(QSW("DEFER_CREATE"), QSW("true"));
            }
            pageSpec.Child(ControlSpec(QSW("Framework.Label"), QSW("caption"))
                               .Layout(FixedLayout(8, 8, 120, 20))
                               .Text(QSW("LABEL"), (WString(QSW("Page ")) + WString(page)).GetString())
                               .Looks({Look(0)}));
            RCPtr<LLayoutDescriptor> fieldLayoutRCPtr = FixedLayout(8, 40, 80, 24);
            fieldLayoutRCPtr->tabStop = 1;
            ControlSpec field(QSW("Framework.Button"), QSW("field"));
            field.Layout(fieldLayoutRCPtr).Param(QSW("USE_PARENT_TOOLTIP"), QSW("false")).Text(QSW("LABEL"), QSW("Field"));
            pageSpec.Child(WithButtonLooks(field));
            holder.Child(pageSpec);
        }
        tabs.Child(holder);
    }
    return tabs.Build();
}

class TabLog : public LNotificationClient {
public:
    ~TabLog() override { UnregisterAll(); }

    bool Listen(const NotificationDistributorRCPtr& tabsRCPtr)
    {
        for (const WChar* id : {QSW("NID_TAB_BUTTON_CLICKED"), QSW("NID_TAB_BECOMING_UNSELECTED"),
                                QSW("NID_TAB_SELECTED")}) {
            if (RegisterForNotification(tabsRCPtr, id, 0) == nullptr)
                return false;
        }
        return true;
    }

    void ReceiveNotification(const NotificationDistributorRCPtr&, const ConstNotificationRCPtr& notificationRCPtr) override
    {
        const std::string id = WString(notificationRCPtr->GetId()).ToUtf8().GetString();
        LRefCountedObject* payload = notificationRCPtr->GetPayload().Get();
        if (auto* params = dynamic_cast<LTabBecomingUnselectedParams*>(payload)) {
            entries.push_back("leaving " + std::to_string(params->OldIndex) + ">" + std::to_string(params->NewIndex));
            // Bounded, so that a control that keeps asking cannot run the test out of
            // stack.
            const auto redirect = redirects.find(params->NewIndex);
            if (redirect != redirects.end() && entries.size() < 64)
                params->NewIndex = redirect->second;
            return;
        }
        const auto* control = dynamic_cast<const LControl*>(payload);
        const std::string name = control != nullptr ? control->GetName().ToUtf8().GetString() : "-";
        if (id == "NID_TAB_BUTTON_CLICKED")
            entries.push_back("clicked " + name);
        else if (id == "NID_TAB_SELECTED")
            entries.push_back("selected " + name);
        else
            entries.push_back(id);
    }

    std::vector<std::string> entries;
    std::map<int32_t, int32_t> redirects;
};

// A tab control that starts its log before it initialises, so that the first selection
// is seen, and keeps Initialize's result.
class LProbeTabControl : public LTabControl {
public:
    using LTabControl::LTabControl;
    Result Initialize() override
    {
        logRCPtr = new TabLog;
        logRCPtr->Listen(NotificationDistributorRCPtr(this));
        initializeResult = LTabControl::Initialize();
        return initializeResult;
    }
    RCPtr<TabLog> logRCPtr;
    Result initializeResult = QS_S_OK;
};

inline constexpr const WChar* kProbeClass = QSW("Test.ProbeTabControl");

} // namespace QS::TabControlFixture
