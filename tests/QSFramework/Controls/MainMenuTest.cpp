// The menu bar on the standard-control test skin. Bars are built in code: entries are
// combo menus 60 x 20 with the combo box's looks, each holding the skin's "contextMenu"
// popup as its "popupMenu" 20 pixels below; a bar's string table gives its menus.
// Entries from string tables and the mended label numbers, their placement from the
// template, insertion with its renames, a skin change, skin errors, item states through
// the delegate, and commands that arrive on the next idle pass with the focus back.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "QSFramework/ControlBase/ApplicationDescriptor.h"
#include "QSFramework/ControlBase/ControlDescriptor.h"
#include "QSFramework/ControlBase/ControlFactory.h"
#include "QSFramework/ControlBase/LayoutDescriptor.h"
#include "QSFramework/ControlBase/MenuDescriptor.h"
#include "QSFramework/ControlBase/MenuItemUpdater.h"
#include "QSFramework/ControlBase/RootWindow.h"
#include "QSFramework/ControlBase/SkinDescriptor.h"
#include "QSFramework/Controls/ComboMenu.h"
#include "QSFramework/Controls/MainMenu.h"
#include "QSFramework/Controls/PopupMenu.h"
#include "tests/Support/NotificationRecorder.h"
#include "tests/Support/SkinBuilder.h"
#include "tests/Support/StandardControlSkin.h"
#include "tests/Support/TestText.h"

namespace MainMenuTests {

using namespace QS;
using TestSupport::ControlSpec;
using TestSupport::FixedLayout;
using TestSupport::StandardControlScene;
namespace Input = TestSupport::Input;

using TestSupport::Utf8;
using TestSupport::Wide;

// The command ids of a menu's items, in order ("-" for a separator).
std::vector<std::string> Commands(const RCPtr<LMenuDescriptor>& menuRCPtr)
{
    std::vector<std::string> ids;
    for (uint32_t i = 0; menuRCPtr && i < menuRCPtr->GetItemCount(); ++i) {
        const RCPtr<LMenuItemDescriptor> itemRCPtr = menuRCPtr->GetItem(i);
        ids.push_back(itemRCPtr->IsSeparator() ? "-" : Utf8(itemRCPtr->GetCommandId()));
    }
    return ids;
}

RCPtr<LMenuDescriptor> OneItemMenu(const char* label, const char* id)
{
    RCPtr<LMenuDescriptor> menuRCPtr(new LMenuDescriptor);
    menuRCPtr->AddItem(0, Wide(label), Wide(id), true, false);
    return menuRCPtr;
}

// An entry of a bar in a table: its class, name and x (20 high, 60 wide but for the
// template, which is 50).
struct ChildSpec {
    const WChar* className;
    const WChar* name;
    double x;
};
constexpr const WChar* kComboMenu = QSW("Framework.ComboMenu");

// Answers item-state questions as an editor would: NID_CUT disabled, NID_BOLD checked.
class StateControl : public LControl {
public:
    StateControl(const RCPtr<LControl>& parentRCPtr, const WString& name) : LControl(parentRCPtr, name) {}

    Result UpdateMenuItem(const RCPtr<LMenuDescriptor>&, int32_t, const WString& itemId, MenuItemInfo& info) override
    {
        ++questions;
        if (itemId.Equals(QSW("NID_CUT")))
            info.enabled = false;
        else if (itemId.Equals(QSW("NID_BOLD")))
            info.checked = true;
        else
            return QS_S_FALSE;
        return QS_S_OK;
    }

    int questions = 0;
};

class MainMenuTest : public ::testing::Test {
protected:
    // A bar 400 x 20 at the root's origin with those children and texts; every combo
    // menu among them gets the looks and the popup.
    RCPtr<LMainMenu> MakeBar(const std::vector<ChildSpec>& children,
                             const std::vector<std::pair<std::string, std::string>>& texts)
    {
        return RCPtr<LMainMenu>::Downcast(Make(BarDescriptor(children, texts)));
    }

