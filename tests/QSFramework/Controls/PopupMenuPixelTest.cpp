// A context menu painted by its window on the frame-buffer renderer at 96 and 144 DPI,
// with the kit's pinned DejaVu Sans: "Undo" with the hot-key text "Ctrl+Z", a
// separator, "Show grid" checked, "Paste" disabled and "More" with its submenu ("One",
// "Two") open beside it. On the test skin's "contextMenu" a checked item's check box
// shows look 9, a disabled row look 6 and a row that opens a submenu the alternate
// looks (3 to 5, 10 to 12), which is how this skin marks the arrow. The glyphs are the
// drawing library's, so the pictures are compared with checked-in goldens within two
// colour steps and one pixel in a hundred; the row states are checked by hand first, so
// a golden cannot hold a wrong state unnoticed. The rows grow to the font's line height,
// so the pictures hold only where the frame buffer measured the font first.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>

#include "QSFramework/ControlBase/MenuDescriptor.h"
#include "QSFramework/ControlBase/RootWindow.h"
#include "QSFramework/Controls/Button.h"
#include "QSFramework/Controls/CheckedListBoxItem.h"
#include "QSFramework/Controls/ListBoxItem.h"
#include "QSFramework/Controls/PopupMenu.h"
#include "QSFramework/Renderer/Renderer.h"
#include "QSFramework/Utilities/Graphics/Font.h"
#include "tests/Support/ImageCompare.h"
#include "tests/Support/InputInjector.h"
#include "tests/Support/StandardControlSkin.h"

