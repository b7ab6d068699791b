// The combo menu on the standard-control test skin: combo menus 60 x 20 placed along the
// top of the 640 x 480 window, each with the skin's fourteen button looks and a child
// "popupMenu" made from the skin's "contextMenu" (rows of its "templateItem", a one-pixel
// frame) whose skin placement is 20 down (under the combo) and a chosen x offset. The
// press cycle, a press dragged onto an item, an open menu moving to the sibling the
// pointer reaches, the popup kept inside the root's right edge, and combo menus whose
// skin lacks the popup.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "QSFramework/ControlBase/ApplicationDescriptor.h"
#include "QSFramework/ControlBase/ControlDescriptor.h"
#include "QSFramework/ControlBase/ControlFactory.h"
#include "QSFramework/ControlBase/MenuDescriptor.h"
#include "QSFramework/ControlBase/RootWindow.h"
#include "QSFramework/ControlBase/SkinDescriptor.h"
#include "QSFramework/Controls/ComboMenu.h"
#include "QSFramework/Controls/ListBoxItem.h"
#include "QSFramework/Controls/PopupMenu.h"
#include "QSFramework/Notification/NotificationClient.h"
#include "QSFramework/Utilities/Graphics/PointRounding.h"
#include "tests/Support/NotificationRecorder.h"
#include "tests/Support/SkinBuilder.h"
#include "tests/Support/StandardControlSkin.h"
#include "tests/Support/TestText.h"

