// The tab control, made in code on the standard-control scene (TabControlFixture.h):
// the first selection, clicks on tabs with owners that let the change be, redirect or
// refuse it, selections by name and by tab order, pages found by name whatever their
// order, deferred pages, holders missing, a new skin, and the focus of a window's own
// tab control when it shows. What the control sends is read through the fixture's log,
// which started before the control initialised.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "QSFramework/ControlBase/ControlFactory.h"
#include "QSFramework/ControlBase/RootWindow.h"
#include "QSFramework/Controls/Button.h"
#include "QSFramework/Controls/TabControl.h"
#include "tests/QSFramework/Controls/TabControlFixture.h"
#include "tests/Support/NotificationRecorder.h"
#include "tests/Support/StandardControlSkin.h"
#include "tests/Support/TestText.h"

namespace QS {
namespace TabControlTests {

using namespace TestSupport::Input;
using namespace TabControlFixture;
using TestSupport::StandardControlScene;
using Log = std::vector<std::string>;

using TestSupport::Utf8;

class TabControlTest : public testing::Test {
protected:
    TabControlTest() { mScene.Factory()->RegisterControlClass(WString(kProbeClass), &LControl::Create<LProbeTabControl>); }

    RCPtr<LProbeTabControl> Make(TabsSpec spec = {})
    {
        spec.className = kProbeClass;
        // Siblings' names are unique: the one made before goes first.
        if (mTabsRCPtr)
            mTabsRCPtr->Destroy();
        RCPtr<LControl> controlRCPtr;
        mScene.Factory()->CreateChildControl(controlRCPtr, BuildTabs(spec), mScene.Root());
        mScene.Settle();
        mTabsRCPtr = RCPtr<LProbeTabControl>::Downcast(controlRCPtr);
        return mTabsRCPtr;
    }
    RCPtr<LControl> Page(const char* name) { return mScene.FindControl(mTabsRCPtr, std::string("pageHolder/") + name); }
    RCPtr<LButton> TabButton(const char* name)
    {
        return mScene.Find<LButton>(mTabsRCPtr, (std::string("buttonHolder/") + name).c_str());
    }
    // Which of the pages a, b, c show (their own flag).
    std::vector<bool> Shown()
    {
        std::vector<bool> shown;
        for (const char* name : {"a", "b", "c"})
            shown.push_back(Page(name)->GetLayout()->visible);
        return shown;
    }
    std::vector<double> ButtonValues()
    {
        return {TabButton("a")->GetValue(), TabButton("b")->GetValue(), TabButton("c")->GetValue()};
    }
    void Click(const RCPtr<LControl>& controlRCPtr)
    {
        const DoublePoint origin = controlRCPtr->GetRootPosition();
        const int32_t x = static_cast<int32_t>(origin.x) + 30;
        const int32_t y = static_cast<int32_t>(origin.y) + 12;
        mScene.Play({Move(x, y), Press(1, x, y), Release(1, x, y)});
    }
    Log& Sent() { return mTabsRCPtr->logRCPtr->entries; }