namespace QS {
namespace PopupMenuPixelTests {

using TestSupport::CompareOptions;
using TestSupport::Image;
using TestSupport::StandardControlScene;
namespace Input = TestSupport::Input;

struct Dpi {
    uint32_t dpi;
    double scale;
    const char* suffix;
};
const Dpi kDpis[] = {{96, 1.0, "96"}, {144, 1.5, "144"}};

int32_t Device(double length, double scale) { return static_cast<int32_t>(std::floor(length * scale)); }

enum Row : uint32_t { kUndo, kSeparator, kShowGrid, kPaste, kMore };

RCPtr<LMenuDescriptor> MakeMenu()
{
    RCPtr<LMenuDescriptor> menuRCPtr(new LMenuDescriptor);
    menuRCPtr->AddItem(kUndo, WString(QSW("Undo")), WString(QSW("NID_UNDO")), true, false);
    menuRCPtr->GetItem(kUndo)->SetHotKeyText(WString(QSW("Ctrl+Z")));
    menuRCPtr->AddSeparator(kSeparator);
    menuRCPtr->AddItem(kShowGrid, WString(QSW("Show grid")), WString(QSW("NID_GRID")), true, true);
    menuRCPtr->AddItem(kPaste, WString(QSW("Paste")), WString(QSW("NID_PASTE")), false, false);
    menuRCPtr->AddItem(kMore, WString(QSW("More")), WString(), true, false);
    menuRCPtr->GetItem(kMore)->AddItem(0, WString(QSW("One")), WString(QSW("NID_ONE")), true, false);
    menuRCPtr->GetItem(kMore)->AddItem(1, WString(QSW("Two")), WString(QSW("NID_TWO")), true, false);
    return menuRCPtr;
}

RCPtr<LListBoxItem> RowOf(const RCPtr<LPopupMenu>& popupRCPtr, uint32_t index)
{
    const int32_t slot = popupRCPtr->GetItemControlSlot(static_cast<int32_t>(index));
    return slot < 0 ? RCPtr<LListBoxItem>() : popupRCPtr->GetItemControl(static_cast<uint32_t>(slot));
}

TEST(PopupMenuPixelTest, AMenuShowsItsCheckSeparatorDisabledItemHotKeyAndOpenSubmenu)
{
    for (const Dpi& dpi : kDpis) {
        SCOPED_TRACE(dpi.suffix);
        StandardControlScene::Options options;
        options.frameBuffer = true;
        options.dpi = dpi.dpi;
        options.clientSize = {Device(340, dpi.scale), Device(140, dpi.scale)};
        StandardControlScene scene(options);
        const RCPtr<LControl>& hostRCPtr = scene.Root();
        ASSERT_TRUE(hostRCPtr);

        // Opened at a fixed pointer, as a right click would; "More" opened by hand, so
        // that no hover timing is involved.
        const int32_t x = Device(10, dpi.scale);
        const int32_t y = Device(10, dpi.scale);
        scene.Play({Input::Move(x, y)});
        ASSERT_EQ(hostRCPtr->ShowContextMenu(MakeMenu()), QS_S_OK);
        const RCPtr<LPopupMenu> popupRCPtr = RCPtr<LPopupMenu>::Downcast(hostRCPtr->GetChild(QSW("contextMenu")));
        ASSERT_TRUE(popupRCPtr);
        scene.Settle();
        ASSERT_EQ(popupRCPtr->OpenSubmenu(kMore), QS_S_OK);
        scene.Settle();
        const RCPtr<LPopupMenu> submenuRCPtr = popupRCPtr->GetSubmenu();
        ASSERT_TRUE(submenuRCPtr && submenuRCPtr->IsVisible(true));

        // The states the picture must show, before the picture itself.
        const RCPtr<LListBoxItem> pasteRCPtr = RowOf(popupRCPtr, kPaste);
        ASSERT_TRUE(pasteRCPtr);
        EXPECT_FALSE(pasteRCPtr->IsEnabled(true));
        EXPECT_EQ(pasteRCPtr->GetCurrentLookIndex(), static_cast<int32_t>(LListBoxItem::kUnselectedDisabled));
        const RCPtr<LCheckedListBoxItem> gridRCPtr =
            RCPtr<LCheckedListBoxItem>::Downcast(RowOf(popupRCPtr, kShowGrid));
        ASSERT_TRUE(gridRCPtr && gridRCPtr->GetCheckBox());
        EXPECT_EQ(gridRCPtr->GetCheckBox()->GetCurrentLookIndex(), 7);
        const RCPtr<LControl> hotKeyRCPtr = RowOf(popupRCPtr, kUndo)->GetChild(QSW("hotKeyLabel"));
        ASSERT_TRUE(hotKeyRCPtr);
        EXPECT_EQ(hotKeyRCPtr->GetLabelText(), WString(QSW("Ctrl+Z")));
        const RCPtr<LListBoxItem> moreRCPtr = RowOf(popupRCPtr, kMore);
        ASSERT_TRUE(moreRCPtr);
        const int32_t moreLook = moreRCPtr->GetCurrentLookIndex();
        EXPECT_TRUE((moreLook >= 3 && moreLook <= 5) || (moreLook >= 10 && moreLook <= 12)) << moreLook;
        // The submenu stands right of its parent, its top at the "More" row's.
        EXPECT_GE(submenuRCPtr->GetRootPosition().x,
                  popupRCPtr->GetRootPosition().x + popupRCPtr->GetRect().width - 1);
        EXPECT_EQ(submenuRCPtr->GetRootPosition().y, moreRCPtr->GetRootPosition().y);

        // The rows are laid out with the metrics of the renderer that draws them, whatever
        // renderer measured the skin's font earlier in the process.
        int32_t lineHeight = 0, top = 0, bottom = 0;
        const RCPtr<LFont>& fontRCPtr = RowOf(popupRCPtr, kUndo)->GetFont();
        ASSERT_TRUE(fontRCPtr);
        ASSERT_EQ(scene.Window().rootRCPtr->GetRenderer()->GetFontMetrics(ConstRCPtr<LFont>(fontRCPtr.Get()),
                                                                          lineHeight, top, bottom),
                  QS_S_OK);
        ASSERT_EQ(fontRCPtr->GetLineHeight(), lineHeight);

        const Image shown = scene.PaintWindow();
        // The check mark and the disabled row are small beside the picture's tolerance,
        // so their colours are read where they lie: the check box's middle in look 9, the
        // disabled row's left end, clear of its caption, in look 6.
        const DoublePoint box = gridRCPtr->GetCheckBox()->GetRootPosition();
        EXPECT_EQ(shown.At(static_cast<int32_t>(box.x + 6 * dpi.scale), static_cast<int32_t>(box.y + 6 * dpi.scale)),
                  TestSupport::StandardLookColor(9));
        const DoublePoint paste = pasteRCPtr->GetRootPosition();
        EXPECT_EQ(shown.At(static_cast<int32_t>(paste.x + 1), static_cast<int32_t>(paste.y + 1)),
                  TestSupport::StandardLookColor(LListBoxItem::kUnselectedDisabled));
        EXPECT_TRUE(TestSupport::MatchesGolden(
            shown, std::string("Controls/popup-menu-") + dpi.suffix,
            CompareOptions().Tolerance(2).AllowDifferentPixels(static_cast<int64_t>(shown.width) * shown.height / 100)));
    }
}

} // namespace PopupMenuPixelTests
} // namespace QS