namespace ComboMenuTests {

using namespace QS;
using TestSupport::ControlSpec;
using TestSupport::FixedLayout;
using TestSupport::NotificationRecorder;
using TestSupport::StandardControlScene;
namespace Input = TestSupport::Input;

// Siblings are placed edge to edge by using this width as the second one's x, so the pointer
// passes from one to the next without a gap between them.
constexpr double kComboWidth = 60;
constexpr double kComboHeight = 20;
// Placement expectations are worked out from this: a popup that would reach past it is expected at
// kRootWidth minus its own width.
constexpr double kRootWidth = 640;

// The looks a combo menu selects.
constexpr int32_t kLookClosed = 0;
constexpr int32_t kLookHover = 1;
constexpr int32_t kLookOpen = 2;
constexpr int32_t kLookDisabled = 3;

using TestSupport::Utf8;

// The ids the popup sends its commands with, in arrival order.
class CommandTarget : public LNotificationClient {
public:
    // Only the id is kept. All popups of a test report here, so the list tells which command came
    // and in what order, but not from which menu.
    void ReceiveNotification(const NotificationDistributorRCPtr&, const ConstNotificationRCPtr& notificationRCPtr) override
    {
        ids.push_back(Utf8(WString(notificationRCPtr->GetId())));
    }
    std::vector<std::string> ids;
};

// What the skin gives the combo menu as its "popupMenu".
enum class PopupKind { Popup, None, Label };

// GoogleTest builds a new fixture for each test, so the scene and the recorded ids start afresh.
// Within one test they are shared: cases in a loop run in the same scene and add to the same ids
// list.
class ComboMenuTest : public ::testing::Test {
protected:
    // A combo menu at (x, 0) under the root; its popup at (popupOffsetX, 20).
    RCPtr<LComboMenu> Make(const WChar* name, double x, double popupOffsetX = 0, PopupKind kind = PopupKind::Popup)
    {
        const RCPtr<LControlFactory>& factoryRCPtr = mScene.Factory();
        // Siblings' names are unique: a control made earlier under this name goes first.
        if (RCPtr<LControl> earlierRCPtr = mScene.Root()->GetChild(name))
            earlierRCPtr->Destroy();
        // Any parameter table, so that the combo menu takes the focus.
        ControlSpec spec(QSW("Framework.ComboMenu"), name);
        spec.Layout(FixedLayout(x, 0, kComboWidth, kComboHeight)).Param(QSW("UNUSED"), QSW(""));
        // This child has the name the combo menu looks for but another class, so
        // GetPopupMenuChild() is expected to give null just as if the child were absent.
        if (kind == PopupKind::Label)
            spec.Child(ControlSpec(QSW("Framework.Label"), QSW("popupMenu")).Layout(FixedLayout(0, 20, 100, 40)));
        const RCPtr<LControlDescriptor> descriptorRCPtr = spec.Build();
        // The looks and the popup child go into the descriptor before CreateChildControl is
        // called, since the control is built from it.
        descriptorRCPtr->GetControlSkin()->SetLooks(mScene.ButtonLooks());
        if (kind == PopupKind::Popup) {
            const RCPtr<LControlDescriptor>& contextRCPtr =
                factoryRCPtr->FindControlDescriptor(WString(QSW("contextMenu")), nullptr);
            EXPECT_TRUE(contextRCPtr);
            // ASSERT_TRUE cannot be used in a function that returns a value, so the failure is
            // recorded by EXPECT_TRUE and the null is returned by hand. Callers assert on the
            // result before using it.
            if (!contextRCPtr)
                return nullptr;
            // The offsets are written into a copy of the layout, because later Make calls look up
            // the same "contextMenu" descriptor and must find its own layout unchanged.
            RCPtr<LLayoutDescriptor> layoutRCPtr = LLayoutDescriptor::CreateCopy(*contextRCPtr->GetLayout());
            layoutRCPtr->position[0].absOffset = popupOffsetX;
            layoutRCPtr->position[1].absOffset = kComboHeight;
            RCPtr<LControlDescriptor> popupRCPtr;
            // The clone takes the name "popupMenu" and the adjusted layout, and becomes a child of
            // the combo menu's descriptor, so its offsets count from the combo menu and not from
            // the root.
            factoryRCPtr->CloneControlDescriptor(popupRCPtr, contextRCPtr, layoutRCPtr, WString(QSW("popupMenu")));
            EXPECT_TRUE(popupRCPtr);
            descriptorRCPtr->InsertChild(popupRCPtr);
        }
        RCPtr<LControl> controlRCPtr;
        factoryRCPtr->CreateChildControl(controlRCPtr, descriptorRCPtr, mScene.Root());
        mScene.Settle();
        RCPtr<LComboMenu> comboRCPtr = RCPtr<LComboMenu>::Downcast(controlRCPtr);
        EXPECT_TRUE(comboRCPtr);
        // Null for the None and Label kinds, which then get neither commands nor a target. The
        // inner test also covers a control that was not an LComboMenu, where the check above has
        // only recorded a failure.
        if (const RCPtr<LPopupMenu> popupRCPtr = comboRCPtr ? comboRCPtr->GetPopupMenuChild() : nullptr) {
            EXPECT_EQ(popupRCPtr->SetMenuDescriptor(Commands()), QS_S_OK);
            popupRCPtr->SetNotificationTarget(mTargetRCPtr);
            // A second settling, since the rows depend on the commands given after the first one.
            // Tests measure the popup's width and row positions straight after Make.
            mScene.Settle();
        }
        return comboRCPtr;
    }

    // Open, Save, Quit.
    static RCPtr<LMenuDescriptor> Commands()
    {
        // Each popup gets a descriptor of its own. The positions match the indices passed to
        // RowCentre: releasing on row 1 must give NID_SAVE, on row 2 NID_QUIT.
        RCPtr<LMenuDescriptor> menuRCPtr(new LMenuDescriptor);
        menuRCPtr->AddItem(0, WString(QSW("Open")), WString(QSW("NID_OPEN")), true, false);
        menuRCPtr->AddItem(1, WString(QSW("Save")), WString(QSW("NID_SAVE")), true, false);
        menuRCPtr->AddItem(2, WString(QSW("Quit")), WString(QSW("NID_QUIT")), true, false);
        return menuRCPtr;
    }

