// The framework's start-up: every framework control class creatable by its skin class
// name, the list of the framework's own class names, the application-wide hot keys,
// the clipboard and the remembered skin, and what stays when a step throws.
#include <gtest/gtest.h>

#include <string>
#include <typeindex>
#include <typeinfo>
#include <vector>

#include "QSFramework/Application/Clipboard.h"
#include "QSFramework/Application/FrameworkApp.h"
#include "QSFramework/Application/GlobalHotKeyManager.h"
#include "QSFramework/ControlBase/ApplicationDescriptor.h"
#include "QSFramework/ControlBase/ControlFactory.h"
#include "QSFramework/ControlBase/RootWindow.h"
#include "QSFramework/ControlBase/SkinDescriptor.h"
#include "QSFramework/ControlBase/StringTable.h"
#include "QSFramework/Controls/Button.h"
#include "QSFramework/Controls/CheckedComboBox.h"
#include "QSFramework/Controls/CheckedListBox.h"
#include "QSFramework/Controls/CheckedListBoxItem.h"
#include "QSFramework/Controls/Label.h"
#include "QSFramework/Controls/ListBox.h"
#include "QSFramework/Controls/ListBoxItem.h"
#include "QSFramework/Controls/MultiColumnListBox.h"
#include "QSFramework/Controls/Panel.h"
#include "QSFramework/Controls/Splitter.h"
#include "QSFramework/ObjectBase/Exception.h"
#include "QSFramework/SkinEditor/AppSkinsPanel.h"
#include "QSFramework/SkinEditor/ColorizerEditPanel.h"
#include "tests/Support/SkinBuilder.h"
#include "tests/Support/TestText.h"

namespace QS {
namespace StartupRegistrationTests {

using TestSupport::Utf8;

// An application whose remembered skin the test sets and whose skin step records what
// it was asked, or throws as a skin step that cannot finish does.
class LStartupProbeApp : public LFrameworkApp {
public:
    LStartupProbeApp(const RCPtr<LControlFactory>& factoryRCPtr, const RCPtr<LStringTable>& tableRCPtr)
        : LFrameworkApp(factoryRCPtr, tableRCPtr, NString())
    {
    }

    // The start-up takes the remembered index from here, limits it and passes it to SetSkin, so
    // both ends of that step are in the test's hands.
    int32_t GetCurrentSkinIndex() const override { return remembered; }
    Result SetSkin(int32_t skinIndex) override
    {
        // Recorded before the throw, so a test can also see what a failing step was asked.
        skinsAsked.push_back(skinIndex);
        if (throwInSetSkin)
            QS_THROW(FailedResult, FormatResultCode(QS_E_FAIL));
        return QS_S_OK;
    }

    int32_t remembered = 0;
    bool throwInSetSkin = false;
    std::vector<int32_t> skinsAsked;
};

// A type of its own, which typeid can tell from LButton; the inherited constructors let
// LControl::Create<LOwnButton> build it.
class LOwnButton : public LControl {
public:
    using LControl::LControl;
};

class StartupRegistrationTest : public ::testing::Test {
protected:
    void TearDown() override { mAppRCPtr = nullptr; }

    // A factory with that many empty skins.
    static RCPtr<LControlFactory> MakeFactory(int32_t skinCount)
    {
        RCPtr<LControlFactory> factoryRCPtr = LControlFactory::Create(WString(QSW("Koldivant")));
        // With 0 skins the factory gets no application descriptor at all, rather than an empty
        // one; that is the state the "no skin at all" row tests.
        if (skinCount > 0) {
            RCPtrArray<LAppSkin> skins;
            for (int32_t i = 0; i < skinCount; ++i) {
                const WString name(std::to_string(i).c_str());
                skins.Add(LAppSkin::Create(AppSkinName(name), nullptr, nullptr, RCPtrArray<LControlDescriptor>()));
            }
            factoryRCPtr->SetApplicationDescriptor(LApplicationDescriptor::Create(WString(QSW("Koldivant")), skins));
            factoryRCPtr->SetCurrentSkinIndex(0);
        }
        return factoryRCPtr;
    }

    LStartupProbeApp& Make(const RCPtr<LControlFactory>& factoryRCPtr, const RCPtr<LStringTable>& tableRCPtr = nullptr)
    {
        // The fixture lets go of the old application before the new one is built; the assignment
        // below alone would have both alive for a moment. A reference from an earlier Make must
        // not be used after this.
        mAppRCPtr = nullptr;
        mAppRCPtr = RCPtr<LStartupProbeApp>(new LStartupProbeApp(factoryRCPtr, tableRCPtr));
        return *mAppRCPtr;
    }

