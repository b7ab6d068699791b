// The popup menu's cascade: where a submenu goes, the hover delay on the application's
// millisecond clock, Left, Right and Escape, activation from the root and from a
// submenu, the closing flag, a press dragged from one menu onto another and the focus
// leaving the cascade. The popups come from the test skin's "contextMenu", shown as the
// context menu of "panels" (300 x 200 at the window's origin); their class is swapped
// for a counting subclass so that the tests see every popup of a cascade go.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "QSFramework/ControlBase/ApplicationDescriptor.h"
#include "QSFramework/ControlBase/ControlDescriptor.h"
#include "QSFramework/ControlBase/EventParams.h"
#include "QSFramework/ControlBase/MenuDescriptor.h"
#include "QSFramework/ControlBase/RootWindow.h"
#include "QSFramework/Controls/ListBoxItem.h"
#include "QSFramework/Controls/PopupMenu.h"
#include "QSFramework/Notification/NotificationClient.h"
#include "tests/Support/NotificationRecorder.h"
#include "tests/Support/StandardControlSkin.h"
#include "tests/Support/TestText.h"

namespace PopupMenuCascadeTests {

using namespace QS;
using TestSupport::NotificationRecorder;
using TestSupport::StandardControlScene;
namespace Input = TestSupport::Input;

using TestSupport::Utf8;

// Virtual-key codes as Windows defines them, which is the form Input::KeyDown and Input::KeyUp
// take in Key().
constexpr uint32_t kVirtualKeyEnter = 0x0d;
constexpr uint32_t kVirtualKeyEscape = 0x1b;
constexpr uint32_t kVirtualKeyLeft = 0x25;
constexpr uint32_t kVirtualKeyRight = 0x27;
constexpr uint32_t kVirtualKeyDown = 0x28;

// The popups the factory makes under the test's class that are still in memory.
class CountedPopupMenu : public LPopupMenu {
public:
    // Has the same parameters as LPopupMenu so that LControl::Create can build it wherever the
    // factory would build a popup, submenus included.
    CountedPopupMenu(const RCPtr<LControl>& parentRCPtr, const WString& name) : LPopupMenu(parentRCPtr, name)
    {
        ++sLive;
    }
    ~CountedPopupMenu() override { --sLive; }
    // A static outlives the fixture of a single test, so SetUp puts it back to 0. A popup leaked
    // by one test then cannot spoil the count of the next.
    static int sLive;
};
int CountedPopupMenu::sLive = 0;

// Where the popup's commands go: outside the tree, with what each one carried.
class ActivationTarget : public LNotificationClient {
public:
    // One notification as it arrived. When the payload is no LMenuActivationParam, menu stays null
    // and index stays -2, which matches no item index, so a test that expects item 0 cannot pass
    // by accident.
    struct Received {
        std::string id;
        // Kept for its address only: the tests compare it with the descriptor they expect and
        // never read through it. It does not keep the menu alive.
        const LMenuDescriptor* menu = nullptr;
        int32_t index = -2;
    };
    void ReceiveNotification(const NotificationDistributorRCPtr&, const ConstNotificationRCPtr& notificationRCPtr) override
    {
        Received received;
        received.id = Utf8(WString(notificationRCPtr->GetId()));
        // The cast gives null for a null payload or one of another type, and the notification is
        // then recorded with its id alone.
        if (const auto* paramPtr = dynamic_cast<const LMenuActivationParam*>(notificationRCPtr->GetPayload().Get())) {
            received.menu = paramPtr->GetMenu().Get();
            received.index = paramPtr->GetValue();
        }
        // Every notification is stored, with or without a payload, so the size of the list also
        // proves that a command was sent once and not twice.
        mReceived.push_back(received);
    }
    std::vector<Received> mReceived;
};

// Open, More ▸ (Alpha, Beta), separator, Close, Extra ▸ with its own id (Gamma).
RCPtr<LMenuDescriptor> MakeMenu()
{
    // The first argument is the item's position. The separator takes position 2, so "Close" is 3
    // and "Extra" is 4, the numbers the tests use as caret and index. "More" has an empty id, so
    // activating it opens its submenu; "Extra" has sub-items and an id, so activating it sends the
    // id.
    RCPtr<LMenuDescriptor> menuRCPtr(new LMenuDescriptor);
    menuRCPtr->AddItem(0, WString(QSW("Open")), WString(QSW("NID_OPEN")), true, false);
    menuRCPtr->AddItem(1, WString(QSW("More")), WString(), true, false);
    menuRCPtr->AddSeparator(2);
    menuRCPtr->AddItem(3, WString(QSW("Close")), WString(QSW("NID_CLOSE")), true, false);
    menuRCPtr->AddItem(4, WString(QSW("Extra")), WString(QSW("NID_EXTRA")), true, false);
    // Sub-items go to the item objects themselves, so items 1 and 4 must have been added before
    // GetItem can reach them.
    menuRCPtr->GetItem(1)->AddItem(0, WString(QSW("Alpha")), WString(QSW("NID_ALPHA")), true, false);
    menuRCPtr->GetItem(1)->AddItem(1, WString(QSW("Beta")), WString(QSW("NID_BETA")), true, false);
    menuRCPtr->GetItem(4)->AddItem(0, WString(QSW("Gamma")), WString(QSW("NID_GAMMA")), true, false);
    return menuRCPtr;
}

// Each test gets a fresh scene with "panels" as the host of the menu. The usual course is Open(),
// then keys or pointer input through Key(), Hover() and Wait(), then checks on the popup, on its
// submenu and on what mTargetRCPtr received.
class PopupMenuCascadeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        CountedPopupMenu::sLive = 0;
        mScene.Factory()->RegisterControlClass(WString(QSW("Test.CountedPopupMenu")),
                                               &LControl::Create<CountedPopupMenu>);
        // The reference is to the factory's own descriptor, so the new class name applies to every
        // later popup built from "contextMenu". This has to happen before the first Open(), or the
        // popups would not be counted.
        const RCPtr<LControlDescriptor>& descriptorRCPtr =
            mScene.Factory()->FindControlDescriptor(WString(QSW("contextMenu")), nullptr);
        // A failed ASSERT in SetUp ends it here and gtest skips the test body, so no test runs
        // without a host. TearDown still runs, and the recorder it uses exists from the fixture's
        // construction.
        ASSERT_TRUE(descriptorRCPtr);
        descriptorRCPtr->SetClassName(WString(QSW("Test.CountedPopupMenu")));
        mHostRCPtr = mScene.Create(QSW("panels"));
        ASSERT_TRUE(mHostRCPtr);
        // The host's target is where the commands of its context menu arrive, which lets the tests
        // read them from mReceived.
        mHostRCPtr->SetNotificationTarget(mTargetRCPtr);
    }
    void TearDown() override { mRecorderRCPtr->StopListening(); }

    // The context menu of the host at a window point, with the focus.
    RCPtr<LPopupMenu> Open(int32_t x, int32_t y, bool closeOnActivation = true)
    {
        // ShowContextMenu takes no position: the popup opens at the pointer, so the pointer has to
        // be there first.
        mScene.Play({Input::Move(x, y)});
        mHostRCPtr->ShowContextMenu(MakeMenu());
        // Callers must assert the result before using it, since it is null when no such popup was
        // made.
        RCPtr<LPopupMenu> popupRCPtr = RCPtr<LPopupMenu>::Downcast(mHostRCPtr->GetChild(QSW("contextMenu")));
        // Set before Settle(), so the popup never processes input or idle work with the wrong
        // setting. With the default argument the popup's own setting is left alone.
        if (popupRCPtr && !closeOnActivation) {
            popupRCPtr->SetCloseOnActivation(false);
        }
        mScene.Settle();
        return popupRCPtr;
    }

    // The window point at the middle of a popup's row.
    static IntPoint RowPoint(const RCPtr<LPopupMenu>& popupRCPtr, uint32_t index)
    {
        // Items and row controls are numbered separately, so the item index is first mapped to a
        // slot. A negative slot means that the item has no row control at the moment.
        const int32_t slot = popupRCPtr->GetItemControlSlot(static_cast<int32_t>(index));
        // Slot 0 stands in for a negative one because the cast would turn -1 into a huge index.
        // The row fetched that way is not used: the check below returns (-1, -1) for it.
        RCPtr<LListBoxItem> rowRCPtr = popupRCPtr->GetItemControl(static_cast<uint32_t>(slot < 0 ? 0 : slot));
        if (slot < 0 || !rowRCPtr)
            return {-1, -1};
        const DoublePoint at = rowRCPtr->GetRootPosition();
        const DoubleRect& rect = rowRCPtr->GetRect();
        // The row's position is already in window coordinates, so only half its size is added. A
        // row of 148 x 14 at (101, 81) gives (175, 88).
        return {static_cast<int32_t>(at.x + rect.width / 2), static_cast<int32_t>(at.y + rect.height / 2)};
    }

    void Key(uint32_t virtualKey) { mScene.Play({Input::KeyDown(virtualKey), Input::KeyUp(virtualKey)}); }
    // One idle pass after the clock moved on; the window sends idle once after other
    // input, so the pointer stirs first.
    void Wait(uint32_t milliseconds)
    {
        // The pointer is moved to where it already is, so the row under it stays the same.
        // Wait(250) followed by Wait(1) counts as 251 ms only because such a move does not restart
        // the hover delay.
        const IntPoint cursor = mScene.Window().rootRCPtr->GetCursorPosition();
        mScene.Play({Input::Move(cursor.x, cursor.y), Input::Idle(milliseconds)});
    }
    // Every popup of a closed cascade is out of the window once the idle pass ran, and
    // in memory no longer once the test and the window's memory of the last focus let go.
    void ExpectGone(RCPtr<LPopupMenu>& popupRCPtr, RCPtr<LPopupMenu>& submenuRCPtr)
    {
        // Only the root popup is queued at the host, even when a submenu was open: the submenu
        // hangs below its popup and goes with it. This must be read before the idle pass, which
        // empties the queue.
        EXPECT_EQ(mHostRCPtr->GetPendingDestroyCount(), 1u);
        Wait(1);
        EXPECT_FALSE(mHostRCPtr->GetChild(QSW("contextMenu")));
        EXPECT_EQ(mHostRCPtr->GetPendingDestroyCount(), 0u);
        EXPECT_FALSE(popupRCPtr->GetParent());
        EXPECT_FALSE(popupRCPtr->GetRootWindow());
        // The submenu pointer is empty for a cascade that never opened one.
        if (submenuRCPtr) {
            EXPECT_FALSE(submenuRCPtr->GetRootWindow());
        }
        // Both parameters are references, so this clears the caller's own pointers. Without that
        // the test itself would keep the popups in memory and the count below could not reach 0.
        popupRCPtr = nullptr;
        submenuRCPtr = nullptr;
        // Two moves of the focus are made because the window remembers the previous focus as well.
        // If "first" already has the focus when this starts, it is the step to "last" that pushes
        // the older control out.
        for (const char* name : {"first", "last"}) {
            if (RCPtr<LControl> otherRCPtr = mScene.Find(mHostRCPtr, name))
                otherRCPtr->SetFocus(true);
        }
        EXPECT_EQ(CountedPopupMenu::sLive, 0);
    }
    // Moves the pointer without a press, which sets the caret to the row and starts the hover
    // delay. The submenu is not open on return: a test must Wait() past the delay or press Right.
    void Hover(const RCPtr<LPopupMenu>& popupRCPtr, uint32_t index)
    {
        const IntPoint point = RowPoint(popupRCPtr, index);
        mScene.Play({Input::Move(point.x, point.y)});
    }

    // Declared first and therefore destroyed last, after the pointers to the host, the target and
    // the recorder have let go.
    StandardControlScene mScene;
    RCPtr<LControl> mHostRCPtr;
    RCPtr<ActivationTarget> mTargetRCPtr{new ActivationTarget};
    RCPtr<NotificationRecorder> mRecorderRCPtr = NotificationRecorder::Create();
};

