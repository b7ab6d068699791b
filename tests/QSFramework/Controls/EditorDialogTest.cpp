// A dialog in the style of the skin editor, made in code over the standard-control skin
// (sizes at 96 DPI): a panel 360 x 200 in look 6 holding
// - "menuBar": a menu bar 360 x 20 (look 13) whose string table gives the menus "File"
//   (Open, Save), "Edit" (Undo, Cut) and "View" (Zoom); its "templateMenu" is a combo
//   menu 60 x 20 at (0, 0) with the combo box's looks and the skin's "contextMenu" as
//   its "popupMenu" 20 pixels below, so the entries stand at x 0, 60 and 120;
// - "tools": a radio panel 200 x 24 at (8, 32) of the buttons "move", "size" and "look"
//   (60 x 24 at x 0, 70 and 140, tab stops 1 to 3, the fourteen button looks);
// - "layers": a checked combo 120 x 20 at (8, 72) over the skin's "checkedListBoxIcons"
//   (items "Grid", "Guides", "Rulers") with a check box 12 x 12 at (2, 4);
// - "opacity": a combo slider 80 x 20 at (8, 104) whose drop-down panel (220 x 32, 20
//   below) hosts the skin's "slider" at (4, 4).
// The menus slide from entry to entry while the button is held, a command chosen from
// them arrives on the next idle pass, the combo slider shows its value while dragged,
// and the pictures of the dialog at 96 and 144 DPI match their goldens.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "QSFramework/ControlBase/ApplicationDescriptor.h"
#include "QSFramework/ControlBase/ControlDescriptor.h"
#include "QSFramework/ControlBase/ControlFactory.h"
#include "QSFramework/ControlBase/LayoutDescriptor.h"
#include "QSFramework/ControlBase/LookDescriptor.h"
#include "QSFramework/ControlBase/RootWindow.h"
#include "QSFramework/ControlBase/SkinDescriptor.h"
#include "QSFramework/Controls/Button.h"
#include "QSFramework/Controls/CheckedComboBox.h"
#include "QSFramework/Controls/CheckedListBox.h"
#include "QSFramework/Controls/ComboMenu.h"
#include "QSFramework/Controls/ComboSlider.h"
#include "QSFramework/Controls/ListBoxItem.h"
#include "QSFramework/Controls/MainMenu.h"
#include "QSFramework/Controls/PopupMenu.h"
#include "QSFramework/Controls/RadioButtonPanel.h"
#include "QSFramework/Controls/Slider.h"
#include "QSFramework/Renderer/Renderer.h"
#include "QSFramework/Utilities/Graphics/Font.h"
#include "tests/Support/ControlPictures.h"
#include "tests/Support/ImageCompare.h"
#include "tests/Support/NotificationRecorder.h"
#include "tests/Support/SkinBuilder.h"
#include "tests/Support/StandardControlSkin.h"
#include "tests/Support/TestText.h"

