// The application editor's layout in the editor's skin document, its opening and
// filling, the title and its unsaved mark, the panels' edits reaching the running
// application, the menu states and the go-to-child commands, on the editor test
// application (skins "Main" and "Main--Wide"; skin "Main" holds "main" and "sidePanel").
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "QSFramework/ControlBase/ControlDescriptor.h"
#include "QSFramework/ControlBase/ControlFactory.h"
#include "QSFramework/ControlBase/StringTable.h"
#include "QSFramework/Controls/Label.h"
#include "QSFramework/Controls/MultiColumnListBox.h"
#include "QSFramework/Controls/Panel.h"
#include "QSFramework/Controls/TextBox.h"
#include "QSFramework/SkinEditor/AppChildrenPanel.h"
#include "QSFramework/SkinEditor/AppSkinsPanel.h"
#include "QSFramework/SkinEditor/ControlEditStringPropertyPanel.h"
#include "QSFramework/SkinEditor/FontSelectionPanel.h"
#include "tests/QSFramework/SkinEditor/AppEditDlgFixture.h"
#include "tests/Support/OffscreenPaint.h"

namespace {

using QS::RCPtr;
using QS::WString;

std::u16string Text(const WString& text)
{
    return std::u16string(text.GetString(), static_cast<size_t>(text.GetLength()));
}

std::vector<std::u16string> NamesOf(const QS::StringArrayT<QS::WChar, char>& array)
{
    std::vector<std::u16string> names;
    for (uint32_t i = 0; i < array.GetCount(); ++i)
        names.push_back(Text(array[i]));
    return names;
}

class AppEditDlgTest : public AppEditDlgFixture {
protected:
    RCPtr<QS::LApplicationDescriptor> Running() { return Kit().Factory()->GetApplicationDescriptor(); }
};

// --- Layout ---------------------------------------------------------------------------------

template <class T>
bool Is(QS::LControl* control)
{
    return dynamic_cast<T*>(control) != nullptr;
}

// The editor's layout holds every child the dialog binds, of the class it binds it as.
TEST_F(AppEditDlgTest, LayoutHoldsWhatTheDialogBinds)
{
    ASSERT_TRUE(Open());
    struct Row {
        const char16_t* path;
        bool (*isOfClass)(QS::LControl*);
    };
    const Row rows[] = {
        {u"mainMenu", &Is<QS::LMainMenu>},
        {u"panelSkinAndFont", &Is<QS::LControl>},
        {u"panelSkinAndFont/panelFont", &Is<QS::LFontSelectionPanel>},
        {u"panelSkinAndFont/panelSkins", &Is<QS::LAppSkinsPanel>},
        {u"panelStringTable", &Is<QS::LControlEditStringPropertyPanel>},
        {u"panelAppChildren", &Is<QS::LAppChildrenPanel>},
        {u"panelAppName", &Is<QS::LPanel>},
        {u"panelAppName/textBox", &Is<QS::LTextBox>},
        {u"buttonOK", &Is<QS::LControl>},
        {u"buttonCancel", &Is<QS::LControl>},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.path, row.path + std::char_traits<char16_t>::length(row.path)));
        const RCPtr<QS::LControl> controlRCPtr = Kit().Find(RCPtr<QS::LControl>(editor.Get()), row.path);
        ASSERT_TRUE(controlRCPtr);
        EXPECT_TRUE(row.isOfClass(controlRCPtr.Get()));
    }
}

// --- Opening --------------------------------------------------------------------------------

// The first opening makes the editor the open one, fills the working copy, the name box
// and the panels from the running application and shows its current skin; opening again
// only raises the same dialog, the working copy not made again.
TEST_F(AppEditDlgTest, OpensOnceFilledFromTheRunningApplication)
{
    const RCPtr<QS::LAppEditDlg> firstRCPtr = Open();
    ASSERT_TRUE(firstRCPtr);
    EXPECT_EQ(QS::FindOpenAppEditDialog().Get(), firstRCPtr.Get());
    const RCPtr<QS::LApplicationDescriptor> workingRCPtr = firstRCPtr->GetWorkingDescriptor();
    ASSERT_TRUE(workingRCPtr);
    EXPECT_NE(workingRCPtr.Get(), Running().Get());
    EXPECT_TRUE(workingRCPtr->IsEqual(Running().Get()));
    EXPECT_EQ(Text(Child<QS::LTextBox>(u"panelAppName/textBox")->GetValidatedText()), u"EditorTest");
    EXPECT_EQ(NamesOf(firstRCPtr->GetChildNames()), (std::vector<std::u16string>{u"main", u"sidePanel"}));
    EXPECT_EQ(Child<QS::LAppSkinsPanel>(u"panelSkinAndFont/panelSkins")->GetSelectedIndex(), 0);
    EXPECT_FALSE(firstRCPtr->IsCurrentSkinShown());
    EXPECT_FALSE(firstRCPtr->HasUnsavedEdits());
    EXPECT_EQ(Title(), u"Edit Application: EditorTest");
    ASSERT_NE(Services(), nullptr);
    const TestSupport::MemoryWindowSystem::WindowInfo* info = Kit().System().Find(Services()->GetWindowHandle());
    ASSERT_NE(info, nullptr);
    EXPECT_TRUE(info->visible);

    const RCPtr<QS::LAppEditDlg> secondRCPtr = Open();
    EXPECT_EQ(secondRCPtr.Get(), firstRCPtr.Get());
    EXPECT_EQ(secondRCPtr->GetWorkingDescriptor().Get(), workingRCPtr.Get());
}

} // namespace

namespace {

// Every child of the dialog lies inside the window's client area, and no two of the
// panels overlap: the placement's size fits the layout. The picture is kept for people
// to look at.
TEST_F(AppEditDlgTest, TheWindowFitsItsPanels)
{
    ASSERT_TRUE(Open());
    const RCPtr<QS::LRootWindow> windowRCPtr = editor->GetRootWindow();
    ASSERT_TRUE(windowRCPtr);
    const QS::IntRect client = QS::LRectToIntRect(editor->GetRect());
    std::vector<std::pair<std::u16string, QS::IntRect>> placed;
    for (const char16_t* path : {u"mainMenu", u"panelAppName", u"panelSkinAndFont", u"panelAppChildren",
                                 u"panelStringTable", u"buttonOK", u"buttonCancel"}) {
        const RCPtr<QS::LControl> controlRCPtr = Kit().Find(RCPtr<QS::LControl>(editor.Get()), path);
        ASSERT_TRUE(controlRCPtr);
        const QS::IntRect rect = QS::LRectToIntRect(controlRCPtr->GetRect());
        SCOPED_TRACE(std::string(path, path + std::char_traits<char16_t>::length(path)));
        EXPECT_GE(rect.x, 0);
        EXPECT_GE(rect.y, 0);
        EXPECT_LE(rect.x + rect.width, client.width);
        EXPECT_LE(rect.y + rect.height, client.height);
        for (const auto& [otherPath, other] : placed)
            EXPECT_TRUE(rect.x + rect.width <= other.x || other.x + other.width <= rect.x ||
                        rect.y + rect.height <= other.y || other.y + other.height <= rect.y)
                << "overlaps " << std::string(otherPath.begin(), otherPath.end());
        placed.emplace_back(path, rect);
    }
    const TestSupport::Image shown =
        TestSupport::PaintTreeOffscreen(*windowRCPtr, {client.width, client.height});
    EXPECT_TRUE(TestSupport::WritePng(shown, TestSupport::ArtifactPath("app-edit-dialog.png")));
}

} // namespace