// --- Placement -------------------------------------------------------------------------------

struct PlacementRow {
    // The item's rectangle and the expected offset are relative to the popup, while popupRoot is
    // the popup's place in the window. Adding popupRoot to the expected offset gives the submenu's
    // place in the window.
    const char* name;
    DoubleRect item;
    IntPoint popupRoot;
    IntPoint submenuSize;
    IntPoint rootSize;
    IntPoint expected;
};

// Calls the placement arithmetic directly, without a window. Each limit is tested with a pair of
// rows, one that just fits and one that is a pixel or more over.
TEST(PopupMenuPlaceSubmenuTest, OffsetsFollowTheWindowEdges)
{
    // To the right, 341 + 149 + 150 = 640 still fits and 342 gives 641, so the offset becomes
    // -150. Going left is refused when 100 - 150 falls below 0, and the submenu stays right. At
    // the bottom, 440 + 43 + 60 = 543 passes 480, so the offset is 480 - 60 - 440 = -20. A submenu
    // 500 high cannot fit in 480 and gets offset 0, level with the popup's top. Fractions are cut:
    // 0.5 + 148.7 gives 149.
    const PlacementRow rows[] = {
        {"to the right", {1, 1, 148, 14}, {100, 80}, {150, 60}, {640, 480}, {149, 1}},
        {"right edge truncated", {0.5, 13.9, 148.7, 14}, {100, 80}, {150, 60}, {640, 480}, {149, 13}},
        {"ending at the right edge stays right", {1, 1, 148, 14}, {341, 80}, {150, 60}, {640, 480}, {149, 1}},
        {"one pixel over opens left", {1, 1, 148, 14}, {342, 80}, {150, 60}, {640, 480}, {-150, 1}},
        {"left at the right edge", {1, 1, 148, 14}, {450, 80}, {150, 60}, {640, 480}, {-150, 1}},
        {"left refused below 0", {1, 1, 148, 14}, {100, 80}, {150, 60}, {300, 480}, {149, 1}},
        {"left reaching 0 exactly", {1, 1, 148, 14}, {150, 80}, {150, 60}, {400, 480}, {-150, 1}},
        {"moved up at the bottom", {1, 43, 148, 14}, {100, 440}, {150, 60}, {640, 480}, {149, -20}},
        {"ending at the bottom stays", {1, 43, 148, 14}, {100, 377}, {150, 60}, {640, 480}, {149, 43}},
        {"clamped to 0", {1, 43, 148, 14}, {100, 20}, {150, 500}, {640, 480}, {149, 0}},
        {"both edges", {1, 29, 148, 14}, {500, 430}, {150, 60}, {640, 480}, {-150, -10}},
    };
    for (const PlacementRow& row : rows) {
        SCOPED_TRACE(row.name);
        const IntPoint offset = LPopupMenu::PlaceSubmenu(row.item, row.popupRoot, row.submenuSize, row.rootSize);
        EXPECT_EQ(offset.x, row.expected.x);
        EXPECT_EQ(offset.y, row.expected.y);
    }
}

