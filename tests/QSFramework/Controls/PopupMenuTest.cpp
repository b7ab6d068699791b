// The popup menu's rows on the standard-control test skin: "contextMenu" (rows with a
// 12-pixel "checkBox" at x 2 and a 60-wide "hotKeyLabel" at the right edge; separators 6
// high) and "contextMenuPlain" (rows without children). Heights, selectable rows and
// the keys that skip the others, widths measured at 10 pixels a code unit, item states
// from the target's answer, the menu of a string table, and showing at the pointer.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "QSFramework/ControlBase/ControlDescriptor.h"
#include "QSFramework/ControlBase/ApplicationDescriptor.h"
#include "QSFramework/ControlBase/ControlFactory.h"
#include "QSFramework/ControlBase/LayoutDescriptor.h"
#include "QSFramework/ControlBase/MenuDescriptor.h"
#include "QSFramework/ControlBase/RootWindow.h"
#include "QSFramework/ControlBase/StringTable.h"
#include "QSFramework/Controls/Button.h"
#include "QSFramework/Controls/MenuListBoxItem.h"
#include "QSFramework/Controls/ListBoxItem.h"
#include "QSFramework/Controls/PopupMenu.h"
#include "QSFramework/Controls/StatusBar.h"
#include "tests/Support/FixedAdvanceMeasurer.h"
#include "tests/Support/NotificationRecorder.h"
#include "tests/Support/RecordingRenderer.h"
#include "tests/Support/StandardControlSkin.h"
#include "tests/Support/TestText.h"

namespace PopupMenuTests {

using namespace QS;
using TestSupport::StandardControlScene;
namespace Input = TestSupport::Input;

using TestSupport::Utf8;

// One item of a menu written as a table row.
struct Item {
    const char* label; // null: a separator
    const char* id;
    bool enabled;
    bool checked;
};

RCPtr<LMenuDescriptor> MakeMenu(std::initializer_list<Item> items)
{
    RCPtr<LMenuDescriptor> menuRCPtr(new LMenuDescriptor);
    for (const Item& item : items) {
        if (item.label == nullptr)
            menuRCPtr->AddSeparator(menuRCPtr->GetItemCount());
        else
            menuRCPtr->AddItem(menuRCPtr->GetItemCount(), WString(item.label), WString(item.id), item.enabled,
                               item.checked);
    }
    return menuRCPtr;
}

// Answers the popup's item-state questions the way a control's table would: "Cut"
// disabled, "Bold" checked, "Undo" relabelled; every question is kept.
class StateControl : public LControl {
public:
    StateControl(const RCPtr<LControl>& parentRCPtr, const WString& name) : LControl(parentRCPtr, name) {}

    Result UpdateMenuItem(const RCPtr<LMenuDescriptor>&, int32_t itemIndex, const WString& itemId,
                          MenuItemInfo& info) override
    {
        asked.push_back(itemIndex);
        if (itemId.Equals(QSW("NID_CUT")))
            info.enabled = false;
        else if (itemId.Equals(QSW("NID_BOLD")))
            info.checked = true;
        else if (itemId.Equals(QSW("NID_UNDO")))
            info.text = WString(QSW("Undo typing"));
        else
            return QS_S_FALSE;
        return QS_S_OK;
    }

    std::vector<int32_t> asked;
};

class PopupMenuTest : public ::testing::Test {
protected:
    PopupMenuTest()
    {
        // The window's recording renderer measures for the application and the rows.
        if (auto* recording =
                dynamic_cast<TestSupport::LRecordingRenderer*>(mScene.Window().rootRCPtr->GetRenderer().Get())) {
            RCPtr<TestSupport::LFixedAdvanceMeasurer> measurerRCPtr = mMeasurerRCPtr;
            recording->SetTextRule([measurerRCPtr](const WString& text, const LFont& font) {
                return measurerRCPtr->MeasureText(text, ConstRCPtr<LFont>(&font));
            });
        }
    }

    // A popup of that descriptor as a child of the host (the scene's root by default),
    // as a context menu is made.
    RCPtr<LPopupMenu> MakePopup(const WChar* descriptor = QSW("contextMenu"), RCPtr<LControl> hostRCPtr = nullptr)
    {
        if (!hostRCPtr)
            hostRCPtr = mScene.Root();
        RCPtr<LControl> controlRCPtr;
        mScene.Factory()->CreateChildControl(
            controlRCPtr, mScene.Factory()->FindControlDescriptor(WString(descriptor), nullptr), hostRCPtr);
        mScene.Settle();
        return RCPtr<LPopupMenu>::Downcast(controlRCPtr);
    }