    static IntPoint Centre(const LControl& control)
    {
        // Root coordinates serve directly as pointer coordinates. A combo menu at x = 60 gives 60
        // + 60 / 2 = 90 and 0 + 20 / 2 = 10, so the point (90, 10).
        const DoublePoint origin = control.GetRootPosition();
        return DoublePointToIntPoint({origin.x + control.GetRect().width / 2, origin.y + control.GetRect().height / 2});
    }

    // The window point in the middle of the row that shows the item.
    static IntPoint RowCentre(LPopupMenu& popup, uint32_t index)
    {
        // An item is shown by a row control found through its slot, and a negative slot means that
        // no row shows it. That case records a failure and gives (-1, -1), a point outside the
        // window, so the test goes on without touching a control.
        const int32_t slot = popup.GetItemControlSlot(static_cast<int32_t>(index));
        const RCPtr<LListBoxItem> rowRCPtr =
            slot < 0 ? RCPtr<LListBoxItem>() : popup.GetItemControl(static_cast<uint32_t>(slot));
        EXPECT_TRUE(rowRCPtr) << "no row shows item " << index;
        return rowRCPtr ? Centre(*rowRCPtr) : IntPoint{-1, -1};
    }

    // Where the popup opens, in the root's coordinates.
    static double PopupRootX(const LComboMenu& combo) { return combo.GetPopupMenuChild()->GetRootPosition().x; }

    // The move comes first, so the control under the point has seen the pointer before the press.
    // The pointer stays there afterwards, which is why a combo menu closed by a click is expected
    // in its hover look.
    void Click(const IntPoint& point)
    {
        mScene.Play({Input::Move(point.x, point.y), Input::Press(1, point.x, point.y),
                     Input::Release(1, point.x, point.y)});
    }