TEST_F(PopupMenuCascadeTest, ASubmenuOpensBesideItsItemAndLeftOfAPopupAtTheRightEdge)
{
    // At 100 there is room on the right; at 480 there is not, so the same steps must end with the
    // submenu on the left.
    for (const int32_t x : {100, 480}) {
        SCOPED_TRACE(x);
        RCPtr<LPopupMenu> popupRCPtr = Open(x, 60);
        ASSERT_TRUE(popupRCPtr);
        ASSERT_EQ(popupRCPtr->OpenSubmenu(1), QS_S_OK);
        // The position and size are only read after the scene has settled, when the new submenu
        // has been laid out.
        mScene.Settle();
        RCPtr<LPopupMenu> submenuRCPtr = popupRCPtr->GetSubmenu();
        ASSERT_TRUE(submenuRCPtr);
        EXPECT_EQ(submenuRCPtr->GetParent().Get(), popupRCPtr.Get());
        EXPECT_EQ(submenuRCPtr->GetName(), WString(QSW("submenu")));
        EXPECT_TRUE(submenuRCPtr->IsVisible(true));
        EXPECT_TRUE(submenuRCPtr->IsSubmenu());
        EXPECT_EQ(submenuRCPtr->GetItemCount(), 2u);
        // The parent's own item, not a copy.
        EXPECT_EQ(submenuRCPtr->GetMenuDescriptor().Get(), popupRCPtr->GetMenuDescriptor()->GetItem(1).Get());

        const DoublePoint popupAt = popupRCPtr->GetRootPosition();
        const DoublePoint submenuAt = submenuRCPtr->GetRootPosition();
        const int32_t slot = popupRCPtr->GetItemControlSlot(1);
        // The slot is cast to unsigned below, so a negative one has to stop the test here.
        ASSERT_GE(slot, 0);
        RCPtr<LListBoxItem> rowRCPtr = popupRCPtr->GetItemControl(static_cast<uint32_t>(slot));
        const DoublePoint rowAt = rowRCPtr->GetRootPosition();
        const double width = submenuRCPtr->GetRect().width;
        EXPECT_EQ(submenuAt.y, rowAt.y);
        if (x == 100) {
            // Truncated like the offset in PlaceSubmenu; a row edge with a fraction would
            // otherwise not compare equal.
            EXPECT_EQ(submenuAt.x, std::trunc(rowAt.x + rowRCPtr->GetRect().width));
        } else {
            // 480 + the row's right edge + the submenu's width passes 640: the submenu
            // ends where the popup's client area begins.
            EXPECT_EQ(submenuAt.x, popupAt.x + popupRCPtr->GetLookClientRect(-1).x - width);
        }
        EXPECT_GE(submenuAt.x, 0.0);
        EXPECT_LE(submenuAt.x + width, 640.0);
        // The popup has to leave the host before the next round, because Open() finds the new one
        // by the same name "contextMenu".
        popupRCPtr->CloseMenu();
        Wait(1);
    }
}

