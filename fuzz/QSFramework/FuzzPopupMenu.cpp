// Context menus built from string-table entries the input picks (cascades named by
// themselves or by each other, separators, status texts, ids bound to hot keys or
// not), opened on the root control of a fake window from the standard-control test
// skin's "contextMenu" (rows with check box and hot-key label) or "contextMenuPlain"
// (rows without children), then driven by scripts of moves and presses over the rows
// of every open popup and elsewhere, releases, the cascade's keys, right clicks,
// closings asked by the owner, and the millisecond clock moved in steps around the
// hover delay with idle passes between.
// After every step: every popup of the cascade has at most one open submenu, which is
// its own submenu and its child; every submenu's parent is a popup of the cascade.
// A shown popup that disappears is, one idle pass later, no longer under the owner.
// Once everything is released the skin model's registries hold exactly what they held
// after the load.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <iterator>
#include <limits>
#include <vector>

#include "QSFramework/Application/FrameworkApp.h"
#include "QSFramework/Application/GlobalHotKeyManager.h"
#include "QSFramework/Application/KeyCode.h"
#include "QSFramework/ControlBase/Control.h"
#include "QSFramework/ControlBase/ControlDescriptor.h"
#include "QSFramework/ControlBase/ControlFactory.h"
#include "QSFramework/ControlBase/MenuDescriptor.h"
#include "QSFramework/ControlBase/RootWindow.h"
#include "QSFramework/Controls/ListBoxItem.h"
#include "QSFramework/Controls/PopupMenu.h"
#include "fuzz/FuzzBytes.h"
#include "fuzz/QSFramework/InputScripts.h"

namespace {

using namespace QS;
using namespace TestSupport::Input; // the modifier masks
using FuzzSupport::Bytes;
using FuzzSupport::Check;
using FuzzSupport::StandardControlsSkin;

const IntPoint kWindowSize{400, 300};

// Pieces of string-table keys: the menu an entry belongs to ("" the top one), and what
// it is (a command, a separator, or a cascade named by its list).
const WChar* const kMenus[] = {QSW(""), QSW(""), QSW("Recent."), QSW("Tools."), QSW("Deep.")};
const WChar* const kNames[] = {QSW("NID_OPEN"),  QSW("NID_SAVE"), QSW("NID_BOUND_APP"), QSW("NID_BOUND_WINDOW"),
                               QSW("-"),         QSW("Recent."),  QSW("Tools."),        QSW("Deep."),
                               QSW("NID_CLOSE"), QSW("")};
const WChar* const kLabels[] = {QSW("Open"), QSW("Cut|Removes the selection"), QSW(""),
                                QSW("A label far wider than the popup's own width"), QSW("|"),
                                QSW("\u00c4nderung"), QSW("Save as\u2026|Saves under another name")};

struct Choices {
    static constexpr uint32_t kButtons[] = {1, 1, 1, 1, 2, 2, 4};
    static constexpr uint32_t kModifiers[] = {0, 0, 0, 0, kCtrl, kShift, kAlt};
    // Up, Down, Left, Right, Enter and Escape; Home and End now and then.
    static constexpr uint32_t kVirtualKeys[] = {0x26, 0x28, 0x25, 0x27, 0x0D, 0x1B, 0x26, 0x28, 0x27, 0x24, 0x23};
    static constexpr uint32_t kCharacters[] = {13, 27, 'a'};
    // Around the hover delay, and past the clock's wrap now and then.
    static constexpr uint32_t kSteps[] = {0, 0, 1, 100, 249, 250, 251, 500, 5000, 0x80000000u};
    // Window changes are left out: a popup is placed for the window it opened in.
    static constexpr IntPoint kSizes[] = {{400, 300}};
    static constexpr uint32_t kDpis[] = {96};
    static constexpr uint32_t kWheelNotches = 4;
};

RCPtr<LMenuDescriptor> MenuFrom(Bytes& in)
{
    LMenuDescriptor::PathEntries entries;
    const uint32_t count = in.Byte() % 32;
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t b = in.Byte();
        // Mostly the next free position, so most entries are taken.
        const uint32_t position = b < 160 ? i % 6 : b % 8;
        WString key = WString(in.Pick(kMenus)) + WString::Format(QSW("%u."), position) + WString(in.Pick(kNames));
        entries.Add({key, WString(in.Pick(kLabels))});
    }
    RCPtr<LMenuDescriptor> menuRCPtr;
    LMenuDescriptor::CreateFromPaths(menuRCPtr, entries);
    return menuRCPtr;
}