    StandardControlScene mScene;
    // Handed to each popup in Make. A test that expects no command checks that its ids are still
    // empty at the end.
    RCPtr<CommandTarget> mTargetRCPtr{new CommandTarget};
};

// --- The press cycle ----------------------------------------------------------------------

TEST_F(ComboMenuTest, AClickOpensTheMenuAndASecondClickClosesIt)
{
    const RCPtr<LComboMenu> comboRCPtr = Make(QSW("file"), 0);
    ASSERT_TRUE(comboRCPtr);
    const RCPtr<LPopupMenu> popupRCPtr = comboRCPtr->GetPopupMenuChild();
    ASSERT_TRUE(popupRCPtr);
    EXPECT_FALSE(comboRCPtr->IsDropDownVisible()) << "made closed";
    EXPECT_EQ(comboRCPtr->GetCurrentLookIndex(), kLookClosed);

    const IntPoint centre = Centre(*comboRCPtr);
    mScene.Play({Input::Move(centre.x, centre.y)});
    EXPECT_EQ(comboRCPtr->GetCurrentLookIndex(), kLookHover);

    Click(centre);
    EXPECT_TRUE(comboRCPtr->IsDropDownVisible());
    EXPECT_TRUE(popupRCPtr->HasOrContainsFocus()) << "the open menu takes the keys";
    EXPECT_EQ(comboRCPtr->GetCurrentLookIndex(), kLookOpen);
    EXPECT_EQ(popupRCPtr->GetRootPosition().y, kComboHeight) << "under the combo menu, as the skin placed it";

    // The menu holds the focus at this point, so the press both lands on the combo menu and may
    // draw the focus away from the popup. The two together must close the menu once and leave it
    // closed.
    Click(centre);
    EXPECT_FALSE(comboRCPtr->IsDropDownVisible()) << "closed by the second press, not reopened by it";
    EXPECT_EQ(comboRCPtr->GetCurrentLookIndex(), kLookHover);
    EXPECT_TRUE(mTargetRCPtr->ids.empty());
}

TEST_F(ComboMenuTest, APressDraggedOntoAnItemAndReleasedChoosesIt)
{
    const RCPtr<LComboMenu> comboRCPtr = Make(QSW("file"), 0);
    ASSERT_TRUE(comboRCPtr);
    const RCPtr<LPopupMenu> popupRCPtr = comboRCPtr->GetPopupMenuChild();
    ASSERT_TRUE(popupRCPtr);
    RCPtr<NotificationRecorder> recorderRCPtr = NotificationRecorder::Create();
    // The recorder listens to the popup's own activation notification, apart from the command that
    // goes to the target, so both routes are checked by one release.
    recorderRCPtr->Listen(popupRCPtr, {QSW("NID_ITEM_ACTIVATED")});

    const IntPoint centre = Centre(*comboRCPtr);
    // The button stays down after this sequence. The menu must already be open here, before any
    // release.
    mScene.Play({Input::Move(centre.x, centre.y), Input::Press(1, centre.x, centre.y)});
    ASSERT_TRUE(comboRCPtr->IsDropDownVisible()) << "the press opens";
    const IntPoint row0 = RowCentre(*popupRCPtr, 0);
    const IntPoint row1 = RowCentre(*popupRCPtr, 1);
    // The pointer crosses row 0 on its way to row 1. Only the row under the release may be chosen,
    // so the expected list holds NID_SAVE alone.
    mScene.Play({Input::Move(row0.x, row0.y), Input::Move(row1.x, row1.y), Input::Release(1, row1.x, row1.y)});

    EXPECT_EQ(mTargetRCPtr->ids, (std::vector<std::string>{"NID_SAVE"}));
    EXPECT_FALSE(comboRCPtr->IsDropDownVisible());
    EXPECT_EQ(comboRCPtr->GetCurrentLookIndex(), kLookClosed) << "the pointer rests on the hidden menu's row";
    EXPECT_FALSE(recorderRCPtr->Ids().empty());

    // Hidden, not closed: the same popup is still the child after the idle pass that
    // would have destroyed a closed one, and opens again.
    mScene.IdlePass(10);
    EXPECT_EQ(comboRCPtr->GetPopupMenuChild().Get(), popupRCPtr.Get());
    EXPECT_FALSE(popupRCPtr->IsClosing());
    Click(centre);
    EXPECT_TRUE(comboRCPtr->IsDropDownVisible());
    recorderRCPtr->StopListening();
}

TEST_F(ComboMenuTest, TheFocusLeavingHidesTheMenuWithoutDestroyingIt)
{
    const RCPtr<LComboMenu> fileRCPtr = Make(QSW("file"), 0);
    // At x = 300 this one is clear of the first menu's popup, which starts at 0 and is less than
    // 300 wide. It has no popup of its own but can still take the focus, which is what the test
    // needs.
    const RCPtr<LComboMenu> bareRCPtr = Make(QSW("bare"), 300, 0, PopupKind::None);
    ASSERT_TRUE(fileRCPtr && bareRCPtr);
    const RCPtr<LPopupMenu> popupRCPtr = fileRCPtr->GetPopupMenuChild();
    ASSERT_TRUE(popupRCPtr);

    Click(Centre(*fileRCPtr));
    ASSERT_TRUE(fileRCPtr->IsDropDownVisible());
    Click(Centre(*bareRCPtr));
    EXPECT_TRUE(bareRCPtr->HasOrContainsFocus());
    EXPECT_FALSE(fileRCPtr->IsDropDownVisible());
    EXPECT_EQ(fileRCPtr->GetCurrentLookIndex(), kLookClosed);
    mScene.IdlePass(10);
    // The same object must still be the child after the idle pass, so losing the focus has hidden
    // the popup and not replaced it.
    EXPECT_EQ(fileRCPtr->GetPopupMenuChild().Get(), popupRCPtr.Get());
    EXPECT_TRUE(mTargetRCPtr->ids.empty());
}

// --- Siblings -----------------------------------------------------------------------------

TEST_F(ComboMenuTest, ThePointerReachingASiblingMovesTheOpenMenuThereUnlessItIsDisabled)
{
    struct Case {
        const char* name;
        bool secondEnabled;
        bool moves;
    };
    const Case kCases[] = {
        {"enabled sibling takes the menu over", true, true},
        {"disabled sibling leaves it open", false, false},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        // Make destroys the combo menus left by the previous case, so each case starts with two
        // new, closed ones under the same names.
        const RCPtr<LComboMenu> fileRCPtr = Make(QSW("file"), 0);
        const RCPtr<LComboMenu> editRCPtr = Make(QSW("edit"), kComboWidth);
        ASSERT_TRUE(fileRCPtr && editRCPtr);
        editRCPtr->SetEnabled(c.secondEnabled);
        mScene.Settle();
        EXPECT_EQ(editRCPtr->GetCurrentLookIndex(), c.secondEnabled ? kLookClosed : kLookDisabled);

        Click(Centre(*fileRCPtr));
        ASSERT_TRUE(fileRCPtr->IsDropDownVisible());
        const IntPoint edit = Centre(*editRCPtr);
        mScene.Play({Input::Move(edit.x, edit.y)});

        EXPECT_EQ(fileRCPtr->IsDropDownVisible(), !c.moves);
        EXPECT_EQ(editRCPtr->IsDropDownVisible(), c.moves);
        // While the menu stays open the first combo menu keeps its open look, even though the
        // pointer now rests on the disabled sibling.
        EXPECT_EQ(fileRCPtr->GetCurrentLookIndex(), c.moves ? kLookClosed : kLookOpen);
        EXPECT_EQ(editRCPtr->GetCurrentLookIndex(), c.moves ? kLookOpen : kLookDisabled);
        if (c.moves) {
            EXPECT_TRUE(editRCPtr->GetPopupMenuChild()->HasOrContainsFocus());
        }

        // Back onto the first: the menu follows the pointer again.
        const IntPoint file = Centre(*fileRCPtr);
        // In the disabled case the menu has stayed on the first combo menu, so this move must
        // simply leave it open.
        mScene.Play({Input::Move(file.x, file.y)});
        EXPECT_TRUE(fileRCPtr->IsDropDownVisible());
        EXPECT_FALSE(editRCPtr->IsDropDownVisible());
        EXPECT_TRUE(mTargetRCPtr->ids.empty()) << "nothing is chosen by moving";
        // Takes the pointer off both combo menus, so the next case's new ones are not made
        // underneath it and start in their closed look.
        mScene.Play({Input::Move(400, 400)});
    }
}

TEST_F(ComboMenuTest, APressHeldFromOneMenuOntoASiblingIsReleasedOnTheSiblingsItem)
{
    const RCPtr<LComboMenu> fileRCPtr = Make(QSW("file"), 0);
    const RCPtr<LComboMenu> editRCPtr = Make(QSW("edit"), kComboWidth);
    ASSERT_TRUE(fileRCPtr && editRCPtr);
    const RCPtr<LPopupMenu> editPopupRCPtr = editRCPtr->GetPopupMenuChild();
    ASSERT_TRUE(editPopupRCPtr);

    const IntPoint file = Centre(*fileRCPtr);
    // Measured while the menu is still closed. The popup has room at its skin offset, so opening
    // does not shift it and the point stays right.
    const IntPoint fileRow = RowCentre(*fileRCPtr->GetPopupMenuChild(), 0);
    const IntPoint edit = Centre(*editRCPtr);
    // One press without a release: down on the first combo menu, over its first row, then up to
    // the sibling. The sibling's centre is at y = 10, above the first popup's top at y = 20, so
    // the open popup does not cover it.
    mScene.Play({Input::Move(file.x, file.y), Input::Press(1, file.x, file.y), Input::Move(fileRow.x, fileRow.y),
                 Input::Move(edit.x, edit.y)});
    EXPECT_FALSE(fileRCPtr->IsDropDownVisible());
    ASSERT_TRUE(editRCPtr->IsDropDownVisible()) << "the held press opened the sibling's menu";

    const IntPoint editRow = RowCentre(*editPopupRCPtr, 2);
    mScene.Play({Input::Move(editRow.x, editRow.y), Input::Release(1, editRow.x, editRow.y)});
    // A single id shows that neither the first menu's row crossed on the way nor the move between
    // the menus chose anything.
    EXPECT_EQ(mTargetRCPtr->ids, (std::vector<std::string>{"NID_QUIT"}));
    EXPECT_FALSE(editRCPtr->IsDropDownVisible());
    EXPECT_EQ(editRCPtr->GetCurrentLookIndex(), kLookClosed);
}

TEST_F(ComboMenuTest, WithoutAnOpenSiblingTheHoverOpensNothing)
{
    const RCPtr<LComboMenu> fileRCPtr = Make(QSW("file"), 0);
    const RCPtr<LComboMenu> editRCPtr = Make(QSW("edit"), kComboWidth);
    ASSERT_TRUE(fileRCPtr && editRCPtr);
    // The order matters for the looks below: the pointer ends on the second combo menu, so that
    // one has the hover look and the first is back to closed.
    for (const LComboMenu* combo : {fileRCPtr.Get(), editRCPtr.Get()}) {
        const IntPoint centre = Centre(*combo);
        mScene.Play({Input::Move(centre.x, centre.y)});
    }
    EXPECT_FALSE(fileRCPtr->IsDropDownVisible());
    EXPECT_FALSE(editRCPtr->IsDropDownVisible());
    EXPECT_EQ(fileRCPtr->GetCurrentLookIndex(), kLookClosed);
    EXPECT_EQ(editRCPtr->GetCurrentLookIndex(), kLookHover);
}

// --- Placement ----------------------------------------------------------------------------

TEST_F(ComboMenuTest, ThePopupKeepsInsideTheRootsRightEdgeAndReturnsToItsSkinOffset)
{
    const RCPtr<LComboMenu> probeRCPtr = Make(QSW("probe"), 0);
    ASSERT_TRUE(probeRCPtr);
    // The width comes from the skin, so it is measured on a probe and the case table is computed
    // from it instead of from a fixed number.
    const double popupWidth = probeRCPtr->GetPopupMenuChild()->GetRect().width;
    ASSERT_GT(popupWidth, kComboWidth);
    ASSERT_LT(popupWidth, 300.0);

    struct Case {
        const char* name;
        double comboX;
        double skinOffset;
        double rootX; // where the popup opens
    };
    // The popup is expected at comboX + skinOffset if its right edge then stays within 640,
    // otherwise at 640 - popupWidth. With a width of 200, the one-pixel case has the offset 141:
    // 300 + 141 + 200 = 641, so it opens at 440. Only the right edge is kept: 0 - 10 stays at -10.
    const Case kCases[] = {
        {"room: at the skin offset", 100, 0, 100},
        {"room with a shifted skin offset", 100, -30, 70},
        {"room up to the edge exactly", kRootWidth - popupWidth, 0, kRootWidth - popupWidth},
        {"no room: right edges meet", 560, 0, kRootWidth - popupWidth},
        {"no room from the skin offset by a pixel", 300, kRootWidth - 300 - popupWidth + 1, kRootWidth - popupWidth},
        {"a left offset is kept", 0, -10, -10},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        const RCPtr<LComboMenu> comboRCPtr = Make(QSW("menu"), c.comboX, c.skinOffset);
        ASSERT_TRUE(comboRCPtr);
        EXPECT_EQ(comboRCPtr->ShowDropDown(true), QS_S_OK);
        mScene.Settle();
        EXPECT_TRUE(comboRCPtr->IsDropDownVisible());
        EXPECT_EQ(PopupRootX(*comboRCPtr), c.rootX);
        EXPECT_EQ(comboRCPtr->ShowDropDown(false), QS_S_OK);
    }

    // The same combo menu moved away from the edge opens at its skin offset again.
    const RCPtr<LComboMenu> comboRCPtr = Make(QSW("menu"), 600, 5);
    ASSERT_TRUE(comboRCPtr);
    comboRCPtr->ShowDropDown(true);
    mScene.Settle();
    EXPECT_EQ(PopupRootX(*comboRCPtr), kRootWidth - popupWidth);
    comboRCPtr->ShowDropDown(false);
    LControl::PositionRecord position;
    LControl::SizeRecord size;
    // The record is read, changed only in absOffset and written back, so the width on axis 0 stays
    // as it was.
    ASSERT_EQ(comboRCPtr->GetPlacement(0, position, size), QS_S_OK);
    position.absOffset = 40;
    comboRCPtr->SetPlacement(0, position, size);
    mScene.Settle();
    comboRCPtr->ShowDropDown(true);
    mScene.Settle();
    // 40 + 5 = 45. Had the shift from the first opening replaced the skin offset, the popup would
    // open elsewhere.
    EXPECT_EQ(PopupRootX(*comboRCPtr), 45.0);
}

// The skin's offset is scaled when the menu opens, so a change of resolution after the
// menu was made moves the popup with everything else.
TEST_F(ComboMenuTest, ThePopupOpensAtTheSkinOffsetOfTheCurrentResolution)
{
    const RCPtr<LComboMenu> comboRCPtr = Make(QSW("menu"), 100, -30);
    ASSERT_TRUE(comboRCPtr);
    // The window services and the root are both given the new resolution, and the scene is settled
    // before any position is read.
    mScene.Window().services.dpiX = 144;
    mScene.Window().services.dpiY = 144;
    mScene.Window().rootRCPtr->SetDpi(144, 144);
    mScene.Settle();
    ASSERT_EQ(comboRCPtr->GetRootPosition().x, 150.0);
    EXPECT_EQ(comboRCPtr->ShowDropDown(true), QS_S_OK);
    mScene.Settle();
    // The scale is 144 / 96 = 1.5, so the combo menu goes from 100 to 150 and the offset from -30
    // to -45, giving 105. An offset left unscaled would give 120.
    EXPECT_EQ(PopupRootX(*comboRCPtr), 105.0);
}

// --- Skins without the menu ---------------------------------------------------------------

TEST_F(ComboMenuTest, WithoutAPopupMenuChildItIsMadeButNeverOpens)
{
    struct Case {
        const char* name;
        PopupKind kind;
    };
    const Case kCases[] = {
        {"no popupMenu child", PopupKind::None},
        {"popupMenu of another class", PopupKind::Label},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        const RCPtr<LComboMenu> comboRCPtr = Make(QSW("broken"), 0, 0, c.kind);
        ASSERT_TRUE(comboRCPtr) << "initialised all the same";
        EXPECT_FALSE(comboRCPtr->GetPopupMenuChild());

        const IntPoint centre = Centre(*comboRCPtr);
        Click(centre);
        EXPECT_FALSE(comboRCPtr->IsDropDownVisible());
        // The click leaves the pointer on the combo menu, and with nothing to open it shows the
        // hover look instead of the open one.
        EXPECT_EQ(comboRCPtr->GetCurrentLookIndex(), kLookHover);
        // Asking for a menu that is not there counts as success, for showing and for hiding alike,
        // so the result does not tell whether a menu opened. IsDropDownVisible() does.
        EXPECT_EQ(comboRCPtr->ShowDropDown(true), QS_S_OK);
        EXPECT_FALSE(comboRCPtr->IsDropDownVisible());
        EXPECT_EQ(comboRCPtr->ShowDropDown(false), QS_S_OK);
        mScene.Play({Input::Move(400, 400)});
    }
}

} // namespace ComboMenuTests