    StandardControlScene mScene;
    RCPtr<LProbeTabControl> mTabsRCPtr;
};

TEST_F(TabControlTest, StartsOnTheFirstTabWithOneReportAndTheOtherPagesHidden)
{
    Make();
    ASSERT_TRUE(mTabsRCPtr);
    EXPECT_EQ(mTabsRCPtr->initializeResult, QS_S_OK);
    EXPECT_EQ(Sent(), (Log{"selected a"})) << "no question before the first selection";
    EXPECT_EQ(Shown(), (std::vector<bool>{true, false, false}));
    EXPECT_EQ(Utf8(mTabsRCPtr->GetSelectedTabName()), "a");
    EXPECT_EQ(mTabsRCPtr->GetSelectedTabIndex(), 0);
    EXPECT_EQ(mTabsRCPtr->GetSelectedPage(), Page("a"));
    EXPECT_EQ(mTabsRCPtr->GetTabCount(), 3u);
    EXPECT_EQ(mTabsRCPtr->GetTabButton(WString(QSW("c"))), RCPtr<LControl>(TabButton("c")));
    EXPECT_EQ(mTabsRCPtr->GetPageAt(1), Page("b"));
}

// A click on "c" reports the click, asks, selects and reports the page, in that order,
// and the page takes the focus; the buttons are a radio group of their own.
TEST_F(TabControlTest, AClickAsksSelectsReportsAndFocusesThePage)
{
    Make();
    Sent().clear();
    auto recorderRCPtr = TestSupport::NotificationRecorder::Create();
    ASSERT_TRUE(recorderRCPtr->Listen(NotificationDistributorRCPtr(mTabsRCPtr.Get()),
                                      {QSW("NID_TAB_BUTTON_CLICKED"), QSW("NID_TAB_BECOMING_UNSELECTED"),
                                       QSW("NID_TAB_SELECTED")}));
    Click(TabButton("c"));
    EXPECT_EQ(Sent(), (Log{"clicked c", "leaving 0>2", "selected c"}));
    for (const TestSupport::NotificationRecorder::Entry& entry : recorderRCPtr->Entries())
        EXPECT_EQ(entry.sender, static_cast<LNotificationDistributor*>(mTabsRCPtr.Get())) << entry;
    EXPECT_EQ(Shown(), (std::vector<bool>{false, false, true}));
    EXPECT_EQ(ButtonValues(), (std::vector<double>{0.0, 0.0, 1.0}));
    EXPECT_TRUE(Page("c")->HasOrContainsFocus());
    EXPECT_TRUE(mScene.Find<LControl>(Page("c"), "field")->GetConditionFlags().hasFocus);
}

// The owner's answers to a change from "a" to "c", through a call and through a click.
// A redirect runs its own round; a redirect back to a tab the request has asked for
// already ends it, as a refusal does, with nothing changed.
struct OwnerCase {
    const char* name;
    std::map<int32_t, int32_t> redirects;
    Result result;
    const char* selected;
    Log sent; // after the click's own report
};

const OwnerCase kOwnerCases[] = {
    {"let be", {}, QS_S_OK, "c", {"leaving 0>2", "selected c"}},
    {"redirected to b", {{2, 1}}, QS_S_OK, "b", {"leaving 0>2", "leaving 0>1", "selected b"}},
    {"refused", {{2, -1}}, QS_E_FAIL, "a", {"leaving 0>2"}},
    {"redirected past the tabs", {{2, 3}}, QS_E_FAIL, "a", {"leaving 0>2"}},
    {"sent back to the current tab", {{2, 0}}, QS_S_OK, "a", {"leaving 0>2", "selected a"}},
    {"redirected b and c to each other", {{2, 1}, {1, 2}}, QS_E_FAIL, "a", {"leaving 0>2", "leaving 0>1"}},
    {"redirected to b, then refused", {{2, 1}, {1, -1}}, QS_E_FAIL, "a", {"leaving 0>2", "leaving 0>1"}},
};

TEST_F(TabControlTest, TheOwnerLetsBeRedirectsOrRefusesAChange)
{
    for (const OwnerCase& c : kOwnerCases) {
        SCOPED_TRACE(c.name);
        const bool changes = std::string(c.selected) != "a";
        const std::vector<bool> shown{c.selected == std::string("a"), c.selected == std::string("b"),
                                      c.selected == std::string("c")};
        {
            SCOPED_TRACE("SelectTab");
            Make();
            Sent().clear();
            mTabsRCPtr->logRCPtr->redirects = c.redirects;
            EXPECT_EQ(mTabsRCPtr->SelectTab(WString(QSW("c"))), c.result);
            EXPECT_EQ(Sent(), c.sent);
            EXPECT_EQ(Utf8(mTabsRCPtr->GetSelectedTabName()), c.selected);
            EXPECT_EQ(Shown(), shown);
        }
        {
            SCOPED_TRACE("click");
            Make();
            Sent().clear();
            mTabsRCPtr->logRCPtr->redirects = c.redirects;
            Click(TabButton("c"));
            Log sent{"clicked c"};
            sent.insert(sent.end(), c.sent.begin(), c.sent.end());
            EXPECT_EQ(Sent(), sent);
            EXPECT_EQ(Utf8(mTabsRCPtr->GetSelectedTabName()), c.selected);
            EXPECT_EQ(Shown(), shown);
            // The button of the selected tab is on again, alone, whoever was clicked.
            std::vector<double> values(3, 0.0);
            values[static_cast<size_t>(mTabsRCPtr->GetSelectedTabIndex())] = 1.0;
            EXPECT_EQ(ButtonValues(), values);
            EXPECT_TRUE(Page(c.selected)->HasOrContainsFocus()) << (changes ? "the new page" : "the page kept");
        }
    }
}

TEST_F(TabControlTest, SelectingTheSelectedTabAgainOnlyShowsAndReportsIt)
{
    Make();
    Sent().clear();
    // Pages moved by someone else: the selection puts them right again.
    Page("a")->SetVisible(false);
    Page("c")->SetVisible(true);
    EXPECT_EQ(mTabsRCPtr->SelectTab(WString(QSW("a"))), QS_S_OK);
    EXPECT_EQ(Sent(), (Log{"selected a"}));
    EXPECT_EQ(Shown(), (std::vector<bool>{true, false, false}));
}

TEST_F(TabControlTest, ANameWithoutATabChangesNothing)
{
    Make();
    Sent().clear();
    Page("c")->SetVisible(true);
    for (const WChar* name : {QSW("d"), QSW("A"), QSW("")}) {
        SCOPED_TRACE(Utf8(WString(name)));
        EXPECT_EQ(mTabsRCPtr->SelectTab(WString(name)), QS_E_FAIL);
        EXPECT_TRUE(Sent().empty());
        EXPECT_EQ(Shown(), (std::vector<bool>{true, false, true})) << "nothing hidden";
        EXPECT_EQ(Utf8(mTabsRCPtr->GetSelectedTabName()), "a");
        EXPECT_EQ(mTabsRCPtr->GetTabIndex(WString(name)), -1);
        EXPECT_FALSE(mTabsRCPtr->GetPage(WString(name)));
        EXPECT_FALSE(mTabsRCPtr->GetTabButton(WString(name)));
    }
}

// The skin orders the pages c, a, b: each tab still shows and reports its own page.
TEST_F(TabControlTest, PagesAreTheTabsOfTheirNameInWhateverOrder)
{
    TabsSpec spec;
    spec.pages = {QSW("c"), QSW("a"), QSW("b")};
    Make(spec);
    EXPECT_EQ(Sent(), (Log{"selected a"}));
    EXPECT_EQ(mTabsRCPtr->GetSelectedPage(), Page("a"));
    Sent().clear();
    Click(TabButton("b"));
    EXPECT_EQ(Sent(), (Log{"clicked b", "leaving 0>1", "selected b"}));
    EXPECT_EQ(mTabsRCPtr->GetSelectedPage(), Page("b"));
    EXPECT_EQ(Shown(), (std::vector<bool>{false, true, false}));
    EXPECT_TRUE(Page("b")->HasOrContainsFocus());
}

// A deferred page is made by the first selection, which looks every page up; a page
// without a tab is never a tab's page.
TEST_F(TabControlTest, DeferredPagesAreMadeOnTheFirstSelection)
{
    TabsSpec spec;
    spec.pages = {QSW("a"), QSW("b"), QSW("c"), QSW("x")};
    spec.deferredPages = {QSW("c"), QSW("x")};
    Make(spec);
    const RCPtr<LControl>& holderRCPtr = mTabsRCPtr->GetPageHolder();
    ASSERT_TRUE(holderRCPtr);
    ASSERT_TRUE(holderRCPtr->GetChild(QSW("c")));
    EXPECT_FALSE(holderRCPtr->GetChild(QSW("c"))->GetLayout()->visible);
    EXPECT_FALSE(holderRCPtr->GetChild(QSW("x"))) << "no tab looks it up";
    EXPECT_FALSE(mTabsRCPtr->GetPage(WString(QSW("x"))));
    EXPECT_FALSE(holderRCPtr->GetChild(QSW("x")));
    EXPECT_EQ(mTabsRCPtr->SelectTab(WString(QSW("c"))), QS_S_OK);
    EXPECT_EQ(Shown(), (std::vector<bool>{false, false, true}));
}

// Buttons a, b, c with tab stops 3, 1, 2 and a panel after them: SelectTabAt counts in
// the tab order, every other index in insertion order.
TEST_F(TabControlTest, SelectTabAtCountsInTabOrderAndEverythingElseInInsertionOrder)
{
    TabsSpec spec;
    spec.tabStops = {3, 1, 2};
    spec.gapInButtonHolder = true;
    Make(spec);
    EXPECT_EQ(Sent(), (Log{"selected b"})) << "the first tab in tab order";
    EXPECT_EQ(mTabsRCPtr->GetTabCount(), 4u);
    WString name;
    mTabsRCPtr->GetTabName(name, 0);
    EXPECT_EQ(Utf8(name), "a");
    mTabsRCPtr->GetTabName(name, 4);
    EXPECT_EQ(Utf8(name), "");
    EXPECT_EQ(mTabsRCPtr->GetTabButtonAt(2), RCPtr<LControl>(TabButton("c")));
    EXPECT_FALSE(mTabsRCPtr->GetTabButtonAt(4));
    EXPECT_FALSE(mTabsRCPtr->GetTabButtonAt(-1));

    Sent().clear();
    EXPECT_EQ(mTabsRCPtr->SelectTabAt(2), QS_S_OK);
    EXPECT_EQ(Sent(), (Log{"leaving 1>0", "selected a"}));
    struct Refused {
        int32_t index;
        const char* why;
    };
    for (const Refused& r : {Refused{3, "the panel"}, Refused{4, "past the children"}, Refused{-1, "negative"}}) {
        SCOPED_TRACE(r.why);
        Sent().clear();
        EXPECT_EQ(mTabsRCPtr->SelectTabAt(r.index), QS_E_FAIL);
        EXPECT_TRUE(Sent().empty());
        EXPECT_EQ(Utf8(mTabsRCPtr->GetSelectedTabName()), "a");
    }
}

// Without either holder nothing is selected and no tab reacts; the queries answer
// their neutral values.
TEST_F(TabControlTest, MissingHoldersSelectNothing)
{
    struct Case {
        const char* name;
        bool buttonHolder;
        bool pageHolder;
    };
    for (const Case& c : {Case{"no button holder", false, true}, Case{"no page holder", true, false}}) {
        SCOPED_TRACE(c.name);
        TabsSpec spec;
        spec.buttonHolder = c.buttonHolder;
        spec.pageHolder = c.pageHolder;
        Make(spec);
        EXPECT_EQ(mTabsRCPtr->initializeResult, QS_E_FAIL);
        EXPECT_TRUE(Sent().empty());
        EXPECT_EQ(mTabsRCPtr->SelectTab(WString(QSW("a"))), QS_E_FAIL);
        EXPECT_EQ(mTabsRCPtr->SelectTabAt(0), QS_E_FAIL);
        EXPECT_EQ(mTabsRCPtr->GetSelectedTabIndex(), -1);
        EXPECT_FALSE(mTabsRCPtr->GetSelectedPage());
        EXPECT_FALSE(mTabsRCPtr->GetPage(WString(QSW("a"))));
        EXPECT_FALSE(mTabsRCPtr->GetPageAt(0));
        if (!c.buttonHolder) {
            EXPECT_EQ(mTabsRCPtr->GetTabCount(), 0u);
            EXPECT_EQ(mTabsRCPtr->GetTabIndex(WString(QSW("a"))), -1);
            WString name(QSW("stale"));
            mTabsRCPtr->GetTabName(name, 0);
            EXPECT_EQ(Utf8(name), "");
            EXPECT_FALSE(mTabsRCPtr->GetTabButtonAt(0));
            EXPECT_EQ(Shown(), (std::vector<bool>{true, true, true})) << "the pages as the skin has them";
        } else {
            Click(TabButton("b"));
            EXPECT_TRUE(Sent().empty()) << "no click handler";
            EXPECT_EQ(Utf8(mTabsRCPtr->GetSelectedTabName()), "");
        }
    }
}

// A new skin brings the pages' own visibility back; the stored tab is selected again,
// without a question.
TEST_F(TabControlTest, ASkinChangeSelectsTheStoredTabAgain)
{
    Make();
    Click(TabButton("b"));
    Sent().clear();
    const RCPtr<LControlDescriptor> descriptorRCPtr = mTabsRCPtr->GetDescriptor();
    ASSERT_TRUE(descriptorRCPtr);
    mTabsRCPtr->ApplyDescriptor(descriptorRCPtr);
    mScene.Settle();
    EXPECT_EQ(Sent(), (Log{"selected b"}));
    EXPECT_EQ(Shown(), (std::vector<bool>{false, true, false}));
    EXPECT_EQ(Utf8(mTabsRCPtr->GetSelectedTabName()), "b");
}

// A window's own tab control gives the focus to its selected page when it becomes
// visible; a tab control inside another control leaves the focus alone.
TEST_F(TabControlTest, AWindowsOwnTabControlFocusesItsPageWhenItShows)
{
    TabsSpec spec;
    spec.visible = false;
    spec.className = QSW("Framework.TabControl");
    {
        SCOPED_TRACE("top control of a window");
        TestSupport::TestWindow& window = mScene.App().OpenWindow();
        RCPtr<LControl> controlRCPtr;
        mScene.Factory()->CreateControl(controlRCPtr, BuildTabs(spec), window.rootRCPtr);
        ASSERT_TRUE(controlRCPtr);
        window.rootRCPtr->SetRootControl(controlRCPtr);
        window.rootRCPtr->ProcessPendingLayouts(INT32_MAX);
        const RCPtr<LTabControl> tabsRCPtr = RCPtr<LTabControl>::Downcast(controlRCPtr);
        ASSERT_TRUE(tabsRCPtr);
        const RCPtr<LControl> pageRCPtr = tabsRCPtr->GetSelectedPage();
        ASSERT_TRUE(pageRCPtr);
        // The focus on a tab button when the control shows again.
        tabsRCPtr->SetVisible(true);
        ASSERT_EQ(tabsRCPtr->GetTabButton(WString(QSW("c")))->SetFocus(true), QS_S_OK);
        tabsRCPtr->SetVisible(false);
        ASSERT_FALSE(pageRCPtr->HasOrContainsFocus());
        tabsRCPtr->SetVisible(true);
        EXPECT_TRUE(pageRCPtr->HasOrContainsFocus());
        window.rootRCPtr->SetRootControl(RCPtr<LControl>());
    }
    {
        SCOPED_TRACE("inside the scene's root");
        spec.className = kProbeClass;
        Make(spec);
        mTabsRCPtr->SetVisible(true);
        ASSERT_EQ(TabButton("c")->SetFocus(true), QS_S_OK);
        mTabsRCPtr->SetVisible(false);
        mTabsRCPtr->SetVisible(true);
        EXPECT_FALSE(Page("a")->HasOrContainsFocus());
    }
}

} // namespace TabControlTests
} // namespace QS