bool IsPopup(const RCPtr<LControl>& controlRCPtr) { return !RCPtr<LPopupMenu>::Downcast(controlRCPtr).IsNull(); }

// Every popup in the tree below `control`, parents before their children.
void CollectPopups(const LControl& control, std::vector<RCPtr<LPopupMenu>>& popups)
{
    for (uint32_t i = 0; i < control.GetChildCount(); ++i) {
        const RCPtr<LControl>& childRCPtr = control.GetChildAt(i);
        if (RCPtr<LPopupMenu> popupRCPtr = RCPtr<LPopupMenu>::Downcast(childRCPtr))
            popups.push_back(popupRCPtr);
        if (childRCPtr)
            CollectPopups(*childRCPtr, popups);
    }
}

std::vector<RCPtr<LPopupMenu>> ShownPopups(const LControl& owner)
{
    std::vector<RCPtr<LPopupMenu>> popups, shown;
    CollectPopups(owner, popups);
    for (const RCPtr<LPopupMenu>& popupRCPtr : popups)
        if (popupRCPtr->IsVisible(true))
            shown.push_back(popupRCPtr);
    return shown;
}

void CheckCascade(const LControl& owner)
{
    std::vector<RCPtr<LPopupMenu>> popups;
    CollectPopups(owner, popups);
    for (const RCPtr<LPopupMenu>& popupRCPtr : popups) {
        const RCPtr<LControl>& parentRCPtr = popupRCPtr->GetParent();
        Check(!parentRCPtr.IsNull());
        // A submenu hangs under a popup; a root popup under the owner.
        if (popupRCPtr->IsSubmenu() != IsPopup(parentRCPtr))
            std::fprintf(stderr, "broken: a popup says submenu %d under a %s\n", popupRCPtr->IsSubmenu() ? 1 : 0,
                         IsPopup(parentRCPtr) ? "popup" : "control that is no popup");
        Check(popupRCPtr->IsSubmenu() == IsPopup(parentRCPtr));
        if (!popupRCPtr->IsSubmenu())
            Check(parentRCPtr.Get() == &owner);
        if (!popupRCPtr->IsVisible(true))
            continue;
        uint32_t open = 0;
        for (uint32_t i = 0; i < popupRCPtr->GetChildCount(); ++i) {
            const RCPtr<LControl>& childRCPtr = popupRCPtr->GetChildAt(i);
            if (!IsPopup(childRCPtr) || !childRCPtr->IsVisible(true))
                continue;
            ++open;
            if (childRCPtr.Get() != popupRCPtr->GetSubmenu().Get())
                std::fprintf(stderr, "broken: a shown submenu is not its parent's open submenu\n");
            Check(childRCPtr.Get() == popupRCPtr->GetSubmenu().Get());
        }
        if (open > 1)
            std::fprintf(stderr, "broken: %u submenus open on one popup\n", open);
        Check(open <= 1);
        if (const RCPtr<LPopupMenu>& submenuRCPtr = popupRCPtr->GetSubmenu())
            Check(submenuRCPtr->GetParent().Get() == popupRCPtr.Get());
    }
}

