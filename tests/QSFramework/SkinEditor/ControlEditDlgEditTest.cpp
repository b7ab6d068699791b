// The control edit dialog at work on the editor test application: edits that reach a
// live control at once, the title, the announcement to the other dialogs, the reloads,
// the save question when the last dialog closes, and the commands of its skin and look
// controls.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "QSFramework/Application/WindowOSServices.h"
#include "QSFramework/ControlBase/ApplicationDescriptor.h"
#include "QSFramework/ControlBase/ControlDescriptor.h"
#include "QSFramework/ControlBase/LayoutDescriptor.h"
#include "QSFramework/ControlBase/LookDescriptor.h"
#include "QSFramework/ControlBase/SkinDescriptor.h"
#include "QSFramework/ControlBase/StringTable.h"
#include "QSFramework/Controls/Button.h"
#include "QSFramework/Controls/ComboBox.h"
#include "QSFramework/Controls/Dialog.h"
#include "QSFramework/Controls/ListBox.h"
#include "QSFramework/Controls/MultiColumnListBox.h"
#include "QSFramework/Controls/TabControl.h"
#include "QSFramework/Controls/TextBox.h"
#include "QSFramework/Notification/NotificationCenter.h"
#include "QSFramework/SkinEditor/ControlEditDlg.h"
#include "QSFramework/SkinEditor/SkinEditorSkin.h"
#include "QSFramework/Utilities/Graphics/Font.h"
#include "QSFramework/Utilities/Graphics/Region.h"
#include "tests/Support/EditorKit.h"
#include "tests/Support/MemoryWindowSystem.h"
#include "tests/Support/NotificationRecorder.h"
#include "tests/Support/RecordingRenderer.h"

namespace QS {
namespace ControlEditDlgEditTests {

using TestSupport::EditorKit;
using TestSupport::NotificationRecorder;

// A narrow string, because the recorder returns its ids as std::string. It has to spell the same
// id as the wide literal in ListenForAnnouncements.
constexpr const char* kDescriptorUpdated = "NID_CONTROL_EDIT_DLG_DESCRIPTOR_UPDATED";

// Where the dialog's children sit in its layout.
constexpr const char16_t* kClip = u"tabControl/layout/appearance/buttonClipToParent";
// Holds a relative and an absolute part below it. The window test also compares this pointer
// itself to tell the horizontal edit from the vertical one.
constexpr const char16_t* kXPosition = u"tabControl/layout/xPosition";
constexpr const char16_t* kFont = u"tabControl/layout/font";
// The page at index 0 of the look tabs; the override page is index 1.
constexpr const char16_t* kOriginalLook = u"tabControl/looklist/tabControl/originalLook";
constexpr const char16_t* kLookTabs = u"tabControl/looklist/tabControl";
constexpr const char16_t* kSkinCombo = u"tabControl/looklist/comboTextBoxSkin";
constexpr const char16_t* kSuffixCombo = u"tabControl/looklist/comboBoxShowActiveSuffixes";
constexpr const char16_t* kExternalFile = u"tabControl/looklist/buttonIsExternalFile";
constexpr const char16_t* kRenameSkin = u"tabControl/looklist/buttonRenameSkin";
constexpr const char16_t* kLookPanel = u"tabControl/looklist/panelAddRemoveSelectLook";
constexpr const char16_t* kLookCount = u"tabControl/looklist/panelAddRemoveSelectLook/labelNumLooks";
constexpr const char16_t* kSlotCombo = u"tabControl/looklist/panelAddRemoveSelectLook/comboBoxSelectedLook";
constexpr const char16_t* kLookNameCombo = u"tabControl/looklist/panelAddRemoveSelectLook/comboBoxLookName";
constexpr const char16_t* kEditLookList = u"tabControl/looklist/panelAddRemoveSelectLook/buttonEditLookList";
constexpr const char16_t* kLookHeader = u"tabControl/looklist/panelAddRemoveSelectLook/labelEditLookListHeader";
constexpr const char16_t* kClassBox = u"tabControl/class/textBoxClassName";
constexpr const char16_t* kRenameClass = u"tabControl/class/renameClassButton";
// Sends the same value-change notification as the string-table panel on this page, so the dialog
// can tell the two only by the sender.
constexpr const char16_t* kChildrenPanel = u"tabControl/class/panelViewChildren";
constexpr const char16_t* kStringsPanel = u"tabControl/class/strings";
// Relative to a look panel and not to the dialog, so that the same path serves below the base look
// and below the overrides.
constexpr const char16_t* kHexBox =
    u"panelTextDescriptor/panelEditTextDescriptor/colorSelectorPanelFontPartColorizor/hexPanel/textBox";

std::u16string Text(const WString& text) { return std::u16string(text.GetString()); }

// A null combo box, or one without a list box, gives an empty list. An item without an object
// still adds an empty text, which keeps the positions here equal to the combo box's own indices.
std::vector<std::u16string> Items(const RCPtr<LComboBox>& comboRCPtr)
{
    std::vector<std::u16string> items;
    const RCPtr<LListBox> listRCPtr = comboRCPtr ? comboRCPtr->GetListBox() : RCPtr<LListBox>();
    for (uint32_t index = 0; listRCPtr && index < listRCPtr->GetItemCount(); ++index) {
        const RCPtr<LTaggableObject> itemRCPtr = comboRCPtr->GetItemObjectAt(index);
        items.push_back(itemRCPtr ? Text(itemRCPtr->ToString()) : u"");
    }
    return items;
}

// The skin names of the class that the application under edit uses; the editor's own
// skin uses the framework's classes too, under names of its own ("Skinning. ...").
std::vector<std::u16string> ApplicationsOnly(const std::vector<std::u16string>& names)
{
    std::vector<std::u16string> out;
    // With position 0, rfind looks at the start of the name only, so a name that has "Skinning."
    // further in is kept.
    for (const std::u16string& name : names)
        if (name.rfind(u"Skinning.", 0) != 0)
            out.push_back(name);
    return out;
}

// The names keep the order in which the lookup returns them, and the tests compare whole lists, so
// that order is part of what they expect.
std::vector<std::u16string> SkinNamesOf(const char16_t* className)
{
    StringArrayT<WChar, char> names;
    LSkinDescriptor::GetNamesForClass(WString(className), names);
    std::vector<std::u16string> out;
    for (uint32_t index = 0; index < names.GetCount(); ++index)
        out.push_back(Text(names[index]));
    return ApplicationsOnly(out);
}

// The open dialogs, their pending edits and the notification centre are reached through free
// functions and not through the fixture, so a test has to clear them before the next one starts.
class ControlEditDlgEditTest : public ::testing::Test {
public:
    // The order matters: the edits are declared saved first, so that closing the last dialog
    // raises no message box that nobody answers; then the queued work runs while the kit still
    // stands, and the kit finishes last.
    void TearDown() override
    {
        // Saved edits close without a question, and leave nothing pending for the next test.
        if (GetControlEditDialogCount() > 0)
            ForgetEdits();
        CloseAllControlEditDialogs();
        kit.Pump();
        kit.Finish();
    }

    RCPtr<LControl> Main() { return kit.MainRootWindow()->GetRootControl(); }
    // The path starts below the main control, so "header" is its direct child and
    // "toolbar/buttonPlay" a grandchild.
    RCPtr<LControl> Live(std::u16string_view path) { return kit.Find(Main(), path); }

    // The skins' descriptor of a top-level control, or of a child at a path below it.
    RCPtr<LControlDescriptor> SkinDescriptor(uint32_t appSkin, uint32_t topLevel, std::vector<const char16_t*> names = {})
    {
        // Asked from the factory on each call, so a call after an edit shows what the skins hold
        // by then.
        const RCPtr<LApplicationDescriptor>& applicationRCPtr = kit.Factory()->GetApplicationDescriptor();
        // Neither index is checked, so both must exist. In skin 0 the tests find the main panel at
        // index 0 and the side panel at index 1.
        RCPtr<LControlDescriptor> descriptorRCPtr = applicationRCPtr->GetSkins()[appSkin]->GetDescriptors()[topLevel];
        for (const char16_t* name : names) {
            // The children belong to the control skin and not to the descriptor, so the way down
            // leads through the skin at each level.
            const LSkinDescriptor& skin = *descriptorRCPtr->GetControlSkin();
            const int32_t index = skin.FindChild(WString(name));
            // A name that is not among the children ends the walk with null, not with the last
            // descriptor found.
            if (index < 0)
                return nullptr;
            descriptorRCPtr = skin.GetChildren()[static_cast<uint32_t>(index)];
        }
        return descriptorRCPtr;
    }

    // A failed opening is noted by the EXPECT and still returns null, so callers assert on the
    // result before they use it. The pump lets the work queued by the opening run first.
    RCPtr<LControlEditDlg> OpenFor(const RCPtr<LControl>& liveRCPtr)
    {
        RCPtr<LControlEditDlg> dialogRCPtr = OpenControlEditDialogForControl(liveRCPtr);
        EXPECT_TRUE(dialogRCPtr);
        kit.Pump();
        return dialogRCPtr;
    }

