// The popup's rows: building them from the menu, their widths and heights, hot-key
// texts, item states, the string-table menu, showing at the pointer and status texts.
#include "QSFramework/Controls/ControlNotificationIds.h"
#include "QSFramework/Controls/PopupMenu.h"

#include <cmath>

#include "QSFramework/Application/FrameworkApp.h"
#include "QSFramework/Application/GlobalHotKeyManager.h"
#include "QSFramework/Application/KeyCode.h"
#include "QSFramework/ControlBase/EventParams.h"
#include "QSFramework/ControlBase/Look.h"
#include "QSFramework/ControlBase/MenuItemUpdater.h"
#include "QSFramework/ControlBase/RootWindow.h"
#include "QSFramework/ControlBase/StringTable.h"
#include "QSFramework/Controls/CheckedListBoxItem.h"
#include "QSFramework/Controls/PopupPlacement.h"
#include "QSFramework/Notification/NotificationQueue.h"
#include "QSFramework/Renderer/Renderer.h"

namespace QS {

namespace {

using namespace ControlNotificationIds;

// Both children are optional in a row template. GetChild is tested wherever these names are used,
// and a missing part takes no width and shows nothing.
const WChar* const kCheckBoxName = QSW("checkBox");
const WChar* const kHotKeyLabelName = QSW("hotKeyLabel");
// Room between the check box and the label.
constexpr int32_t kCheckBoxGap = 20;
// Check looks of a row's check box.
constexpr uint32_t kCheckLookOff = 0;
// The choice is made in UpdateItemControl: a checked item takes 7 at rest and 8 while its row is
// hovered or highlighted, and an unchecked one takes 0 either way.
constexpr uint32_t kCheckLookOn = 7;
constexpr uint32_t kCheckLookOnHovered = 8;

// The first key bound to the id in that map, or none.
KeyCode FirstKey(const KeyBindingMap& map, const WChar* id)
{
    // An id may have several keys, but a menu row has room for one text, so the first stands for
    // all of them.
    const Array<KeyCode> keys = map.GetKeys(id);
    return keys.GetCount() > 0 ? keys[0] : KeyCode();
}

KeyCode ManagerKey(const RCPtr<LGlobalHotKeyManager>& managerRCPtr, const WChar* id)
{
    // A null manager answers like one without a binding, so FillTexts can try its sources in turn
    // without testing each for null.
    return managerRCPtr ? FirstKey(managerRCPtr->GetKeyBindingMap(), id) : KeyCode();
}

KeyCode ApplicationKey(const WChar* id)
{
    LFrameworkApp* app = LFrameworkApp::GetInstance();
    return app != nullptr ? ManagerKey(app->GetHotKeyManager(), id) : KeyCode();
}

bool IsBound(const KeyCode& key) { return key.code != KeyCode::kNone; }

// Where the hot-key texts of a menu come from.
struct HotKeySources {
    // Null unless the target control's local bindings come first.
    const LControl* control = nullptr;
    // Null unless a window's bindings come before the application's.
    RCPtr<LGlobalHotKeyManager> windowManagerRCPtr;
};

// Walks the menu depth first and writes texts only into leaves; an item with children is entered
// but gets no text itself. The first source with a binding wins: the control, then the window,
// then the application. A key bound both in the window and in the application is therefore shown
// as the window has it.
void FillTexts(const LMenuDescriptor& menu, const HotKeySources& sources)
{
    for (uint32_t i = 0; i < menu.GetItemCount(); ++i) {
        const RCPtr<LMenuItemDescriptor> itemRCPtr = menu.GetItem(i);
        if (!itemRCPtr)
            continue;
        if (itemRCPtr->GetItemCount() > 0) {
            FillTexts(*itemRCPtr, sources);
            continue;
        }
        // A text that is already there is kept, whether the menu brought it or an earlier pass
        // found it. Running this again on the same menu fills only the blanks.
        if (!itemRCPtr->GetHotKeyText().IsEmpty() || itemRCPtr->GetCommandId().IsEmpty())
            continue;
        const WChar* id = itemRCPtr->GetCommandId().GetString();
        KeyCode key;
        if (sources.control != nullptr)
            key = sources.control->GetLocalHotKey(id);
        if (!IsBound(key))
            key = ManagerKey(sources.windowManagerRCPtr, id);
        if (!IsBound(key))
            key = ApplicationKey(id);
        // With no binding anywhere the text stays empty, so a later pass can still fill it.
        if (IsBound(key))
            itemRCPtr->SetHotKeyText(KeyCode::ToDisplayText(key.code));
    }
}

float MeasureWidth(const WString& text, const RCPtr<LFont>& fontRCPtr)
{
    LFrameworkApp* app = LFrameworkApp::GetInstance();
    // Without an application, a renderer or a text the width is 0, and the row is then sized from
    // its other parts.
    if (app == nullptr || text.IsEmpty())
        return 0.0f;
    const RCPtr<LMeasurementRenderer> rendererRCPtr = app->GetMeasurementRenderer();
    if (!rendererRCPtr)
        return 0.0f;
    return rendererRCPtr->MeasureText(text, ConstRCPtr<LFont>(fontRCPtr)).width;
}

} // namespace

LPopupMenu::LPopupMenu(const RCPtr<LControl>& parentRCPtr, const WString& name) : LCheckedListBox(parentRCPtr, name)
{
}

LPopupMenu::~LPopupMenu() = default;

void LPopupMenu::ReceiveNotification(const NotificationDistributorRCPtr& distributorRCPtr,
                                     const ConstNotificationRCPtr& notificationRCPtr)
{
    // OnItemHoverCondition answers NH_FORWARD_TO_BASE on every path, so the list box still sees
    // the hover changes handled here.
    if (IsInitialized() && mPopupMenuHandlerRCPtr &&
        mPopupMenuHandlerRCPtr->HandleNotification(distributorRCPtr, notificationRCPtr) != NH_FORWARD_TO_BASE)
        return;
    LCheckedListBox::ReceiveNotification(distributorRCPtr, notificationRCPtr);
}

Result LPopupMenu::Detach(const NotificationDistributorRCPtr& distributorRCPtr, const WChar* id)
{
    if (mPopupMenuHandlerRCPtr)
        mPopupMenuHandlerRCPtr->Unregister(distributorRCPtr, id);
    return LCheckedListBox::Detach(distributorRCPtr, id);
}

// --- Creation and skin -------------------------------------------------------------------------

Result LPopupMenu::Initialize()
{
    // When the base fails, the popup gets no handler table and no menu. The other methods test
    // mPopupMenuHandlerRCPtr and mMenuRCPtr before using them.
    if (LCheckedListBox::Initialize() < 0)
        return QS_E_FAIL;
    // From here on AddItemControl links each new row by itself. The loop below covers only the
    // rows the base made while the table was still null.
    mPopupMenuHandlerRCPtr = new LNotificationHandler<LPopupMenu>(this);
    // Rows made before the table existed get their status-text link now.
    for (uint32_t slot = 0; slot < GetItemControlCount(); ++slot) {
        if (RCPtr<LListBoxItem> rowRCPtr = GetItemControl(slot))
            mPopupMenuHandlerRCPtr->RegisterForNotification(&LPopupMenu::OnItemHoverCondition, rowRCPtr, kHoverChangeId, 0);
    }
    // Must come before the menu is built: the rebuild sets the client width, and these limits
    // decide how narrow the popup may become.
    ApplySizeLimits();
    // A popup takes the focus even under a control that refuses it.
    mNotFocusable = false;
    mFocusScope = true;
    SetDropDownMode(true);
    SetCheckBoxesPassive(true);
    // This answer becomes that of Initialize: QS_S_FALSE without a string table, QS_E_INVALIDARG
    // when the table's strings give no menu.
    return BuildFromStringTable();
}

int32_t LPopupMenu::OnInitialized()
{
    // Drawn over everything, shown only when asked.
    SetClip(false);
    SetVisible(false);
    ApplySizeLimits();
    return 0;
}

// Supplies a minimum where none is set: on axis 0 the current width, on axis 1 the height of one
// row. A width of 180.6 becomes a minimum of 180. The maximum is written back as it was read.
void LPopupMenu::ApplySizeLimits()
{
    for (uint32_t axis = 0; axis < 2; ++axis) {
        SizeLimitRecord minimum;
        SizeLimitRecord maximum;
        if (GetSizeLimits(axis, minimum, maximum) != QS_S_OK)
            continue;
        // An axis with both limits set keeps them untouched.
        if (minimum.absOffset != 0.0 && maximum.absOffset != 0.0)
            continue;
        if (minimum.absOffset == 0.0) {
            if (axis == 0) {
                minimum.absOffset = std::trunc(GetRect().width);
            } else {
                // The height minimum is one row in absolute terms, so any relative part is
                // cleared. The width case above keeps its relative part.
                minimum.absOffset = mItemHeight;
                minimum.relOffset = 0.0f;
            }
        }
        SetSizeLimits(axis, minimum, maximum);
    }
    // A negative margin means "not measured yet". The next RebuildItems measures it from a row;
    // until then GetMenuItemWidth counts it as 0.
    mItemTextMargin = -1;
}

Result LPopupMenu::ApplyDescriptor(const RCPtr<LControlDescriptor>& descriptorRCPtr)
{
    const Result result = LCheckedListBox::ApplyDescriptor(descriptorRCPtr);
    // The rows may come from another template: the margin is measured on them again.
    mItemTextMargin = -1;
    // Without a menu there is nothing to lay out again; the reset margin waits for the first
    // rebuild.
    if (mMenuRCPtr) {
        RCPtr<LControl> holdRCPtr(this);
        DeselectAll();
        RebuildItems();
    }
    return result;
}

// --- Rows --------------------------------------------------------------------------------------

Result LPopupMenu::AddItemControl()
{
    const Result result = LCheckedListBox::AddItemControl();
    // During the base's Initialize the table is still null and the row is left for the loop in
    // Initialize. Otherwise the newest row is the last one, and only that one is registered, so a
    // row is not linked twice.
    if (result < 0 || !mPopupMenuHandlerRCPtr || GetItemControlCount() == 0)
        return result;
    if (RCPtr<LListBoxItem> rowRCPtr = GetItemControl(GetItemControlCount() - 1))
        mPopupMenuHandlerRCPtr->RegisterForNotification(&LPopupMenu::OnItemHoverCondition, rowRCPtr, kHoverChangeId, 0);
    return result;
}

// Binds one row to one menu item. The base picks the row and reports it in slot; then the hot-key
// text, the separator flag and the check look are added from the menu. RebuildItems and
// ApplyItemInfo call it after changing an item, since changing the descriptor alone does not
// redraw the row.
Result LPopupMenu::UpdateItemControl(int32_t index, int32_t& slot)
{
    const Result result = LCheckedListBox::UpdateItemControl(index, slot);
    // A negative slot means that no row control stands for this item, so there is nothing to
    // dress.
    if (slot < 0)
        return result;
    RCPtr<LListBoxItem> rowRCPtr = GetItemControl(static_cast<uint32_t>(slot));
    if (!rowRCPtr)
        return result;
    auto* checkRow = dynamic_cast<LCheckedListBoxItem*>(rowRCPtr.Get());
    const RCPtr<LControl>& hotKeyRCPtr = rowRCPtr->GetChild(kHotKeyLabelName);
    // The index is signed and may be negative; the test must come before the cast, which would
    // turn -1 into a huge index.
    const RCPtr<LMenuItemDescriptor> itemRCPtr =
        mMenuRCPtr && index >= 0 ? mMenuRCPtr->GetItem(static_cast<uint32_t>(index)) : nullptr;
    if (itemRCPtr) {
        if (hotKeyRCPtr)
            hotKeyRCPtr->SetLabelText(itemRCPtr->GetHotKeyText(), true);
        rowRCPtr->SetSeparator(itemRCPtr->IsSeparator());
        // The row asks the item itself (LMenuListBoxItem); a row of another class only
        // knows its entry.
        rowRCPtr->UpdateLook();
        if (checkRow != nullptr) {
            // Highlighting counts as hover here, so a checked item reached by keyboard looks the
            // same as one under the pointer.
            const bool hovered = rowRCPtr->GetConditionFlags().hover || rowRCPtr->GetConditionFlags().highlighted;
            const uint32_t look = !itemRCPtr->IsChecked() ? kCheckLookOff
                                  : hovered                ? kCheckLookOnHovered
                                                           : kCheckLookOn;
            checkRow->SelectCheckBoxLook(look, true);
        }
    } else {
        // A row control may have shown another item before. Without an item its old hot-key text
        // and check mark have to be cleared, and it is disabled so that it does not react.
        if (hotKeyRCPtr)
            hotKeyRCPtr->SetLabelText(WString(), true);
        rowRCPtr->SetEnabled(false);
        rowRCPtr->SelectLook(0);
        if (checkRow != nullptr)
            checkRow->SelectCheckBoxLook(kCheckLookOff, true);
    }
    // The hot-key text takes the ink of the row's current look.
    if (hotKeyRCPtr) {
        // Runs after both branches, because UpdateLook and SelectLook above may have changed which
        // look is current.
        if (const RCPtr<LLook>& lookRCPtr = rowRCPtr->GetLook(-1)) {
            if (lookRCPtr->GetTextPart())
                hotKeyRCPtr->SetLookPart(lookRCPtr->GetTextPart(), -1);
        }
    }
    return result;
}

// The list box's own measuring comes through here, so it counts the hot-key text and the margin
// just as RebuildItems does.
int32_t LPopupMenu::GetItemWidth(uint32_t index) { return GetMenuItemWidth(index); }

// With 10 items, 2 of them separators, rows of 20 and separators of 6, the height is 8 * 20 + 2 *
// 6 = 172.
int32_t LPopupMenu::GetContentHeight()
{
    const int32_t count = static_cast<int32_t>(GetItemCount());
    // RebuildItems sets the new item count before it recounts the separators. If the old menu had
    // 5 and the new one has 3 items, the cap keeps the row count at 0 instead of -2.
    const int32_t separators = std::min(mSeparatorCount, count);
    return (count - separators) * mItemHeight + separators * mSeparatorHeight;
}

// An index past the end, or no menu at all, is not selectable. An enabled item with a submenu is.
bool LPopupMenu::IsItemSelectable(uint32_t index) const
{
    const RCPtr<LMenuItemDescriptor> itemRCPtr =
        mMenuRCPtr && index < mMenuRCPtr->GetItemCount() ? mMenuRCPtr->GetItem(index) : nullptr;
    return itemRCPtr && itemRCPtr->IsEnabled() && !itemRCPtr->IsSeparator();
}

// Adds the item's text, its hot-key text and the fixed margin. Texts of 80.4 and 35.2 with a
// margin of 40 give 115.6, rounded to 116, plus 40, so 156. The fonts are those of the last row
// control, whichever item is asked for, so an item without a row of its own can be measured too.
int32_t LPopupMenu::GetMenuItemWidth(uint32_t index)
{
    const RCPtr<LMenuItemDescriptor> itemRCPtr =
        mMenuRCPtr && index < mMenuRCPtr->GetItemCount() ? mMenuRCPtr->GetItem(index) : nullptr;
    if (!itemRCPtr || GetItemControlCount() == 0)
        return 0;
    RCPtr<LListBoxItem> lastRCPtr = GetItemControl(GetItemControlCount() - 1);
    if (!lastRCPtr)
        return 0;
    float width = MeasureWidth(itemRCPtr->GetText(), lastRCPtr->GetFont());
    // A row without a hot-key label shows no hot-key text, so none is measured.
    if (const RCPtr<LControl>& hotKeyRCPtr = lastRCPtr->GetChild(kHotKeyLabelName))
        width += MeasureWidth(itemRCPtr->GetHotKeyText(), hotKeyRCPtr->GetFont());
    return static_cast<int32_t>(RoundHalfAwayToWhole(width)) + std::max(mItemTextMargin, 0);
}

Result LPopupMenu::RebuildItems()
{
    // The rebuild runs in a fixed order: item count, margin, entries with their widths, then
    // client width, row extent and height. Each later step uses what the earlier ones stored.
    if (!mMenuRCPtr)
        return QS_S_FALSE;
    RCPtr<LControl> holdRCPtr(this);
    // Keeps the menu and the loop's count valid even if a call below leads to mMenuRCPtr being
    // replaced.
    const RCPtr<LMenuDescriptor> menuRCPtr = mMenuRCPtr;
    const uint32_t count = menuRCPtr->GetItemCount();
    // The count is stored even when the method then stops for want of a row control to measure.
    SetItemCount(count);
    if (GetItemControlCount() == 0)
        return QS_S_FALSE;
    RCPtr<LListBoxItem> lastRCPtr = GetItemControl(GetItemControlCount() - 1);
    if (!lastRCPtr)
        return QS_S_FALSE;

    // Measured once and kept until it is reset to -1. A check box at x 4 with width 16 gives 20 +
    // 20 = 40; a row 200 wide whose hot-key label ends at 190 adds 10, so the margin is 50.
    if (mItemTextMargin < 0) {
        // A part the row does not have takes no room.
        int32_t margin = 0;
        if (const RCPtr<LControl>& checkRCPtr = lastRCPtr->GetChild(kCheckBoxName)) {
            const DoubleRect& rect = checkRCPtr->GetRect();
            margin += static_cast<int32_t>(rect.x + rect.width) + kCheckBoxGap;
        }
        if (const RCPtr<LControl>& hotKeyRCPtr = lastRCPtr->GetChild(kHotKeyLabelName)) {
            const DoubleRect& rect = hotKeyRCPtr->GetRect();
            margin += static_cast<int32_t>(lastRCPtr->GetRect().width - (rect.x + rect.width));
        }
        mItemTextMargin = margin;
    }

    mSeparatorHeight = static_cast<int32_t>(lastRCPtr->GetSeparatorHeight());
    // Counted anew in the loop below; GetContentHeight needs the full count before the height is
    // fitted.
    mSeparatorCount = 0;
    int32_t widest = 0;
    uint32_t widestCount = 0;
    {
        // A bulk change: the list's own width, extent and height updates wait, since the
        // rebuild sets all three below from the widths it measures once here. Left to
        // run, they measured each item before and after its entry changed, and every
        // item again whenever the widest one was replaced.
        struct Resume {
            bool& flag;
            bool was;
            // Puts back the earlier value rather than false, so a suspension begun by a caller
            // stays in force, and does so on an exception too. The block ends before
            // SetClientWidth, so the final updates run with the flag restored.
            ~Resume() { flag = was; }
        } resume{mLayoutSuspended, mLayoutSuspended};
        mLayoutSuspended = true;
        for (uint32_t i = 0; i < count; ++i) {
            const RCPtr<LMenuItemDescriptor> itemRCPtr = menuRCPtr->GetItem(i);
            if (!itemRCPtr)
                continue;
            const bool separator = itemRCPtr->IsSeparator();
            // The entry takes the separator flag here; its row is bound once more below.
            SetItemEntryValues(i, itemRCPtr, 0.0, itemRCPtr->GetItemCount() > 0, separator);
            SetItemChecked(i, itemRCPtr->IsChecked());
            if (separator)
                ++mSeparatorCount;
            int32_t slot = -1;
            UpdateItemControl(static_cast<int32_t>(i), slot);
            const int32_t width = GetMenuItemWidth(i);
            // A wider item restarts the count, and the line below then counts it as the first.
            // Widths of 90, 120, 120 and 100 end with widest 120 and widestCount 2.
            if (width > widest) {
                widest = width;
                widestCount = 0;
            }
            widestCount += width == widest ? 1 : 0;
        }
    }
    mContentWidth = widest;
    // Kept in step, as the list's own measuring would have left it.
    mWidestCount = widestCount;
    // The scroll bar's room comes on top of the text width: 120 with a bar of 16 asks for 136.
    SetClientWidth(static_cast<int32_t>(widest + GetScrollBarSpace().x));
    // After the width: the size limits may have kept the popup wider, and the rows fill it.
    UpdateClientExtent();
    // Only a drop-down takes its height from its rows.
    if (IsDropDownMode())
        FitHeightToContent(GetContentHeight());
    // The rows bound in the loop were laid out before the final width and height were known, so
    // they are refreshed once more.
    RefreshItemControlsFrom(0);
    return QS_S_OK;
}

// --- The menu ----------------------------------------------------------------------------------

Result LPopupMenu::SetMenuDescriptor(const RCPtr<LMenuDescriptor>& menuRCPtr)
{
    // A null menu is refused before anything changes; the current menu and its selection stay.
    if (!menuRCPtr)
        return QS_E_INVALIDARG;
    RCPtr<LControl> holdRCPtr(this);
    // The selection and the open submenu belong to the old menu, so both go before it is replaced.
    DeselectAll();
    CloseSubmenu();
    // The popup works on a clone, since hot-key texts, states and labels are later written into
    // it.
    mMenuRCPtr = menuRCPtr->Clone();
    // Must come before the rebuild, because the hot-key texts count in the row widths. A failure
    // only leaves texts blank; the menu is still built.
    FillHotKeyTexts(mMenuRCPtr);
    return RebuildItems();
}

Result LPopupMenu::FillHotKeyTexts(const RCPtr<LMenuDescriptor>& menuRCPtr)
{
    if (!menuRCPtr)
        return QS_E_FAIL;
    HotKeySources sources;
    // Without an explicit target the menu acts on the nearest ancestor that is no popup, so that
    // control's local keys come first and its window's next. With an explicit target there is no
    // control to ask, and the window's keys count only if the target is that window's own posting
    // receiver.
    if (!mNotificationTargetRCPtr) {
        const RCPtr<LControl> targetRCPtr = RCPtr<LControl>::Downcast(GetMenuTarget());
        if (!targetRCPtr)
            return QS_E_FAIL;
        sources.control = targetRCPtr.Get();
        if (const RCPtr<LRootWindow> rootWindowRCPtr = targetRCPtr->GetRootWindow())
            sources.windowManagerRCPtr = rootWindowRCPtr->GetHotKeyManager();
    } else {
        const RCPtr<LRootWindow> rootWindowRCPtr = GetRootWindow();
        if (!rootWindowRCPtr)
            return QS_E_FAIL;
        // A menu bar's popups post into their window's queue: that window's keys count.
        if (rootWindowRCPtr->GetPostingReceiver().Get() == mNotificationTargetRCPtr.Get())
            sources.windowManagerRCPtr = rootWindowRCPtr->GetHotKeyManager();
    }
    FillTexts(*menuRCPtr, sources);
    return QS_S_OK;
}

// Passing null makes the next UpdateItemStates look for the target control's updater again.
void LPopupMenu::SetItemUpdater(const RCPtr<LMenuItemUpdater>& updaterRCPtr) { mItemUpdaterRCPtr = updaterRCPtr; }

void LPopupMenu::UpdateItemStates()
{
    // An updater found here is kept, so the target is asked only while none is set.
    if (!mItemUpdaterRCPtr) {
        if (const RCPtr<LControl> targetRCPtr = RCPtr<LControl>::Downcast(GetMenuTarget()))
            mItemUpdaterRCPtr = targetRCPtr->GetMenuItemUpdater();
    }
    if (!mItemUpdaterRCPtr || !mMenuRCPtr)
        return;
    RCPtr<LControl> holdRCPtr(this);
    DeselectAll();
    const RCPtr<LMenuDescriptor> menuRCPtr = mMenuRCPtr;
    // The decrement sits in the test, so the unsigned index stops after 0 without wrapping: 3
    // items are visited as 2, 1, 0, and an empty menu not at all.
    for (uint32_t i = menuRCPtr->GetItemCount(); i-- > 0;) {
        const RCPtr<LMenuItemDescriptor> itemRCPtr = menuRCPtr->GetItem(i);
        if (!itemRCPtr || itemRCPtr->GetItemCount() > 0 || itemRCPtr->IsSeparator())
            continue;
        // The updater's control may go while it answers.
        const RCPtr<LControl> controlRCPtr = mItemUpdaterRCPtr ? mItemUpdaterRCPtr->GetControl() : nullptr;
        // Without its control the updater can answer for no item, so the walk ends and the
        // remaining items keep their states.
        if (!controlRCPtr)
            return;
        MenuItemInfo info;
        // The item's present state is filled in first. If UpdateMenuItem changes nothing,
        // ApplyItemInfo finds no difference and does no work.
        menuRCPtr->GetItemInfo(i, info);
        controlRCPtr->UpdateMenuItem(menuRCPtr, static_cast<int32_t>(i), itemRCPtr->GetCommandId(), info);
        ApplyItemInfo(i, info);
    }
}

Result LPopupMenu::ApplyItemInfo(uint32_t index, const MenuItemInfo& info)
{
    const RCPtr<LMenuItemDescriptor> itemRCPtr =
        mMenuRCPtr && index < mMenuRCPtr->GetItemCount() ? mMenuRCPtr->GetItem(index) : nullptr;
    if (!itemRCPtr)
        return QS_E_INVALIDARG;
    const bool relabel = !(info.text == itemRCPtr->GetText());
    // QS_S_FALSE tells the caller that the item already was as described and no row was touched.
    if (info.enabled == itemRCPtr->IsEnabled() && info.checked == itemRCPtr->IsChecked() && !relabel)
        return QS_S_FALSE;
    RCPtr<LControl> holdRCPtr(this);
    // A separator takes neither state. An item with a submenu can be enabled or disabled but not
    // checked.
    if (!itemRCPtr->IsSeparator()) {
        itemRCPtr->SetEnabled(info.enabled);
        if (itemRCPtr->GetItemCount() == 0) {
            itemRCPtr->SetChecked(info.checked);
            // The check is held twice, in the descriptor and in the checked list's own entry, and
            // the two have to change together.
            SetItemChecked(index, info.checked);
        }
    }
    if (relabel) {
        itemRCPtr->SetText(info.text);
        // A new text may change which item is widest, so the whole popup is measured again. A mere
        // state change needs only the one row below.
        RebuildItems();
    }
    int32_t slot = -1;
    UpdateItemControl(static_cast<int32_t>(index), slot);
    return QS_S_OK;
}

Result LPopupMenu::BuildFromStringTable()
{
    const RCPtr<LStringTable>& tableRCPtr = GetStringTable();
    // Without a table the popup keeps the menu it has.
    if (!tableRCPtr)
        return QS_S_FALSE;
    Array<LStringTable::IdAndText> strings;
    tableRCPtr->GetAllStrings(strings);
    LMenuDescriptor::PathEntries entries;
    for (uint32_t i = 0; i < strings.GetCount(); ++i)
        entries.Add({strings[i].first, strings[i].second});
    RCPtr<LMenuDescriptor> menuRCPtr;
    LMenuDescriptor::CreateFromPaths(menuRCPtr, entries);
    if (!menuRCPtr)
        return QS_E_INVALIDARG;
    SetMenuDescriptor(menuRCPtr);
    return QS_S_OK;
}

Result LPopupMenu::SetNotificationTargetFrom(const RCPtr<LNotificationQueue>& queueRCPtr)
{
    if (!queueRCPtr)
        return QS_E_INVALIDARG;
    // The target can be set this way only once; a second queue is refused and the first stays.
    if (mNotificationTargetRCPtr)
        return QS_E_FAIL;
    SetNotificationTarget(queueRCPtr->GetPostingReceiver());
    if (mMenuRCPtr) {
        // The target decides which bindings are looked up, so blank texts get another try, and the
        // rebuild then makes room for the ones found.
        FillHotKeyTexts(mMenuRCPtr);
        RebuildItems();
    }
    return QS_S_OK;
}

NotificationReceiverRCPtr LPopupMenu::GetMenuTarget() const
{
    if (mNotificationTargetRCPtr)
        return mNotificationTargetRCPtr;
    // Climbs past nested popups: for a button holding a popup that holds a submenu, the submenu's
    // target is the button. The answer is null when no such ancestor exists.
    for (RCPtr<LControl> ancestorRCPtr = GetParent(); ancestorRCPtr; ancestorRCPtr = ancestorRCPtr->GetParent()) {
        if (dynamic_cast<LPopupMenu*>(ancestorRCPtr.Get()) == nullptr)
            return ancestorRCPtr;
    }
    return nullptr;
}

// --- Showing -----------------------------------------------------------------------------------

Result LPopupMenu::ShowAtMousePosition()
{
    RCPtr<LControl> holdRCPtr(this);
    // Without a root window there is no pointer position to use; the popup is then shown where it
    // already is.
    if (const RCPtr<LRootWindow> rootWindowRCPtr = GetRootWindow()) {
        const IntPoint pointer = rootWindowRCPtr->GetCursorPosition();
        const IntPoint size{static_cast<int32_t>(GetRect().width), static_cast<int32_t>(GetRect().height)};
        PlaceAtWindowPoint(*this, PlaceAtPointer(pointer, size, rootWindowRCPtr->GetWindowSize()));
    }
    SetVisible(true);
    // Asked for only after the popup is visible, and skipped when it already holds the focus.
    if (!GetConditionFlags().hasFocus)
        SetFocus(true);
    return QS_S_OK;
}

IntPoint LPopupMenu::PlaceAtPointer(const IntPoint& pointer, const IntPoint& popupSize, const IntPoint& rootSize)
{
    return FitInsideWindow(pointer, popupSize, rootSize);
}

// --- Status texts ------------------------------------------------------------------------------

NHRESULT LPopupMenu::OnItemHoverCondition(const NotificationDistributorRCPtr& distributorRCPtr,
                                          const ConstNotificationRCPtr& notificationRCPtr)
{
    auto* conditions = dynamic_cast<LConditionsParam*>(notificationRCPtr->GetPayload().Get());
    LFrameworkApp* app = LFrameworkApp::GetInstance();
    const RCPtr<LListBoxItem> rowRCPtr = RCPtr<LListBoxItem>::Downcast(RCPtr<LNotificationDistributor>(distributorRCPtr));
    if (conditions == nullptr || app == nullptr || !rowRCPtr)
        return NH_FORWARD_TO_BASE;
    // Hover and highlight are taken as one state. A row going from hovered to hovered and
    // highlighted is true in both masks, so the status text is left alone; only entering or
    // leaving the combined state acts.
    const bool was = (conditions->GetPreviousMask() & kConditionHoverOrHighlighted) != 0;
    const bool now = (conditions->GetCurrentMask() & kConditionHoverOrHighlighted) != 0;
    if (now && !was) {
        // The entry's object is the menu item that RebuildItems stored with SetItemEntryValues. An
        // item without extra text leaves the status text as it is.
        const RCPtr<LMenuItemDescriptor> itemRCPtr = RCPtr<LMenuItemDescriptor>::Downcast(rowRCPtr->GetItemEntry().object);
        if (itemRCPtr && !itemRCPtr->GetExtraText().IsEmpty())
            app->SetStatusText(itemRCPtr->GetExtraText(), false);
    } else if (was && !now) {
        app->RefreshStatusText(false);
    }
    // The list box tracks the hover of its rows too.
    return NH_FORWARD_TO_BASE;
}

} // namespace QS