    RCPtr<LControlDescriptor> BarDescriptor(const std::vector<ChildSpec>& children,
                                            const std::vector<std::pair<std::string, std::string>>& texts)
    {
        std::vector<std::pair<WString, WString>> wideTexts;
        for (const auto& [id, text] : texts)
            wideTexts.emplace_back(Wide(id), Wide(text));
        ControlSpec barSpec(QSW("Framework.MainMenu"), QSW("menuBar"));
        barSpec.Layout(FixedLayout(0, 0, 400, 20)).Param(QSW("TAB_STOP"), QSW("1"));
        for (const auto& [id, text] : wideTexts)
            barSpec.Text(id.GetString(), text.GetString());
        for (const ChildSpec& child : children) {
            const bool isTemplate = WString(child.name).Equals(LMainMenu::kTemplateName);
            barSpec.Child(ControlSpec(child.className, child.name)
                              .Layout(FixedLayout(child.x, 0, isTemplate ? 50 : 60, 20))
                              .Param(QSW("TAB_STOP"), QSW("1"))
                              .Text(QSW("LABEL"), child.name));
        }
        RCPtr<LControlDescriptor> barRCPtr = barSpec.Build();
        const RCPtr<LControlDescriptor>& comboRCPtr = mScene.Factory()->FindControlDescriptor(QSW("comboBox"), nullptr);
        const RCPtr<LControlDescriptor>& popupRCPtr = mScene.Factory()->FindControlDescriptor(QSW("contextMenu"), nullptr);
        EXPECT_TRUE(comboRCPtr && popupRCPtr);
        ControlDescriptorList& entries = barRCPtr->GetControlSkin()->MutableChildren();
        for (uint32_t i = 0; i < entries.GetCount(); ++i) {
            if (!entries[i]->GetClassName().Equals(kComboMenu))
                continue;
            entries[i]->GetControlSkin()->SetLooks(comboRCPtr->GetControlSkin()->GetLooks());
            RCPtr<LLayoutDescriptor> layoutRCPtr = LLayoutDescriptor::CreateCopy(*popupRCPtr->GetLayout());
            layoutRCPtr->position[0].absOffset = 0;
            layoutRCPtr->position[1].absOffset = 20;
            RCPtr<LControlDescriptor> childRCPtr;
            mScene.Factory()->CloneControlDescriptor(childRCPtr, popupRCPtr, layoutRCPtr, WString(QSW("popupMenu")));
            entries[i]->GetControlSkin()->MutableChildren().Add(childRCPtr);
        }
        return barRCPtr;
    }

    RCPtr<LControl> Make(const RCPtr<LControlDescriptor>& descriptorRCPtr)
    {
        RCPtr<LControl> controlRCPtr;
        mScene.Factory()->CreateChildControl(controlRCPtr, descriptorRCPtr, mScene.Root());
        mScene.Settle();
        return controlRCPtr;
    }

    static std::vector<std::string> Names(const LMainMenu& bar)
    {
        std::vector<std::string> names;
        for (uint32_t i = 0; i < bar.GetEntryCount(); ++i)
            names.push_back(Utf8(bar.GetEntry(i)->GetName()));
        return names;
    }
    static std::vector<std::string> Labels(const LMainMenu& bar)
    {
        std::vector<std::string> labels;
        for (uint32_t i = 0; i < bar.GetEntryCount(); ++i)
            labels.push_back(Utf8(bar.GetEntry(i)->GetLabelText()));
        return labels;
    }
    static std::vector<double> Lefts(const LMainMenu& bar)
    {
        std::vector<double> lefts;
        for (uint32_t i = 0; i < bar.GetEntryCount(); ++i)
            lefts.push_back(bar.GetEntry(i)->GetRect().x);
        return lefts;
    }
    // The first command of each entry's menu ("" for none).
    static std::vector<std::string> FirstCommands(const LMainMenu& bar)
    {
        std::vector<std::string> ids;
        for (uint32_t i = 0; i < bar.GetEntryCount(); ++i) {
            const std::vector<std::string> commands = Commands(bar.GetMenuDescriptor(i));
            ids.push_back(commands.empty() ? "" : commands.front());
        }
        return ids;
    }