namespace QS {
namespace EditorDialogTests {

using TestSupport::ControlSpec;
using TestSupport::FixedLayout;
using TestSupport::StandardControlScene;
namespace Input = TestSupport::Input;

using TestSupport::Utf8;

RCPtr<LLookDescriptorBase> Look(int32_t index)
{
    return LLookDescriptorBase::Find(WString::Format(QSW("look%d"), index), false);
}

ControlSpec& WithButtonLooks(ControlSpec& spec)
{
    return spec.Looks({Look(0), Look(1), Look(2), Look(3), Look(4), Look(5), Look(6), Look(7), Look(8), Look(9),
                       Look(10), Look(11), Look(12), Look(13)});
}

// The skin's descriptor of that name copied under a new name and layout.
RCPtr<LControlDescriptor> SkinCopy(LControlFactory& factory, const WChar* from, const WChar* name,
                                   const RCPtr<LLayoutDescriptor>& layoutRCPtr)
{
    RCPtr<LControlDescriptor> copyRCPtr;
    factory.CloneControlDescriptor(copyRCPtr, factory.FindControlDescriptor(WString(from), nullptr), layoutRCPtr,
                                   WString(name));
    EXPECT_TRUE(copyRCPtr) << Utf8(WString(from));
    return copyRCPtr;
}

RCPtr<LLayoutDescriptor> Unclipped(RCPtr<LLayoutDescriptor> layoutRCPtr)
{
    layoutRCPtr->clip = false;
    return layoutRCPtr;
}

RCPtr<LControlDescriptor> EditorDialog(LControlFactory& factory)
{
    ControlSpec dialog(QSW("Framework.Panel"), QSW("editor"));
    dialog.Layout(FixedLayout(0, 0, 360, 200)).Param(QSW("WANTS_TAB"), QSW("false")).Looks({Look(6)});

    ControlSpec bar(QSW("Framework.MainMenu"), QSW("menuBar"));
    bar.Layout(FixedLayout(0, 0, 360, 20)).Looks({Look(13)});
    for (const auto& [id, text] : std::vector<std::pair<const WChar*, const WChar*>>{
             {QSW("CONTEXT_MENU1.0.NID_OPEN"), QSW("Open")},
             {QSW("CONTEXT_MENU1.1.NID_SAVE"), QSW("Save")},
             {QSW("CONTEXT_MENU2.0.NID_UNDO"), QSW("Undo")},
             {QSW("CONTEXT_MENU2.1.NID_CUT"), QSW("Cut")},
             {QSW("CONTEXT_MENU3.0.NID_ZOOM"), QSW("Zoom")},
             {QSW("MENU_LABEL.0"), QSW("File")},
             {QSW("MENU_LABEL.1"), QSW("Edit")},
             {QSW("MENU_LABEL.2"), QSW("View")}})
        bar.Text(id, text);
    bar.Child(ControlSpec(QSW("Framework.ComboMenu"), LMainMenu::kTemplateName)
                  .Layout(FixedLayout(0, 0, 60, 20))
                  .Param(QSW("TAB_STOP"), QSW("1")));
    dialog.Child(bar);

    ControlSpec tools(QSW("Framework.RadioButtonPanel"), QSW("tools"));
    tools.Layout(FixedLayout(8, 32, 200, 24)).Param(QSW("WANTS_TAB"), QSW("false")).Looks({Look(6)});
    const WChar* const kTools[] = {QSW("move"), QSW("size"), QSW("look")};
    for (int32_t i = 0; i < 3; ++i) {
        RCPtr<LLayoutDescriptor> layoutRCPtr = FixedLayout(70.0 * i, 0, 60, 24);
        layoutRCPtr->tabStop = i + 1;
        ControlSpec button(QSW("Framework.Button"), kTools[i]);
        button.Layout(layoutRCPtr).Param(QSW("USE_PARENT_TOOLTIP"), QSW("false")).Text(QSW("LABEL"), kTools[i]);
        tools.Child(WithButtonLooks(button));
    }
    dialog.Child(tools);

    ControlSpec layers(QSW("Framework.CheckedComboBox"), QSW("layers"));
    layers.Layout(FixedLayout(8, 72, 120, 20)).Param(QSW("INITIAL_SELECTED_INDEX"), QSW("0"));
    layers.Text(QSW("ITEM.0"), QSW("Grid")).Text(QSW("ITEM.1"), QSW("Guides")).Text(QSW("ITEM.2"), QSW("Rulers"));
    ControlSpec checkBox(QSW("Framework.Button"), QSW("checkBox"));
    checkBox.Layout(FixedLayout(2, 4, 12, 12)).Param(QSW("AUTO_VALUE_SET"), QSW("true"));
    layers.Child(WithButtonLooks(checkBox));
    dialog.Child(WithButtonLooks(layers));

    ControlSpec opacity(QSW("Framework.ComboSlider"), QSW("opacity"));
    opacity.Layout(FixedLayout(8, 104, 80, 20)).Param(QSW("WANTS_TAB"), QSW("false"));
    ControlSpec panel(QSW("Framework.ComboSlider.DropDownPanel"), QSW("dropDownPanel"));
    panel.Layout(Unclipped(FixedLayout(0, 20, 220, 32))).Param(QSW("WANTS_TAB"), QSW("false")).Looks({Look(4)});
    opacity.Child(panel);
    dialog.Child(WithButtonLooks(opacity));

    // The parts the document already has: the combo box's looks and the context menu
    // for the menus, the checked list with icons, the slider.
    RCPtr<LControlDescriptor> dialogRCPtr = dialog.Build();
    const ControlDescriptorList& parts = dialogRCPtr->GetControlSkin()->GetChildren();
    const RCPtr<LControlDescriptor>& comboRCPtr = factory.FindControlDescriptor(WString(QSW("comboBox")), nullptr);
    const RCPtr<LSkinDescriptor>& templateSkinRCPtr = parts[0]->GetControlSkin()->GetChildren()[0]->GetControlSkin();
    templateSkinRCPtr->SetLooks(comboRCPtr->GetControlSkin()->GetLooks());
    templateSkinRCPtr->MutableChildren().Add(
        SkinCopy(factory, QSW("contextMenu"), QSW("popupMenu"), Unclipped(FixedLayout(0, 20, 150, 120))));
    parts[2]->InsertChild(
        SkinCopy(factory, QSW("checkedListBoxIcons"), QSW("listBox"), Unclipped(FixedLayout(0, 20, 120, 58))));
    parts[3]->GetControlSkin()->GetChildren()[0]->InsertChild(
        SkinCopy(factory, QSW("slider"), QSW("slider"), FixedLayout(4, 4, 212, 24)));
    return dialogRCPtr;
}

class EditorDialogTest : public testing::Test {
protected:
    explicit EditorDialogTest(const StandardControlScene::Options& options = {}) : mScene(options)
    {
        RCPtr<LControl> dialogRCPtr;
        mScene.Factory()->CreateChildControl(dialogRCPtr, EditorDialog(*mScene.Factory()), mScene.Root());
        mScene.Settle();
        mDialogRCPtr = dialogRCPtr;
        mBarRCPtr = mScene.Find<LMainMenu>(mDialogRCPtr, "menuBar");
        mToolsRCPtr = mScene.Find<LRadioButtonPanel>(mDialogRCPtr, "tools");
        mLayersRCPtr = mScene.Find<LCheckedComboBox>(mDialogRCPtr, "layers");
        mOpacityRCPtr = mScene.Find<LComboSlider>(mDialogRCPtr, "opacity");
    }

