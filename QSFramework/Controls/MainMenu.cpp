/*
 * Builds a menu bar out of combo menu children: entries that came with the skin stand first, and
 * entries cloned at run time from a template descriptor follow them, with mFixedEntryCount as the
 * border. Initialize sets up the notification handler, finds the template and counts the fixed
 * entries before it adds menus from the string table, since adding depends on all three. A popup
 * gets its notification target once the bar has a root window, so routing is tried at
 * initialisation, at attachment and when an entry is added. The control that had focus before the
 * bar is remembered, serves as edit target and gets focus back when a menu item is activated.
 * Inserting in the middle appends a new entry and then shifts menus, labels and names along the
 * row, while the controls themselves stay in place.
 */
#include "QSFramework/Controls/MainMenu.h"

#include <span>
#include <vector>

#include "QSFramework/Application/FrameworkApp.h"
#include "QSFramework/ControlBase/ControlDescriptor.h"
#include "QSFramework/ControlBase/ControlFactory.h"
#include "QSFramework/ControlBase/LayoutDescriptor.h"
#include "QSFramework/ControlBase/MenuDescriptor.h"
#include "QSFramework/ControlBase/MenuItemUpdater.h"
#include "QSFramework/ControlBase/RootWindow.h"
#include "QSFramework/ControlBase/StringTable.h"
#include "QSFramework/Controls/ComboMenu.h"
#include "QSFramework/Controls/ControlNotificationIds.h"
#include "QSFramework/Controls/PopupMenu.h"
#include "QSFramework/Utilities/Storage/NumberParsing.h"