    StandardControlScene mScene;
};

// Menus of the string table: one per "CONTEXT_MENU<group>." group, labelled by the
// "MENU_LABEL.<n>" texts; entries only when the counts agree.
TEST_F(MainMenuTest, StringTablesMakeEntriesOnlyWhenMenusAndLabelsAgree)
{
    using Texts = std::vector<std::pair<std::string, std::string>>;
    const Texts twoMenus = {{"CONTEXT_MENU1.0.NID_OPEN", "Open"}, {"CONTEXT_MENU2.0.NID_COPY", "Copy"}};
    const Texts threeMenus = {{"CONTEXT_MENU1.0.NID_OPEN", "Open"},
                              {"CONTEXT_MENU2.0.NID_COPY", "Copy"},
                              {"CONTEXT_MENU3.0.NID_ZOOM", "Zoom"}};
    auto with = [](Texts texts, const Texts& more) {
        texts.insert(texts.end(), more.begin(), more.end());
        return texts;
    };
    struct Case {
        const char* name;
        Texts texts;
        std::vector<std::string> names;
        std::vector<std::string> labels;
        std::vector<std::string> commands;
    };
    const Case kCases[] = {
        {"two labels, two menus", with(twoMenus, {{"MENU_LABEL.0", "File"}, {"MENU_LABEL.1", "Edit"}}),
         {"fixed", "File", "Edit"}, {"fixed", "File", "Edit"}, {"", "NID_OPEN", "NID_COPY"}},
        {"one menu of the single form", {{"CONTEXT_MENU.0.NID_OPEN", "Open"}, {"MENU_LABEL.0", "File"}},
         {"fixed", "File"}, {"fixed", "File"}, {"", "NID_OPEN"}},
        {"three menus, two labels", with(threeMenus, {{"MENU_LABEL.0", "File"}, {"MENU_LABEL.1", "Edit"}}),
         {"fixed"}, {"fixed"}, {""}},
        {"no menus", {{"MENU_LABEL.0", "File"}}, {"fixed"}, {"fixed"}, {""}},
        // Label 2 alone gives three labels, the first two empty: an empty label names no
        // control, so those menus are skipped and the last one moves down.
        {"label 2 alone", with(threeMenus, {{"MENU_LABEL.2", "View"}}), {"fixed", "View"}, {"fixed", "View"},
         {"", "NID_ZOOM"}},
        {"label 2 alone, one menu", {{"CONTEXT_MENU.0.NID_OPEN", "Open"}, {"MENU_LABEL.2", "View"}}, {"fixed"},
         {"fixed"}, {""}},
        {"a number that is no number reads as 0", with(twoMenus, {{"MENU_LABEL.x", "File"}, {"MENU_LABEL.1", "Edit"}}),
         {"fixed", "File", "Edit"}, {"fixed", "File", "Edit"}, {"", "NID_OPEN", "NID_COPY"}},
        // Negative and huge numbers are typing errors: they neither count nor size the list.
        {"negative and huge numbers are ignored",
         with(twoMenus, {{"MENU_LABEL.0", "File"}, {"MENU_LABEL.1", "Edit"}, {"MENU_LABEL.-1", "Bad"},
                         {"MENU_LABEL.65536", "Huge"}, {"MENU_LABEL.99999999999", "Huger"}}),
         {"fixed", "File", "Edit"}, {"fixed", "File", "Edit"}, {"", "NID_OPEN", "NID_COPY"}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        RCPtr<LMainMenu> barRCPtr = MakeBar({{kComboMenu, QSW("fixed"), 0}}, c.texts);
        ASSERT_TRUE(barRCPtr);
        EXPECT_EQ(barRCPtr->GetFixedEntryCount(), 1u);
        EXPECT_EQ(Names(*barRCPtr), c.names);
        EXPECT_EQ(Labels(*barRCPtr), c.labels);
        EXPECT_EQ(FirstCommands(*barRCPtr), c.commands);
        barRCPtr->Destroy();
    }
}

// The first created entry stands where the template stood when a "templateMenu" child
// gave it, else right of the last entry; each later one right of its predecessor. A
// skin change makes the created entries again with the same names, labels, menus and
// places.
TEST_F(MainMenuTest, CreatedEntriesFollowTheTemplateAndSurviveASkinChange)
{
    const std::vector<std::pair<std::string, std::string>> texts = {
        {"CONTEXT_MENU1.0.NID_OPEN", "Open"}, {"CONTEXT_MENU2.0.NID_COPY", "Copy"},
        {"CONTEXT_MENU3.0.NID_ZOOM", "Zoom"}, {"MENU_LABEL.0", "File"},
        {"MENU_LABEL.1", "Edit"},             {"MENU_LABEL.2", "View"}};
    struct Case {
        const char* name;
        std::vector<ChildSpec> children;
        std::vector<double> lefts;
    };
    const Case kCases[] = {
        {"template child after the fixed entry",
         {{kComboMenu, QSW("fixed"), 0}, {kComboMenu, LMainMenu::kTemplateName, 100}},
         {0, 100, 150, 200}},
        {"template child before the fixed entry",
         {{kComboMenu, LMainMenu::kTemplateName, 100}, {kComboMenu, QSW("fixed"), 0}},
         {0, 100, 150, 200}},
        {"the fixed entry as the template", {{kComboMenu, QSW("fixed"), 0}}, {0, 60, 120, 180}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        const RCPtr<LControlDescriptor> descriptorRCPtr = BarDescriptor(c.children, texts);
        RCPtr<LMainMenu> barRCPtr = RCPtr<LMainMenu>::Downcast(Make(descriptorRCPtr));
        ASSERT_TRUE(barRCPtr);
        EXPECT_FALSE(barRCPtr->GetChild(LMainMenu::kTemplateName)) << "the template leaves the tree";
        const std::vector<std::string> names = {"fixed", "File", "Edit", "View"};
        const std::vector<std::string> commands = {"", "NID_OPEN", "NID_COPY", "NID_ZOOM"};
        EXPECT_EQ(Names(*barRCPtr), names);
        EXPECT_EQ(Lefts(*barRCPtr), c.lefts);
        EXPECT_EQ(FirstCommands(*barRCPtr), commands);

        const RCPtr<LComboMenu> fixedRCPtr = barRCPtr->GetEntry(0);
        ASSERT_EQ(barRCPtr->ApplyDescriptor(descriptorRCPtr), QS_S_OK);
        mScene.Settle();
        EXPECT_EQ(barRCPtr->GetEntry(0).Get(), fixedRCPtr.Get()) << "the fixed entry stays itself";
        EXPECT_EQ(Names(*barRCPtr), names);
        EXPECT_EQ(Labels(*barRCPtr), (std::vector<std::string>{"fixed", "File", "Edit", "View"}));
        EXPECT_EQ(Lefts(*barRCPtr), c.lefts);
        EXPECT_EQ(FirstCommands(*barRCPtr), commands);
        EXPECT_FALSE(barRCPtr->GetChild(LMainMenu::kTemplateName));
        barRCPtr->Destroy();
    }
}

// Inserting shifts menus, labels and names to the right; the entries themselves stay
// where they are and no two ever share a name.
TEST_F(MainMenuTest, InsertingShiftsMenusLabelsAndNamesOneEntryRight)
{
    RCPtr<LMainMenu> barRCPtr = MakeBar({{kComboMenu, QSW("fixed"), 0}, {kComboMenu, LMainMenu::kTemplateName, 100}},
                                        {{"CONTEXT_MENU1.0.NID_OPEN", "Open"},
                                         {"CONTEXT_MENU2.0.NID_COPY", "Copy"},
                                         {"MENU_LABEL.0", "File"},
                                         {"MENU_LABEL.1", "Edit"}});
    ASSERT_TRUE(barRCPtr);
    ASSERT_EQ(Names(*barRCPtr), (std::vector<std::string>{"fixed", "File", "Edit"}));

    struct Case {
        const char* name;
        Result (*insert)(LMainMenu&);
        Result result;
        std::vector<std::string> names;
        std::vector<std::string> commands;
    };
    const Case kCases[] = {
        {"before a fixed entry",
         [](LMainMenu& bar) {
             return bar.InsertMenuBefore(WString(QSW("fixed")), WString(QSW("X")), WString(QSW("X")),
                                         OneItemMenu("X", "NID_X"));
         },
         QS_E_INVALIDARG, {"fixed", "File", "Edit"}, {"", "NID_OPEN", "NID_COPY"}},
        {"before a name no entry has",
         [](LMainMenu& bar) {
             return bar.InsertMenuBefore(WString(QSW("ghost")), WString(QSW("X")), WString(QSW("X")),
                                         OneItemMenu("X", "NID_X"));
         },
         QS_E_INVALIDARG, {"fixed", "File", "Edit"}, {"", "NID_OPEN", "NID_COPY"}},
        {"a menu index past the menus",
         [](LMainMenu& bar) {
             return bar.InsertMenuAt(3, WString(QSW("X")), WString(QSW("X")), OneItemMenu("X", "NID_X"));
         },
         QS_E_INVALIDARG, {"fixed", "File", "Edit"}, {"", "NID_OPEN", "NID_COPY"}},
        {"a name an entry has",
         [](LMainMenu& bar) {
             return bar.InsertMenuAt(0, WString(QSW("Edit")), WString(QSW("Edit")), OneItemMenu("X", "NID_X"));
         },
         QS_E_INVALIDARG, {"fixed", "File", "Edit"}, {"", "NID_OPEN", "NID_COPY"}},
        {"before the first menu",
         [](LMainMenu& bar) {
             return bar.InsertMenuBefore(WString(QSW("File")), WString(QSW("New")), WString(QSW("New")),
                                         OneItemMenu("New", "NID_NEW"));
         },
         0, {"fixed", "New", "File", "Edit"}, {"", "NID_NEW", "NID_OPEN", "NID_COPY"}},
        // "File_" is the name File steps aside to: the entry of that name makes it step
        // further, and the names stay apart.
        {"between two menus, a name ending in _",
         [](LMainMenu& bar) {
             return bar.InsertMenuAt(1, WString(QSW("File_")), WString(QSW("File_")), OneItemMenu("F", "NID_F"));
         },
         1, {"fixed", "New", "File_", "File", "Edit"}, {"", "NID_NEW", "NID_F", "NID_OPEN", "NID_COPY"}},
        {"at the end",
         [](LMainMenu& bar) {
             return bar.InsertMenuBefore(WString(), WString(QSW("Help")), WString(QSW("Help")),
                                         OneItemMenu("Help", "NID_HELP"));
         },
         4, {"fixed", "New", "File_", "File", "Edit", "Help"},
         {"", "NID_NEW", "NID_F", "NID_OPEN", "NID_COPY", "NID_HELP"}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        const std::vector<double> leftsBefore = Lefts(*barRCPtr);
        EXPECT_EQ(c.insert(*barRCPtr), c.result);
        mScene.Settle();
        EXPECT_EQ(Names(*barRCPtr), c.names);
        EXPECT_EQ(Labels(*barRCPtr), c.names) << "labels move with the names";
        EXPECT_EQ(FirstCommands(*barRCPtr), c.commands);
        // The entries already there keep their places; a new one lies right of them.
        std::vector<double> lefts = Lefts(*barRCPtr);
        ASSERT_GE(lefts.size(), leftsBefore.size());
        lefts.resize(leftsBefore.size());
        EXPECT_EQ(lefts, leftsBefore);
    }
    EXPECT_EQ(Lefts(*barRCPtr), (std::vector<double>{0, 100, 150, 200, 250, 300}));
    EXPECT_EQ(barRCPtr->SetMenuDescriptor(6, OneItemMenu("X", "NID_X")), QS_E_INVALIDARG);
    EXPECT_FALSE(barRCPtr->GetMenuDescriptor(6));
    EXPECT_FALSE(barRCPtr->GetEntry(6));
    EXPECT_EQ(barRCPtr->AddEntry(WString(QSW("fixed"))), QS_E_INVALIDARG);
    barRCPtr->Destroy();
}

// Without a template of the combo-menu class no entry is ever made.
TEST_F(MainMenuTest, EntriesTakeTheFocusUnderANotFocusableBar)
{
    RCPtr<LMainMenu> barRCPtr = MakeBar({{kComboMenu, QSW("fixed"), 0}, {kComboMenu, LMainMenu::kTemplateName, 100}},
                                        {{"CONTEXT_MENU1.0.NID_OPEN", "Open"}, {"MENU_LABEL.0", "File"}});
    ASSERT_TRUE(barRCPtr);
    ASSERT_EQ(barRCPtr->GetEntryCount(), 2u);
    barRCPtr->SetFocusable(true);
    for (uint32_t i = 0; i < barRCPtr->GetEntryCount(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_FALSE(barRCPtr->GetEntry(i)->IsNotFocusable(true)) << "fixed and created entries alike";
    }
    ASSERT_EQ(barRCPtr->AddEntry(QSW("Added")), QS_S_OK);
    EXPECT_FALSE(barRCPtr->GetEntry(2)->IsNotFocusable(true));
}

TEST_F(MainMenuTest, WithoutAComboMenuTemplateNoEntryIsMade)
{
    const std::vector<std::pair<std::string, std::string>> texts = {{"CONTEXT_MENU.0.NID_OPEN", "Open"},
                                                                     {"MENU_LABEL.0", "File"}};
    struct Case {
        const char* name;
        std::vector<ChildSpec> children;
    };
    const Case kCases[] = {
        {"no children", {}},
        {"a button named as the template", {{QSW("Framework.Button"), LMainMenu::kTemplateName, 0}}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        const RCPtr<LControlDescriptor> descriptorRCPtr = BarDescriptor(c.children, texts);
        RCPtr<LMainMenu> barRCPtr = RCPtr<LMainMenu>::Downcast(Make(descriptorRCPtr));
        ASSERT_TRUE(barRCPtr);
        const uint32_t children = barRCPtr->GetChildCount();
        EXPECT_EQ(barRCPtr->GetEntryCount(), 0u);
        EXPECT_EQ(barRCPtr->AddEntry(WString(QSW("More"))), QS_E_FAIL);
        EXPECT_EQ(barRCPtr->InsertMenuAt(0, WString(QSW("More")), WString(QSW("More")), OneItemMenu("M", "NID_M")),
                  QS_E_FAIL);
        // A skin change names the button as the template: it still makes no entry.
        barRCPtr->ApplyDescriptor(descriptorRCPtr);
        EXPECT_EQ(barRCPtr->AddEntry(WString(QSW("More"))), QS_E_FAIL);
        EXPECT_EQ(barRCPtr->GetEntryCount(), 0u);
        EXPECT_EQ(barRCPtr->GetChildCount(), children);
        barRCPtr->Destroy();
    }
}

// Item states come from the delegate's control; without a delegate the descriptor's
// states stand; a delegate whose control is gone fails.
TEST_F(MainMenuTest, ItemStatesComeFromTheDelegate)
{
    RCPtr<LMainMenu> barRCPtr = MakeBar({{kComboMenu, QSW("Edit"), 0}}, {});
    ASSERT_TRUE(barRCPtr);
    RCPtr<LMenuDescriptor> menuRCPtr(new LMenuDescriptor);
    menuRCPtr->AddItem(0, WString(QSW("Cut")), WString(QSW("NID_CUT")), true, false);
    menuRCPtr->AddItem(1, WString(QSW("Bold")), WString(QSW("NID_BOLD")), true, false);
    ASSERT_EQ(barRCPtr->SetMenuDescriptor(0, menuRCPtr), QS_S_OK);
    const RCPtr<LPopupMenu> popupRCPtr = barRCPtr->GetEntry(0)->GetPopupMenuChild();
    ASSERT_TRUE(popupRCPtr);
    auto states = [&]() {
        const RCPtr<LMenuDescriptor>& shownRCPtr = popupRCPtr->GetMenuDescriptor();
        return std::vector<bool>{shownRCPtr->GetItem(0)->IsEnabled(), shownRCPtr->GetItem(1)->IsChecked()};
    };

    MenuItemInfo info;
    EXPECT_EQ(barRCPtr->UpdateMenuItem(menuRCPtr, 0, WString(QSW("NID_CUT")), info), QS_S_FALSE);
    popupRCPtr->UpdateItemStates();
    EXPECT_EQ(states(), (std::vector<bool>{true, false})) << "no delegate: as the descriptor has them";

    RCPtr<StateControl> stateRCPtr(new StateControl(nullptr, WString(QSW("editor"))));
    EXPECT_EQ(barRCPtr->SetMenuItemUpdater(stateRCPtr->GetMenuItemUpdater()), QS_S_OK);
    EXPECT_EQ(barRCPtr->SetMenuItemUpdater(stateRCPtr->GetMenuItemUpdater()), QS_S_FALSE);
    popupRCPtr->UpdateItemStates();
    EXPECT_EQ(states(), (std::vector<bool>{false, true}));
    EXPECT_EQ(stateRCPtr->questions, 2);

    const RCPtr<LMenuItemUpdater> updaterRCPtr = stateRCPtr->GetMenuItemUpdater();
    stateRCPtr = nullptr;
    EXPECT_FALSE(updaterRCPtr->GetControl());
    EXPECT_EQ(barRCPtr->UpdateMenuItem(menuRCPtr, 0, WString(QSW("NID_CUT")), info), QS_E_FAIL);
    barRCPtr->Destroy();
}

// A command chosen in a bar's popup is posted into the window's queue: it reaches the
// window's distributor once, on the next idle pass, and the control that had the focus
// before the bar took it has it back.
TEST_F(MainMenuTest, ChosenCommandsArriveOnTheNextIdlePassWithTheFocusBack)
{
    RCPtr<LControl> buttonsRCPtr = mScene.Create(QSW("buttons"));
    RCPtr<LMainMenu> barRCPtr = MakeBar({{kComboMenu, QSW("fixed"), 0}, {kComboMenu, LMainMenu::kTemplateName, 100}},
                                        {{"CONTEXT_MENU.0.NID_OPEN", "Open"},
                                         {"CONTEXT_MENU.1.NID_SAVE", "Save"},
                                         {"MENU_LABEL.0", "File"}});
    ASSERT_TRUE(buttonsRCPtr && barRCPtr);
    ASSERT_EQ(barRCPtr->GetEntryCount(), 2u);
    const RCPtr<LControl> pushRCPtr = mScene.Find(buttonsRCPtr, "push");
    ASSERT_TRUE(pushRCPtr);
    pushRCPtr->SetFocus(true);
    ASSERT_TRUE(pushRCPtr->GetConditionFlags().hasFocus);

    const RCPtr<LRootWindow> windowRCPtr = mScene.Window().rootRCPtr;
    auto recorderRCPtr = TestSupport::NotificationRecorder::Create();
    ASSERT_TRUE(recorderRCPtr->Listen(windowRCPtr, {QSW("NID_OPEN"), QSW("NID_SAVE")}));

    // Both the fixed and the created entry post into the queue.
    for (uint32_t entry = 0; entry < 2; ++entry) {
        SCOPED_TRACE(entry);
        recorderRCPtr->Clear();
        if (entry == 0)
            barRCPtr->SetMenuDescriptor(0, barRCPtr->GetMenuDescriptor(1));
        const RCPtr<LPopupMenu> popupRCPtr = barRCPtr->GetEntry(entry)->GetPopupMenuChild();
        ASSERT_TRUE(popupRCPtr);
        EXPECT_EQ(popupRCPtr->GetMenuTarget().Get(), windowRCPtr->GetPostingReceiver().Get());
        popupRCPtr->SetVisible(true);
        popupRCPtr->SetFocus(true);
        mScene.Settle();
        ASSERT_TRUE(popupRCPtr->GetConditionFlags().hasFocus);
        EXPECT_EQ(barRCPtr->GetSavedFocusControl().Get(), pushRCPtr.Get());

        mScene.Play({Input::KeyDown(VirtualKey::kDown), Input::KeyUp(VirtualKey::kDown),
                     Input::KeyDown(VirtualKey::kDown), Input::KeyUp(VirtualKey::kDown),
                     Input::KeyDown(VirtualKey::kReturn), Input::KeyUp(VirtualKey::kReturn)});
        EXPECT_TRUE(recorderRCPtr->Ids().empty()) << "nothing before the idle pass";
        EXPECT_TRUE(pushRCPtr->GetConditionFlags().hasFocus) << "the focus is back";
        EXPECT_FALSE(popupRCPtr->IsVisible(false));
        EXPECT_EQ(popupRCPtr->GetParent().Get(), barRCPtr->GetEntry(entry).Get()) << "only hidden";

        mScene.IdlePass(16);
        EXPECT_EQ(recorderRCPtr->Ids(), (std::vector<std::string>{"NID_SAVE"}));
        mScene.IdlePass(16);
        EXPECT_EQ(recorderRCPtr->Ids().size(), 1u) << "delivered once";
        EXPECT_EQ(popupRCPtr->GetParent().Get(), barRCPtr->GetEntry(entry).Get()) << "still there";
    }
    // Edit commands of the menu go to where the user was working when that control
    // takes them; else to the bar's parent's target.
    EXPECT_EQ(barRCPtr->GetEditTarget().Get(), mScene.Root()->GetEditTarget().Get()) << "a button takes none";
    const RCPtr<LControl> textBoxRCPtr = mScene.Create(QSW("textBox"));
    ASSERT_TRUE(textBoxRCPtr);
    textBoxRCPtr->SetFocus(true);
    const RCPtr<LPopupMenu> popupRCPtr = barRCPtr->GetEntry(0)->GetPopupMenuChild();
    ASSERT_TRUE(popupRCPtr);
    popupRCPtr->SetVisible(true);
    popupRCPtr->SetFocus(true);
    EXPECT_EQ(barRCPtr->GetSavedFocusControl().Get(), textBoxRCPtr.Get());
    EXPECT_EQ(barRCPtr->GetEditTarget().Get(), textBoxRCPtr.Get());
    barRCPtr->Destroy();
}

} // namespace MainMenuTests