    RCPtr<TestSupport::LFixedAdvanceMeasurer> mMeasurerRCPtr{new TestSupport::LFixedAdvanceMeasurer(10.0f)};
    StandardControlScene mScene;
};

// Ten items, two of them separators, one disabled.
RCPtr<LMenuDescriptor> TenItems()
{
    return MakeMenu({{"One", "NID_1", true, false},
                     {"Two", "NID_2", true, false},
                     {nullptr, "", true, false},
                     {"Three", "NID_3", false, false},
                     {"Four", "NID_4", true, false},
                     {"Five", "NID_5", true, false},
                     {nullptr, "", true, false},
                     {"Six", "NID_6", true, false},
                     {"Seven", "NID_7", false, false},
                     {"Eight", "NID_8", true, false}});
}

TEST_F(PopupMenuTest, SeparatorsTakeTheirOwnHeightAndNoRowCanBeChosenUnlessEnabledAndNoSeparator)
{
    for (const WChar* descriptor : {QSW("contextMenu"), QSW("contextMenuPlain")}) {
        SCOPED_TRACE(Utf8(WString(descriptor)));
        RCPtr<LPopupMenu> popupRCPtr = MakePopup(descriptor);
        ASSERT_TRUE(popupRCPtr);
        ASSERT_EQ(popupRCPtr->SetMenuDescriptor(TenItems()), QS_S_OK);
        const int32_t itemHeight = popupRCPtr->GetItemHeight();
        ASSERT_GT(itemHeight, 6) << "a row grows to its label";

        EXPECT_EQ(popupRCPtr->GetContentHeight(), 8 * itemHeight + 2 * 6);
        EXPECT_EQ(popupRCPtr->GetClientRect().height, 8 * itemHeight + 2 * 6) << "a menu shows all its rows";
        // The rows stack at their own heights: the separator row 2 is 6 high.
        ASSERT_GE(popupRCPtr->GetItemControlCount(), 4u);
        EXPECT_EQ(popupRCPtr->GetItemControl(2)->GetRect().height, 6);
        EXPECT_EQ(popupRCPtr->GetItemControl(3)->GetRect().y - popupRCPtr->GetItemControl(2)->GetRect().y, 6);

        const bool kSelectable[] = {true, true, false, false, true, true, false, true, false, true, false};
        for (uint32_t i = 0; i < std::size(kSelectable); ++i)
            EXPECT_EQ(popupRCPtr->IsItemSelectable(i), kSelectable[i]) << i;
        EXPECT_EQ(popupRCPtr->SwapItemEntries(0, 1), QS_E_NOTIMPL);
        popupRCPtr->Destroy();
    }
}

TEST_F(PopupMenuTest, UpAndDownSkipSeparatorsAndDisabledItems)
{
    RCPtr<LPopupMenu> popupRCPtr = MakePopup();
    ASSERT_TRUE(popupRCPtr);
    popupRCPtr->SetMenuDescriptor(TenItems());
    mScene.Window().services.cursorPosition = {300, 20};
    popupRCPtr->ShowAtMousePosition();
    mScene.Settle();
    ASSERT_TRUE(popupRCPtr->GetConditionFlags().hasFocus);
    popupRCPtr->SetSelection(0, -1, true);

    struct Step {
        uint32_t key;
        int32_t caret;
    };
    const Step kSteps[] = {{VirtualKey::kDown, 1}, {VirtualKey::kDown, 4}, {VirtualKey::kDown, 5},
                           {VirtualKey::kDown, 7}, {VirtualKey::kDown, 9}, {VirtualKey::kUp, 7},
                           {VirtualKey::kUp, 5},   {VirtualKey::kUp, 4},   {VirtualKey::kUp, 1}};
    for (const Step& step : kSteps) {
        mScene.Play({Input::KeyDown(step.key), Input::KeyUp(step.key)});
        EXPECT_EQ(popupRCPtr->GetCaret(), step.caret) << (step.key == VirtualKey::kDown ? "Down" : "Up");
    }
    popupRCPtr->Destroy();
}

// Widths at 10 pixels a code unit: the label, the hot-key text and the margin. With
// both parts the margin is the check box's right edge (2 + 12) and 20, and nothing
// right of the hot-key label; the childless row has no margin and shows no hot-key
// text.
TEST_F(PopupMenuTest, ItemWidthsCountOnlyThePartsTheRowHas)
{
    RCPtr<LMenuDescriptor> menuRCPtr = MakeMenu({{"Save", "NID_SAVE", true, false},
                                                 {"Open recent", "NID_OPEN", true, true},
                                                 {nullptr, "", true, false}});
    menuRCPtr->GetItem(0)->SetHotKeyText(WString(QSW("Ctrl+S")));
    struct Case {
        const WChar* descriptor;
        int32_t widths[4];
        int32_t contentWidth;
    };
    const Case kCases[] = {
        {QSW("contextMenu"), {40 + 60 + 34, 110 + 34, 34, 0}, 144},
        {QSW("contextMenuPlain"), {40, 110, 0, 0}, 110},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(Utf8(WString(c.descriptor)));
        RCPtr<LPopupMenu> popupRCPtr = MakePopup(c.descriptor);
        ASSERT_TRUE(popupRCPtr);
        EXPECT_EQ(popupRCPtr->GetMenuItemWidth(0), 0) << "no menu yet";
        ASSERT_EQ(popupRCPtr->SetMenuDescriptor(menuRCPtr), QS_S_OK);
        for (uint32_t i = 0; i < 4; ++i)
            EXPECT_EQ(popupRCPtr->GetMenuItemWidth(i), c.widths[i]) << i;
        EXPECT_EQ(popupRCPtr->GetContentWidth(), c.contentWidth);
        // The client area holds the widest item and the vertical bar's room, but the
        // popup never gets narrower than the skin made it (150, client 148).
        EXPECT_EQ(popupRCPtr->GetClientRect().width,
                  std::max(148.0, c.contentWidth + popupRCPtr->GetScrollBarSpace().x));
        popupRCPtr->Destroy();
    }
}

// A menu narrower than the popup's least width, on rows of a fixed width (as the list box
// then makes them as wide as the widest item): the rows fill the popup, so that a click
// anywhere on an item's line, near either edge too, chooses it. Rows as wide as the item
// alone, centred, left the popup's edges dead.
TEST_F(PopupMenuTest, AClickBesideAShortItemsTextStillChoosesIt)
{
    const RCPtr<LControlDescriptor>& descriptorRCPtr =
        mScene.Factory()->FindControlDescriptor(WString(QSW("contextMenuPlain")), nullptr);
    ASSERT_TRUE(descriptorRCPtr && descriptorRCPtr->GetControlSkin());
    bool fixedWidth = false;
    for (const RCPtr<LControlDescriptor>& childRCPtr : descriptorRCPtr->GetControlSkin()->GetChildren()) {
        if (childRCPtr && childRCPtr->GetName().Equals(QSW("templateItem")) && childRCPtr->GetLayout()) {
            childRCPtr->GetLayout()->size[0] = {SizeReference::Self, WString(), 0.0f, 60.0};
            fixedWidth = true;
        }
    }
    ASSERT_TRUE(fixedWidth);
    RCPtr<LPopupMenu> popupRCPtr = MakePopup(QSW("contextMenuPlain"));
    ASSERT_TRUE(popupRCPtr);
    RCPtr<TestSupport::NotificationRecorder> targetRCPtr = TestSupport::NotificationRecorder::Create();
    popupRCPtr->SetNotificationTarget(targetRCPtr);
    ASSERT_EQ(popupRCPtr->SetMenuDescriptor(MakeMenu({{"Save", "NID_SAVE", true, false}})), QS_S_OK);
    mScene.Window().services.cursorPosition = {20, 20};
    popupRCPtr->ShowAtMousePosition();
    mScene.Settle();
    ASSERT_TRUE(popupRCPtr->IsVisible(true));
    const double clientWidth = popupRCPtr->GetLookClientRect(-1).width;
    ASSERT_LT(popupRCPtr->GetContentWidth(), clientWidth - 20) << "the skin keeps the popup wider than its item";
    const RCPtr<LListBoxItem> rowRCPtr = popupRCPtr->GetItemControl(0);
    ASSERT_TRUE(rowRCPtr);
    EXPECT_EQ(rowRCPtr->GetRect().x, 0.0);
    EXPECT_EQ(rowRCPtr->GetRect().width, clientWidth - popupRCPtr->GetScrollBarSpace().x);

    const DoublePoint origin = rowRCPtr->GetRootPosition();
    const int32_t x = static_cast<int32_t>(origin.x) + 3;
    const int32_t y = static_cast<int32_t>(origin.y + rowRCPtr->GetRect().height / 2);
    mScene.Play({Input::Move(x, y), Input::Press(1, x, y), Input::Release(1, x, y)});
    EXPECT_EQ(targetRCPtr->Ids(), std::vector<std::string>{"NID_SAVE"});
    EXPECT_TRUE(popupRCPtr->IsClosing());
}

// What a row shows of its item: the hot-key text, the check look (7, 8 while hovered),
// the submenu look of an item with sub-items, the enabled state.
TEST_F(PopupMenuTest, ARowShowsItsItemsHotKeyCheckAndSubmenuMark)
{
    RCPtr<LMenuDescriptor> menuRCPtr = MakeMenu({{"Bold", "NID_BOLD", true, true},
                                                 {"Italic", "NID_ITALIC", true, false},
                                                 {"More", "", true, false},
                                                 {"Gone", "NID_GONE", false, false}});
    menuRCPtr->GetItem(0)->SetHotKeyText(WString(QSW("Ctrl+B")));
    menuRCPtr->GetItem(2)->AddItem(0, WString(QSW("Inner")), WString(QSW("NID_INNER")), true, false);
    RCPtr<LPopupMenu> popupRCPtr = MakePopup();
    ASSERT_TRUE(popupRCPtr);
    ASSERT_EQ(popupRCPtr->SetMenuDescriptor(menuRCPtr), QS_S_OK);
    ASSERT_GE(popupRCPtr->GetItemControlCount(), 4u);

    auto check = [&](uint32_t row) {
        return RCPtr<LMenuListBoxItem>::Downcast(popupRCPtr->GetItemControl(row))->GetCheckBox();
    };
    EXPECT_EQ(Utf8(popupRCPtr->GetItemControl(0)->GetChild(QSW("hotKeyLabel"))->GetLabelText()), "Ctrl+B");
    EXPECT_EQ(Utf8(popupRCPtr->GetItemControl(1)->GetChild(QSW("hotKeyLabel"))->GetLabelText()), "");
    ASSERT_TRUE(check(0));
    EXPECT_EQ(check(0)->GetCurrentLookIndex(), 7);
    EXPECT_EQ(check(1)->GetCurrentLookIndex(), 0);
    EXPECT_TRUE(popupRCPtr->IsItemAlternate(2));
    EXPECT_FALSE(popupRCPtr->IsItemAlternate(1));
    EXPECT_EQ(popupRCPtr->GetItemControl(2)->GetCurrentLookIndex(), static_cast<int32_t>(LListBoxItem::kUnselectedAlt));
    EXPECT_TRUE(popupRCPtr->GetItemControl(0)->IsEnabled(false));
    EXPECT_FALSE(popupRCPtr->GetItemControl(3)->IsEnabled(false));

    // The pointer on the checked row: the hovered check mark.
    mScene.Window().services.cursorPosition = {0, 0};
    popupRCPtr->ShowAtMousePosition();
    mScene.Settle();
    const DoublePoint row = popupRCPtr->GetItemControl(0)->GetRootPosition();
    mScene.Play({Input::Move(static_cast<int32_t>(row.x) + 40, static_cast<int32_t>(row.y) + 3)});
    EXPECT_EQ(check(0)->GetCurrentLookIndex(), 8);
    popupRCPtr->Destroy();
}

// The target's table decides the states each time the popup shows: it disables,
// checks and relabels; the relabelled item widens the menu.
TEST_F(PopupMenuTest, TheTargetsAnswersBecomeTheRowsStates)
{
    RCPtr<StateControl> hostRCPtr(new StateControl(mScene.Root(), WString(QSW("host"))));
    ASSERT_EQ(hostRCPtr->Initialize(), QS_S_OK);
    RCPtr<LPopupMenu> popupRCPtr = MakePopup(QSW("contextMenu"), hostRCPtr);
    ASSERT_TRUE(popupRCPtr);
    ASSERT_EQ(popupRCPtr->GetMenuTarget().Get(), static_cast<LNotificationReceiver*>(hostRCPtr.Get()));
    RCPtr<LMenuDescriptor> menuRCPtr = MakeMenu({{"Undo", "NID_UNDO", true, false},
                                                 {nullptr, "", true, false},
                                                 {"Cut", "NID_CUT", true, false},
                                                 {"Bold", "NID_BOLD", true, false},
                                                 {"Keep", "NID_KEEP", true, true}});
    ASSERT_EQ(popupRCPtr->SetMenuDescriptor(menuRCPtr), QS_S_OK);
    ASSERT_EQ(popupRCPtr->GetContentWidth(), 40 + 34);

    popupRCPtr->UpdateItemStates();

    EXPECT_EQ(hostRCPtr->asked, (std::vector<int32_t>{4, 3, 2, 0})) << "last first, no separator";
    const RCPtr<LMenuDescriptor>& shownRCPtr = popupRCPtr->GetMenuDescriptor();
    EXPECT_EQ(Utf8(shownRCPtr->GetItem(0)->GetText()), "Undo typing");
    EXPECT_FALSE(shownRCPtr->GetItem(2)->IsEnabled());
    EXPECT_TRUE(shownRCPtr->GetItem(3)->IsChecked());
    EXPECT_TRUE(shownRCPtr->GetItem(4)->IsChecked()) << "an unchanged answer";
    EXPECT_TRUE(menuRCPtr->GetItem(2)->IsEnabled()) << "the caller's menu is not the one shown";

    EXPECT_EQ(Utf8(popupRCPtr->GetItemControl(0)->GetLabelText()), "Undo typing");
    EXPECT_FALSE(popupRCPtr->GetItemControl(2)->IsEnabled(false));
    EXPECT_FALSE(popupRCPtr->IsItemSelectable(2));
    EXPECT_TRUE(popupRCPtr->IsItemChecked(3));
    EXPECT_EQ(RCPtr<LMenuListBoxItem>::Downcast(popupRCPtr->GetItemControl(3))->GetCheckBox()->GetCurrentLookIndex(), 7);
    EXPECT_EQ(popupRCPtr->GetContentWidth(), 110 + 34);

    MenuItemInfo same;
    shownRCPtr->GetItemInfo(4, same);
    EXPECT_EQ(popupRCPtr->ApplyItemInfo(4, same), QS_S_FALSE);
    EXPECT_EQ(popupRCPtr->ApplyItemInfo(5, same), QS_E_INVALIDARG);
    MenuItemInfo onSeparator{true, true, WString()};
    EXPECT_EQ(popupRCPtr->ApplyItemInfo(1, onSeparator), QS_S_OK);
    EXPECT_FALSE(shownRCPtr->GetItem(1)->IsChecked()) << "a separator takes no check";
    popupRCPtr->Destroy();
    hostRCPtr->Destroy();
}

// Per axis: at the pointer, moved back to end at the root's far edge, never before 0.
TEST(PopupMenuPlacement, APopupStaysInsideTheRootWindow)
{
    struct Case {
        const char* name;
        IntPoint pointer;
        IntPoint popup;
        IntPoint root;
        IntPoint expected;
    };
    const Case kCases[] = {
        {"at the pointer", {100, 90}, {150, 120}, {640, 480}, {100, 90}},
        {"touching the right edge", {490, 90}, {150, 120}, {640, 480}, {490, 90}},
        {"one past the right edge", {491, 90}, {150, 120}, {640, 480}, {490, 90}},
        {"past the bottom only", {10, 470}, {150, 120}, {640, 480}, {10, 360}},
        {"the bottom-right corner", {639, 479}, {150, 120}, {640, 480}, {490, 360}},
        {"wider than the root", {30, 40}, {700, 120}, {640, 480}, {0, 40}},
        {"larger than the root", {30, 40}, {700, 500}, {640, 480}, {0, 0}},
        {"a pointer left of the root", {-20, 40}, {150, 120}, {640, 480}, {0, 40}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        const IntPoint at = LPopupMenu::PlaceAtPointer(c.pointer, c.popup, c.root);
        EXPECT_EQ(at.x, c.expected.x);
        EXPECT_EQ(at.y, c.expected.y);
    }
}

TEST_F(PopupMenuTest, ShowingAtThePointerKeepsTheWholePopupInTheWindowAndFocusesIt)
{
    struct Case {
        const char* name;
        IntPoint pointer;
        IntPoint window;
    };
    const Case kCases[] = {
        {"the bottom-right corner", {639, 479}, {640, 480}},
        {"a window smaller than the popup", {30, 20}, {100, 40}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        mScene.Play({Input::Resize(c.window.x, c.window.y)});
        RCPtr<LPopupMenu> popupRCPtr = MakePopup();
        ASSERT_TRUE(popupRCPtr);
        popupRCPtr->SetMenuDescriptor(TenItems());
        const IntPoint size{static_cast<int32_t>(popupRCPtr->GetRect().width),
                            static_cast<int32_t>(popupRCPtr->GetRect().height)};
        mScene.Window().services.cursorPosition = c.pointer;

        EXPECT_EQ(popupRCPtr->ShowAtMousePosition(), QS_S_OK);
        mScene.Settle();

        const IntPoint expected = LPopupMenu::PlaceAtPointer(c.pointer, size, c.window);
        const DoublePoint at = popupRCPtr->GetRootPosition();
        EXPECT_EQ(at.x, expected.x);
        EXPECT_EQ(at.y, expected.y);
        if (size.x <= c.window.x) {
            EXPECT_EQ(at.x + size.x, c.window.x) << "its right edge on the window's";
            EXPECT_EQ(at.y + size.y, c.window.y);
        } else {
            EXPECT_EQ(at.x, 0);
            EXPECT_EQ(at.y, 0);
        }
        EXPECT_TRUE(popupRCPtr->IsVisible(false));
        EXPECT_TRUE(popupRCPtr->GetConditionFlags().hasFocus);
        popupRCPtr->Destroy();
    }
}

// A menu whose items are wider than the skin's popup grows before it is placed, so a
// right click near the window's right or bottom edge still shows all of it.
TEST_F(PopupMenuTest, AMenuWiderThanItsSkinStaysInsideTheWindowAtTheEdges)
{
    const IntPoint kPointers[] = {{639, 100}, {100, 479}, {639, 479}};
    for (const IntPoint& pointer : kPointers) {
        SCOPED_TRACE(std::to_string(pointer.x) + "," + std::to_string(pointer.y));
        RCPtr<LControl> hostRCPtr = mScene.Create(QSW("panels"));
        ASSERT_TRUE(hostRCPtr);
        mScene.Play({Input::Move(pointer.x, pointer.y)});
        hostRCPtr->ShowContextMenu(MakeMenu({{"Edit Control With Preview and a long tail...", "NID_1", true, false},
                                             {"Two", "NID_2", true, false},
                                             {"Three", "NID_3", true, false}}));
        mScene.Settle();
        RCPtr<LPopupMenu> popupRCPtr = RCPtr<LPopupMenu>::Downcast(hostRCPtr->GetChild(QSW("contextMenu")));
        ASSERT_TRUE(popupRCPtr && popupRCPtr->IsVisible(true));
        const DoublePoint at = popupRCPtr->GetRootPosition();
        const DoubleRect& rect = popupRCPtr->GetRect();
        EXPECT_GT(rect.width, 150.0) << "the items are wider than the skin's popup";
        EXPECT_GE(at.x, 0.0);
        EXPECT_GE(at.y, 0.0);
        EXPECT_LE(at.x + rect.width, 640.0);
        EXPECT_LE(at.y + rect.height, 480.0);
        popupRCPtr->Destroy();
        hostRCPtr->Destroy();
    }
}

// A popup whose own string table holds menu paths shows that menu from the start; a
// table whose menu cannot be built (a tree of more than the builder's limit of items,
// each named list naming the next twice) is refused and leaves the menu as it was.
TEST_F(PopupMenuTest, APopupsStringTableBecomesItsMenu)
{
    std::vector<std::pair<std::string, std::string>> doubling{{"0.L0.", "a"}, {"1.L0.", "b"}};
    for (int level = 0; level < 16; ++level) {
        const std::string name = "L" + std::to_string(level);
        const std::string next = "L" + std::to_string(level + 1) + ".";
        doubling.push_back({name + ".0." + next, "x"});
        doubling.push_back({name + ".1." + next, "y"});
    }
    struct Case {
        const char* name;
        std::vector<std::pair<std::string, std::string>> strings;
        Result result;
        std::vector<std::string> labels;
    };
    const Case kCases[] = {
        {"two items about a separator",
         {{"0.NID_OPEN", "Open|Opens a file"}, {"1.-", ""}, {"2.NID_QUIT", "Quit"}},
         QS_S_OK,
         {"Open", "", "Quit"}},
        {"a tree past the limit", doubling, QS_E_INVALIDARG, {}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        LStringTable::EntryMap map;
        for (const auto& [id, text] : c.strings)
            map[WString(id.c_str())].texts[LStringTable::kEnglishLocale] = WString(text.c_str());
        const RCPtr<LControlDescriptor>& originalRCPtr =
            mScene.Factory()->FindControlDescriptor(WString(QSW("contextMenu")), nullptr);
        RCPtr<LControlDescriptor> descriptorRCPtr;
        mScene.Factory()->CloneControlDescriptor(descriptorRCPtr, originalRCPtr, originalRCPtr->GetLayout(),
                                                 WString(QSW("tableMenu")));
        descriptorRCPtr->SetStringTable(LStringTable::Create(map));
        RCPtr<LControl> controlRCPtr;
        mScene.Factory()->CreateChildControl(controlRCPtr, descriptorRCPtr, mScene.Root());
        RCPtr<LPopupMenu> popupRCPtr = RCPtr<LPopupMenu>::Downcast(controlRCPtr);
        ASSERT_TRUE(popupRCPtr);

        const RCPtr<LMenuDescriptor> menuRCPtr = popupRCPtr->GetMenuDescriptor();
        std::vector<std::string> labels;
        for (uint32_t i = 0; menuRCPtr && i < menuRCPtr->GetItemCount(); ++i)
            labels.push_back(Utf8(menuRCPtr->GetItem(i)->GetText()));
        EXPECT_EQ(labels, c.labels);
        EXPECT_EQ(popupRCPtr->GetItemCount(), c.labels.size());
        EXPECT_EQ(popupRCPtr->BuildFromStringTable(), c.result);
        EXPECT_EQ(popupRCPtr->GetMenuDescriptor().Get() == menuRCPtr.Get(), c.result != QS_S_OK)
            << "a refused table changes nothing";
        popupRCPtr->Destroy();
    }
    RCPtr<LPopupMenu> bareRCPtr = MakePopup();
    ASSERT_TRUE(bareRCPtr);
    EXPECT_EQ(bareRCPtr->BuildFromStringTable(), QS_S_FALSE) << "no table";
    EXPECT_FALSE(bareRCPtr->GetMenuDescriptor());
    bareRCPtr->Destroy();
}

// The panel's own row template has no children: a menu on it opens, measures without
// margin, moves and activates with the keys, and goes at its parent's next idle pass.
TEST_F(PopupMenuTest, AMenuOnAChildlessRowTemplateWorksFromOpeningToClosing)
{
    RCPtr<LPopupMenu> popupRCPtr = MakePopup(QSW("contextMenuPlain"));
    ASSERT_TRUE(popupRCPtr);
    RCPtr<TestSupport::NotificationRecorder> targetRCPtr = TestSupport::NotificationRecorder::Create();
    popupRCPtr->SetNotificationTarget(targetRCPtr);
    ASSERT_EQ(popupRCPtr->SetMenuDescriptor(TenItems()), QS_S_OK);
    mScene.Window().services.cursorPosition = {20, 20};
    popupRCPtr->ShowAtMousePosition();
    mScene.Settle();
    ASSERT_TRUE(popupRCPtr->IsVisible(true));
    EXPECT_EQ(popupRCPtr->GetMenuItemWidth(4), 40) << "\"Four\" and no margin";
    EXPECT_EQ(popupRCPtr->GetContentHeight(), 8 * popupRCPtr->GetItemHeight() + 2 * 6);
    popupRCPtr->SetSelection(0, -1, true);

    mScene.Play({Input::KeyDown(VirtualKey::kDown), Input::KeyUp(VirtualKey::kDown),
                 Input::KeyDown(VirtualKey::kDown), Input::KeyUp(VirtualKey::kDown)});
    EXPECT_EQ(popupRCPtr->GetCaret(), 4) << "over the separator and the disabled item";
    mScene.Play({Input::KeyDown(VirtualKey::kReturn), Input::KeyUp(VirtualKey::kReturn)});

    EXPECT_EQ(targetRCPtr->Ids(), std::vector<std::string>{"NID_4"});
    EXPECT_TRUE(popupRCPtr->IsClosing());
    EXPECT_FALSE(popupRCPtr->IsVisible(false));
    mScene.Play({Input::Idle(10)});
    EXPECT_FALSE(popupRCPtr->GetParent()) << "destroyed at the parent's idle pass";
}

// A popup closed with the keyboard had the focus last; once its parent destroys it (at
// the parent's idle pass), the window keeps no reference to it, not until its own next
// idle pass.
TEST_F(PopupMenuTest, AClosedPopupLeavesNothingOfItselfInTheWindowsFocusOnceDestroyed)
{
    RCPtr<LPopupMenu> popupRCPtr = MakePopup();
    ASSERT_TRUE(popupRCPtr);
    ASSERT_EQ(popupRCPtr->SetMenuDescriptor(TenItems()), QS_S_OK);
    mScene.Window().services.cursorPosition = {20, 20};
    popupRCPtr->ShowAtMousePosition();
    mScene.Settle();
    const RCPtr<LRootWindow>& windowRCPtr = mScene.Window().rootRCPtr;
    ASSERT_EQ(windowRCPtr->GetFocusControl().Get(), popupRCPtr.Get());

    mScene.Play({Input::KeyDown(VirtualKey::kEscape), Input::KeyUp(VirtualKey::kEscape)});
    ASSERT_TRUE(popupRCPtr->IsClosing());
    ASSERT_TRUE(popupRCPtr->GetParent());
    popupRCPtr->GetParent()->DestroyPendingChildren();
    ASSERT_FALSE(popupRCPtr->GetParent());
    EXPECT_NE(windowRCPtr->GetFocusControl().Get(), popupRCPtr.Get());
    EXPECT_NE(windowRCPtr->GetLastFocusControl().Get(), popupRCPtr.Get());
}

// A hovered item's status text goes to the application's status bar; leaving it brings
// the bar's own text back. An item without one leaves the bar alone.
TEST_F(PopupMenuTest, AHoveredItemsStatusTextShowsInTheStatusBar)
{
    RCPtr<LStatusBar> barRCPtr = RCPtr<LStatusBar>::Downcast(mScene.Create(QSW("statusBar")));
    ASSERT_TRUE(barRCPtr);
    mScene.App().SetStatusBar(barRCPtr);
    const RCPtr<LControl> labelRCPtr = barRCPtr->GetChild(QSW("label1"));
    ASSERT_TRUE(labelRCPtr);
    RCPtr<LMenuDescriptor> menuRCPtr = MakeMenu({{"Open", "NID_OPEN", true, false}, {"Quit", "NID_QUIT", true, false}});
    menuRCPtr->GetItem(0)->SetExtraText(WString(QSW("Opens a file")));
    RCPtr<LPopupMenu> popupRCPtr = MakePopup();
    ASSERT_TRUE(popupRCPtr);
    ASSERT_EQ(popupRCPtr->SetMenuDescriptor(menuRCPtr), QS_S_OK);
    mScene.Window().services.cursorPosition = {300, 20};
    popupRCPtr->ShowAtMousePosition();
    mScene.Settle();
    auto rowPoint = [&](uint32_t row) {
        const DoublePoint at = popupRCPtr->GetItemControl(row)->GetRootPosition();
        return IntPoint{static_cast<int32_t>(at.x) + 30, static_cast<int32_t>(at.y) + 3};
    };

    const IntPoint open = rowPoint(0);
    mScene.Play({Input::Move(open.x, open.y), Input::Idle(10)});
    EXPECT_EQ(Utf8(labelRCPtr->GetLabelText()), "Opens a file");
    const IntPoint quit = rowPoint(1);
    mScene.Play({Input::Move(quit.x, quit.y), Input::Idle(10)});
    EXPECT_EQ(Utf8(labelRCPtr->GetLabelText()), "Ready");
    mScene.App().SetStatusBar(nullptr);
    popupRCPtr->Destroy();
}

} // namespace PopupMenuTests