// Points on the rows of a shown popup for most bytes, anywhere in the window for the
// rest.
struct PointMap {
    LControl* owner;
    IntPoint operator()(uint8_t x, uint8_t y) const
    {
        const std::vector<RCPtr<LPopupMenu>> shown = ShownPopups(*owner);
        if (x < 192 && !shown.empty()) {
            LPopupMenu& popup = *shown[x % shown.size()];
            const uint32_t rows = popup.GetItemControlCount();
            if (rows > 0) {
                const RCPtr<LListBoxItem> rowRCPtr = popup.GetItemControl(y % rows);
                if (rowRCPtr) {
                    const DoublePoint at = rowRCPtr->GetRootPosition();
                    const DoubleRect& rect = rowRCPtr->GetRect();
                    return {static_cast<int32_t>(std::lround(at.x + rect.width * (x % 7 + 1) / 8.0)),
                            static_cast<int32_t>(std::lround(at.y + rect.height / 2)) + y % 3 - 1};
                }
            }
        }
        return {static_cast<int32_t>(kWindowSize.x * x / 255.0), static_cast<int32_t>(kWindowSize.y * y / 255.0)};
    }
};

// A context menu the way the control base opens one, from either test descriptor.
void Open(LControl& owner, LControlFactory& factory, const RCPtr<LMenuDescriptor>& menuRCPtr, bool plain)
{
    if (!plain) {
        owner.ShowContextMenu(menuRCPtr);
        return;
    }
    const RCPtr<LControlDescriptor> descriptorRCPtr = factory.FindControlDescriptor(QSW("contextMenuPlain"), nullptr);
    Check(!descriptorRCPtr.IsNull());
    RCPtr<LControl> holdRCPtr(&owner);
    owner.DestroyPendingChildren();
    if (RCPtr<LControl> oldRCPtr = owner.GetChild(descriptorRCPtr->GetName()))
        oldRCPtr->Destroy();
    RCPtr<LControl> childRCPtr;
    factory.CreateChildControl(childRCPtr, descriptorRCPtr, holdRCPtr);
    RCPtr<LPopupMenu> popupRCPtr = RCPtr<LPopupMenu>::Downcast(childRCPtr);
    Check(!popupRCPtr.IsNull());
    popupRCPtr->SetVisible(false);
    if (menuRCPtr)
        popupRCPtr->SetMenuDescriptor(menuRCPtr);
    popupRCPtr->ShowAtMousePosition();
}

// What the owner does, between the window's events.
void Act(LControl& owner, LControlFactory& factory, const RCPtr<LMenuDescriptor>& menuRCPtr, Bytes& in)
{
    std::vector<RCPtr<LPopupMenu>> popups;
    CollectPopups(owner, popups);
    const uint8_t which = in.Byte();
    LPopupMenu* popup = popups.empty() ? nullptr : popups[which % popups.size()].Get();
    switch (in.Byte() % 6) {
    case 0:
    case 1:
        Open(owner, factory, menuRCPtr, in.Byte() % 3 == 0);
        break;
    case 2:
        if (popup != nullptr)
            popup->CloseMenu();
        break;
    case 3:
        if (popup != nullptr)
            popup->CloseSubmenu();
        break;
    case 4:
        if (popup != nullptr)
            popup->OpenSubmenu(in.Byte() % 8);
        break;
    default:
        if (popup != nullptr)
            popup->ActivateMenuItem();
        break;
    }
}