    void SetUp() override
    {
        ASSERT_TRUE(mBarRCPtr && mToolsRCPtr && mLayersRCPtr && mOpacityRCPtr);
        ASSERT_EQ(mBarRCPtr->GetEntryCount(), 3u);
        ASSERT_TRUE(mLayersRCPtr->GetCheckedListBox() && mLayersRCPtr->GetCheckBox());
        ASSERT_TRUE(mOpacityRCPtr->GetSlider());
    }

    // The middle of a control in window pixels.
    static IntPoint Middle(const LControl& control)
    {
        const DoublePoint origin = control.GetRootPosition();
        const DoubleRect rect = control.GetRect();
        return {static_cast<int32_t>(origin.x + rect.width / 2), static_cast<int32_t>(origin.y + rect.height / 2)};
    }

    RCPtr<LComboMenu> Entry(uint32_t index) const { return mBarRCPtr->GetEntry(index); }
    RCPtr<LPopupMenu> Popup(uint32_t index) const { return Entry(index)->GetPopupMenuChild(); }
    RCPtr<LListBoxItem> Row(uint32_t entry, uint32_t item) const
    {
        const RCPtr<LPopupMenu> popupRCPtr = Popup(entry);
        const int32_t slot = popupRCPtr ? popupRCPtr->GetItemControlSlot(static_cast<int32_t>(item)) : -1;
        return slot < 0 ? RCPtr<LListBoxItem>() : popupRCPtr->GetItemControl(static_cast<uint32_t>(slot));
    }
    std::vector<bool> OpenMenus() const
    {
        std::vector<bool> open;
        for (uint32_t i = 0; i < mBarRCPtr->GetEntryCount(); ++i)
            open.push_back(Entry(i)->IsDropDownVisible());
        return open;
    }