// Submenus opened with Right from popups shown where the submenu's outer edge would end
// exactly at the window's right or bottom edge, or one pixel past it: the first stays
// beside its row, the second opens left of the popup's client area or moves up to end
// at the window's bottom. Either way the whole submenu is in the window.
TEST_F(PopupMenuCascadeTest, ASubmenuAtTheWindowsEdgeEndsOnItAndNeverPastIt)
{
    // The sizes first, from a popup well inside the window.
    RCPtr<LPopupMenu> probeRCPtr = Open(100, 60);
    ASSERT_TRUE(probeRCPtr);
    const DoubleRect client = probeRCPtr->GetLookClientRect(-1);
    const double popupWidth = probeRCPtr->GetRect().width;
    const double popupHeight = probeRCPtr->GetRect().height;
    // Indexed by item, so the array has five places although only 1 and 4, the items with
    // submenus, are filled and read.
    struct Measured {
        DoubleRect row;
        double width;
        double height;
    } measured[5];
    // Item 4 is opened while the submenu of item 1 is still open, and GetSubmenu() then returns
    // the new one. OpenSubmenu opens "Extra" in spite of its id, which only matters on activation.
    for (const uint32_t index : {1u, 4u}) {
        ASSERT_EQ(probeRCPtr->OpenSubmenu(index), QS_S_OK);
        mScene.Settle();
        measured[index] = {probeRCPtr->GetItemRect(index), probeRCPtr->GetSubmenu()->GetRect().width,
                           probeRCPtr->GetSubmenu()->GetRect().height};
    }
    // With no frame, the left edge of the popup and that of its client area would be the same, and
    // the check for "left of the client area" could not tell them apart.
    ASSERT_GT(client.x, 0.0) << "the popup needs a frame for this test";
    probeRCPtr->CloseMenu();
    Wait(1);
    probeRCPtr = nullptr;

    struct Case {
        const char* name;
        // The bottom cases use item 4, the lowest row: from there a submenu can reach the window's
        // bottom while the popup itself still fits.
        uint32_t item;
        bool rightEdge; // else the bottom edge
        int32_t past;   // pixels the submenu would pass the edge by when opened beside its row
    };
    const Case kCases[] = {
        {"ending at the right edge", 1, true, 0},
        {"one pixel past the right edge", 1, true, 1},
        {"ending at the bottom edge", 4, false, 0},
        {"one pixel past the bottom edge", 4, false, 1},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        const Measured& m = measured[c.item];
        const double rowRight = std::trunc(m.row.x + m.row.width);
        int32_t x = 100;
        int32_t y = 20;
        // Solves for the popup position at which a submenu beside its row ends at the edge plus
        // c.past. With a client area at 1, a row ending at 149 and a submenu 150 wide, x is 640 -
        // 300 = 340, or 341 for one pixel past.
        if (c.rightEdge)
            x = static_cast<int32_t>(640 - (client.x + rowRight + m.width)) + c.past;
        else
            y = static_cast<int32_t>(480 - (client.y + m.row.y + m.height)) + c.past;
        // If the popup did not fit at the pointer it could be shown elsewhere, and the position
        // computed above would no longer put the submenu at the edge.
        ASSERT_LE(x + popupWidth, 640.0) << "the popup itself must stand at the pointer";
        ASSERT_LE(y + popupHeight, 480.0) << "the popup itself must stand at the pointer";
        RCPtr<LPopupMenu> popupRCPtr = Open(x, y);
        ASSERT_TRUE(popupRCPtr);
        // Hovering only puts the caret on the row; Right then opens the submenu at once, so the
        // hover delay plays no part here.
        Hover(popupRCPtr, c.item);
        Key(kVirtualKeyRight);
        RCPtr<LPopupMenu> submenuRCPtr = popupRCPtr->GetSubmenu();
        ASSERT_TRUE(submenuRCPtr);
        const DoublePoint popupAt = popupRCPtr->GetRootPosition();
        // The cases differ by a single pixel, so the popup must stand exactly at the requested
        // point for them to mean anything.
        ASSERT_EQ(popupAt.x, x);
        ASSERT_EQ(popupAt.y, y);
        const DoublePoint at = submenuRCPtr->GetRootPosition();
        const DoubleRect& rect = submenuRCPtr->GetRect();
        const double rowTop = popupAt.y + client.y + m.row.y;
        if (c.rightEdge && c.past == 0) {
            EXPECT_EQ(at.x, popupAt.x + client.x + rowRight) << "beside its row";
        } else if (c.rightEdge) {
            // The submenu's right edge meets the client area, not the popup's outer edge, so it
            // covers the popup's left frame.
            EXPECT_EQ(at.x + rect.width, popupAt.x + client.x) << "left of the client area";
        }
        if (!c.rightEdge && c.past == 0) {
            EXPECT_EQ(at.y, rowTop) << "level with its row";
        } else if (!c.rightEdge) {
            // One pixel too low moves the submenu up by that one pixel only; it is not aligned to
            // another row.
            EXPECT_EQ(at.y + rect.height, 480.0) << "ending at the window's bottom";
        } else {
            // Passing the right edge changes only the horizontal position, so the submenu stays
            // level with its row.
            EXPECT_EQ(at.y, rowTop);
        }
        EXPECT_GE(at.x, 0.0);
        EXPECT_LE(at.x + rect.width, 640.0);
        EXPECT_LE(at.y + rect.height, 480.0);
        popupRCPtr->CloseMenu();
        Wait(1);
    }
}

// --- Hover timing and keys -------------------------------------------------------------------