void RunOne(Bytes& in)
{
    RCPtr<LControlFactory> factoryRCPtr = FuzzSupport::StandardControlsFactory(StandardControlsSkin().documentRCPtr);
    FuzzSupport::FuzzWindow window(factoryRCPtr, kWindowSize);
    LRootWindow& root = *window.rootRCPtr;
    Check(root.CreateRootControl(WString(QSW("root"))) == QS_S_OK);
    // Hot keys in both the window's and the application's bindings, so the texts are
    // found along either road.
    if (const RCPtr<LGlobalHotKeyManager>& managerRCPtr = window.appRCPtr->GetHotKeyManager())
        managerRCPtr->GetKeyBindingMap().Bind(KeyCode::Parse(WString(QSW("VKEY_F5"))), QSW("NID_BOUND_APP"));
    if (const RCPtr<LGlobalHotKeyManager>& managerRCPtr = root.GetHotKeyManager())
        managerRCPtr->GetKeyBindingMap().Bind(KeyCode::Parse(WString(QSW("VKEY_F6"))), QSW("NID_BOUND_WINDOW"));
    RCPtr<LControl> ownerRCPtr = root.GetRootControl();
    Check(!ownerRCPtr.IsNull());
    const RCPtr<LMenuDescriptor> menuRCPtr = MenuFrom(in);
    // Right clicks on the owner open it too.
    ownerRCPtr->SetContextMenuDescriptor(menuRCPtr);
    root.ProcessPendingLayouts(std::numeric_limits<int32_t>::max());

    const PointMap pointMap{ownerRCPtr.Get()};
    window.Play(Move(kWindowSize.x / 3, kWindowSize.y / 3));
    Open(*ownerRCPtr, *factoryRCPtr, menuRCPtr, in.Byte() % 2 != 0);
    CheckCascade(*ownerRCPtr);
    for (int steps = 0; steps < 200 && !in.AtEnd(); ++steps) {
        std::vector<RCPtr<LPopupMenu>> shownBefore = ShownPopups(*ownerRCPtr);
        const uint8_t kind = in.Byte();
        if (kind % 5 == 0) {
            Act(*ownerRCPtr, *factoryRCPtr, menuRCPtr, in);
        } else {
            // Window size and scale changes are not part of the script.
            uint8_t eventKind = kind >> 3;
            if (eventKind % 16 == 12 || eventKind % 16 == 13)
                eventKind = 15;
            window.Play(FuzzSupport::NextEvent<Choices>(in, eventKind, pointMap));
        }
        root.ProcessPendingLayouts(std::numeric_limits<int32_t>::max());
        CheckCascade(*ownerRCPtr);
        // A popup that was shown and is shown no more has closed (a context menu's
        // popups are never only hidden): one idle pass later it is no longer under the
        // owner, nor is any popup of a cascade that closed whole.
        const std::vector<RCPtr<LPopupMenu>> shownAfter = ShownPopups(*ownerRCPtr);
        std::vector<RCPtr<LPopupMenu>> closed;
        for (const RCPtr<LPopupMenu>& popupRCPtr : shownBefore) {
            if (std::none_of(shownAfter.begin(), shownAfter.end(),
                             [&](const RCPtr<LPopupMenu>& other) { return other.Get() == popupRCPtr.Get(); }))
                closed.push_back(popupRCPtr);
        }
        if (!closed.empty()) {
            // An idle pass that sends the idle notification, whatever the script's last
            // event was.
            root.ProcessQueuedEvents(true);
            std::vector<RCPtr<LPopupMenu>> left;
            CollectPopups(*ownerRCPtr, left);
            for (const RCPtr<LPopupMenu>& popupRCPtr : closed) {
                const bool stays = std::any_of(left.begin(), left.end(), [&](const RCPtr<LPopupMenu>& other) {
                    return other.Get() == popupRCPtr.Get();
                });
                if (stays)
                    std::fprintf(stderr, "broken: a closed popup is still under the owner after an idle "
                                         "pass (submenu %d, closing %d, step %d of kind %u, parent's pending %u)\n",
                                 popupRCPtr->IsSubmenu() ? 1 : 0, popupRCPtr->IsClosing() ? 1 : 0, steps, kind,
                                 popupRCPtr->GetParent()->GetPendingDestroyCount());
                Check(!stays);
            }
            CheckCascade(*ownerRCPtr);
        }
    }
    ownerRCPtr->SetContextMenuDescriptor(nullptr);
    ownerRCPtr = nullptr;
    root.SetRootControl(nullptr);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    StandardControlsSkin();
    Bytes in(data, size);
    RunOne(in);
    FuzzSupport::CheckRegistriesAsLoaded();
    return 0;
}