    StandardControlScene mScene;
    RCPtr<LControl> mDialogRCPtr;
    RCPtr<LMainMenu> mBarRCPtr;
    RCPtr<LRadioButtonPanel> mToolsRCPtr;
    RCPtr<LCheckedComboBox> mLayersRCPtr;
    RCPtr<LComboSlider> mOpacityRCPtr;
};

// Pressed on "File" and held, the pointer slides the open menu to "Edit" and "View" and
// back; released on "Zoom", the command waits for the next idle pass.
TEST_F(EditorDialogTest, MenusSlideWhileTheButtonIsHeldAndTheCommandArrivesOnIdle)
{
    EXPECT_EQ(Utf8(Entry(0)->GetLabelText()), "File");
    EXPECT_EQ(Utf8(Entry(2)->GetLabelText()), "View");
    auto recorderRCPtr = TestSupport::NotificationRecorder::Create();
    ASSERT_TRUE(recorderRCPtr->Listen(mScene.Window().rootRCPtr, {QSW("NID_OPEN"), QSW("NID_UNDO"), QSW("NID_ZOOM")}));

    const IntPoint file = Middle(*Entry(0));
    mScene.Play({Input::Move(file.x, file.y), Input::Press(1, file.x, file.y), Input::Idle(20)});
    EXPECT_EQ(OpenMenus(), (std::vector<bool>{true, false, false}));
    for (const uint32_t entry : {1u, 2u, 0u, 2u}) {
        SCOPED_TRACE(entry);
        const IntPoint at = Middle(*Entry(entry));
        mScene.Play({Input::Move(at.x, at.y), Input::Idle(20)});
        std::vector<bool> expected(3, false);
        expected[entry] = true;
        EXPECT_EQ(OpenMenus(), expected);
    }
    const RCPtr<LListBoxItem> zoomRCPtr = Row(2, 0);
    ASSERT_TRUE(zoomRCPtr);
    const IntPoint zoom = Middle(*zoomRCPtr);
    mScene.Play({Input::Move(zoom.x, zoom.y), Input::Release(1, zoom.x, zoom.y)});
    EXPECT_EQ(OpenMenus(), (std::vector<bool>{false, false, false}));
    EXPECT_TRUE(recorderRCPtr->Ids().empty()) << "nothing before the idle pass";
    mScene.IdlePass(16);
    EXPECT_EQ(recorderRCPtr->Ids(), (std::vector<std::string>{"NID_ZOOM"}));
}

// The combo slider's text follows the slider while it is dragged, before the release.
TEST_F(EditorDialogTest, TheComboSliderShowsTheValueWhileItIsDragged)
{
    ASSERT_EQ(mOpacityRCPtr->SetValueRange(0.0, 100.0, 0), QS_S_OK);
    mOpacityRCPtr->SetValue(0.2);
    EXPECT_EQ(Utf8(mOpacityRCPtr->GetLabelText()), "20");
    const IntPoint combo = Middle(*mOpacityRCPtr);
    mScene.Play({Input::Move(combo.x, combo.y), Input::Press(1, combo.x, combo.y), Input::Release(1, combo.x, combo.y),
                 Input::Idle(20)});
    ASSERT_TRUE(mOpacityRCPtr->IsDropDownVisible());

    // The thumb's middle (a fifth of the 200-pixel track from the start marker's), then
    // along the track.
    const DoublePoint slider = mOpacityRCPtr->GetSlider()->GetRootPosition();
    const int32_t x = static_cast<int32_t>(slider.x) + 6 + 40;
    const int32_t y = static_cast<int32_t>(slider.y) + 12;
    mScene.Play({Input::Move(x, y), Input::Press(1, x, y), Input::Move(x + 50, y)});
    EXPECT_EQ(Utf8(mOpacityRCPtr->GetLabelText()), "45");
    mScene.Play({Input::Move(x + 110, y)});
    EXPECT_EQ(Utf8(mOpacityRCPtr->GetLabelText()), "75");
    mScene.Play({Input::Release(1, x + 110, y)});
    EXPECT_DOUBLE_EQ(mOpacityRCPtr->GetValue(), 0.75);
}

struct Picture {
    const char* golden;
    uint32_t dpi;
    // The "File" menu open, "size" on and "Guides" checked; else the dialog as made.
    bool used;
};

class EditorDialogPixelTest : public EditorDialogTest, public testing::WithParamInterface<Picture> {
protected:
    EditorDialogPixelTest() : EditorDialogTest(TestSupport::PictureSceneOptions(GetParam().dpi, 360, 200)) {}
};

// The states the picture must show are read first, and the colours of the small parts
// where they lie, so that a golden cannot hold a wrong state unnoticed; the glyphs are
// the drawing library's, so the whole is compared within two colour steps and one pixel
// in a hundred.
TEST_P(EditorDialogPixelTest, TheDialogShowsItsMenusRadiosChecksAndValue)
{
    const Picture& picture = GetParam();
    const double scale = picture.dpi / 96.0;
    ASSERT_EQ(mOpacityRCPtr->SetValueRange(0.0, 100.0, 0), QS_S_OK);
    mOpacityRCPtr->SetValue(0.4);
    const RCPtr<LButton> sizeRCPtr = mScene.Find<LButton>(mToolsRCPtr, "size");
    ASSERT_TRUE(sizeRCPtr);
    if (picture.used) {
        const IntPoint size = Middle(*sizeRCPtr);
        const IntPoint file = Middle(*Entry(0));
        mLayersRCPtr->SetSelectedIndex(1);
        mLayersRCPtr->SetItemChecked(1, true);
        mScene.Play({Input::Move(size.x, size.y), Input::Press(1, size.x, size.y), Input::Release(1, size.x, size.y),
                     Input::Move(file.x, file.y), Input::Press(1, file.x, file.y), Input::Release(1, file.x, file.y),
                     Input::Idle(20)});
        // The pointer leaves the entry for the dialog's empty corner, so no row is hovered.
        const int32_t away = static_cast<int32_t>(350 * scale);
        mScene.Play({Input::Move(away, away / 2)});
    }
    mScene.Settle();

    EXPECT_EQ(OpenMenus(), (std::vector<bool>{picture.used, false, false}));
    EXPECT_EQ(sizeRCPtr->GetValue(), picture.used ? 1.0 : 0.0);
    EXPECT_EQ(mScene.Find<LButton>(mToolsRCPtr, "move")->GetValue(), picture.used ? 0.0 : 1.0);
    EXPECT_EQ(mLayersRCPtr->GetCurrentLookIndex(), picture.used ? 7 : 0) << "the second look set while checked";
    EXPECT_EQ(Utf8(mLayersRCPtr->GetLabelText()), picture.used ? "Guides" : "Grid");
    EXPECT_EQ(Utf8(mOpacityRCPtr->GetLabelText()), "40");
    if (picture.used) {
        const RCPtr<LListBoxItem> openRCPtr = Row(0, 0);
        ASSERT_TRUE(openRCPtr && openRCPtr->GetFont());
        ASSERT_TRUE(TestSupport::FontMeasuresAsLaidOut(mScene, *openRCPtr->GetFont()));
    }

    const TestSupport::Image shown = mScene.PaintWindow();
    auto colorAt = [&shown](const LControl& control, double dx, double dy) {
        const DoublePoint origin = control.GetRootPosition();
        return shown.At(static_cast<int32_t>(origin.x + dx), static_cast<int32_t>(origin.y + dy));
    };
    // Corners clear of the captions: "size" in look 7 once it is on, else 0, below the
    // open menu, whose rows (look 0) lie over its top; the checked combo in its second
    // look set while "Guides" is checked; the check box in the selected item's icon.
    const DoubleRect size = sizeRCPtr->GetRect();
    EXPECT_EQ(colorAt(*sizeRCPtr, size.width - 3, size.height - 3),
              TestSupport::StandardLookColor(picture.used ? 7 : 0));
    if (picture.used) {
        ASSERT_LT(Popup(0)->GetRootPosition().y + Popup(0)->GetRect().height,
                  sizeRCPtr->GetRootPosition().y + size.height - 3);
        EXPECT_EQ(colorAt(*sizeRCPtr, 2, 2), TestSupport::StandardLookColor(0)) << "the open menu lies over the panel";
    }
    EXPECT_EQ(colorAt(*mLayersRCPtr, mLayersRCPtr->GetRect().width - 3, 2),
              TestSupport::StandardLookColor(picture.used ? 7 : 0));
    EXPECT_EQ(colorAt(*mLayersRCPtr->GetCheckBox(), 6 * scale, 6 * scale), picture.used ? 0xFF40B040u : 0xFF4040E0u);
    EXPECT_TRUE(TestSupport::MatchesControlGolden(shown, picture.golden));
}

const Picture kPictures[] = {
    {"editor-dialog-96", 96, false},
    {"editor-dialog-used-96", 96, true},
    {"editor-dialog-144", 144, false},
    {"editor-dialog-used-144", 144, true},
};

INSTANTIATE_TEST_SUITE_P(Pictures, EditorDialogPixelTest, testing::ValuesIn(kPictures),
                         TestSupport::GoldenTestName());

} // namespace EditorDialogTests
} // namespace QS
