// The status bar over the standard skin's "statusBar" (the Framework.Label "label1"
// reading "Ready"), "statusBarNoLabel" (no child) and "statusBarButtonLabel" (its
// "label1" is a button): posted texts shown at the next idle pass, of several only the
// latest; a text shown at once with the whole window repainted; the bar's own text, read
// again with a new skin; the bar freed with its last outside reference. The application's routing to its main
// status bar is tested with the application.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "QSFramework/ControlBase/ApplicationDescriptor.h"
#include "QSFramework/ControlBase/ControlFactory.h"
#include "QSFramework/ControlBase/RootWindow.h"
#include "QSFramework/Controls/StatusBar.h"
#include "QSFramework/Notification/Notification.h"
#include "QSFramework/ObjectBase/Wrappers.h"
#include "tests/Support/SkinBuilder.h"
#include "tests/Support/StandardControlSkin.h"
#include "tests/Support/TestText.h"

namespace QS {
namespace StatusBarTests {

using TestSupport::Utf8;

// A status bar that notes every text delivered to it, and its own end.
class LStatusBarProbe : public LStatusBar {
public:
    LStatusBarProbe(const RCPtr<LControl>& parentRCPtr, const WString& name) : LStatusBar(parentRCPtr, name) {}
    ~LStatusBarProbe() override { ++destroyed; }

    void ReceiveNotification(const NotificationDistributorRCPtr& distributorRCPtr,
                             const ConstNotificationRCPtr& notificationRCPtr) override
    {
        if (notificationRCPtr && notificationRCPtr->GetId() == InternNotificationId(QSW("NID_SET_STATUS_TEXT"))) {
            const auto* textPayload = dynamic_cast<const LTaggableString*>(notificationRCPtr->GetPayload().Get());
            delivered.push_back(textPayload != nullptr ? Utf8(textPayload->GetValue()) : "(not a string value)");
        }
        LStatusBar::ReceiveNotification(distributorRCPtr, notificationRCPtr);
    }

    std::vector<std::string> delivered;
    static inline int destroyed = 0;
};

class StatusBarTest : public ::testing::Test {
protected:
    // The skin's descriptor made into a probe under the scene's root, by the creation
    // sequence the factory runs.
    RCPtr<LStatusBarProbe> MakeProbe(const WChar* descriptorName)
    {
        const RCPtr<LControlDescriptor>& descriptorRCPtr =
            mScene.Factory()->FindControlDescriptor(WString(descriptorName), nullptr);
        EXPECT_TRUE(descriptorRCPtr) << Utf8(WString(descriptorName));
        if (!descriptorRCPtr)
            return nullptr;
        RCPtr<LControl> madeRCPtr;
        LControl::Create<LStatusBarProbe>(madeRCPtr, mScene.Root(), descriptorRCPtr, nullptr);
        mScene.Settle();
        return RCPtr<LStatusBarProbe>::Downcast(madeRCPtr);
    }
    static std::string Shown(const RCPtr<LControl>& barRCPtr)
    {
        const RCPtr<LControl>& labelRCPtr = barRCPtr->GetChild(QSW("label1"));
        return labelRCPtr ? Utf8(labelRCPtr->GetLabelText()) : "(no label)";
    }
    static std::string OwnText(const LStatusBar& bar)
    {
        WString text(QSW("untouched"));
        bar.GetText(text);
        return Utf8(text);
    }
    // One idle pass of the window, as after a burst of input.
    void IdlePass()
    {
        mScene.App().Clocks().Advance(16);
        mScene.Window().rootRCPtr->ProcessQueuedEvents(true);
        mScene.Settle();
    }