TEST_F(PopupMenuCascadeTest, HoveringOpensASubmenuAfterTheDelayAndAPlainItemClosesItAsLate)
{
    RCPtr<LPopupMenu> popupRCPtr = Open(100, 60);
    ASSERT_TRUE(popupRCPtr);
    Hover(popupRCPtr, 1);
    ASSERT_EQ(popupRCPtr->GetCaret(), 1);
    EXPECT_TRUE(popupRCPtr->IsHoverTimerRunning());
    // The delay must be exceeded, not just reached: 250 ms leaves the submenu closed and 251 ms
    // opens it.
    Wait(250);
    EXPECT_FALSE(popupRCPtr->GetSubmenu()) << "opened at 250 ms";
    Wait(1);
    RCPtr<LPopupMenu> submenuRCPtr = popupRCPtr->GetSubmenu();
    ASSERT_TRUE(submenuRCPtr) << "not open at 251 ms";
    EXPECT_TRUE(submenuRCPtr->IsVisible(true));
    EXPECT_FALSE(popupRCPtr->IsHoverTimerRunning());
    // The popup asks for idle passes only while the timer runs, so nothing is left registered
    // after the submenu has opened.
    EXPECT_EQ(popupRCPtr->GetIdleClientCount(), 0);

    // Moving to a plain item starts the same delay again, this time for closing. The submenu stays
    // the same object until the delay is over.
    Hover(popupRCPtr, 0);
    EXPECT_TRUE(popupRCPtr->IsHoverTimerRunning());
    Wait(250);
    EXPECT_EQ(popupRCPtr->GetSubmenu().Get(), submenuRCPtr.Get()) << "closed at 250 ms";
    Wait(1);
    EXPECT_FALSE(popupRCPtr->GetSubmenu()) << "still open at 251 ms";
    // The test's own pointer keeps the submenu in memory, so it can still be asked whether it is
    // hidden after the popup has let go of it.
    EXPECT_FALSE(submenuRCPtr->IsVisible(false));
    EXPECT_TRUE(popupRCPtr->IsVisible(true));
    EXPECT_FALSE(popupRCPtr->IsHoverTimerRunning());
}

// The clock near its wrap: the delay is an unsigned difference.
TEST_F(PopupMenuCascadeTest, TheDelayHoldsAcrossTheClockWrap)
{
    RCPtr<LPopupMenu> popupRCPtr = Open(100, 60);
    ASSERT_TRUE(popupRCPtr);
    const uint32_t now = mScene.App().GetMilliseconds();
    // Unsigned subtraction gives the wait that brings the clock to 0xFFFFFF80, 128 ms before it
    // wraps. After another 250 ms it reads 0x7A, and 0x7A - 0xFFFFFF80 is again 250 in 32 bits. A
    // comparison with a stored end time would fail here: that end time would be 0x7A, which the
    // clock has already passed at the start.
    Wait(0xFFFFFF80u - now);
    Hover(popupRCPtr, 1);
    Wait(250);
    EXPECT_FALSE(popupRCPtr->GetSubmenu());
    // Proves that the wait really crossed the wrap; otherwise the test would only repeat the
    // ordinary delay.
    EXPECT_LT(mScene.App().GetMilliseconds(), 0x100u) << "the clock did not wrap";
    Wait(1);
    EXPECT_TRUE(popupRCPtr->GetSubmenu());
}

TEST_F(PopupMenuCascadeTest, RightOpensAtOnceOnTheFirstRowAndLeftClosesAtOnce)
{
    RCPtr<LPopupMenu> popupRCPtr = Open(100, 60);
    ASSERT_TRUE(popupRCPtr);
    // Keys go to the focused control, so the steps below mean nothing unless the popup has the
    // focus.
    ASSERT_TRUE(popupRCPtr->GetConditionFlags().hasFocus);
    // A new popup has no current row: the first Down goes to item 0 and the second to item 1.
    Key(kVirtualKeyDown);
    Key(kVirtualKeyDown);
    ASSERT_EQ(popupRCPtr->GetCaret(), 1);
    // The keys start no timer: nothing opens while the clock runs.
    Wait(1000);
    EXPECT_FALSE(popupRCPtr->GetSubmenu());

    Key(kVirtualKeyRight);
    RCPtr<LPopupMenu> submenuRCPtr = popupRCPtr->GetSubmenu();
    ASSERT_TRUE(submenuRCPtr);
    EXPECT_TRUE(submenuRCPtr->IsVisible(true));
    // Opening by key also puts the caret on the first row and moves the focus into the submenu, so
    // the next key goes there.
    EXPECT_EQ(submenuRCPtr->GetCaret(), 0);
    EXPECT_TRUE(submenuRCPtr->GetConditionFlags().hasFocus);

    // Left reaches the submenu, which has the focus. Only that level closes, and the parent gets
    // the focus back with its caret still on "More".
    Key(kVirtualKeyLeft);
    EXPECT_FALSE(popupRCPtr->GetSubmenu());
    EXPECT_FALSE(submenuRCPtr->IsVisible(false));
    EXPECT_TRUE(popupRCPtr->IsVisible(true));
    EXPECT_FALSE(popupRCPtr->IsClosing());
    EXPECT_TRUE(popupRCPtr->GetConditionFlags().hasFocus);
    EXPECT_EQ(popupRCPtr->GetCaret(), 1);

    // Left in the root popup and Right on a plain item change nothing.
    Key(kVirtualKeyLeft);
    // Down from item 1 skips the separator and lands on item 3, "Close", which has no submenu for
    // Right to open.
    Key(kVirtualKeyDown);
    Key(kVirtualKeyRight);
    EXPECT_TRUE(popupRCPtr->IsVisible(true));
    EXPECT_FALSE(popupRCPtr->GetSubmenu());
    EXPECT_EQ(popupRCPtr->GetCaret(), 3);
}

// Escape is received by the submenu but closes from the root, unlike Left, which goes back a
// single level.
TEST_F(PopupMenuCascadeTest, EscapeInASubmenuClosesTheWholeCascade)
{
    RCPtr<LPopupMenu> popupRCPtr = Open(100, 60);
    ASSERT_TRUE(popupRCPtr);
    Key(kVirtualKeyDown);
    Key(kVirtualKeyDown);
    Key(kVirtualKeyRight);
    RCPtr<LPopupMenu> submenuRCPtr = popupRCPtr->GetSubmenu();
    ASSERT_TRUE(submenuRCPtr);
    EXPECT_EQ(CountedPopupMenu::sLive, 2);
    Key(kVirtualKeyEscape);
    EXPECT_TRUE(popupRCPtr->IsClosing());
    EXPECT_FALSE(popupRCPtr->IsVisible(false));
    // The popup has already dropped its submenu here, before the idle pass that takes the popup
    // itself out of the window.
    EXPECT_FALSE(popupRCPtr->GetSubmenu());
    ExpectGone(popupRCPtr, submenuRCPtr);
}