    // Opens the dialog without a live control. The path names the ancestors from the application
    // skin inwards and leaves out the control itself: the caption in the side panel's group has
    // Main, sidePanel, group, and a top-level control has Main alone.
    RCPtr<LControlEditDlg> OpenForDescriptor(const RCPtr<LControlDescriptor>& descriptorRCPtr,
                                             std::vector<const char16_t*> path)
    {
        StringArrayT<WChar, char> ancestors;
        for (const char16_t* name : path)
            ancestors.Add(WString(name));
        RCPtr<LControlEditDlg> dialogRCPtr = OpenControlEditDialogForDescriptor(descriptorRCPtr, ancestors);
        EXPECT_TRUE(dialogRCPtr);
        kit.Pump();
        return dialogRCPtr;
    }

    // The path is looked up below the dialog itself, in the layout that the constants above
    // describe.
    template <class T>
    RCPtr<T> Child(const RCPtr<LControlEditDlg>& dialogRCPtr, std::u16string_view path)
    {
        return kit.FindAs<T>(RCPtr<LControl>(dialogRCPtr.Get()), path);
    }

    // The main tab control's page (and the look tab control's, when given) comes to the
    // front, so its controls can be clicked.
    void ShowPage(const RCPtr<LControlEditDlg>& dialogRCPtr, const char16_t* page, int32_t lookTab = -1)
    {
        Child<LTabControl>(dialogRCPtr, u"tabControl")->SelectTab(WString(page));
        // The default of -1 leaves the look tabs as they are; 0 is the base look and 1 the
        // overrides.
        if (lookTab >= 0)
            Child<LTabControl>(dialogRCPtr, kLookTabs)->SelectTabAt(lookTab);
        kit.Pump();
    }

    // Reads the title from the in-memory window system, so it is what the window really shows and
    // not the dialog's own label text. Without a window it is empty.
    std::u16string WindowTitle(const RCPtr<LControlEditDlg>& dialogRCPtr)
    {
        const RCPtr<LRootWindow> windowRCPtr = dialogRCPtr->GetRootWindow();
        IWindowOSServices* services = windowRCPtr ? windowRCPtr->GetWindowServices() : nullptr;
        return services != nullptr ? kit.System().GetTitle(services->GetWindowHandle()) : std::u16string();
    }

    // The export's announcement, as the application editor sends it after writing.
    void ForgetEdits()
    {
        // Distribute delivers at once and does not queue, so the edits count as saved when this
        // returns, although nothing has been exported.
        GetApplicationNotificationCenter()->Distribute(LNotification::Create(QSW("NID_APP_EDITS_EXPORTED")));
    }

    // Listens to the application centre for the dialogs' announcement.
    RCPtr<NotificationRecorder> ListenForAnnouncements()
    {
        // The recorder hears only what is sent after this call, so a test creates it after the
        // preparing steps and before the edit it wants to count.
        RCPtr<NotificationRecorder> recorderRCPtr = NotificationRecorder::Create();
        EXPECT_TRUE(recorderRCPtr->Listen(NotificationDistributorRCPtr(GetApplicationNotificationCenter().Get()),
                                          {QSW("NID_CONTROL_EDIT_DLG_DESCRIPTOR_UPDATED")}));
        return recorderRCPtr;
    }

    // The colours the control's label text is drawn in.
    static std::vector<std::string> TextColours(const RCPtr<LControl>& controlRCPtr)
    {
        // The control is drawn into a renderer that records its calls, so the check sees the
        // colour that reaches the text drawing and not just the one in the descriptor.
        RCPtr<TestSupport::LRecordingRenderer> rendererRCPtr(new TestSupport::LRecordingRenderer);
        auto contextRCPtr = rendererRCPtr->MakeContext({0, 0, 2000, 2000});
        rendererRCPtr->RenderStart(contextRCPtr);
        LRegion dirty;
        // The dirty region fills the whole context, so no text is skipped for lying outside it.
        dirty.AddRect(0, 0, 2000, 2000);
        RCPtrArray<LControl> deferred;
        controlRCPtr->DrawChildren(*rendererRCPtr, dirty, deferred, false);
        rendererRCPtr->RenderFinish(contextRCPtr);
        std::vector<std::string> colours;
        // The colour is the last argument of the recorded call: the eight characters after the
        // last comma are its hex digits, as in "ffe03030".
        for (const std::string& call : rendererRCPtr->CallTexts({"DrawText"}))
            colours.push_back(call.substr(call.rfind(',') + 1, 8));
        return colours;
    }