    TestSupport::StandardControlScene mScene;
};

TEST_F(StatusBarTest, PostedTextsWaitForTheIdlePassWhereOnlyTheLatestIsShown)
{
    RCPtr<LStatusBarProbe> barRCPtr = MakeProbe(QSW("statusBar"));
    ASSERT_TRUE(barRCPtr);
    EXPECT_EQ(Shown(barRCPtr), "Ready");

    // Each post answers the queue's length; nothing shows before the idle pass.
    EXPECT_EQ(barRCPtr->PostText(WString(QSW("one"))), 1);
    EXPECT_EQ(barRCPtr->PostText(WString(QSW("two"))), 2);
    EXPECT_EQ(barRCPtr->PostText(WString(QSW("three"))), 3);
    EXPECT_EQ(Shown(barRCPtr), "Ready");
    EXPECT_TRUE(barRCPtr->delivered.empty());

    IdlePass();
    EXPECT_EQ(barRCPtr->delivered, std::vector<std::string>{"three"});
    EXPECT_EQ(Shown(barRCPtr), "three");

    // The queue is empty now; a later post waits for the pass after it.
    IdlePass();
    EXPECT_EQ(barRCPtr->delivered.size(), 1u);
    EXPECT_EQ(barRCPtr->PostText(WString(QSW("four"))), 1);
    IdlePass();
    EXPECT_EQ(barRCPtr->delivered, (std::vector<std::string>{"three", "four"}));
    EXPECT_EQ(Shown(barRCPtr), "four");
}

TEST_F(StatusBarTest, ATextShownNowComesAfterThePostedOneAndRepaintsTheWholeWindowOnce)
{
    RCPtr<LStatusBarProbe> barRCPtr = MakeProbe(QSW("statusBar"));
    ASSERT_TRUE(barRCPtr);
    TestSupport::FakeWindowServices& services = mScene.Window().services;
    EXPECT_GT(barRCPtr->PostText(WString(QSW("posted"))), 0);
    // Resized behind the tree's back: the size is read from the window at the time.
    services.clientSize = {800, 600};
    services.invalidations.clear();
    services.redrawCount = 0;

    EXPECT_EQ(barRCPtr->SetTextNow(WString(QSW("now"))), QS_S_OK);
    // The posted text was delivered first, so the text shown now is the last word.
    EXPECT_EQ(barRCPtr->delivered, std::vector<std::string>{"posted"});
    EXPECT_EQ(Shown(barRCPtr), "now");
    const IntRect whole{0, 0, 800, 600};
    EXPECT_EQ(std::count(services.invalidations.begin(), services.invalidations.end(), whole), 1);
    ASSERT_FALSE(services.invalidations.empty());
    EXPECT_EQ(services.invalidations.back(), whole);
    EXPECT_EQ(services.redrawCount, 1);

    IdlePass();
    EXPECT_EQ(barRCPtr->delivered.size(), 1u);
    EXPECT_EQ(Shown(barRCPtr), "now");
}

TEST_F(StatusBarTest, ItsOwnTextIsTheSkinTextOfItsLabelNotTheTextShown)
{
    RCPtr<LStatusBar> barRCPtr = RCPtr<LStatusBar>::Downcast(mScene.Create(QSW("statusBar")));
    ASSERT_TRUE(barRCPtr);
    EXPECT_EQ(OwnText(*barRCPtr), "Ready");
    barRCPtr->SetTextNow(WString(QSW("Busy")));
    barRCPtr->PostText(WString(QSW("Later")));
    IdlePass();
    EXPECT_EQ(Shown(barRCPtr), "Later");
    EXPECT_EQ(OwnText(*barRCPtr), "Ready");
}

// The descriptor has a create-parameter table and tab stop 1, which would make another
// control focusable, also when a skin change applies it again.
TEST_F(StatusBarTest, NeverTakesTheFocusWhateverItsTabStop)
{
    RCPtr<LControl> barRCPtr = mScene.Create(QSW("statusBar"));
    ASSERT_TRUE(barRCPtr);
    ASSERT_EQ(barRCPtr->GetDescriptor()->GetLayout()->tabStop, 1);
    mScene.AsMadeAndWithItsSkinAgain(barRCPtr, [&] {
        EXPECT_FALSE(barRCPtr->IsFocusable());
        EXPECT_LT(barRCPtr->GetLayout()->tabStop, 0);
        EXPECT_FALSE(mScene.TakesTheFocus(*barRCPtr));
    });
}

// A skin whose "label1" is missing or is no label leaves a bar that takes every text and
// shows none, and has no text of its own.
TEST_F(StatusBarTest, WithoutALabelTextsAreTakenAndShownNowhere)
{
    struct Row {
        const WChar* descriptor;
        const char* label1; // what the child "label1" shows throughout
    };
    const Row kRows[] = {
        {QSW("statusBarNoLabel"), "(no label)"},
        {QSW("statusBarButtonLabel"), "Press"},
    };
    for (const Row& row : kRows) {
        SCOPED_TRACE(Utf8(WString(row.descriptor)));
        RCPtr<LStatusBarProbe> barRCPtr = MakeProbe(row.descriptor);
        ASSERT_TRUE(barRCPtr);
        EXPECT_EQ(OwnText(*barRCPtr), "");
        EXPECT_EQ(barRCPtr->PostText(WString(QSW("one"))), 1);
        EXPECT_EQ(barRCPtr->PostText(WString(QSW("two"))), 2);
        IdlePass();
        EXPECT_EQ(barRCPtr->delivered, std::vector<std::string>{"two"});
        EXPECT_EQ(barRCPtr->SetTextNow(WString(QSW("now"))), QS_S_OK);
        EXPECT_EQ(Shown(barRCPtr), row.label1);
        barRCPtr->Destroy();
    }
}

// A status bar descriptor made in code whose "label1" reads `text`; without a text, one
// with no label.
RCPtr<LControlDescriptor> ReskinnedBar(const WChar* text)
{
    using TestSupport::ControlSpec;
    ControlSpec bar(QSW("Framework.StatusBar"), QSW("statusBar"));
    bar.Layout(TestSupport::FixedLayout(0, 460, 300, 20));
    if (text != nullptr)
        bar.Child(ControlSpec(QSW("Framework.Label"), QSW("label1"))
                      .Layout(TestSupport::FixedLayout(4, 2, 292, 16))
                      .Text(QSW("LABEL"), text));
    return bar.Build();
}

// A skin change reads the bar's own text again with the rest of the skin and shows it,
// whatever was shown before; later texts go to the label the new skin gives, if any.
TEST_F(StatusBarTest, ASkinChangeReadsAndShowsTheNewSkinText)
{
    struct Row {
        const char* name;
        const WChar* from;
        const WChar* shownBefore; // shown now before the change; null for none
        const WChar* newText;     // the new skin's "label1" text; null for no label
        const char* ownText;
        const char* shown;
        const char* later; // shown after a posted text and an idle pass
    };
    const Row kRows[] = {
        {"another text for the same label", QSW("statusBar"), nullptr, QSW("Idle"), "Idle", "Idle", "Later"},
        {"a temporary message gives way to the new text", QSW("statusBar"), QSW("Busy"), QSW("Idle"), "Idle",
         "Idle", "Later"},
        {"the label gone", QSW("statusBar"), nullptr, nullptr, "", "(no label)", "(no label)"},
        {"a label where there was none", QSW("statusBarNoLabel"), nullptr, QSW("Idle"), "Idle", "Idle", "Later"},
    };
    for (const Row& row : kRows) {
        SCOPED_TRACE(row.name);
        RCPtr<LStatusBarProbe> barRCPtr = MakeProbe(row.from);
        ASSERT_TRUE(barRCPtr);
        if (row.shownBefore != nullptr)
            barRCPtr->SetTextNow(WString(row.shownBefore));

        barRCPtr->ApplyDescriptor(ReskinnedBar(row.newText));
        mScene.Settle();
        EXPECT_EQ(OwnText(*barRCPtr), row.ownText);
        EXPECT_EQ(Shown(barRCPtr), row.shown);

        EXPECT_EQ(barRCPtr->PostText(WString(QSW("Later"))), 1);
        IdlePass();
        EXPECT_EQ(Shown(barRCPtr), row.later);
        EXPECT_EQ(OwnText(*barRCPtr), row.ownText);
        barRCPtr->Destroy();
    }
}

TEST_F(StatusBarTest, TheLastOutsideReferenceFreesTheBar)
{
    LStatusBarProbe::destroyed = 0;
    {
        RCPtr<LStatusBarProbe> barRCPtr = MakeProbe(QSW("statusBar"));
        ASSERT_TRUE(barRCPtr);
        // A text still queued, and the bar out of the tree: the test holds the last
        // outside reference, while the bar's queue and registrations hold it too.
        EXPECT_GT(barRCPtr->PostText(WString(QSW("pending"))), 0);
        EXPECT_EQ(barRCPtr->Destroy(), QS_S_OK);
        EXPECT_EQ(LStatusBarProbe::destroyed, 0);
    }
    EXPECT_EQ(LStatusBarProbe::destroyed, 1);

    // Never initialised: nothing to post through, and freed all the same.
    {
        RCPtr<LStatusBarProbe> bareRCPtr(new LStatusBarProbe(nullptr, WString(QSW("bare"))));
        EXPECT_EQ(bareRCPtr->PostText(WString(QSW("lost"))), QS_E_FAIL);
        EXPECT_EQ(bareRCPtr->SetTextNow(WString(QSW("lost"))), QS_S_OK);
        EXPECT_TRUE(bareRCPtr->delivered.empty());
    }
    EXPECT_EQ(LStatusBarProbe::destroyed, 2);
}

} // namespace StatusBarTests
} // namespace QS