// --- Activation ------------------------------------------------------------------------------

TEST_F(PopupMenuCascadeTest, AReleaseOnASubmenuItemSendsItsIdAndTheWholeCascadeGoes)
{
    RCPtr<LPopupMenu> popupRCPtr = Open(100, 60);
    ASSERT_TRUE(popupRCPtr);
    Hover(popupRCPtr, 1);
    Wait(251);
    RCPtr<LPopupMenu> submenuRCPtr = popupRCPtr->GetSubmenu();
    ASSERT_TRUE(submenuRCPtr);
    mRecorderRCPtr->Listen(popupRCPtr, {QSW("NID_ITEM_ACTIVATED")});
    mRecorderRCPtr->Listen(submenuRCPtr, {QSW("NID_ITEM_ACTIVATED")});
    // Taken while the submenu is open, to be compared with the address that arrives with the
    // command.
    const LMenuDescriptor* submenuMenu = submenuRCPtr->GetMenuDescriptor().Get();

    const IntPoint beta = RowPoint(submenuRCPtr, 1);
    // The move comes first so that the submenu's row is under the pointer when the button goes
    // down.
    mScene.Play({Input::Move(beta.x, beta.y), Input::Press(1, beta.x, beta.y), Input::Release(1, beta.x, beta.y)});

    ASSERT_EQ(mTargetRCPtr->mReceived.size(), 1u);
    EXPECT_EQ(mTargetRCPtr->mReceived[0].id, "NID_BETA");
    // The command carries the menu that holds the chosen item, and the index counts within that
    // menu: 1 is "Beta", not "More" of the root.
    EXPECT_EQ(mTargetRCPtr->mReceived[0].menu, submenuMenu);
    EXPECT_EQ(mTargetRCPtr->mReceived[0].index, 1);
    // The root announces the choice; the submenu's own list announcement follows.
    EXPECT_EQ(mRecorderRCPtr->Entries(), (std::vector<NotificationRecorder::Entry>{
                                             {"NID_ITEM_ACTIVATED", popupRCPtr.Get(), ""},
                                             {"NID_ITEM_ACTIVATED", submenuRCPtr.Get(), ""}}));
    EXPECT_TRUE(popupRCPtr->IsClosing());
    EXPECT_FALSE(popupRCPtr->IsVisible(false));
    EXPECT_FALSE(submenuRCPtr->IsVisible(false));
    // Closing hides the popups at once but does not destroy them yet; both are still in memory
    // until ExpectGone() has run the idle pass and dropped the pointers.
    EXPECT_EQ(CountedPopupMenu::sLive, 2);
    // The recorder still listens to both popups, so it is detached before the count of live popups
    // is checked.
    mRecorderRCPtr->StopListening();
    ExpectGone(popupRCPtr, submenuRCPtr);
}

// The counterpart of the test with "More": the item's own id takes precedence over its sub-items
// when it is activated.
TEST_F(PopupMenuCascadeTest, AnItemWithSubItemsAndAnIdIsActivatedNotOpened)
{
    RCPtr<LPopupMenu> popupRCPtr = Open(100, 60);
    ASSERT_TRUE(popupRCPtr);
    const LMenuDescriptor* menu = popupRCPtr->GetMenuDescriptor().Get();
    // Four presses reach item 4 because the separator is passed over: 0, 1, 3, 4.
    for (int i = 0; i < 4; ++i)
        Key(kVirtualKeyDown);
    ASSERT_EQ(popupRCPtr->GetCaret(), 4);
    Key(kVirtualKeyEnter);
    ASSERT_EQ(mTargetRCPtr->mReceived.size(), 1u);
    EXPECT_EQ(mTargetRCPtr->mReceived[0].id, "NID_EXTRA");
    EXPECT_EQ(mTargetRCPtr->mReceived[0].menu, menu);
    EXPECT_EQ(mTargetRCPtr->mReceived[0].index, 4);
    EXPECT_FALSE(popupRCPtr->GetSubmenu());
    EXPECT_TRUE(popupRCPtr->IsClosing());
    // Only the root popup was ever made, so no submenu was opened even for a moment.
    EXPECT_EQ(CountedPopupMenu::sLive, 1);
    // ExpectGone() takes its arguments by reference and clears them, so an empty variable is
    // needed to say that there was no submenu.
    RCPtr<LPopupMenu> noSubmenuRCPtr;
    ExpectGone(popupRCPtr, noSubmenuRCPtr);
}

TEST_F(PopupMenuCascadeTest, EnterOnACascadeWithoutIdOpensItAndThePopupStays)
{
    RCPtr<LPopupMenu> popupRCPtr = Open(100, 60);
    ASSERT_TRUE(popupRCPtr);
    mRecorderRCPtr->Listen(popupRCPtr, {QSW("NID_ITEM_ACTIVATED")});
    Key(kVirtualKeyDown);
    Key(kVirtualKeyDown);
    // With no id to send, Enter does what Right does: it opens the submenu and moves the caret to
    // its first row.
    Key(kVirtualKeyEnter);
    RCPtr<LPopupMenu> submenuRCPtr = popupRCPtr->GetSubmenu();
    ASSERT_TRUE(submenuRCPtr);
    EXPECT_EQ(submenuRCPtr->GetCaret(), 0);
    EXPECT_TRUE(popupRCPtr->IsVisible(true));
    EXPECT_TRUE(submenuRCPtr->IsVisible(true));
    EXPECT_FALSE(popupRCPtr->IsClosing());
    // Opening a submenu is no choice, so neither the host's target nor the popup's listeners hear
    // of it.
    EXPECT_TRUE(mTargetRCPtr->mReceived.empty());
    EXPECT_TRUE(mRecorderRCPtr->Entries().empty());

    // A second activation of the open item leaves everything as it is.
    popupRCPtr->ActivateItem(1);
    // The same object must still be there, so the second activation did not close the submenu and
    // open a new one.
    EXPECT_EQ(popupRCPtr->GetSubmenu().Get(), submenuRCPtr.Get());
    EXPECT_TRUE(popupRCPtr->IsVisible(true));
    EXPECT_TRUE(submenuRCPtr->IsVisible(true));
    EXPECT_TRUE(mRecorderRCPtr->Entries().empty());
}