    // Public like the helpers, because the functions in the case tables are no members and drive
    // the kit from outside. The test framework builds a fixture, and so a kit, for each test.
    EditorKit kit;
};

// --- Editing a live control --------------------------------------------------------------

struct LiveEditCase {
    // Also the source of the generated test's name, so the names must still differ once all but
    // letters and digits are removed.
    const char* name;
    // Brings the dialog where the edit starts; its own updates are not counted.
    std::function<void(ControlEditDlgEditTest&, const RCPtr<LControlEditDlg>&)> prepare;
    // Has to amount to one change of the descriptor, since exactly one announcement is expected.
    // Turning to a page is no change.
    std::function<void(ControlEditDlgEditTest&, const RCPtr<LControlEditDlg>&)> edit;
    // Gets the live header right after the edit and before the test pumps again, so it may rely
    // only on what the edit has done by itself.
    std::function<void(const RCPtr<LControl>&)> check;
};

// Each table entry runs as a test of its own with a new kit, so no case sees the edits of another.
class ControlEditDlgLiveEditTest : public ControlEditDlgEditTest,
                                   public ::testing::WithParamInterface<LiveEditCase> {};

// Each user edit of the header's dialog: the live header shows it at once, the skins
// hold it, the title counts the one descriptor that took it, and one announcement goes
// to the other dialogs.
TEST_P(ControlEditDlgLiveEditTest, TheEditReachesTheLiveControlAtOnceAndIsAnnouncedOnce)
{
    const LiveEditCase& c = GetParam();
    const RCPtr<LControl> headerRCPtr = Live(u"header");
    ASSERT_TRUE(headerRCPtr);
    const RCPtr<LControlEditDlg> dialogRCPtr = OpenFor(headerRCPtr);
    ASSERT_TRUE(dialogRCPtr);
    // The title gives the parent as class and skin name, then the control's class and its name. An
    // unedited descriptor has no count in front.
    EXPECT_EQ(WindowTitle(dialogRCPtr), u"Framework.Panel:Main : Framework.Label : header");
    if (c.prepare)
        c.prepare(*this, dialogRCPtr);
    kit.Pump();
    // Attached after the preparation and a pump, so announcements that the preparation caused are
    // delivered already and not counted.
    const RCPtr<NotificationRecorder> recorderRCPtr = ListenForAnnouncements();

    c.edit(*this, dialogRCPtr);

    c.check(headerRCPtr);
    // The number counts edited descriptors and not edits, so it is 1 even where the preparation
    // has already changed the same header.
    EXPECT_EQ(WindowTitle(dialogRCPtr), u"(*1) Framework.Panel:Main : Framework.Label : header");
    EXPECT_EQ(Text(dialogRCPtr->GetLabelText()), u"(*1) Framework.Panel:Main : Framework.Label : header");
    // The skins took the edit too: a new dialog would show it.
    EXPECT_TRUE(SkinDescriptor(0, 0, {u"header"})->IsEqual(dialogRCPtr->GetWorkingDescriptor().Get()));
    // The announcement is sent on idle, so the queue has to run before the ids are compared.
    kit.Pump();
    EXPECT_EQ(recorderRCPtr->Ids(), std::vector<std::string>{kDescriptorUpdated});
}

INSTANTIATE_TEST_SUITE_P(
    Edits, ControlEditDlgLiveEditTest,
    ::testing::Values(
        LiveEditCase{"the x position against a named sibling",
         [](ControlEditDlgEditTest& t, const RCPtr<LControlEditDlg>& d) {
             t.ShowPage(d, u"layout");
             // The relative size is set beforehand, so that choosing the sibling is the only edit
             // counted. At 1.0 the edge goes to the sibling's far end: 0 + 1.0 * 200 = 200.
             t.kit.SetUpDown(t.Child<LControl>(d, std::u16string(kXPosition) +
                                                      u"/relativeAbsolutePanel/numericUpDownRelativeSize"),
                             1.0);
         },
         [](ControlEditDlgEditTest& t, const RCPtr<LControlEditDlg>& d) {
             t.kit.PickItem(t.Child<LControl>(d, std::u16string(kXPosition) + u"/comboBoxPositionToControl"),
                            u"textName");
         },
         [](const RCPtr<LControl>& header) {
             // textName spans 0 to 200; the header's left edge sits at its far end.
             EXPECT_EQ(header->GetRect().x, 200.0);
             // The layout has to name the sibling too, because the same x could also come from an
             // absolute offset.
             EXPECT_EQ(header->GetLayout()->position[0].reference, PositionReference::Sibling);
             EXPECT_EQ(Text(header->GetLayout()->position[0].name), u"textName");
         }},
        LiveEditCase{"the clip button",
         nullptr,
         [](ControlEditDlgEditTest& t, const RCPtr<LControlEditDlg>& d) {
             t.ShowPage(d, u"layout");
             t.kit.Click(t.Child<LControl>(d, kClip));
         },
         [](const RCPtr<LControl>& header) {
             // Clipping is on in the test application, so one click turns it off; the width has to
             // stay as it was.
             EXPECT_FALSE(header->Clips());
             EXPECT_EQ(header->GetRect().width, 640.0);
         }},
        LiveEditCase{"bold in the font panel",
         [](ControlEditDlgEditTest& t, const RCPtr<LControlEditDlg>& d) {
             t.ShowPage(d, u"layout");
             // The font style override is switched on here, which leaves the choice of the style
             // as the only edit under test.
             t.kit.Click(t.Child<LControl>(d, std::u16string(kFont) + u"/buttonOverrideFontStyle"));
         },
         [](ControlEditDlgEditTest& t, const RCPtr<LControlEditDlg>& d) {
             t.kit.PickItem(t.Child<LControl>(d, std::u16string(kFont) + u"/comboBoxStyle"), u"BOLD");
         },
         [](const RCPtr<LControl>& header) {
             ASSERT_TRUE(header->GetFont());
             // Bold is one bit of the style, so the test masks it and leaves the other bits open.
             EXPECT_NE(header->GetFont()->GetStyle() & LFont::kBold, 0);
         }},
        LiveEditCase{"the text colour of the shown look",
         [](ControlEditDlgEditTest& t, const RCPtr<LControlEditDlg>& d) {
             t.ShowPage(d, u"looklist", 0);
             // The old colour is cleared first, so the typed digits do not join what the box
             // already shows.
             t.kit.ClearText(t.Child<LControl>(d, std::u16string(kOriginalLook) + u"/" + kHexBox));
         },
         [](ControlEditDlgEditTest& t, const RCPtr<LControlEditDlg>& d) {
             t.kit.TypeAndEnter(t.Child<LControl>(d, std::u16string(kOriginalLook) + u"/" + kHexBox), u"FFE03030");
         },
         [](const RCPtr<LControl>& header) {
             // Typed in capitals, the colour is recorded in small letters. The list has one entry,
             // so the label has to draw its text exactly once.
             EXPECT_EQ(ControlEditDlgEditTest::TextColours(header), std::vector<std::string>{"ffe03030"});
         }}),
    [](const ::testing::TestParamInfo<LiveEditCase>& info) {
        // A test name may hold only letters, digits and underscores, so "the clip button" becomes
        // "theclipbutton". The cast is needed because isalnum is undefined for negative char
        // values.
        std::string name;
        for (const char* letter = info.param.name; *letter != 0; ++letter)
            if (std::isalnum(static_cast<unsigned char>(*letter)))
                name += *letter;
        return name;
    });

TEST_F(ControlEditDlgEditTest, AnotherDialogRefreshesOnIdleWhileTheEditingOneIgnoresItsOwnAnnouncement)
{
    // Both labels use the control skin Framework.Label:Main, whose look list the edit changes.
    const RCPtr<LControlEditDlg> editingRCPtr = OpenFor(Live(u"header"));
    // This dialog has no live control; it is tied to the other one only through the control skin
    // that both labels share.
    const RCPtr<LControlEditDlg> watchingRCPtr =
        OpenForDescriptor(SkinDescriptor(0, 1, {u"group", u"caption"}), {u"Main", u"sidePanel", u"group"});
    ASSERT_TRUE(editingRCPtr && watchingRCPtr);
    EXPECT_EQ(Text(Child<LComboBox>(watchingRCPtr, kLookNameCombo)->GetLabelText()), u"labelLook");
    // These pointers are compared and never followed. A dialog that refreshes builds a new working
    // copy, so a changed address means a refresh and the same address means none.
    const LControlDescriptor* editingWorking = editingRCPtr->GetWorkingDescriptor().Get();
    const LControlDescriptor* watchingWorking = watchingRCPtr->GetWorkingDescriptor().Get();

    ShowPage(editingRCPtr, u"looklist");
    // Chosen without the kit, whose actions run the idle step at once.
    const RCPtr<NotificationRecorder> recorderRCPtr = ListenForAnnouncements();
    const RCPtr<LComboBox> lookNameRCPtr = Child<LComboBox>(editingRCPtr, kLookNameCombo);
    // Items keeps the combo box's positions, so the place where "panelLook" is found can be used
    // as the index to select.
    const std::vector<std::u16string> lookNames = Items(lookNameRCPtr);
    const auto panelLook = std::find(lookNames.begin(), lookNames.end(), u"panelLook");
    ASSERT_NE(panelLook, lookNames.end());
    // Changes the look as a user's choice would, but returns before any idle step, which opens the
    // gap that the next checks look into.
    lookNameRCPtr->SetSelectedIndex(static_cast<int32_t>(panelLook - lookNames.begin()));

    EXPECT_TRUE(recorderRCPtr->Ids().empty()) << "queued, not sent";
    // The pump in ShowPage has emptied the queue, so the one entry is the announcement of this
    // edit.
    EXPECT_EQ(GetApplicationNotificationCenter()->GetQueuedCount(), 1);
    EXPECT_EQ(Text(Child<LComboBox>(watchingRCPtr, kLookNameCombo)->GetLabelText()), u"labelLook");
    EXPECT_EQ(watchingRCPtr->GetWorkingDescriptor().Get(), watchingWorking);
    kit.Pump();
    EXPECT_EQ(recorderRCPtr->Ids(), std::vector<std::string>{kDescriptorUpdated});
    // The caption's own descriptor was not edited. It shows the new look because the edit changed
    // the shared control skin and the dialog then read it again.
    EXPECT_EQ(Text(Child<LComboBox>(watchingRCPtr, kLookNameCombo)->GetLabelText()), u"panelLook");
    EXPECT_NE(watchingRCPtr->GetWorkingDescriptor().Get(), watchingWorking);
    // The editing dialog hears its own announcement too and has to ignore it; a refresh would
    // replace the working copy that the user is editing.
    EXPECT_EQ(editingRCPtr->GetWorkingDescriptor().Get(), editingWorking);

    // The editing dialog's requests, seen by the other dialog on the centre, are not its
    // business; only the announcement that follows makes it refresh.
    for (const WChar* request :
         {QSW("NID_CONTROL_EDIT_DLG_UPDATE_AND_RESKIN_REQ"), QSW("NID_CONTROL_EDIT_DLG_UPDATE_RESKIN_AND_RELOAD_REQ")}) {
        // Read again in each round, because the refresh of the round before has replaced the
        // working copy.
        const LControlDescriptor* shown = watchingRCPtr->GetWorkingDescriptor().Get();
        // The request carries the editing dialog as its object and arrives at once. The watching
        // dialog must still show the same copy afterwards, and a new one only when the pump has
        // delivered the announcement.
        GetApplicationNotificationCenter()->Distribute(
            LNotification::Create(request, RCPtr<LRefCountedObject>(editingRCPtr.Get())));
        EXPECT_EQ(watchingRCPtr->GetWorkingDescriptor().Get(), shown);
        kit.Pump();
        EXPECT_NE(watchingRCPtr->GetWorkingDescriptor().Get(), shown);
    }
}

// The working copy is changed directly, and then a panel sends the value change. Both panels lead
// to an applied edit, and the sender decides whether the dialog also builds its working copy anew,
// as it must when the list of children has changed.
TEST_F(ControlEditDlgEditTest, AChangeInTheChildrenPanelReloadsTheDialogAndAnyOtherPanelOnlyApplies)
{
    struct Case {
        const char* name;
        const char16_t* sender;
        const char16_t* newChild;
        // Says whether the dialog replaces its working copy; the live control gets the new child
        // in both cases.
        bool reloads;
    };
    const Case cases[] = {
        {"the children panel", kChildrenPanel, u"extra", true},
        {"the string-table panel", kStringsPanel, u"another", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const RCPtr<LControlEditDlg> dialogRCPtr = OpenFor(Live(u"toolbar"));
        ASSERT_TRUE(dialogRCPtr);
        const LControlDescriptor* working = dialogRCPtr->GetWorkingDescriptor().Get();
        // Counted anew in each round, because the toolbar keeps the child that the first round
        // added.
        const uint32_t childCount = dialogRCPtr->GetChildNames().GetCount();

        // A child added to the working copy, as the children panel adds one.
        RCPtr<LControlDescriptor> childRCPtr(
            new LControlDescriptor(WString(QSW("Framework.Label")), WString(c.newChild), WString(QSW("Framework.Panel")),
                                  WString(QSW("Framed"))));
        // Borrows the header's control skin, so the new label has a complete skin without one
        // being made for the test.
        childRCPtr->SetControlSkin(SkinDescriptor(0, 0, {u"header"})->GetControlSkin());
        childRCPtr->SetLayout(RCPtr<LLayoutDescriptor>(new LLayoutDescriptor));
        // Only the working copy has the child now. The skins and the live toolbar get it when the
        // notification below makes the dialog apply its edit.
        dialogRCPtr->GetWorkingDescriptor()->AddChildCopy(*childRCPtr);
        Child<LControl>(dialogRCPtr, c.sender)->Distribute(LNotification::Create(QSW("NID_VALUE_CHANGE")));

        // Compares two truth values: whether the working copy was replaced, and whether it should
        // have been.
        EXPECT_EQ(dialogRCPtr->GetWorkingDescriptor().Get() != working, c.reloads);
        EXPECT_EQ(dialogRCPtr->GetChildNames().GetCount(), childCount + 1);
        EXPECT_EQ(Live(u"toolbar")->GetChildCount(), childCount + 1);
        EXPECT_TRUE(Live(u"toolbar")->GetChild(c.newChild));
        // Without this the close below would be that of the last dialog with unsaved edits, and it
        // would ask the save question.
        ForgetEdits();
        EXPECT_TRUE(CloseAllControlEditDialogs());
        kit.Pump();
    }
}

// The user's way in: the children panel's Add button on the class page, the child dialog
// answered, and the live control holds the new child at once.
TEST_F(ControlEditDlgEditTest, AChildAddedThroughTheChildrenPanelAppearsInTheLiveControl)
{
    const RCPtr<LControlEditDlg> dialogRCPtr = OpenFor(Live(u"toolbar"));
    ASSERT_TRUE(dialogRCPtr);
    ShowPage(dialogRCPtr, u"class");
    const uint32_t childCount = Live(u"toolbar")->GetChildCount();
    // Has to be registered before the click on Add, because the click does not return until the
    // modal dialog has closed. The function runs inside that click and works as the user.
    kit.ExpectModal(u"dialogAddEditChildControl", [](LDialog& d, EditorKit& k) {
        const RCPtr<LControl> classRCPtr = k.Find(d, u"comboTextBoxControlClassName");
        // The class box may come up with a text of its own, so it is cleared before typing.
        k.ClearText(classRCPtr);
        k.TypeAndEnter(classRCPtr, u"Framework.Label");
        k.TypeText(k.Find(d, u"textBoxControlName"), u"extra");
        k.Click(k.Find(d, u"buttonOK"));
    });
    kit.Click(Child<LControl>(dialogRCPtr, std::u16string(kChildrenPanel) + u"/buttonAddChild"));
    EXPECT_EQ(Live(u"toolbar")->GetChildCount(), childCount + 1);
    EXPECT_TRUE(Live(u"toolbar")->GetChild(WString(QSW("extra"))));
    EXPECT_EQ(dialogRCPtr->GetChildNames().GetCount(), childCount + 1);
    // A search fixed to position 0 checks the count in front and leaves the rest of the title to
    // the tests that compare it whole.
    EXPECT_EQ(WindowTitle(dialogRCPtr).rfind(u"(*1) ", 0), 0u);
}

TEST_F(ControlEditDlgEditTest, AfterTheLiveControlLeftItsWindowAnEditStillCommitsToTheSkins)
{
    const RCPtr<LControl> headerRCPtr = Live(u"header");
    const RCPtr<LControlEditDlg> dialogRCPtr = OpenFor(headerRCPtr);
    ASSERT_TRUE(dialogRCPtr);
    const RCPtr<LControl> infoRCPtr = Child<LControl>(dialogRCPtr, u"controlInfoLabel");
    ASSERT_TRUE(infoRCPtr);
    // With a live control the info label also names its C++ class. The text is kept here to
    // contrast with the one shown after the control has gone.
    const std::u16string liveInfo = Text(infoRCPtr->GetLabelText());
    EXPECT_NE(liveInfo.find(u"QS::LLabel"), std::u16string::npos) << std::string(liveInfo.begin(), liveInfo.end());

    // Takes the header out of its window. The pointer held by this test keeps the object alive, so
    // the dialog has to notice the missing window and not a destroyed control.
    headerRCPtr->SetParent(RCPtr<LControl>());
    ShowPage(dialogRCPtr, u"layout");
    kit.Click(Child<LControl>(dialogRCPtr, kClip));

    // The dialog finds out while it applies the edit: it lets go of the live control, and the
    // descriptor in the skins still takes the change.
    EXPECT_FALSE(dialogRCPtr->GetEditedControl());
    EXPECT_NE(Text(infoRCPtr->GetLabelText()).find(u"Framework.Label  {<No Runtime Control Being Edited>}"),
              std::u16string::npos);
    EXPECT_FALSE(SkinDescriptor(0, 0, {u"header"})->GetLayout()->clip);
    EXPECT_EQ(WindowTitle(dialogRCPtr), u"(*1) Framework.Panel:Main : Framework.Label : header");
}

// --- The save question ------------------------------------------------------------------------

constexpr const char16_t* kQuestion = u"There are have been edits to this controls: ";
// Follows the last path directly, without a line break. The kit is given the whole text, so blanks
// and wording have to match to the letter.
constexpr const char16_t* kSaveQuestion = u"Would you like to save the Skin file ? ";
constexpr const char16_t* kCaption = u"Save Changes ";
// The dialog's name, which also identifies its edits in the question: the parent's class and skin
// name joined without a separator, then a bar and the control's name.
constexpr const char16_t* kHeaderPath = u"Framework.PanelMain|header";
constexpr const char16_t* kToolbarPath = u"Framework.PanelMain|toolbar";

TEST_F(ControlEditDlgEditTest, OnlyTheLastDialogAsksAndItNamesTheEditsOfTheOnesClosedBefore)
{
    // Both dialogs are opened before either is edited, so the first one to close is not the last
    // one open.
    const RCPtr<LControlEditDlg> headerDlgRCPtr = OpenFor(Live(u"header"));
    const RCPtr<LControlEditDlg> toolbarDlgRCPtr = OpenFor(Live(u"toolbar"));
    ASSERT_TRUE(headerDlgRCPtr && toolbarDlgRCPtr);
    EXPECT_EQ(Text(headerDlgRCPtr->GetName()), kHeaderPath);
    ShowPage(headerDlgRCPtr, u"layout");
    kit.Click(Child<LControl>(headerDlgRCPtr, kClip));
    ShowPage(toolbarDlgRCPtr, u"layout");
    kit.Click(Child<LControl>(toolbarDlgRCPtr, kClip));

    // Not the last one: it closes without a word and its edits are pending.
    EXPECT_TRUE(headerDlgRCPtr->EndDialog(0));
    EXPECT_EQ(kit.MessageBoxCount(), 0);

    // The closing dialog's own path comes first and the pending ones follow, so the toolbar stands
    // before the header although the header was edited first. The last number is the answer given,
    // 7 for no.
    kit.ExpectMessageBox(std::u16string(kQuestion) + u"\n" + kToolbarPath + u"\n" + kHeaderPath + kSaveQuestion,
                         kCaption, 3, 7);
    EXPECT_TRUE(toolbarDlgRCPtr->EndDialog(0));
    EXPECT_EQ(kit.MessageBoxCount(), 1);
    EXPECT_FALSE(AnyControlEditDialogOpen());

    // Both are pending now; an unchanged dialog still names them.
    const RCPtr<LControlEditDlg> againRCPtr = OpenFor(Live(u"textName"));
    // This dialog has no edits of its own, so only the pending ones are listed, in the order in
    // which they were recorded: the header's dialog closed first. The answer 2 cancels, and the
    // dialog stays open.
    kit.ExpectMessageBox(std::u16string(kQuestion) + u"\n" + kHeaderPath + u"\n" + kToolbarPath + kSaveQuestion,
                         kCaption, 3, 2);
    EXPECT_FALSE(againRCPtr->EndDialog(0));
    EXPECT_TRUE(AnyControlEditDialogOpen());
}

TEST_F(ControlEditDlgEditTest, TheAnswerToTheQuestionDecidesWhetherTheDialogClosesAndWhatStaysPending)
{
    struct Case {
        const char* name;
        // The button the kit presses: 2 is cancel and 7 is no.
        int32_t answer;
        bool closes;
        // Says whether a later, unchanged dialog still has something to ask about. Cancel must
        // leave nothing behind, because its dialog stays open and still owns the edits.
        bool pendingAfter;
    };
    const Case cases[] = {
        {"cancel keeps the dialog and records nothing", 2, false, false},
        {"no closes and records the edits", 7, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const RCPtr<LControlEditDlg> dialogRCPtr = OpenFor(Live(u"header"));
        ASSERT_TRUE(dialogRCPtr);
        ForgetEdits();
        ShowPage(dialogRCPtr, u"layout");
        // The rounds share one application, so the click turns clipping off in the first and on
        // again in the second. Either way the header differs from its saved state.
        kit.Click(Child<LControl>(dialogRCPtr, kClip));
        kit.ExpectMessageBox(std::u16string(kQuestion) + u"\n" + kHeaderPath + kSaveQuestion, kCaption, 3, c.answer);
        EXPECT_EQ(dialogRCPtr->EndDialog(0), c.closes);
        EXPECT_EQ(AnyControlEditDialogOpen(), !c.closes);
        // After a cancel the dialog is still there. Once its edits count as saved it closes
        // without a question; had the cancel recorded them as pending, the next dialog would ask.
        if (!c.closes) {
            ForgetEdits();
            EXPECT_TRUE(dialogRCPtr->EndDialog(0));
        }

        // An unchanged dialog asks only while edits are pending.
        const RCPtr<LControlEditDlg> nextRCPtr = OpenFor(Live(u"textName"));
        if (c.pendingAfter)
            kit.ExpectMessageBox(std::u16string(kQuestion) + u"\n" + kHeaderPath + kSaveQuestion, kCaption, 3, 7);
        EXPECT_TRUE(nextRCPtr->EndDialog(0));
        ForgetEdits();
        kit.Pump();
    }
}

// Yes means saving through the application editor, and none is open here. The dialog has to refuse
// to close, since the edits would otherwise seem saved.
TEST_F(ControlEditDlgEditTest, YesWithoutAnApplicationEditorSaysSoAndKeepsTheDialogOpen)
{
    const RCPtr<LControlEditDlg> dialogRCPtr = OpenFor(Live(u"header"));
    ASSERT_TRUE(dialogRCPtr);
    ForgetEdits();
    ShowPage(dialogRCPtr, u"layout");
    kit.Click(Child<LControl>(dialogRCPtr, kClip));
    // The answer 6 is yes. The boxes are expected in this order: first the question, then the
    // message that nothing could be written.
    kit.ExpectMessageBox(std::u16string(kQuestion) + u"\n" + kHeaderPath + kSaveQuestion, kCaption, 3, 6);
    kit.ExpectMessageBox(u"The skin files could not be written: no application editor is open. Open the application "
                         u"editor to save the edits.",
                         kCaption, 16, 1);

    EXPECT_FALSE(dialogRCPtr->EndDialog(0));
    EXPECT_EQ(kit.MessageBoxCount(), 2);
    EXPECT_TRUE(AnyControlEditDialogOpen());

    // Nothing was recorded: after the edits are undone by an export the close is silent.
    ForgetEdits();
    EXPECT_TRUE(dialogRCPtr->EndDialog(0));
    // Still the two boxes from before, so the second close asked nothing.
    EXPECT_EQ(kit.MessageBoxCount(), 2);
}

// --- Showing the descriptor ---------------------------------------------------------------

TEST_F(ControlEditDlgEditTest, UpdateControlInfoRefusesWhatTheSkinsDoNotHold)
{
    const RCPtr<LControlEditDlg> dialogRCPtr = OpenFor(Live(u"header"));
    ASSERT_TRUE(dialogRCPtr);
    const LControlDescriptor* working = dialogRCPtr->GetWorkingDescriptor().Get();
    // Complete enough to be shown, but held by no skin, so the dialog would have no place to write
    // its edits back to.
    RCPtr<LControlDescriptor> strangerRCPtr(
        new LControlDescriptor(WString(QSW("Framework.Label")), WString(QSW("stranger")), WString(), WString()));

    EXPECT_EQ(dialogRCPtr->UpdateControlInfo(RCPtr<LControlDescriptor>()), QS_E_FAIL);
    EXPECT_EQ(dialogRCPtr->UpdateControlInfo(strangerRCPtr), QS_E_FAIL);
    EXPECT_EQ(dialogRCPtr->SetEditedControl(RCPtr<LControl>()), QS_E_FAIL);
    // All three refusals have to come before anything is changed: the same working copy is still
    // there, and so is the live control checked below.
    EXPECT_EQ(dialogRCPtr->GetWorkingDescriptor().Get(), working);
    // The flag has to be down after a refused update as well.
    EXPECT_FALSE(dialogRCPtr->IsUpdating());
    EXPECT_TRUE(dialogRCPtr->GetEditedControl());
}

// A top-level control's position is its window's place: an edit of either offset moves
// the OS window's client area there on the virtual screen at once, the live control's
// layout holds it, and the other axis and the window's size stay as they were.
TEST_F(ControlEditDlgEditTest, APositionEditOfATopLevelControlMovesItsWindow)
{
    const RCPtr<LControl> mainRCPtr = Main();
    const RCPtr<LControlEditDlg> dialogRCPtr = OpenFor(mainRCPtr);
    ASSERT_TRUE(dialogRCPtr);
    ShowPage(dialogRCPtr, u"layout");
    const Platform::WindowHandle window = kit.MainRootWindow()->GetWindowServices()->GetWindowHandle();
    // Turns the client area's corner (0, 0) into screen coordinates; ClientToScreen changes both
    // variables in place.
    const auto clientOrigin = [&] {
        int32_t x = 0;
        int32_t y = 0;
        kit.System().ClientToScreen(window, x, y);
        return std::pair<int32_t, int32_t>{x, y};
    };
    IntRect screen;
    // The virtual screen need not begin at 0, for example with a monitor to the left of the main
    // one, so the offsets are measured from its own corner.
    kit.App().GetVirtualScreenRect(screen);

    const struct {
        const char16_t* panel;
        double offset;
    } kEdits[] = {{kXPosition, 140.0}, {u"tabControl/layout/yPosition", 90.0}};
    // The edits run one after the other on the same window, so the second also shows that the x
    // offset of 140 outlasts an edit of y.
    for (const auto& edit : kEdits) {
        SCOPED_TRACE(std::string(edit.panel, edit.panel + std::char_traits<char16_t>::length(edit.panel)));
        const std::pair<int32_t, int32_t> before = clientOrigin();
        const Platform::WindowRect sizeBefore = kit.System().GetClientRect(window);
        kit.SetUpDown(Child<LControl>(dialogRCPtr, std::u16string(edit.panel) + u"/relativeAbsolutePanel/numericUpDownAbsSize"),
                      edit.offset);
        const std::pair<int32_t, int32_t> after = clientOrigin();
        // Compares pointers and not texts. It works because the table holds the constant itself; a
        // path written out again in the table might not match.
        const bool horizontal = edit.panel == kXPosition;
        // For the first edit the window's left edge has to be at screen.x + 140 with its y
        // unchanged, for the second its top edge at screen.y + 90 with its x unchanged.
        EXPECT_EQ(horizontal ? after.first : after.second,
                  (horizontal ? screen.x : screen.y) + static_cast<int32_t>(edit.offset));
        EXPECT_EQ(horizontal ? after.second : after.first, horizontal ? before.second : before.first);
        EXPECT_EQ(kit.System().GetClientRect(window), sizeBefore);
        EXPECT_EQ(mainRCPtr->GetLayout()->position[horizontal ? 0 : 1].absOffset, edit.offset);
    }
}

TEST_F(ControlEditDlgEditTest, TheWorkingCopyIsPrivateAndATopLevelWindowIsNeverDocked)
{
    const RCPtr<LControlDescriptor> mainRCPtr = SkinDescriptor(0, 0);
    // The skins' own descriptor gets a docked layout before the dialog opens. The layout is copied
    // first, so that no other holder of the old one changes with it.
    RCPtr<LLayoutDescriptor> dockedRCPtr = LLayoutDescriptor::CreateCopy(*mainRCPtr->GetLayout());
    dockedRCPtr->docked[0] = true;
    dockedRCPtr->docked[1] = true;
    mainRCPtr->SetLayout(dockedRCPtr);

    // The path has just the application skin, so the control has no parent, and the title begins
    // with "ROOT" where the parent would stand.
    const RCPtr<LControlEditDlg> dialogRCPtr = OpenForDescriptor(mainRCPtr, {u"Main"});
    ASSERT_TRUE(dialogRCPtr);
    const RCPtr<LControlDescriptor>& workingRCPtr = dialogRCPtr->GetWorkingDescriptor();
    ASSERT_TRUE(workingRCPtr);
    // The dialog clears both docking flags in its working copy when it opens, while the skins'
    // layout keeps them.
    EXPECT_FALSE(workingRCPtr->GetLayout()->docked[0]);
    EXPECT_FALSE(workingRCPtr->GetLayout()->docked[1]);
    EXPECT_TRUE(mainRCPtr->GetLayout()->docked[0]) << "the skins keep theirs until an edit";
    // Layout, string table, create parameters and font must each be an object of its own. A shared
    // one would let a change in the panels reach the skins before it is applied, and comparing the
    // two descriptors would find no edit.
    EXPECT_NE(workingRCPtr->GetLayout().Get(), mainRCPtr->GetLayout().Get());
    EXPECT_NE(workingRCPtr->GetStringTable().Get(), mainRCPtr->GetStringTable().Get());
    EXPECT_NE(workingRCPtr->GetCreateParams().Get(), mainRCPtr->GetCreateParams().Get());
    EXPECT_NE(workingRCPtr->GetFont().Get(), mainRCPtr->GetFont().Get());
    EXPECT_EQ(WindowTitle(dialogRCPtr), u"ROOT : Framework.Panel : main");
}

TEST_F(ControlEditDlgEditTest, TheSuffixBoxFollowsTheCurrentApplicationSkin)
{
    struct Case {
        const char* name;
        // Not limited to the skins there are: an index outside them has to be handled as a skin
        // without suffixes and not used for a lookup.
        int32_t skinIndex;
        bool enabled;
        std::vector<std::u16string> items;
    };
    const Case cases[] = {
        {"a skin without suffixes", 0, false, {}},
        {"a skin with one suffix", 1, true, {u"Wide"}},
        {"an index past the skins", 7, false, {}},
        {"a negative index", -1, false, {}},
    };
    const RCPtr<LControlEditDlg> dialogRCPtr = OpenFor(Live(u"header"));
    ASSERT_TRUE(dialogRCPtr);
    const RCPtr<LComboBox> suffixesRCPtr = Child<LComboBox>(dialogRCPtr, kSuffixCombo);
    ASSERT_TRUE(suffixesRCPtr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        kit.Factory()->SetCurrentSkinIndex(c.skinIndex);
        // Setting the index does not refresh the dialog in this test, so the lists are refreshed
        // by hand.
        dialogRCPtr->RefreshSkinAndLookLists();
        EXPECT_EQ(suffixesRCPtr->IsEnabled(false), c.enabled);
        if (c.enabled) {
            EXPECT_EQ(Text(suffixesRCPtr->GetLabelText()), Text(suffixesRCPtr->GetString(QSW("LABEL"))));
            // The items are compared only while the box is enabled; when it is disabled, its label
            // text is what tells the user.
            EXPECT_EQ(Items(suffixesRCPtr), c.items);
        } else {
            EXPECT_EQ(Text(suffixesRCPtr->GetLabelText()), u"No Active Suffixes");
        }
    }
    // Set back to the skin that the test application started with, since the last case left a
    // negative index.
    kit.Factory()->SetCurrentSkinIndex(0);
}

TEST_F(ControlEditDlgEditTest, LookSlotsAreNamedByTheLiveControlOrNumbered)
{
    // The live button knows names for its looks and the slots show them; a descriptor on its own
    // can only number them, with two digits from 00 up.
    const RCPtr<LControlEditDlg> liveRCPtr = OpenFor(Live(u"toolbar/buttonPlay"));
    const RCPtr<LControlEditDlg> aloneRCPtr =
        OpenForDescriptor(SkinDescriptor(0, 1, {u"buttonApply"}), {u"Main", u"sidePanel"});
    ASSERT_TRUE(liveRCPtr && aloneRCPtr);
    EXPECT_EQ(Items(Child<LComboBox>(liveRCPtr, kSlotCombo)), std::vector<std::u16string>{u"BUTTON_OFF"});
    EXPECT_EQ(Items(Child<LComboBox>(aloneRCPtr, kSlotCombo)),
              (std::vector<std::u16string>{u"Look Index 00:", u"Look Index 01:", u"Look Index 02:"}));
    // A slot shows its look's name, selected when it is a listed (named) look.
    const RCPtr<LComboBox> slotsRCPtr = Child<LComboBox>(aloneRCPtr, kSlotCombo);
    const RCPtr<LComboBox> lookNameRCPtr = Child<LComboBox>(aloneRCPtr, kLookNameCombo);
    EXPECT_EQ(slotsRCPtr->GetSelectedIndex(), 0);
    EXPECT_EQ(lookNameRCPtr->GetSelectedIndex(), -1) << "an anonymous look is not listed";
    // The name of an anonymous look begins with an asterisk. The box shows it as text, but with no
    // item selected, because only named looks are listed.
    EXPECT_EQ(Text(lookNameRCPtr->GetLabelText()).substr(0, 1), u"*");
    // Choosing another slot fills the name box at once. Slot 1 holds a named look, so this time an
    // item is selected as well.
    slotsRCPtr->SetSelectedIndex(1);
    EXPECT_EQ(Text(lookNameRCPtr->GetLabelText()), u"labelLook");
    EXPECT_GE(lookNameRCPtr->GetSelectedIndex(), 0);
}

TEST_F(ControlEditDlgEditTest, HostileLabelTextsAreFilledAsPlainText)
{
    // Each label's own "LABEL" becomes a text with more placeholders than arguments and
    // with printf letters that take none here.
    const RCPtr<LControlEditDlg> dialogRCPtr = OpenFor(Live(u"header"));
    ASSERT_TRUE(dialogRCPtr);
    struct Case {
        const char* name;
        const char16_t* label;
        std::u16string shown;
    };
    // The info label has two arguments for three "%s", so the third stays as it is. The look count
    // has one number, 1, for two "%u". The letters n, x and d are never acted on, as they would be
    // by printf.
    const Case cases[] = {
        {"the info label", u"controlInfoLabel", u"header|Framework.Label  {QS::LLabel}|%s %n %x %d"},
        {"the look count", kLookCount, u"1 %u %s %n"},
    };
    // Matched to the cases by position, so both lists have to keep the same order and length.
    const std::vector<std::u16string> hostile = {u"%s|%s|%s %n %x %d", u"%u %u %s %n"};
    for (size_t index = 0; index < std::size(cases); ++index) {
        const Case& c = cases[index];
        SCOPED_TRACE(c.name);
        const RCPtr<LControl> labelRCPtr = Child<LControl>(dialogRCPtr, c.label);
        ASSERT_TRUE(labelRCPtr && labelRCPtr->GetStringTable());
        LStringTable::Entry entry;
        entry.texts[LStringTable::kEnglishLocale] = WString(hostile[index].c_str());
        // The dialog's own labels are changed, not the application under edit, so this adds no
        // edit to the descriptor.
        labelRCPtr->GetStringTable()->SetEntry(QSW("LABEL"), entry);
    }
    // The changed texts show only once the labels are filled again, so the descriptor and then the
    // live control are set anew.
    dialogRCPtr->UpdateControlInfo(dialogRCPtr->GetWorkingDescriptor());
    dialogRCPtr->SetEditedControl(Live(u"header"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Text(Child<LControl>(dialogRCPtr, c.label)->GetLabelText()), c.shown);
    }
}

// --- Commands --------------------------------------------------------------------------------

TEST_F(ControlEditDlgEditTest, TheLookTabDecidesTheHeaderAndWhetherTheLookCanBeChosen)
{
    const RCPtr<LControlEditDlg> dialogRCPtr = OpenFor(Live(u"header"));
    ASSERT_TRUE(dialogRCPtr);
    const RCPtr<LTabControl> tabsRCPtr = Child<LTabControl>(dialogRCPtr, kLookTabs);
    const RCPtr<LControl> headerRCPtr = Child<LControl>(dialogRCPtr, kLookHeader);
    ASSERT_TRUE(tabsRCPtr && headerRCPtr);
    struct Case {
        int32_t tab;
        const WChar* text;
        bool enabled;
    };
    // The overrides come first, so that going back to tab 0 has to restore the header text and
    // enable both controls again, and not merely keep them as they were.
    const Case cases[] = {{1, QSW("LABEL_OVERRIDES"), false}, {0, QSW("LABEL"), true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tab);
        tabsRCPtr->SelectTabAt(c.tab);
        kit.Pump();
        EXPECT_EQ(Text(headerRCPtr->GetLabelText()), Text(headerRCPtr->GetString(c.text)));
        // Without this, a missing string would pass the line above, since two empty texts are
        // equal.
        EXPECT_FALSE(headerRCPtr->GetString(c.text).IsEmpty());
        // The overrides belong to the slot and not to a named look, so neither the look nor the
        // list can be changed while they are shown.
        EXPECT_EQ(Child<LControl>(dialogRCPtr, kLookNameCombo)->IsEnabled(false), c.enabled);
        EXPECT_EQ(Child<LControl>(dialogRCPtr, kEditLookList)->IsEnabled(false), c.enabled);
    }
}

TEST_F(ControlEditDlgEditTest, TheExternalFileButtonChangesNothing)
{
    const RCPtr<LControlEditDlg> dialogRCPtr = OpenFor(Live(u"toolbar"));
    ASSERT_TRUE(dialogRCPtr);
    // The button only reports whether the skin is kept in a document of its own, which is why a
    // click must not lead to an edit.
    EXPECT_TRUE(Child<LButton>(dialogRCPtr, kExternalFile)->IsOn()) << "Framed is a document of its own";
    const RCPtr<NotificationRecorder> recorderRCPtr = ListenForAnnouncements();
    ShowPage(dialogRCPtr, u"looklist");
    kit.Click(Child<LControl>(dialogRCPtr, kExternalFile));
    kit.Pump();
    EXPECT_TRUE(recorderRCPtr->Ids().empty());
    // The click must not leave a difference for a later edit to carry along either, so the working
    // copy is compared with its reference.
    EXPECT_TRUE(dialogRCPtr->GetWorkingDescriptor()->IsEqual(dialogRCPtr->GetReferenceDescriptor().Get()));
}

TEST_F(ControlEditDlgEditTest, ChoosingAnotherSkinLoadsItAndANewNameMakesACopy)
{
    const RCPtr<LControl> toolbarRCPtr = Live(u"toolbar");
    const RCPtr<LControlEditDlg> dialogRCPtr = OpenFor(toolbarRCPtr);
    ASSERT_TRUE(dialogRCPtr);
    const RCPtr<LComboBox> skinsRCPtr = Child<LComboBox>(dialogRCPtr, kSkinCombo);
    ASSERT_TRUE(skinsRCPtr);
    // The whole list is compared, in order; the new skin's name has to appear at its sorted place
    // further down.
    EXPECT_EQ(ApplicationsOnly(Items(skinsRCPtr)),
              (std::vector<std::u16string>{u"Framed", u"Group", u"Main", u"Side", u"Wide"}));
    EXPECT_EQ(Text(skinsRCPtr->GetLabelText()), u"Framed");

    ShowPage(dialogRCPtr, u"looklist");
    kit.PickItem(skinsRCPtr, u"Group");
    // Two names are involved: the descriptor's own key, which stays Main, and the name of the
    // control skin it uses, which becomes Group.
    EXPECT_EQ(Text(dialogRCPtr->GetWorkingDescriptor()->GetSkinName()), u"Main") << "the control keeps its key";
    EXPECT_EQ(Text(dialogRCPtr->GetWorkingDescriptor()->GetControlSkin()->GetSkinName()), u"Group");
    ASSERT_EQ(dialogRCPtr->GetChildNames().GetCount(), 1u);
    EXPECT_EQ(Text(dialogRCPtr->GetChildNames()[0]), u"caption");
    // The live toolbar is still the same object and was filled anew from the chosen skin, so its
    // old children are gone and the group's caption is the only one.
    ASSERT_EQ(toolbarRCPtr->GetChildCount(), 1u);
    EXPECT_EQ(Text(toolbarRCPtr->GetChildAt(0)->GetName()), u"caption");

    // A name no skin of the class has yet: the control's skin is copied under it.
    ShowPage(dialogRCPtr, u"looklist");
    // Typing a new name needs an editable text, so the read-only mode is lifted first.
    skinsRCPtr->SetTextReadOnly(false);
    kit.ClearText(skinsRCPtr);
    kit.TypeAndEnter(skinsRCPtr, u"Fresh");
    // Group is still listed next to Fresh: the skin was copied and not renamed, and other users of
    // Group keep it.
    EXPECT_EQ(SkinNamesOf(u"Framework.Panel"),
              (std::vector<std::u16string>{u"Framed", u"Fresh", u"Group", u"Main", u"Side", u"Wide"}));
    EXPECT_EQ(Text(SkinDescriptor(0, 0, {u"toolbar"})->GetControlSkin()->GetSkinName()), u"Fresh");
    EXPECT_EQ(Text(skinsRCPtr->GetLabelText()), u"Fresh");
}

struct SkinRenameCase {
    const char* name;
    // The last part of a control path in the rename dialog, clicked between typing the name and
    // OK.
    const char16_t* choice; // the rename dialog's choice button
    std::vector<std::u16string> skinsAfter;
    // The control skin the other label of the old skin holds afterwards, and its look.
    const char16_t* otherSkin;
    // Tells the two ways of branching apart: with both, the other label stays on the old skin, and
    // only its look shows whether the earlier edit was taken back there.
    const char16_t* otherLook;
};

class ControlEditDlgSkinRenameTest : public ControlEditDlgEditTest,
                                     public ::testing::WithParamInterface<SkinRenameCase> {};

// The header's look is changed first, so that every label of its skin shows "panelLook";
// then the skin is renamed or branched to "Plain".
TEST_P(ControlEditDlgSkinRenameTest, RenameOrBranchTheSkin)
{
    const SkinRenameCase& c = GetParam();
    const RCPtr<LControlEditDlg> dialogRCPtr = OpenFor(Live(u"header"));
    ASSERT_TRUE(dialogRCPtr);
    ShowPage(dialogRCPtr, u"looklist");
    kit.PickItem(Child<LControl>(dialogRCPtr, kLookNameCombo), u"panelLook");
    // Fetched before the rename and checked after it, so this very descriptor has to be updated in
    // place.
    const RCPtr<LControlDescriptor> captionRCPtr = SkinDescriptor(0, 1, {u"group", u"caption"});
    // A precondition: the caption shares the skin and already shows the edited look. Otherwise the
    // revert case could pass without anything having been reverted.
    ASSERT_EQ(Text((*captionRCPtr->GetControlSkin()->GetLooks())[0]->GetBase()->GetName()), u"panelLook");

    const std::u16string choice = c.choice;
    // The choice is captured by value as a string of its own, since the function runs later,
    // inside the click on the rename button.
    kit.ExpectModal(u"dialogRenameSkin", [choice](LDialog& dialog, EditorKit& k) {
        k.TypeText(k.Find(dialog, u"textBoxNewSkinName"), u"Plain");
        k.Click(k.Find(dialog, choice));
        k.Click(k.Find(dialog, u"buttonOK"));
    });
    ShowPage(dialogRCPtr, u"looklist");
    kit.Click(Child<LControl>(dialogRCPtr, kRenameSkin));

    EXPECT_EQ(SkinNamesOf(u"Framework.Label"), c.skinsAfter);
    // The header ends up on Plain with panelLook in all three modes; they differ only in what
    // happens to the others.
    const RCPtr<LControlDescriptor> headerRCPtr = SkinDescriptor(0, 0, {u"header"});
    EXPECT_EQ(Text(headerRCPtr->GetControlSkin()->GetSkinName()), u"Plain");
    EXPECT_EQ(Text((*headerRCPtr->GetControlSkin()->GetLooks())[0]->GetBase()->GetName()), u"panelLook");
    EXPECT_EQ(Text(dialogRCPtr->GetWorkingDescriptor()->GetControlSkin()->GetSkinName()), u"Plain");
    EXPECT_EQ(Text(Child<LComboBox>(dialogRCPtr, kSkinCombo)->GetLabelText()), u"Plain");
    EXPECT_EQ(Text(captionRCPtr->GetControlSkin()->GetSkinName()), c.otherSkin);
    EXPECT_EQ(Text((*captionRCPtr->GetControlSkin()->GetLooks())[0]->GetBase()->GetName()), c.otherLook);
}

// Renaming takes the caption along to Plain and leaves no Main. Branching keeps the caption on
// Main with the edited panelLook. Branching with revert also keeps it on Main, but gives Main back
// the labelLook it had before the edit.
INSTANTIATE_TEST_SUITE_P(
    Modes, ControlEditDlgSkinRenameTest,
    ::testing::Values(SkinRenameCase{"RenameAllInstances", u"buttonRenameAllInstances", {u"Plain"}, u"Plain", u"panelLook"},
                      SkinRenameCase{"BranchToNewSkin", u"buttonBranchToNewSkin", {u"Main", u"Plain"}, u"Main",
                                     u"panelLook"},
                      SkinRenameCase{"BranchAndRevertAllOthers", u"buttonBranchAndRevertAllOthers", {u"Main", u"Plain"},
                                     u"Main", u"labelLook"}),
    [](const ::testing::TestParamInfo<SkinRenameCase>& info) { return std::string(info.param.name); });

TEST_F(ControlEditDlgEditTest, RenameTheClassEverywhereOrRefuseAnAnonymousName)
{
    struct Case {
        const char* name;
        const char16_t* typed;
        const char16_t* classAfter;
    };
    // The refused name comes first, so the class still has its old name when the second case
    // renames it. A leading asterisk marks anonymous names, which a class cannot take.
    const Case cases[] = {
        {"an anonymous name", u"*Hidden", u"Framework.Label"},
        {"a new class name", u"Framework.Caption", u"Framework.Caption"},
    };
    const RCPtr<LControlEditDlg> dialogRCPtr = OpenFor(Live(u"header"));
    ASSERT_TRUE(dialogRCPtr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::u16string typed = c.typed;
        kit.ExpectModal(u"dialogRenameSkin", [typed](LDialog& dialog, EditorKit& k) {
            k.TypeText(k.Find(dialog, u"textBoxNewSkinName"), typed);
            k.Click(k.Find(dialog, u"buttonOK"));
        });
        ShowPage(dialogRCPtr, u"class");
        kit.Click(Child<LControl>(dialogRCPtr, kRenameClass));
        // The name has to agree in three places: the box on the page, the descriptor in the skins
        // and the dialog's working copy.
        EXPECT_EQ(Text(Child<LTextBox>(dialogRCPtr, kClassBox)->GetLabelText()), c.classAfter);
        EXPECT_EQ(Text(SkinDescriptor(0, 0, {u"header"})->GetClassName()), c.classAfter);
        EXPECT_EQ(Text(dialogRCPtr->GetWorkingDescriptor()->GetClassName()), c.classAfter);
    }
    EXPECT_TRUE(SkinNamesOf(u"Framework.Label").empty()) << "no skin is keyed by the old class any more";
    // The caption was never opened in a dialog. Its class changes because the rename covers every
    // use of the class, and the skin Main is then found under the new class name.
    EXPECT_EQ(Text(SkinDescriptor(0, 1, {u"group", u"caption"})->GetClassName()), u"Framework.Caption");
    EXPECT_EQ(SkinNamesOf(u"Framework.Caption"), std::vector<std::u16string>{u"Main"});
}

TEST_F(ControlEditDlgEditTest, RenameTheShownLookOrRefuseAnAnonymousName)
{
    struct Case {
        const char* name;
        const char16_t* typed;
        const char16_t* shownAfter;
    };
    // The refusal runs first and has to leave labelLook registered, listed and shown, since the
    // second case renames that very look.
    const Case cases[] = {
        {"an anonymous name", u"*hidden", u"labelLook"},
        {"a free name", u"captionLook", u"captionLook"},
    };
    // The menu goes into the skin before the dialog is opened, so the dialog opened next can offer
    // it.
    kit.AddContextMenuToSkin();
    const RCPtr<LControlEditDlg> dialogRCPtr = OpenFor(Live(u"header"));
    ASSERT_TRUE(dialogRCPtr);
    ShowPage(dialogRCPtr, u"looklist", 0);
    const RCPtr<LComboBox> lookNameRCPtr = Child<LComboBox>(dialogRCPtr, kLookNameCombo);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::u16string typed = c.typed;
        kit.ExpectModal(u"dialogRenameSkin", [typed](LDialog& dialog, EditorKit& k) {
            k.TypeText(k.Find(dialog, u"textBoxNewSkinName"), typed);
            k.Click(k.Find(dialog, u"buttonOK"));
        });
        kit.ChooseContextMenuItem(lookNameRCPtr, u"Rename Look...");
        EXPECT_EQ(Text(lookNameRCPtr->GetLabelText()), c.shownAfter);
        // The name box alone would not prove the rename; the look also has to be found by its name
        // among the registered looks.
        EXPECT_TRUE(LLookDescriptorBase::Find(WString(c.shownAfter), false));
        const std::vector<std::u16string> items = Items(lookNameRCPtr);
        EXPECT_NE(std::find(items.begin(), items.end(), std::u16string(c.shownAfter)), items.end());
    }
    // The look was renamed and not copied, so its old name no longer finds anything, and the
    // refused name never came into being.
    EXPECT_FALSE(LLookDescriptorBase::Find(WString(QSW("labelLook")), false));
    EXPECT_FALSE(LLookDescriptorBase::Find(WString(QSW("*hidden")), false));
    EXPECT_EQ(dialogRCPtr->GetWorkingDescriptor()->GetControlSkin()->GetLooks()->GetAt(0)->GetBase()->GetName(),
              WString(QSW("captionLook")));
}

// The shown look's text colour is changed, then copied to every look of the button's
// list: from the base-look panel each look gets a base with that text, from the
// override panel each look gets it as its text override. The skins learn of it with the
// next applied edit only.
TEST_F(ControlEditDlgEditTest, CopyingTheTextDescriptorReachesEveryLookOfTheWorkingCopy)
{
    struct Case {
        const char* name;
        int32_t lookTab;
        const char16_t* panel;
        bool asOverride;
    };
    const Case cases[] = {
        {"from the base look", 0, kOriginalLook, false},
        {"from the overrides", 1, u"tabControl/looklist/tabControl/overrideLook", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Opened anew in each round, because a dialog edits through a working copy of its own; the
        // round before has closed its dialog.
        const RCPtr<LControlEditDlg> dialogRCPtr =
            OpenForDescriptor(SkinDescriptor(0, 1, {u"buttonApply"}), {u"Main", u"sidePanel"});
        ASSERT_TRUE(dialogRCPtr);
        ShowPage(dialogRCPtr, u"looklist", c.lookTab);
        const std::u16string panel = c.panel;
        // The override has to be switched on before its colour can be edited; the base look's
        // panel has no such switch to press.
        if (c.asOverride)
            kit.Click(Child<LControl>(dialogRCPtr, panel + u"/panelTextDescriptor/panelHeader/buttonOverrideTextDescriptor"));
        kit.ClearText(Child<LControl>(dialogRCPtr, panel + u"/" + kHexBox));
        kit.TypeAndEnter(Child<LControl>(dialogRCPtr, panel + u"/" + kHexBox), u"FFE03030");
        const RCPtr<LControlDescriptor> skinsRCPtr = SkinDescriptor(0, 1, {u"buttonApply"});
        // The skins' second look is kept as text, so that a later change inside the object would
        // be noticed as well.
        const WString skinsSecond = skinsRCPtr->GetControlSkin()->GetLooks()->GetAt(1)->ToString();
        // Holding a reference keeps the old base alive, so a new base cannot get the same address
        // and the comparison below is reliable.
        const RCPtr<LLookDescriptorBase> secondBase =
            dialogRCPtr->GetWorkingDescriptor()->GetControlSkin()->GetLooks()->GetAt(1)->GetBase();

        kit.Click(Child<LControl>(dialogRCPtr, panel + u"/panelTextDescriptor/panelHeader/buttonCopyToAllOtherLooks"));

        const LookDescriptorList& looks = *dialogRCPtr->GetWorkingDescriptor()->GetControlSkin()->GetLooks();
        ASSERT_EQ(looks.GetCount(), 3u);
        const RCPtr<LLookDescriptor>& secondRCPtr = looks[1];
        ASSERT_TRUE(secondRCPtr && secondRCPtr->GetEffectiveText());
        EXPECT_NE(Text(secondRCPtr->GetEffectiveText()->ToString()).find(u"0xffe03030"), std::u16string::npos);
        // Copied from the overrides, the second look has a text override and keeps its base
        // object. Copied from the base look, it has no override and gets a new base.
        EXPECT_EQ(secondRCPtr->GetTextOverride().Get() != nullptr, c.asOverride);
        EXPECT_EQ(secondRCPtr->GetBase().Get() == secondBase.Get(), c.asOverride);
        EXPECT_FALSE(looks[2]) << "an empty slot stays empty";
        // The copy has changed only the working copy so far, so the skins' look still reads as
        // before.
        EXPECT_EQ(skinsRCPtr->GetControlSkin()->GetLooks()->GetAt(1)->ToString(), skinsSecond);
        ForgetEdits();
        EXPECT_TRUE(CloseAllControlEditDialogs());
        kit.Pump();
    }
}

// The look-list dialog of the button's three looks, with the third slot shown: its
// title is its own hostile "LABEL" filled as plain text; OK without a change hands back
// the list given and nothing is applied; removing the shown row shortens the list, the
// slot falls to the new last one and the edit is applied and announced.
TEST_F(ControlEditDlgEditTest, TheLookListDialogEditsTheListAndTheShownSlotFollows)
{
    const RCPtr<LAppSkin>& editorSkinRCPtr = GetSkinEditorSkin();
    ASSERT_TRUE(editorSkinRCPtr);
    RCPtr<LControlDescriptor> lookListRCPtr;
    // The look-list dialog is built from the editor's own skin, so its title text has to be
    // replaced there before the dialog is opened.
    for (const RCPtr<LControlDescriptor>& descriptorRCPtr : editorSkinRCPtr->GetDescriptors())
        if (descriptorRCPtr && descriptorRCPtr->GetName().Equals(QSW("dialogEditLookList")))
            lookListRCPtr = descriptorRCPtr;
    ASSERT_TRUE(lookListRCPtr && lookListRCPtr->GetStringTable());
    LStringTable::Entry hostile;
    hostile.texts[LStringTable::kEnglishLocale] = WString(QSW("%n%x %s %02u %s %s %%s"));
    lookListRCPtr->GetStringTable()->SetEntry(QSW("LABEL"), hostile);

    const RCPtr<LControlEditDlg> dialogRCPtr =
        OpenForDescriptor(SkinDescriptor(0, 1, {u"buttonApply"}), {u"Main", u"sidePanel"});
    ASSERT_TRUE(dialogRCPtr);
    ShowPage(dialogRCPtr, u"looklist", 0);
    const RCPtr<LComboBox> slotsRCPtr = Child<LComboBox>(dialogRCPtr, kSlotCombo);
    // Shows the last of the three slots, the one that the removal below takes away.
    slotsRCPtr->SetSelectedIndex(2);
    // Kept as a bare address, only to see whether OK without a change hands back this same list
    // object.
    const LookDescriptorList* given = dialogRCPtr->GetWorkingDescriptor()->GetControlSkin()->GetLooks().Get();
    const RCPtr<NotificationRecorder> recorderRCPtr = ListenForAnnouncements();

    std::u16string title;
    // The title is captured by reference, which is sound because the function runs inside the
    // click below, while the variable still exists.
    kit.ExpectModal(u"dialogEditLookList", [&title](LDialog& dialog, EditorKit& k) {
        title = Text(dialog.GetLabelText());
        k.Click(k.Find(dialog, u"buttonOK"));
    });
    kit.Click(Child<LControl>(dialogRCPtr, kEditLookList));
    // The title has two arguments, Main and buttonApply, which fill the first two "%s". The %n, %x
    // and %02u before and between them stay as they are, the third "%s" has no argument left, and
    // "%%" is not reduced to one sign.
    EXPECT_EQ(title, u"%n%x Main %02u buttonApply %s %%s");
    EXPECT_EQ(dialogRCPtr->GetWorkingDescriptor()->GetControlSkin()->GetLooks().Get(), given);
    EXPECT_TRUE(recorderRCPtr->Ids().empty());
    // Without a count in front: closing the list with OK and no change is not an edit.
    EXPECT_EQ(WindowTitle(dialogRCPtr), u"Framework.Panel:Side : Framework.Button : buttonApply");

    kit.ExpectModal(u"dialogEditLookList", [](LDialog& dialog, EditorKit& k) {
        const RCPtr<LMultiColumnListBox> tableRCPtr =
            k.FindAs<LMultiColumnListBox>(dialog, u"multiColumnListBoxLooksLookNames");
        ASSERT_TRUE(tableRCPtr);
        // Rows count from 0, so this is the third look, the same one the dialog shows.
        k.ClickRow(RCPtr<LControl>(tableRCPtr->GetColumn(0).Get()), 2);
        k.Click(k.Find(dialog, u"buttonRemoveLook"));
        k.Click(k.Find(dialog, u"buttonOK"));
    });
    kit.Click(Child<LControl>(dialogRCPtr, kEditLookList));
    // Three looks less one leaves two. The shown slot 2 no longer exists, so the selection falls
    // to the new last one, index 1.
    EXPECT_EQ(dialogRCPtr->GetWorkingDescriptor()->GetControlSkin()->GetLookCount(), 2u);
    EXPECT_EQ(Items(slotsRCPtr), (std::vector<std::u16string>{u"Look Index 00:", u"Look Index 01:"}));
    EXPECT_EQ(slotsRCPtr->GetSelectedIndex(), 1);
    EXPECT_EQ(SkinDescriptor(0, 1, {u"buttonApply"})->GetControlSkin()->GetLookCount(), 2u);
    // The recorder has listened since before the first opening, so this one entry also confirms
    // that the unchanged OK announced nothing.
    EXPECT_EQ(recorderRCPtr->Ids(), std::vector<std::string>{kDescriptorUpdated});
    EXPECT_EQ(WindowTitle(dialogRCPtr), u"(*1) Framework.Panel:Side : Framework.Button : buttonApply");
}

} // namespace ControlEditDlgEditTests
} // namespace QS
