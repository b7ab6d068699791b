// Renaming a control class from the control edit dialog: the application's skins follow,
// the editor's own skin, which places the same framework classes, does not.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <unordered_set>
#include <vector>

#include "QSFramework/ControlBase/ApplicationDescriptor.h"
#include "QSFramework/ControlBase/ControlDescriptor.h"
#include "QSFramework/ControlBase/RootWindow.h"
#include "QSFramework/ControlBase/SkinDescriptor.h"
#include "QSFramework/Controls/Dialog.h"
#include "QSFramework/Controls/TabControl.h"
#include "QSFramework/Controls/TextBox.h"
#include "QSFramework/Notification/Notification.h"
#include "QSFramework/Notification/NotificationCenter.h"
#include "QSFramework/SkinEditor/ControlEditDlg.h"
#include "QSFramework/SkinEditor/SkinEditorSkin.h"
#include "tests/Support/EditorKit.h"

namespace QS {
namespace ControlEditDlgRenameClassTests {

using TestSupport::EditorKit;

// The class names of every descriptor of the skin, at any depth, with how often each
// stands there.
std::vector<std::u16string> ClassesPlacedIn(const LAppSkin& skin)
{
    std::vector<std::u16string> classes;
    // Identity is by pointer, so a descriptor reachable from two parents is counted once and a
    // cycle could not keep the walk going. Two separate descriptors of the same class both count.
    std::unordered_set<const LControlDescriptor*> seen;
    // An explicit stack replaces recursion. The last entry pushed is visited first, so the order
    // of the result means nothing and callers should only count in it.
    std::vector<RCPtr<LControlDescriptor>> pending;
    for (uint32_t i = 0; i < skin.GetDescriptors().GetCount(); ++i)
        pending.push_back(skin.GetDescriptors()[i]);
    while (!pending.empty()) {
        const RCPtr<LControlDescriptor> descriptorRCPtr = pending.back();
        pending.pop_back();
        // The null test has to come first, as the line below dereferences the pointer; insert
        // gives false in second for a descriptor already visited.
        if (!descriptorRCPtr || !seen.insert(descriptorRCPtr.Get()).second)
            continue;
        // Names are copied and repeats kept, so a list taken before a rename still holds the old
        // names afterwards.
        classes.push_back(std::u16string(descriptorRCPtr->GetClassName().GetString()));
        // A descriptor without a control skin is a leaf: its class is counted and nothing is
        // pushed for it.
        if (const RCPtr<LSkinDescriptor>& skinRCPtr = descriptorRCPtr->GetControlSkin())
            for (uint32_t i = 0; i < skinRCPtr->GetChildren().GetCount(); ++i)
                pending.push_back(skinRCPtr->GetChildren()[i]);
    }
    return classes;
}

// Matches whole names, case included: for "A", "B", "A" the count of "A" is 2, and a name that
// merely begins with "A" adds nothing.
size_t CountOf(const std::vector<std::u16string>& classes, const std::u16string& name)
{
    return static_cast<size_t>(std::count(classes.begin(), classes.end(), name));
}

class ControlEditDlgRenameClassTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        // The edits are taken as saved, so the dialogs close without a question.
        GetApplicationNotificationCenter()->Distribute(LNotification::Create(QSW("NID_APP_EDITS_EXPORTED")));
        // Has to follow the notification above, since closing with unsaved edits would raise the
        // question.
        CloseAllControlEditDialogs();
        kit.Pump();
        kit.Finish();
    }

    // Built afresh for each test and destroyed only after TearDown has run, so TearDown can still
    // use it.
    EditorKit kit;
};

TEST_F(ControlEditDlgRenameClassTest, OnlyTheApplicationsSkinsFollowTheNewClassName)
{
    const RCPtr<LAppSkin> editorSkinRCPtr = GetSkinEditorSkin();
    ASSERT_TRUE(editorSkinRCPtr);
    const std::vector<std::u16string> editorBefore = ClassesPlacedIn(*editorSkinRCPtr);
    // Kept as the baseline for the last count. It must be above zero, or the comparison after the
    // rename would hold without proving anything.
    const size_t editorLabels = CountOf(editorBefore, u"Framework.Label");
    ASSERT_GT(editorLabels, 0u) << "the editor's skin places labels of its own";
    const RCPtr<LAppSkin> applicationSkinRCPtr = kit.Factory()->GetApplicationDescriptor()->GetSkins()[0];
    ASSERT_GT(CountOf(ClassesPlacedIn(*applicationSkinRCPtr), u"Framework.Label"), 0u);

    {
        const RCPtr<LControlEditDlg> dialogRCPtr =
            OpenControlEditDialogForControl(kit.Find(kit.MainRootWindow()->GetRootControl(), u"header"));
        ASSERT_TRUE(dialogRCPtr);
        kit.Pump();
        // The answer is set up before the click on renameClassButton that brings up the dialog; it
        // types the new name and confirms.
        kit.ExpectModal(u"dialogRenameSkin", [](LDialog& dialog, EditorKit& k) {
            k.TypeText(k.Find(dialog, u"textBoxNewSkinName"), u"Framework.Caption");
            k.Click(k.Find(dialog, u"buttonOK"));
        });
        kit.FindAs<LTabControl>(RCPtr<LControl>(dialogRCPtr.Get()), u"tabControl")->SelectTab(WString(QSW("class")));
        kit.Pump();
        kit.Click(kit.Find(RCPtr<LControl>(dialogRCPtr.Get()), u"tabControl/class/renameClassButton"));
        EXPECT_EQ(std::u16string(dialogRCPtr->GetWorkingDescriptor()->GetClassName().GetString()),
                  u"Framework.Caption");
    }

    // The skin is walked again because the earlier lists are copies and cannot show the rename.
    const std::vector<std::u16string> applicationAfter = ClassesPlacedIn(*applicationSkinRCPtr);
    EXPECT_EQ(CountOf(applicationAfter, u"Framework.Label"), 0u);
    // Together with the zero above, this shows the labels were renamed and not merely removed.
    EXPECT_GT(CountOf(applicationAfter, u"Framework.Caption"), 0u);
    const std::vector<std::u16string> editorAfter = ClassesPlacedIn(*editorSkinRCPtr);
    EXPECT_EQ(CountOf(editorAfter, u"Framework.Caption"), 0u) << "the editor's own labels were renamed";
    // Compares with the exact earlier count, so losing even one label fails: 3 before must be 3
    // after.
    EXPECT_EQ(CountOf(editorAfter, u"Framework.Label"), editorLabels);
    // The editor's windows are still made of classes the factory knows.
    RCPtr<LRootWindow> windowRCPtr;
    // EXPECT rather than ASSERT lets the test go on to close the window if one was made.
    EXPECT_TRUE(CreateModalEditorDialog<LDialog>(windowRCPtr, WString(QSW("dialogRenameSkin"))));
    if (windowRCPtr)
        CloseEditorWindow(windowRCPtr);
    windowRCPtr = nullptr;
}

} // namespace ControlEditDlgRenameClassTests
} // namespace QS