TEST_F(PopupMenuCascadeTest, WithClosingOffAnActivationOnlyHidesAndEscapeAndFocusLossDoNothing)
{
    RCPtr<LPopupMenu> popupRCPtr = Open(100, 60, false);
    ASSERT_TRUE(popupRCPtr);
    Key(kVirtualKeyEscape);
    EXPECT_TRUE(popupRCPtr->IsVisible(true));
    EXPECT_FALSE(popupRCPtr->IsClosing());

    RCPtr<LControl> otherRCPtr = mScene.Find(mHostRCPtr, "first");
    ASSERT_TRUE(otherRCPtr);
    otherRCPtr->SetFocus(true);
    EXPECT_FALSE(popupRCPtr->HasOrContainsFocus());
    EXPECT_TRUE(popupRCPtr->IsVisible(true));
    EXPECT_FALSE(popupRCPtr->IsClosing());

    // The focus went to "first" above, so the popup needs it back before the keys can reach it.
    popupRCPtr->SetFocus(true);
    Key(kVirtualKeyDown);
    Key(kVirtualKeyEnter);
    ASSERT_EQ(mTargetRCPtr->mReceived.size(), 1u);
    EXPECT_EQ(mTargetRCPtr->mReceived[0].id, "NID_OPEN");
    // The popup is hidden without being marked as closing, so the idle pass below leaves it as a
    // child of the host with nothing waiting to be destroyed.
    EXPECT_FALSE(popupRCPtr->IsVisible(false));
    EXPECT_FALSE(popupRCPtr->IsClosing());
    Wait(1);
    EXPECT_EQ(popupRCPtr->GetParent().Get(), mHostRCPtr.Get());
    EXPECT_EQ(mHostRCPtr->GetPendingDestroyCount(), 0u);
    EXPECT_EQ(CountedPopupMenu::sLive, 1);
}

TEST_F(PopupMenuCascadeTest, APressDraggedOntoTheSubmenuIsReleasedThere)
{
    RCPtr<LPopupMenu> popupRCPtr = Open(100, 60);
    ASSERT_TRUE(popupRCPtr);
    const IntPoint open = RowPoint(popupRCPtr, 0);
    const IntPoint more = RowPoint(popupRCPtr, 1);
    // The button goes down on "Open" and is still held on "More", so the submenu has to open by
    // the hover delay in the middle of a drag.
    mScene.Play({Input::Move(open.x, open.y), Input::Press(1, open.x, open.y), Input::Move(more.x, more.y)});
    Wait(251);
    RCPtr<LPopupMenu> submenuRCPtr = popupRCPtr->GetSubmenu();
    ASSERT_TRUE(submenuRCPtr);
    const LMenuDescriptor* submenuMenu = submenuRCPtr->GetMenuDescriptor().Get();
    const IntPoint alpha = RowPoint(submenuRCPtr, 0);
    mScene.Play({Input::Move(alpha.x, alpha.y)});
    // Entering the submenu hands it the mouse capture. If the first popup kept it, the release
    // would not reach the submenu's row.
    EXPECT_EQ(mScene.Window().rootRCPtr->GetCaptureControl().Get(), submenuRCPtr.Get());
    // The extra two pixels stay inside the same row, so the submenu has also handled a move of its
    // own before the release.
    mScene.Play({Input::Move(alpha.x + 2, alpha.y), Input::Release(1, alpha.x + 2, alpha.y)});

    ASSERT_EQ(mTargetRCPtr->mReceived.size(), 1u);
    EXPECT_EQ(mTargetRCPtr->mReceived[0].id, "NID_ALPHA");
    EXPECT_EQ(mTargetRCPtr->mReceived[0].menu, submenuMenu);
    EXPECT_EQ(mTargetRCPtr->mReceived[0].index, 0);
    EXPECT_TRUE(popupRCPtr->IsClosing());
}

// The context menu of "a1", a button inside "nestedA", runs past that panel over
// "nestedB" and its button "b1": a click on the row above "b1" chooses the row's item,
// and neither the button nor its panel sees the press.
TEST_F(PopupMenuCascadeTest, AClickOnARowOutsideTheOwnersParentChoosesTheItem)
{
    RCPtr<LControl> ownerRCPtr = mScene.Find(mHostRCPtr, "nestedA/a1");
    RCPtr<LControl> neighbourRCPtr = mScene.Find(mHostRCPtr, "nestedB");
    RCPtr<LControl> beneathRCPtr = mScene.Find(mHostRCPtr, "nestedB/b1");
    ASSERT_TRUE(ownerRCPtr && neighbourRCPtr && beneathRCPtr);
    // The popup belongs to "a1" this time, so its commands go to that button's target and not to
    // the host's.
    ownerRCPtr->SetNotificationTarget(mTargetRCPtr);
    const DoublePoint ownerAt = ownerRCPtr->GetRootPosition();
    const DoublePoint beneathAt = beneathRCPtr->GetRootPosition();
    // Starting 20 pixels inside "a1" lets the popup extend to the right over "nestedB"; starting 2
    // pixels below the top of "b1" puts the first row at the height of that button.
    const int32_t pointerX = static_cast<int32_t>(ownerAt.x) + 20;
    const int32_t pointerY = static_cast<int32_t>(beneathAt.y) + 2;
    mScene.Play({Input::Move(pointerX, pointerY)});
    ownerRCPtr->ShowContextMenu(MakeMenu());
    mScene.Settle();
    RCPtr<LPopupMenu> popupRCPtr = RCPtr<LPopupMenu>::Downcast(ownerRCPtr->GetChild(QSW("contextMenu")));
    ASSERT_TRUE(popupRCPtr && popupRCPtr->IsVisible(true));

    // The first row's point right above the middle of "b1".
    const IntPoint open = RowPoint(popupRCPtr, 0);
    const IntPoint click{static_cast<int32_t>(beneathAt.x + beneathRCPtr->GetRect().width / 2), open.y};
    const DoublePoint parentAt = ownerRCPtr->GetParent()->GetRootPosition();
    // These four checks prove the layout the test depends on: the click is outside "nestedA",
    // inside the popup and over "b1". If the skin's sizes changed, the test would stop here and
    // not pass without testing anything.
    ASSERT_GE(click.x, parentAt.x + ownerRCPtr->GetParent()->GetRect().width) << "the row must leave the owner's parent";
    ASSERT_LT(click.x, popupRCPtr->GetRootPosition().x + popupRCPtr->GetRect().width) << "the popup must reach b1";
    ASSERT_GE(click.y, beneathAt.y);
    ASSERT_LT(click.y, beneathAt.y + beneathRCPtr->GetRect().height);
    // Both the button and its panel are watched, so a press that either of them received would
    // show up as an entry.
    mRecorderRCPtr->Listen(beneathRCPtr, {QSW("NID_MOUSE_DOWN")});
    mRecorderRCPtr->Listen(neighbourRCPtr, {QSW("NID_MOUSE_DOWN")});

    mScene.Play({Input::Move(click.x, click.y), Input::Press(1, click.x, click.y), Input::Release(1, click.x, click.y)});

    ASSERT_EQ(mTargetRCPtr->mReceived.size(), 1u);
    EXPECT_EQ(mTargetRCPtr->mReceived[0].id, "NID_OPEN");
    EXPECT_EQ(mTargetRCPtr->mReceived[0].index, 0);
    EXPECT_TRUE(popupRCPtr->IsClosing());
    EXPECT_TRUE(mRecorderRCPtr->Entries().empty()) << "the press reached a control beneath the menu";
}