    // A top-level control of the class, made by the factory as a skin would make it.
    RCPtr<LControl> CreateByClassName(const WChar* className)
    {
        RCPtr<LControl> controlRCPtr;
        // The empty root window pointer makes the control top-level. This needs an application
        // from Make whose start-up has run, since the framework's names are registered only then.
        mAppRCPtr->GetControlFactory()->CreateControl(
            controlRCPtr, TestSupport::ControlSpec(className, QSW("control")).Build(), RCPtr<LRootWindow>());
        return controlRCPtr;
    }

    RCPtr<LStartupProbeApp> mAppRCPtr;
};

// The rows whose class is not the one the name suggests, and the names whose odd
// spellings skins rely on.
TEST_F(StartupRegistrationTest, SkinClassNamesCreateTheirRowsClasses)
{
    LStartupProbeApp& app = Make(MakeFactory(1));
    ASSERT_EQ(app.RunApplicationStartup(), QS_S_OK);
    struct Case {
        const WChar* className;
        std::type_index type;
    };
    // Several names share a class: the overlay button and the three editable items all make
    // LListBoxItem, while the scroll channel, the slider bounds and the drop-down panel make a
    // plain LPanel. The names with icons give the checked variants. "Diaplog", "Colorizor" and
    // "Gardient" are spelled as registered, so correcting one in the registration alone would fail
    // its row.
    const Case kCases[] = {
        {QSW("Framework.Button"), typeid(LButton)},
        {QSW("Framework.OverlayButton"), typeid(LListBoxItem)},
        {QSW("Framework.EditableListBoxItem"), typeid(LListBoxItem)},
        {QSW("Framework.TextBoxEditableListBoxItem"), typeid(LListBoxItem)},
        {QSW("Framework.ComboBoxEditableListBoxItem"), typeid(LListBoxItem)},
        {QSW("Framework.ScrollChannel"), typeid(LPanel)},
        {QSW("Framework.CenteredSliderBounds"), typeid(LPanel)},
        {QSW("Framework.ComboSlider.DropDownPanel"), typeid(LPanel)},
        {QSW("Framework.ListBoxWithIcons"), typeid(LCheckedListBox)},
        {QSW("Framework.ListBoxItemWithIcons"), typeid(LCheckedListBoxItem)},
        {QSW("Framework.ComboBoxWithIcons"), typeid(LCheckedComboBox)},
        {QSW("Framework.listboxNoScroll"), typeid(LListBox)},
        {QSW("Framework.listbox2ColumnSortable"), typeid(LMultiColumnListBox)},
        {QSW("Framework.listboxNoScrollEditable"), typeid(LListBox)},
        {QSW("Framework.DiaplogAppSkinEditor.SkinsPanel"), typeid(LAppSkinsPanel)},
        {QSW("Framework.ColorizorPanel"), typeid(LColorizerEditPanel)},
        {QSW("Framework.ControlEditorDialog.ColorizorEditorPanel.GardientEditPanel"), typeid(LPanel)},
        {QSW("Framework.SplitterH"), typeid(LSplitterH)},
        {QSW("Framework.SplitterV"), typeid(LSplitterV)},
        {QSW("Framework.Label"), typeid(LLabel)},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(Utf8(WString(c.className)));
        RCPtr<LControl> controlRCPtr = CreateByClassName(c.className);
        // This has to end the test on a null pointer, because the lines below dereference it.
        ASSERT_TRUE(controlRCPtr);
        // typeid of the dereferenced control gives the class actually made, so a class derived
        // from the expected one fails too.
        EXPECT_EQ(std::type_index(typeid(*controlRCPtr)), c.type);
        EXPECT_TRUE(controlRCPtr->IsInitialized());
        EXPECT_EQ(Utf8(controlRCPtr->GetName()), "control");
    }

    // Names match exactly: the usual spelling of an odd one is not registered.
    for (const WChar* unknown : {QSW("Framework.ListBoxNoScroll"), QSW("Framework.ColorizerPanel"), QSW("framework.button")}) {
        SCOPED_TRACE(Utf8(WString(unknown)));
        LControlFactory::CreateFunction create = nullptr;
        // An unknown name throws rather than returning an error code, and "framework.button" shows
        // that upper and lower case count.
        EXPECT_THROW(app.GetControlFactory()->GetControlCreateFunction(WString(unknown), create), std::exception);
    }
}

TEST_F(StartupRegistrationTest, EveryNameTheShippedDocumentUsesIsRegistered)
{
    LStartupProbeApp& app = Make(MakeFactory(1));
    ASSERT_EQ(app.RunApplicationStartup(), QS_S_OK);
    // Only the look-up is tested here and no control is made: the result 0 has to come together
    // with a function that is not null.
    for (const WChar* name : {QSW("Framework.Label"), QSW("Framework.Button"), QSW("Framework.ScrollBar"),
                              QSW("Framework.Slider"), QSW("Framework.PopupMenu"), QSW("Framework.ComboBox"),
                              QSW("Framework.ScrollChannel"), QSW("Framework.Panel"), QSW("Framework.MenuItem"),
                              QSW("Framework.ListBoxItem"), QSW("Framework.ListBox")}) {
        SCOPED_TRACE(Utf8(WString(name)));
        LControlFactory::CreateFunction create = nullptr;
        EXPECT_EQ(app.GetControlFactory()->GetControlCreateFunction(WString(name), create), 0);
        EXPECT_NE(create, nullptr);
    }
}

TEST_F(StartupRegistrationTest, FrameworkClassNamesInRegistrationOrder)
{
    LStartupProbeApp& app = Make(MakeFactory(1));
    EXPECT_EQ(app.GetFrameworkClassNames().GetCount(), 0u) << "filled only by the start-up";
    ASSERT_EQ(app.RunApplicationStartup(), QS_S_OK);
    // These are C++ class names, not the "Framework." names that skins use, and LListBoxItem
    // stands here once though several skin names create it. The lists are compared element by
    // element, so a class added to the start-up needs its name at the same place here, and the
    // count of 38 in the last test has to follow.
    const std::vector<std::string> expected = {
        "LButton",          "LListBox",          "LListBoxItem",        "LCheckedListBox",   "LCheckedListBoxItem",
        "LMultiColumnListBox", "LScrollbar",     "LPanel",              "LComboBox",         "LComboView",
        "LCheckedComboBox", "LComboSlider",      "LSlider",             "LCenteredSlider",   "LKnob",
        "LTabControl",      "LLabel",            "LTextBox",            "LNumericUpDown",    "LToolTip",
        "LPopupMenu",       "LMenuListBoxItem",  "LComboMenu",          "LMainMenu",         "LFileDropper",
        "LStatusBar",       "LSplitterH",        "LSplitterV",          "LLevelMeter",       "LProgressBar",
        "LTreeView",        "LTreeViewItem",     "LDropper",            "LScrollView",       "LDialog",
        "LRadioButtonPanel", "LGraph",           "LMultiStateButton",
    };
    std::vector<std::string> names;
    for (uint32_t i = 0; i < app.GetFrameworkClassNames().GetCount(); ++i)
        names.push_back(Utf8(app.GetFrameworkClassNames()[i]));
    EXPECT_EQ(names, expected);
}

// A name registered before the start-up keeps its function; the start-up still succeeds
// and still lists the framework class.
TEST_F(StartupRegistrationTest, AnEarlierRegistrationOfANameStays)
{
    RCPtr<LControlFactory> factoryRCPtr = MakeFactory(1);
    // Has to come before RunApplicationStartup, which then finds the name taken and leaves it.
    factoryRCPtr->RegisterControlClass(WString(QSW("Framework.Button")), &LControl::Create<LOwnButton>);
    LStartupProbeApp& app = Make(factoryRCPtr);
    ASSERT_EQ(app.RunApplicationStartup(), QS_S_OK);
    RCPtr<LControl> controlRCPtr = CreateByClassName(QSW("Framework.Button"));
    ASSERT_TRUE(controlRCPtr);
    // The factory uses the earlier function, yet the list below still begins with "LButton": the
    // list does not tell which function a name has.
    EXPECT_EQ(std::type_index(typeid(*controlRCPtr)), std::type_index(typeid(LOwnButton)));
    ASSERT_GT(app.GetFrameworkClassNames().GetCount(), 0u);
    EXPECT_EQ(Utf8(app.GetFrameworkClassNames()[0]), "LButton");
}

// The smaller of the remembered skin and the last one; a negative index goes through.
TEST_F(StartupRegistrationTest, TheRememberedSkinWithinTheSkinsThereAre)
{
    struct Case {
        const char* what;
        int32_t skinCount;
        int32_t remembered;
        int32_t asked;
    };
    // The index asked for is min(remembered, skins - 1): 5 with three skins gives min(5, 2) = 2,
    // and 0 with no skins gives min(0, -1) = -1, which is still passed to SetSkin. Nothing limits
    // it from below, so -4 stays -4.
    const Case kCases[] = {
        {"beyond the last", 3, 5, 2},
        {"within", 3, 1, 1},
        {"the last", 3, 2, 2},
        {"no skin at all", 0, 0, -1},
        {"negative", 3, -4, -4},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        // A fresh application for each case, so skinsAsked starts empty and the comparison also
        // shows that SetSkin was called exactly once.
        LStartupProbeApp& app = Make(MakeFactory(c.skinCount));
        app.remembered = c.remembered;
        EXPECT_EQ(app.RunApplicationStartup(), QS_S_OK);
        EXPECT_EQ(app.skinsAsked, std::vector<int32_t>{c.asked});
    }
}

// Entries bind only when their id begins with the prefix and a dot; the notification
// id is what follows the last dot.
TEST_F(StartupRegistrationTest, ApplicationWideHotKeysFromTheStringTable)
{
    // "GHK.Menu.NID_VIEW_REFRESH_REQ" begins with "GHK." and binds the part after its last dot,
    // NID_VIEW_REFRESH_REQ. "Menu.GHK.NID_FILE_SAVE_REQ" has the prefix in the wrong place and
    // "GHKNID_FILE_OPEN_REQ" lacks the dot, so neither binds.
    LStringTable::EntryMap entries;
    entries[WString(QSW("GHK.NID_EDIT_UNDO_REQ"))].texts[LStringTable::kEnglishLocale] = QSW("Ctrl+Z");
    entries[WString(QSW("GHK.Menu.NID_VIEW_REFRESH_REQ"))].texts[LStringTable::kEnglishLocale] = QSW("VKEY_F5");
    entries[WString(QSW("Menu.GHK.NID_FILE_SAVE_REQ"))].texts[LStringTable::kEnglishLocale] = QSW("Ctrl+S");
    entries[WString(QSW("GHKNID_FILE_OPEN_REQ"))].texts[LStringTable::kEnglishLocale] = QSW("Ctrl+O");
    LStartupProbeApp& app = Make(MakeFactory(1), LStringTable::Create(entries));
    ASSERT_EQ(app.RunApplicationStartup(), QS_S_OK);
    const KeyBindingMap& map = app.GetHotKeyManager()->GetKeyBindingMap();
    EXPECT_TRUE(map.IsBound(QSW("NID_EDIT_UNDO_REQ")));
    EXPECT_TRUE(map.IsBound(QSW("NID_VIEW_REFRESH_REQ")));
    EXPECT_FALSE(map.IsBound(QSW("NID_FILE_SAVE_REQ")));
    EXPECT_FALSE(map.IsBound(QSW("NID_FILE_OPEN_REQ")));
    // The other direction: the key leads back to the notification id, without the prefix it had in
    // the table.
    EXPECT_EQ(WString(map.FindIdForKey(KeyCode::Parse(WString(QSW("Ctrl+Z"))))), WString(QSW("NID_EDIT_UNDO_REQ")));
}

TEST_F(StartupRegistrationTest, WithoutAStringTableThereAreNoApplicationWideKeys)
{
    LStartupProbeApp& app = Make(MakeFactory(1));
    // A null table is no error: no keys are bound, and the start-up still succeeds with its
    // clipboard initialized.
    EXPECT_EQ(app.RunApplicationStartup(), QS_S_OK);
    EXPECT_TRUE(app.GetHotKeyManager()->GetKeyBindingMap().IsEmpty());
    EXPECT_TRUE(app.GetClipboard()->IsInitialized());
}

// A skin step that throws fails the start-up, and everything before it stays.
TEST_F(StartupRegistrationTest, AThrowingSkinStepFailsTheStartUpAndKeepsWhatWasDone)
{
    LStringTable::EntryMap entries;
    entries[WString(QSW("GHK.NID_EDIT_UNDO_REQ"))].texts[LStringTable::kEnglishLocale] = QSW("Ctrl+Z");
    // Two skins, so that the remembered index 1 is the last one and reaches SetSkin unchanged.
    LStartupProbeApp& app = Make(MakeFactory(2), LStringTable::Create(entries));
    app.throwInSetSkin = true;
    app.remembered = 1;
    // RunApplicationStartup turns the exception into its result: what SetSkin throws comes back as
    // QS_E_FAIL instead of leaving the call.
    EXPECT_EQ(app.RunApplicationStartup(), QS_E_FAIL);
    EXPECT_EQ(app.skinsAsked, std::vector<int32_t>{1});
    // The checks from here on rely on the skin step coming after the registrations, the hot keys
    // and the clipboard; a step moved behind it would not have run when it throws. 38 is the
    // length of the list in FrameworkClassNamesInRegistrationOrder.
    EXPECT_EQ(app.GetFrameworkClassNames().GetCount(), 38u);
    LControlFactory::CreateFunction create = nullptr;
    EXPECT_EQ(app.GetControlFactory()->GetControlCreateFunction(WString(QSW("Framework.Skinning.DialogRenameSkin")), create),
              0);
    EXPECT_TRUE(app.GetHotKeyManager()->GetKeyBindingMap().IsBound(QSW("NID_EDIT_UNDO_REQ")));
    EXPECT_TRUE(app.GetClipboard()->IsInitialized());
}

} // namespace StartupRegistrationTests
} // namespace QS