namespace QS {

namespace {

using namespace ControlNotificationIds;

const WChar* const kMenuLabelPrefix = QSW("MENU_LABEL.");

// The labels of the "MENU_LABEL.<n>" texts, label n at index n, missing ones empty.
std::vector<WString> ReadMenuLabels(const LStringTable& table)
{
    // The prefix length is cut off each key below, so the keys must begin with this prefix.
    const WString prefix(kMenuLabelPrefix);
    Array<LStringTable::IdAndText> strings;
    table.GetStringsWithPrefix(prefix, strings);
    std::vector<WString> labels;
    for (uint32_t i = 0; i < strings.GetCount(); ++i) {
        const WString& key = strings[i].first;
        const int32_t number = Text::ParseInt32(
            std::span<const WChar>(key.GetString() + prefix.GetLength(),
                                   static_cast<size_t>(key.GetLength() - prefix.GetLength())));
        // A negative or absurd number is a typing error; it must not size the list.
        if (number < 0 || number > LMainMenu::kMaxMenuLabel)
            continue;
        // With an empty list, "MENU_LABEL.3" grows it to 4 items and fills index 3; a later
        // "MENU_LABEL.1" fits already and must not shrink it.
        if (labels.size() <= static_cast<size_t>(number))
            labels.resize(static_cast<size_t>(number) + 1);
        // If two keys parse to the same number, the one read later replaces the earlier label.
        labels[static_cast<size_t>(number)] = strings[i].second;
    }
    return labels;
}

} // namespace

LMainMenu::LMainMenu(const RCPtr<LControl>& parentRCPtr, const WString& name) : LControl(parentRCPtr, name) {}

LMainMenu::~LMainMenu() = default;

void LMainMenu::ReceiveNotification(const NotificationDistributorRCPtr& distributorRCPtr,
                                    const ConstNotificationRCPtr& notificationRCPtr)
{
    // The handler exists only from Initialize on. Its methods see a notification first, and the
    // base class gets it only if they answer NH_FORWARD_TO_BASE, as OnPopupItemActivated does.
    if (IsInitialized() && mMainMenuHandlerRCPtr &&
        mMainMenuHandlerRCPtr->HandleNotification(distributorRCPtr, notificationRCPtr) != NH_FORWARD_TO_BASE)
        return;
    LControl::ReceiveNotification(distributorRCPtr, notificationRCPtr);
}

Result LMainMenu::Detach(const NotificationDistributorRCPtr& distributorRCPtr, const WChar* id)
{
    if (mMainMenuHandlerRCPtr)
        mMainMenuHandlerRCPtr->Unregister(distributorRCPtr, id);
    return LControl::Detach(distributorRCPtr, id);
}

// --- Creation and skin -------------------------------------------------------------------------

Result LMainMenu::Initialize()
{
    // The base result is handed to the caller unchanged; failures while making menus from strings
    // do not alter it.
    const Result result = LControl::Initialize();
    SetFocusable(false);
    // This must come before the loop, because PrepareEntry registers nothing while the handler is
    // null.
    mMainMenuHandlerRCPtr = new LNotificationHandler<LMainMenu>(this);
    // From the last: a "templateMenu" leaves the tree while the walk goes on below it.
    for (uint32_t i = GetChildCount(); i-- > 0;) {
        const RCPtr<LComboMenu> entryRCPtr = RCPtr<LComboMenu>::Downcast(GetChildAt(i));
        if (!entryRCPtr)
            continue;
        // Take children A, templateMenu, B: B is counted and lends its descriptor as a stopgap,
        // templateMenu then replaces that and is destroyed, and A at index 0 is still reached. The
        // result is two fixed entries. The descriptor is taken before Destroy so that it outlives
        // the child.
        if (entryRCPtr->GetName().Equals(kTemplateName)) {
            mTemplateRCPtr = entryRCPtr->GetDescriptor();
            mTemplateFromChild = true;
            entryRCPtr->Destroy();
            continue;
        }
        // Routed once the bar is initialised, or at its attachment to a window.
        PrepareEntry(entryRCPtr, false);
        ++mFixedEntryCount;
        // Without a "templateMenu" child the last combo menu in the tree becomes the model for new
        // entries, as the walk meets it first.
        if (!mTemplateRCPtr)
            mTemplateRCPtr = entryRCPtr->GetDescriptor();
    }
    CreateMenusFromStrings();
    return result;
}

void LMainMenu::CreateMenusFromStrings()
{
    const RCPtr<LStringTable>& tableRCPtr = GetStringTable();
    if (!tableRCPtr)
        return;
    const std::vector<WString> labels = ReadMenuLabels(*tableRCPtr);
    RCPtrArray<LMenuDescriptor> menus;
    // The highest label number plus one must equal the number of menus, otherwise no menu is made.
    // Labels 0 and 2 alone give a list of three and so call for three menus.
    if (CreateMenuDescriptorsFromStrings(menus) < 0 || menus.GetCount() != labels.size())
        return;
    uint32_t failures = 0;
    for (uint32_t i = 0; i < menus.GetCount(); ++i) {
        // Subtracting the failures keeps the index equal to the number of menus inserted so far,
        // so each call appends. If menu 1 of three fails, menu 2 goes in at index 1; index 2 would
        // be refused as past the end. The label doubles as the name, so a repeated label fails
        // because the name is taken.
        if (InsertMenuAt(i - failures, labels[i], labels[i], menus[i]) < 0)
            ++failures;
    }
}

int32_t LMainMenu::OnInitialized()
{
    // A bar made inside a window's tree is attached already: no attachment call follows.
    for (uint32_t i = 0; i < GetEntryCount(); ++i)
        RouteToWindow(GetEntry(i));
    return LControl::OnInitialized();
}

void LMainMenu::OnAttachedToRootWindow()
{
    for (uint32_t i = 0; i < GetEntryCount(); ++i)
        RouteToWindow(GetEntry(i));
    LControl::OnAttachedToRootWindow();
}

void LMainMenu::OnDetachingFromRootWindow()
{
    // Otherwise the bar would keep a counted reference to a control of the window it is leaving,
    // and GetEditTarget could still return it.
    mSavedFocusRCPtr = nullptr;
    LControl::OnDetachingFromRootWindow();
}

Result LMainMenu::ReleaseInternalReferences()
{
    mSavedFocusRCPtr = nullptr;
    return LControl::ReleaseInternalReferences();
}

Result LMainMenu::ApplyDescriptor(const RCPtr<LControlDescriptor>& descriptorRCPtr)
{
    // Before initialisation there are no created entries to carry over.
    if (!IsInitialized())
        return LControl::ApplyDescriptor(descriptorRCPtr);
    // Keeps the bar alive while its children are replaced.
    RCPtr<LControl> holdRCPtr(this);
    struct SavedEntry {
        WString name;
        WString label;
        RCPtr<LMenuDescriptor> menuRCPtr;
    };
    std::vector<SavedEntry> saved;
    // Reading must be finished before the base call, which removes these entries. The saved
    // reference keeps each menu descriptor alive after its popup is gone.
    for (uint32_t i = mFixedEntryCount; i < GetEntryCount(); ++i) {
        const RCPtr<LComboMenu> entryRCPtr = GetEntry(i);
        saved.push_back({entryRCPtr->GetName(), entryRCPtr->GetLabelText(), GetMenuDescriptor(i)});
    }
    // The skin may bring its own template back; the created entries are not in it and
    // leave the tree with the old children.
    mTemplateRCPtr = nullptr;
    // CreateOrApplyChild sets the template anew during this call. If the skin supplies none,
    // AddEntry fails for each saved entry and the created menus are not restored.
    const Result result = LControl::ApplyDescriptor(descriptorRCPtr);
    for (const SavedEntry& entry : saved) {
        if (AddEntry(entry.name) != QS_S_OK)
            continue;
        // AddEntry appends, so the last entry is the one just made, and working through the list
        // in order restores the old sequence.
        const RCPtr<LComboMenu> entryRCPtr = GetEntry(GetEntryCount() - 1);
        if (entry.menuRCPtr)
            SetMenuDescriptor(GetEntryCount() - 1, entry.menuRCPtr);
        entryRCPtr->SetLabelText(entry.label, true);
    }
    return result;
}

Result LMainMenu::CreateOrApplyChild(const RCPtr<LControl>& existingRCPtr,
                                     const RCPtr<LControlDescriptor>& descriptorRCPtr)
{
    if (existingRCPtr) {
        const Result result = LControl::CreateOrApplyChild(existingRCPtr, descriptorRCPtr);
        // The first combo menu that gets a descriptor is the fallback template. A descriptor named
        // as the template overrides it below, whichever of the two comes first.
        if (!mTemplateRCPtr && dynamic_cast<LComboMenu*>(existingRCPtr.Get()) != nullptr && descriptorRCPtr)
            mTemplateRCPtr = descriptorRCPtr;
        return result;
    }
    // Entries are made by the bar alone; a new skin only names the template.
    if (descriptorRCPtr && descriptorRCPtr->GetName().Equals(kTemplateName))
        mTemplateRCPtr = descriptorRCPtr;
    return QS_S_OK;
}

// --- Focus, item states and edit commands ---------------------------------------------------

void LMainMenu::OnConditionsChanged(const RCPtr<LConditionsParam>& conditionsRCPtr)
{
    LControl::OnConditionsChanged(conditionsRCPtr);
    if (!conditionsRCPtr)
        return;
    // Keeps only bits that are newly set: 01 before and 11 now gives 10. While the contains-focus
    // bit stays set, the saved control is therefore not overwritten.
    const uint32_t added = conditionsRCPtr->GetCurrentMask() & ~conditionsRCPtr->GetPreviousMask();
    if ((added & kConditionContainsFocus) != 0) {
        if (const RCPtr<LRootWindow> rootWindowRCPtr = GetRootWindow())
            mSavedFocusRCPtr = rootWindowRCPtr->GetLastFocusControl();
    }
}

RCPtr<LControl> LMainMenu::GetEditTarget()
{
    // A saved control without edit commands is passed over, and the question goes up to the
    // parent; a bar with no parent answers null.
    if (mSavedFocusRCPtr && mSavedFocusRCPtr->SupportsEditCommands())
        return mSavedFocusRCPtr;
    if (const RCPtr<LControl> parentRCPtr = GetParent())
        return parentRCPtr->GetEditTarget();
    return nullptr;
}

Result LMainMenu::UpdateMenuItem(const RCPtr<LMenuDescriptor>& menuRCPtr, int32_t itemIndex, const WString& itemId,
                                 MenuItemInfo& info)
{
    // No delegate means the item is left as it is (QS_S_FALSE), while a delegate that yields no
    // control is a failure.
    if (!mDelegateRCPtr)
        return QS_S_FALSE;
    const RCPtr<LControl> controlRCPtr = mDelegateRCPtr->GetControl();
    if (!controlRCPtr)
        return QS_E_FAIL;
    return controlRCPtr->UpdateMenuItem(menuRCPtr, itemIndex, itemId, info);
}

Result LMainMenu::SetMenuItemUpdater(const RCPtr<LMenuItemUpdater>& updaterRCPtr)
{
    // The return value tells a real change from setting the same updater again. UpdateMenuItem
    // reads the delegate at each call, so a new one counts from the next item on.
    if (mDelegateRCPtr.Get() == updaterRCPtr.Get())
        return QS_S_FALSE;
    mDelegateRCPtr = updaterRCPtr;
    return QS_S_OK;
}

NHRESULT LMainMenu::OnPopupItemActivated(const NotificationDistributorRCPtr&, const ConstNotificationRCPtr&)
{
    // A local reference, because moving the focus can lead to OnConditionsChanged, which may
    // replace the member.
    const RCPtr<LControl> savedRCPtr = mSavedFocusRCPtr;
    // A control taken out of the window meanwhile does not come back.
    if (savedRCPtr && savedRCPtr->GetRootWindow() && !savedRCPtr->GetConditionFlags().hasFocus)
        savedRCPtr->SetFocus(true);
    // The combo menu hears it too: it hides its popup.
    return NH_FORWARD_TO_BASE;
}

// --- Entries -------------------------------------------------------------------------------------

uint32_t LMainMenu::GetEntryCount() const
{
    uint32_t count = 0;
    for (uint32_t i = 0; i < GetChildCount(); ++i) {
        // Children of other classes are not counted, so an entry index is not a child index: with
        // combo, other, combo, entry 1 is child 2.
        if (dynamic_cast<LComboMenu*>(GetChildAt(i).Get()) != nullptr)
            ++count;
    }
    return count;
}

RCPtr<LComboMenu> LMainMenu::GetEntry(uint32_t entryIndex) const
{
    uint32_t count = 0;
    for (uint32_t i = 0; i < GetChildCount(); ++i) {
        RCPtr<LComboMenu> entryRCPtr = RCPtr<LComboMenu>::Downcast(GetChildAt(i));
        // The counter moves only for combo menus, since the test stops at a failed cast. An index
        // past the end gives null.
        if (entryRCPtr && count++ == entryIndex)
            return entryRCPtr;
    }
    return nullptr;
}

int32_t LMainMenu::FindEntry(const WString& name) const
{
    // Searches from the end, so the last match would win; -1 means no entry has the name.
    for (uint32_t i = GetEntryCount(); i-- > 0;) {
        if (GetEntry(i)->GetName().Equals(name))
            return static_cast<int32_t>(i);
    }
    return -1;
}

RCPtr<LMenuDescriptor> LMainMenu::GetMenuDescriptor(uint32_t entryIndex) const
{
    const RCPtr<LComboMenu> entryRCPtr = GetEntry(entryIndex);
    // Null can mean a bad index, an entry without popup or a popup without menu; callers cannot
    // tell these apart.
    const RCPtr<LPopupMenu> popupRCPtr = entryRCPtr ? entryRCPtr->GetPopupMenuChild() : nullptr;
    return popupRCPtr ? popupRCPtr->GetMenuDescriptor() : nullptr;
}

Result LMainMenu::SetMenuDescriptor(uint32_t entryIndex, const RCPtr<LMenuDescriptor>& menuRCPtr)
{
    const RCPtr<LComboMenu> entryRCPtr = GetEntry(entryIndex);
    if (!entryRCPtr)
        return QS_E_INVALIDARG;
    const RCPtr<LPopupMenu> popupRCPtr = entryRCPtr->GetPopupMenuChild();
    // An entry without its popup shows no menu.
    if (!popupRCPtr)
        return QS_E_FAIL;
    return popupRCPtr->SetMenuDescriptor(menuRCPtr);
}

void LMainMenu::PrepareEntry(const RCPtr<LComboMenu>& entryRCPtr, bool routeToWindow)
{
    entryRCPtr->SetFocusScope(true);
    const RCPtr<LPopupMenu> popupRCPtr = entryRCPtr->GetPopupMenuChild();
    // An entry without popup is only made a focus scope: there is nothing to update, listen to or
    // route.
    if (!popupRCPtr)
        return;
    popupRCPtr->SetItemUpdater(GetMenuItemUpdater());
    // This registration is what makes ReceiveNotification call OnPopupItemActivated for the
    // popup's activations.
    if (mMainMenuHandlerRCPtr)
        mMainMenuHandlerRCPtr->RegisterForNotification(&LMainMenu::OnPopupItemActivated, popupRCPtr,
                                                       kItemActivatedId, 0);
    if (routeToWindow)
        RouteToWindow(entryRCPtr);
}

void LMainMenu::RouteToWindow(const RCPtr<LComboMenu>& entryRCPtr)
{
    const RCPtr<LRootWindow> rootWindowRCPtr = GetRootWindow();
    // Calling this too early does no harm: without a window or its root control nothing is set,
    // and a later call can do the routing.
    if (!entryRCPtr || !rootWindowRCPtr || !rootWindowRCPtr->GetRootControl())
        return;
    // A popup that has a target keeps it (QS_E_FAIL): later attachments change nothing.
    if (const RCPtr<LPopupMenu> popupRCPtr = entryRCPtr->GetPopupMenuChild())
        popupRCPtr->SetNotificationTargetFrom(rootWindowRCPtr);
}

Result LMainMenu::AddEntry(const WString& name)
{
    // The name must be free among all children, not just among the entries.
    if (GetChild(name))
        return QS_E_INVALIDARG;
    LFrameworkApp* app = LFrameworkApp::GetInstance();
    if (!mTemplateRCPtr || !mTemplateRCPtr->GetLayout() || app == nullptr || !app->GetControlFactory())
        return QS_E_FAIL;
    // The bar and the template are held locally, so they last through the creation calls even if
    // the member changes meanwhile.
    RCPtr<LControl> holdRCPtr(this);
    const RCPtr<LControlDescriptor> templateRCPtr = mTemplateRCPtr;
    // The position may be rewritten below, so a copy is used and the template's own layout stays
    // intact for later entries.
    RCPtr<LLayoutDescriptor> layoutRCPtr = LLayoutDescriptor::CreateCopy(*templateRCPtr->GetLayout());
    const uint32_t entryCount = GetEntryCount();
    // The first entry made from a "templateMenu" child stands where the template stood.
    if (entryCount > mFixedEntryCount || (!mTemplateFromChild && entryCount > 0)) {
        // With two fixed entries and a template child, the first created entry keeps the
        // template's position and the next is tied to its predecessor. With a template borrowed
        // from a fixed entry, even the first is tied to the last entry, since the borrowed
        // position is already occupied.
        LLayoutDescriptor::PositionRecord& position = layoutRCPtr->position[0];
        position.anchor = 0.0f;
        position.reference = PositionReference::Sibling;
        position.name = GetEntry(entryCount - 1)->GetName();
        position.relOffset = 1.0f;
        position.absOffset = 0.0;
    }
    const RCPtr<LControlFactory>& factoryRCPtr = app->GetControlFactory();
    RCPtr<LControlDescriptor> cloneRCPtr;
    factoryRCPtr->CloneControlDescriptor(cloneRCPtr, templateRCPtr, layoutRCPtr, name);
    // Success is judged by the returned pointer, not by the result of the factory call.
    if (!cloneRCPtr)
        return QS_E_FAIL;
    RCPtr<LControl> childRCPtr;
    factoryRCPtr->CreateChildControl(childRCPtr, cloneRCPtr, holdRCPtr);
    const RCPtr<LComboMenu> entryRCPtr = RCPtr<LComboMenu>::Downcast(childRCPtr);
    // The child must be a combo menu and also have been placed under this bar.
    if (!entryRCPtr || entryRCPtr->GetParent().Get() != this) {
        // A template of another class makes no entry.
        if (childRCPtr)
            childRCPtr->Destroy();
        return QS_E_FAIL;
    }
    // Unlike in Initialize, routing is asked for at once, as the bar may already be in a window.
    PrepareEntry(entryRCPtr, true);
    return QS_S_OK;
}

WString LMainMenu::RenameEntry(const RCPtr<LControl>& entryRCPtr, const WString& name)
{
    WString free = name;
    // The entry's own name counts as free, so renaming it to itself changes nothing. With "File"
    // and "File_" held by others, asking for "File" yields "File__"; the caller gets the name
    // really used.
    while (GetChild(free) && GetChild(free).Get() != entryRCPtr.Get())
        free = free + WString(QSW("_"));
    GetChildren().RenameChild(entryRCPtr, free);
    return free;
}

Result LMainMenu::InsertMenuAt(uint32_t menuIndex, const WString& name, const WString& label,
                               const RCPtr<LMenuDescriptor>& menuRCPtr)
{
    // Menu indexes leave out the fixed entries: with two fixed and three created, menu 1 is entry
    // 3. An index equal to the count becomes an empty name, which means append.
    const uint32_t menuCount = GetEntryCount() - mFixedEntryCount;
    if (menuIndex > menuCount)
        return QS_E_INVALIDARG;
    const WString before = menuIndex == menuCount ? WString() : GetEntry(mFixedEntryCount + menuIndex)->GetName();
    return InsertMenuBefore(before, name, label, menuRCPtr);
}

Result LMainMenu::InsertMenuBefore(const WString& beforeName, const WString& name, const WString& label,
                                   const RCPtr<LMenuDescriptor>& menuRCPtr)
{
    uint32_t position = GetEntryCount();
    if (!beforeName.IsEmpty()) {
        const int32_t found = FindEntry(beforeName);
        // Nothing can be inserted before a fixed entry, which keeps those at the front.
        if (found < 0 || static_cast<uint32_t>(found) < mFixedEntryCount)
            return QS_E_INVALIDARG;
        position = static_cast<uint32_t>(found);
    }
    RCPtr<LControl> holdRCPtr(this);
    // A taken name or missing template is refused here, before any existing entry has been
    // touched.
    const Result added = AddEntry(name);
    if (added != QS_S_OK)
        return added;
    // Every entry from the position on moves one place right by taking over its left
    // neighbour's menu, label and name; the neighbour steps aside to a free name first,
    // so no two entries share a name at any step.
    for (uint32_t k = GetEntryCount() - 1; k > position; --k) {
        // Inserting X before B in A, B, C starts from A, B, C, X with position 1. At k = 3 the row
        // becomes A, B, C_, C, and at k = 2 it becomes A, B_, B, C; the entry at 1 is then free to
        // become X.
        const RCPtr<LComboMenu> entryRCPtr = GetEntry(k);
        const RCPtr<LComboMenu> previousRCPtr = GetEntry(k - 1);
        if (const RCPtr<LMenuDescriptor> previousMenuRCPtr = GetMenuDescriptor(k - 1))
            SetMenuDescriptor(k, previousMenuRCPtr);
        entryRCPtr->SetLabelText(previousRCPtr->GetLabelText(), true);
        const WString previousName = previousRCPtr->GetName();
        RenameEntry(previousRCPtr, previousName + WString(QSW("_")));
        RenameEntry(entryRCPtr, previousName);
    }
    const RCPtr<LComboMenu> entryRCPtr = GetEntry(position);
    entryRCPtr->SetLabelText(label, true);
    if (menuRCPtr)
        SetMenuDescriptor(position, menuRCPtr);
    // The name is available: the appended entry gave it up while shifting, or is this very entry
    // when nothing was shifted.
    RenameEntry(entryRCPtr, name);
    // Success returns the index among the created menus, zero or more, so callers must test for a
    // negative value and not compare with QS_S_OK.
    return static_cast<Result>(position - mFixedEntryCount);
}

} // namespace QS