TEST_F(PopupMenuCascadeTest, TheFocusLeavingTheRootClosesTheCascade)
{
    RCPtr<LPopupMenu> popupRCPtr = Open(100, 60);
    ASSERT_TRUE(popupRCPtr);
    Key(kVirtualKeyDown);
    Key(kVirtualKeyDown);
    Key(kVirtualKeyRight);
    RCPtr<LPopupMenu> submenuRCPtr = popupRCPtr->GetSubmenu();
    ASSERT_TRUE(submenuRCPtr);
    // The focus is in the submenu and not in the root popup, so the root has to notice a loss that
    // happens one level below it.
    ASSERT_TRUE(submenuRCPtr->GetConditionFlags().hasFocus);

    RCPtr<LControl> otherRCPtr = mScene.Find(mHostRCPtr, "first");
    ASSERT_TRUE(otherRCPtr);
    otherRCPtr->SetFocus(true);
    EXPECT_TRUE(otherRCPtr->GetConditionFlags().hasFocus);
    EXPECT_TRUE(popupRCPtr->IsClosing());
    EXPECT_FALSE(popupRCPtr->IsVisible(false));
    EXPECT_FALSE(submenuRCPtr->IsVisible(false));
    ExpectGone(popupRCPtr, submenuRCPtr);
}

TEST_F(PopupMenuCascadeTest, OpeningASubmenuDoesNotCloseTheMenuThatHadTheFocus)
{
    RCPtr<LPopupMenu> popupRCPtr = Open(100, 60);
    ASSERT_TRUE(popupRCPtr);
    // The focus may move into the submenu here, but it stays within the root popup's subtree. That
    // is why HasOrContainsFocus() is checked and why the root must not treat it as a loss.
    ASSERT_EQ(popupRCPtr->OpenSubmenu(1), QS_S_OK);
    EXPECT_FALSE(popupRCPtr->IsClosing());
    EXPECT_TRUE(popupRCPtr->HasOrContainsFocus());
    // Closing it hands the focus back without closing either.
    popupRCPtr->CloseSubmenu();
    EXPECT_FALSE(popupRCPtr->IsClosing());
    EXPECT_TRUE(popupRCPtr->IsVisible(true));
    EXPECT_TRUE(popupRCPtr->GetConditionFlags().hasFocus);
}

// --- Refusals ----------------------------------------------------------------------------------

TEST_F(PopupMenuCascadeTest, RefusedRequestsChangeNothing)
{
    RCPtr<LPopupMenu> popupRCPtr = Open(100, 60);
    ASSERT_TRUE(popupRCPtr);
    EXPECT_EQ(popupRCPtr->OpenSubmenu(0), QS_E_INVALIDARG) << "plain item";
    EXPECT_EQ(popupRCPtr->OpenSubmenu(2), QS_E_INVALIDARG) << "separator";
    // The five items are numbered 0 to 4, so 5 is the first index out of range.
    EXPECT_EQ(popupRCPtr->OpenSubmenu(5), QS_E_INVALIDARG) << "past the items";
    EXPECT_FALSE(popupRCPtr->GetSubmenu());
    // A root popup has no parent item to show.
    EXPECT_EQ(popupRCPtr->SetMenuFromParentItem(1), QS_E_INVALIDARG);
    EXPECT_EQ(popupRCPtr->GetItemCount(), 5u);
    ASSERT_EQ(popupRCPtr->OpenSubmenu(1), QS_S_OK);
    RCPtr<LPopupMenu> submenuRCPtr = popupRCPtr->GetSubmenu();
    // The index refers to the parent popup's menu, not to the submenu's own: item 0 there is
    // "Open", which has no sub-items, and 9 does not exist. The submenu keeps the two items it
    // had.
    EXPECT_EQ(submenuRCPtr->SetMenuFromParentItem(0), QS_E_INVALIDARG) << "plain item of the parent";
    EXPECT_EQ(submenuRCPtr->SetMenuFromParentItem(9), QS_E_INVALIDARG);
    EXPECT_EQ(submenuRCPtr->GetItemCount(), 2u);

    // A menu keeps its order: the sort is refused before anything moves.
    EXPECT_FALSE(popupRCPtr->SortItems());
    // The separator has no text, so its place in the order shows as an empty string.
    const char* const order[] = {"Open", "More", "", "Close", "Extra"};
    for (uint32_t i = 0; i < 5; ++i)
        EXPECT_EQ(Utf8(popupRCPtr->GetItemObjectAt(i)->ToString()), order[i]) << i;
}

} // namespace PopupMenuCascadeTests
