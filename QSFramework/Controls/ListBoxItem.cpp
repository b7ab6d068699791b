#include "QSFramework/Controls/ListBoxItem.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <span>

#include "QSFramework/Application/BusyIndicator.h"
#include "QSFramework/Application/KeyCode.h"
#include "QSFramework/Application/KeyParam.h"
#include "QSFramework/ControlBase/ControlDescriptor.h"
#include "QSFramework/ControlBase/CreateParamTable.h"
#include "QSFramework/ControlBase/EventParams.h"
#include "QSFramework/ControlBase/FontText.h"
#include "QSFramework/ControlBase/LayoutDescriptor.h"
#include "QSFramework/ControlBase/Look.h"
#include "QSFramework/ControlBase/RootWindow.h"
#include "QSFramework/Controls/ComboBox.h"
#include "QSFramework/Controls/ControlNotificationIds.h"
#include "QSFramework/Controls/NumericUpDown.h"
#include "QSFramework/Controls/StringTagArray.h"
#include "QSFramework/Controls/TextBox.h"
#include "QSFramework/Notification/Notification.h"
#include "QSFramework/ObjectBase/Wrappers.h"
#include "QSFramework/Utilities/Graphics/Geometry.h"
#include "QSFramework/Utilities/Storage/NumberParsing.h"
#include "QSFramework/Utilities/Storage/StringUnits.h"

namespace QS {

namespace {

using namespace ControlNotificationIds;

const WChar* const kTextBoxCommitId = QSW("NID_TEXTBOX_VALIDATED");
const WChar* const kComboBoxCommitId = QSW("NID_SELECTION_CHANGE");
const WChar* const kNumericCommitId = QSW("NID_VALUE_CHANGE");
const WChar* const kParamPrefix = QSW("LIST_ITEM_");
const WChar* const kLoadingChoicesText = QSW("Loading Editable List Item...");
// Tall and deep letters and a bar: the row height fits any text of the font.
const WChar* const kMeasureSample = QSW("{WXyg|}");
constexpr int32_t kFallbackRowHeight = 14;

constexpr uint32_t kKeyTab = 9;
constexpr uint32_t kEscapeCode = KeyCode::Pressed(VirtualKey::kEscape);
constexpr uint32_t kEnterCode = KeyCode::Pressed(VirtualKey::kReturn);

const WChar* const kLookNames[] = {
    QSW("LB_ITEM_UNSELECTED"),
    QSW("LB_ITEM_UNSELECTED_HOVER"),
    QSW("LB_ITEM_UNSELECTED_PRESSED"),
    QSW("LB_ITEM_UNSELECTED_ALT"),
    QSW("LB_ITEM_UNSELECTED_ALT_HOVER"),
    QSW("LB_ITEM_UNSELECTED_ALT_PRESSED"),
    QSW("LB_ITEM_UNSELECTED_DISABLED"),
    QSW("LB_ITEM_SELECTED"),
    QSW("LB_ITEM_SELECTED_HOVER"),
    QSW("LB_ITEM_SELECTED_PRESSED"),
    QSW("LB_ITEM_SELECTED_ALT"),
    QSW("LB_ITEM_SELECTED_ALT_HOVER"),
    QSW("LB_ITEM_SELECTED_ALT_PRESSED"),
    QSW("LB_ITEM_SELECTED_DISABLED"),
};
constexpr uint32_t kLookNameCount = sizeof(kLookNames) / sizeof(kLookNames[0]);

ItemObjectArray* AsChoices(const RCPtr<LTaggableObject>& objectRCPtr)
{
    return dynamic_cast<ItemObjectArray*>(objectRCPtr.Get());
}

// Shown: visible with an area to show in.
bool IsShown(const LControl& control)
{
    const DoubleRect& rect = control.GetRect();
    return control.IsVisible(false) && rect.width != 0.0 && rect.height != 0.0;
}

// The pixels a control must grow by for its current look's text box to hold one line of
// its label's font; 0 when it holds one already or when growing would not widen the box.
int32_t LineShortfall(LControl& control)
{
    const RCPtr<LLook> lookRCPtr = control.GetLook(-1);
    if (!lookRCPtr || !lookRCPtr->GetFontText())
        return 0;
    const DoubleRect& rect = control.GetRect();
    const float boxHeight =
        lookRCPtr->GetTextRect(static_cast<float>(rect.width), static_cast<float>(rect.height)).height;
    // The label is the one-line sample here, so its height is one line's.
    const int32_t lineHeight = lookRCPtr->GetFontText()->MeasureHeight(std::numeric_limits<int32_t>::max());
    const double missing = std::ceil(static_cast<double>(lineHeight) - boxHeight);
    const float relative = lookRCPtr->GetTextRelativeSize().y;
    if (!(missing > 0.0) || !(relative > 0.0f))
        return 0;
    return static_cast<int32_t>(std::ceil(missing / relative));
}

} // namespace

LListBoxItem::LListBoxItem(const RCPtr<LControl>& parentRCPtr, const WString& name) : LControl(parentRCPtr, name) {}

LListBoxItem::~LListBoxItem() = default;

// --- Dispatch ------------------------------------------------------------------------------

void LListBoxItem::ReceiveNotification(const NotificationDistributorRCPtr& distributorRCPtr,
                                       const ConstNotificationRCPtr& notificationRCPtr)
{
    if (IsInitialized() && mListBoxItemHandlerRCPtr &&
        mListBoxItemHandlerRCPtr->HandleNotification(distributorRCPtr, notificationRCPtr) != NH_FORWARD_TO_BASE)
        return;
    LControl::ReceiveNotification(distributorRCPtr, notificationRCPtr);
}

Result LListBoxItem::Detach(const NotificationDistributorRCPtr& distributorRCPtr, const WChar* id)
{
    if (mListBoxItemHandlerRCPtr)
        mListBoxItemHandlerRCPtr->Unregister(distributorRCPtr, id);
    return LControl::Detach(distributorRCPtr, id);
}

// --- Text, value and looks -------------------------------------------------------------------

Result LListBoxItem::SetText(const WString&)
{
    return QS_E_FAIL;
}

void LListBoxItem::OnValueChanged()
{
    UpdateLook();
}

WString LListBoxItem::GetLookName(uint32_t index) const
{
    if (index < kLookNameCount)
        return WString(kLookNames[index]);
    return LControl::GetLookName(index);
}

uint32_t LListBoxItem::GetLookIndex() const
{
    if (mEntry.separator)
        return kSelectedDisabled;
    const bool selected = GetValue() >= 0.5;
    if (!IsEnabled(true))
        return selected ? kSelectedDisabled : kUnselectedDisabled;
    const Conditions& conditions = GetConditionFlags();
    const bool hovered = conditions.hover || conditions.highlighted;
    const bool pressed = conditions.captured && conditions.leftDrag;
    const bool alternate = mEntry.alternate;
    if (pressed && hovered) {
        if (selected)
            return alternate ? kSelectedAltPressed : kSelectedPressed;
        return alternate ? kUnselectedAltPressed : kUnselectedPressed;
    }
    // A press dragged off the row shows it hovered; a capture held without a drag
    // shows no hover at all.
    if (pressed || (hovered && !conditions.captured)) {
        if (selected)
            return alternate ? kSelectedAltHover : kSelectedHover;
        return alternate ? kUnselectedAltHover : kUnselectedHover;
    }
    if (selected)
        return alternate ? kSelectedAlt : kSelected;
    return alternate ? kUnselectedAlt : kUnselected;
}

bool LListBoxItem::IsEntryEnabled() const
{
    return mEntry.object && !mEntry.separator;
}

void LListBoxItem::UpdateLook()
{
    SetEnabled(IsEntryEnabled());
    SelectLook(GetLookIndex());
    const DoubleRect& rect = GetRect();
    Invalidate({0.0, 0.0, rect.width, rect.height}, Clips());
}

WString LListBoxItem::GetDisplayText() const
{
    if (!mEntry.object || mEntry.separator)
        return WString();
    return mEntry.object->ToString();
}

// --- Binding -----------------------------------------------------------------------------------

Result LListBoxItem::SetItemEntry(const LListBox::ItemEntry& entry, bool notify)
{
    RCPtr<LControl> holdRCPtr = GetRefCount() > 0 ? this : nullptr;
    const bool lookChanged = entry.separator != mEntry.separator || entry.alternate != mEntry.alternate;
    const bool objectChanged = entry.object.Get() != mEntry.object.Get();
    const WString oldText = GetDisplayText();

    mEntry = entry;
    // The copy from here on: the caller's entry may live in an array that a listener of
    // the value change reshapes.
    SetValue(mEntry.selectionValue);

    const WString displayText = GetDisplayText();
    // Whether there is an object decides whether the row is enabled, so a new object
    // updates the look even when the value stays.
    if (lookChanged || objectChanged)
        UpdateLook();
    // A new label lays the row out below anyway.
    if (lookChanged && notify && displayText.Equals(oldText))
        UpdateLayout();

    if (objectChanged && mEditorRCPtr) {
        if (LComboBox* combo = dynamic_cast<LComboBox*>(mEditorRCPtr.Get())) {
            if (AsChoices(mEntry.object) != nullptr) {
                // Loading choices can take long; it waits until the row is edited.
                mChoicesPending = true;
            } else {
                RCPtr<LControl> comboHoldRCPtr = mEditorRCPtr;
                combo->SetSelectedIndex(-1);
                if (const RCPtr<LListBox>& listRCPtr = combo->GetListBox())
                    RCPtr<LListBox>(listRCPtr)->RemoveAllItems();
                combo->SetText(displayText);
            }
        }
        SetEditorText(displayText);
    }

    SetLabelText(displayText, notify);
    return QS_S_OK;
}

Result LListBoxItem::SetSeparator(bool separator)
{
    if (mEntry.separator == separator)
        return QS_S_FALSE;
    LListBox::ItemEntry entry = mEntry;
    entry.separator = separator;
    SetItemEntry(entry, true);
    return QS_S_OK;
}

double LListBoxItem::GetSeparatorHeight()
{
    const bool wasSeparator = mEntry.separator;
    SetSeparator(true);
    const double height = GetRect().height;
    SetSeparator(wasSeparator);
    return height;
}

bool LListBoxItem::HasComboBoxEditor() const
{
    return dynamic_cast<LComboBox*>(mEditorRCPtr.Get()) != nullptr;
}

Result LListBoxItem::MeasureTemplate(const RCPtr<LControl>& controlRCPtr, int32_t& margin, int32_t& height)
{
    if (!controlRCPtr)
        return QS_E_INVALIDARG;
    RCPtr<LControl> holdRCPtr = controlRCPtr;
    const WString savedText = controlRCPtr->GetLabelText();
    Result result = QS_S_OK;

    // With an empty label the width is what the row needs besides its text.
    controlRCPtr->SetLabelText(WString(), true);
    margin = LCoordToInt(controlRCPtr->GetRect().width);

    controlRCPtr->SetLabelText(WString(kMeasureSample), true);
    height = LCoordToInt(controlRCPtr->GetRect().height);
    if (height < 1) {
        height = kFallbackRowHeight;
        result = QS_E_FAIL;
    }

    controlRCPtr->SetLabelText(savedText, true);
    return result;
}

int32_t LListBoxItem::MeasureLineShortfall(const RCPtr<LControl>& controlRCPtr)
{
    if (!controlRCPtr)
        return 0;
    RCPtr<LControl> holdRCPtr = controlRCPtr;
    const WString savedText = controlRCPtr->GetLabelText();
    controlRCPtr->SetLabelText(WString(kMeasureSample), true);
    const int32_t shortfall = LineShortfall(*controlRCPtr);
    controlRCPtr->SetLabelText(savedText, true);
    return shortfall;
}

// --- Creation ----------------------------------------------------------------------------------

const WChar* LListBoxItem::GetEditorCommitId() const
{
    LControl* editor = mEditorRCPtr.Get();
    if (dynamic_cast<LTextBox*>(editor) != nullptr)
        return kTextBoxCommitId;
    if (dynamic_cast<LComboBox*>(editor) != nullptr)
        return kComboBoxCommitId;
    if (dynamic_cast<LNumericUpDown*>(editor) != nullptr)
        return kNumericCommitId;
    return nullptr;
}

int32_t LListBoxItem::OnInitialized()
{
    mListBoxItemHandlerRCPtr = new LNotificationHandler<LListBoxItem>(this);
    mEditorRCPtr = GetChild(kEditorName);

    // Only the editor may take the focus from inside the row: a click on a row's
    // decoration must focus the row, not a part of it.
    RCPtrArray<LControl> children;
    for (uint32_t i = 0; i < GetChildCount(); ++i)
        children.Add(GetChildAt(i));
    for (uint32_t i = 0; i < children.GetCount(); ++i) {
        if (children[i].Get() != mEditorRCPtr.Get())
            children[i]->SetFocusable(true);
    }

    if (mEditorRCPtr) {
        if (const WChar* commitId = GetEditorCommitId())
            mListBoxItemHandlerRCPtr->RegisterForNotification(&LListBoxItem::OnEditorCommitNotification, mEditorRCPtr,
                                                              commitId, 0);
        RCPtr<LControl>(mEditorRCPtr)->SetVisible(false);
        // A table leaves the focus to its editable rows and takes none for their column;
        // the row must still take it from a click, so the column's flag stops here.
        SetFocusScope(true);
    }
    SetFocusable(!mEditorRCPtr);
    // A row not yet bound shows what a row past the end shows: disabled and empty.
    UpdateLook();
    return 0;
}

Result LListBoxItem::ReadCreateParams()
{
    const RCPtr<LControl>& parentRCPtr = GetParent();
    const RCPtr<LControlDescriptor> parentDescriptorRCPtr =
        parentRCPtr ? parentRCPtr->GetDescriptor() : RCPtr<LControlDescriptor>();
    const RCPtr<LCreateParamTable> parentParamsRCPtr =
        parentDescriptorRCPtr ? parentDescriptorRCPtr->GetCreateParams() : RCPtr<LCreateParamTable>();
    if (!parentParamsRCPtr)
        return QS_S_FALSE;

    // Every row's editor takes its settings from the list's own parameters.
    const WString prefix(kParamPrefix);
    LCreateParamTable::ParamMap params;
    for (const auto& [id, valueAndType] : parentParamsRCPtr->GetParams()) {
        if (id.StartsWith(prefix) && id.GetLength() > prefix.GetLength())
            params.emplace(id.MidFrom(prefix.GetLength()), valueAndType);
    }
    RCPtr<LCreateParamTable> tableRCPtr;
    LCreateParamTable::Create(tableRCPtr, params);

    const RCPtr<LControl> editorRCPtr = GetChild(kEditorName);
    if (dynamic_cast<LNumericUpDown*>(editorRCPtr.Get()) == nullptr)
        return QS_S_FALSE;
    return ApplyNumericEditorParams(tableRCPtr, editorRCPtr);
}

Result LListBoxItem::ApplyNumericEditorParams(const RCPtr<LCreateParamTable>& tableRCPtr,
                                              const RCPtr<LControl>& editorRCPtr)
{
    if (!tableRCPtr)
        return QS_S_FALSE;
    LNumericUpDown* numeric = dynamic_cast<LNumericUpDown*>(editorRCPtr.Get());
    if (numeric == nullptr)
        return QS_S_FALSE;
    WString text;
    if (tableRCPtr->GetParamText(WString(QSW("DECIMAL_PLACES")), text))
        numeric->SetDecimalPlaces(Text::ParseInt32(UnitsOf(text)));
    if (tableRCPtr->GetParamText(WString(QSW("INCREMENT")), text))
        numeric->SetIncrement(Text::ParseDouble(UnitsOf(text)));
    // The bounds and the taper are set together: set one at a time from the empty range,
    // a minimum above the old maximum would be refused on its own.
    double minValue = numeric->GetMinValue();
    double maxValue = numeric->GetMaxValue();
    int32_t taper = numeric->GetTaper();
    bool anyRange = false;
    if (tableRCPtr->GetParamText(WString(QSW("RANGE_MIN")), text)) {
        minValue = Text::ParseDouble(UnitsOf(text));
        anyRange = true;
    }
    if (tableRCPtr->GetParamText(WString(QSW("RANGE_MAX")), text)) {
        maxValue = Text::ParseDouble(UnitsOf(text));
        anyRange = true;
    }
    if (tableRCPtr->GetParamText(WString(QSW("RANGE_TYPE")), text)) {
        // Only the two tapers there are; any other number is a skin's typo.
        const int32_t type = Text::ParseInt32(UnitsOf(text));
        if (type < 2) {
            taper = type;
            anyRange = true;
        }
    }
    if (anyRange)
        numeric->SetValueRange(minValue, maxValue, taper);
    return QS_S_OK;
}

// --- Editing -------------------------------------------------------------------------------------

void LListBoxItem::OnConditionsChanged(const RCPtr<LConditionsParam>& conditionsRCPtr)
{
    LControl::OnConditionsChanged(conditionsRCPtr);
    UpdateLook();
    if (!mEditorRCPtr || !conditionsRCPtr)
        return;
    const uint32_t previous = conditionsRCPtr->GetPreviousMask();
    const uint32_t current = conditionsRCPtr->GetCurrentMask();
    constexpr uint32_t kFocusBits = kConditionHasFocus | kConditionContainsFocus;
    if (((previous ^ current) & kFocusBits) == 0)
        return;

    RCPtr<LControl> holdRCPtr = GetRefCount() > 0 ? this : nullptr;
    RCPtr<LControl> editorRCPtr = mEditorRCPtr;
    const bool gainedFocus = (current & kConditionHasFocus) != 0 && (previous & kConditionHasFocus) == 0;
    if (gainedFocus && !IsShown(*editorRCPtr)) {
        editorRCPtr->SetFocusable(false);
        if (mChoicesPending) {
            LComboBox* combo = dynamic_cast<LComboBox*>(editorRCPtr.Get());
            ItemObjectArray* choices = AsChoices(mEntry.object);
            if (combo != nullptr && choices != nullptr) {
                LAppBusyIndicator busy(kLoadingChoicesText);
                // The combo selects the choice the list is named by: the row's own
                // text, not an edit.
                CAutoNotificationDisabler<LListBoxItem> quiet(this, editorRCPtr, kComboBoxCommitId);
                combo->SetItems(RCPtr<ItemObjectArray>(choices));
                mChoicesPending = false;
            }
        }
        // Shown last: a visible focusable editor takes the focus from the row at once.
        editorRCPtr->SetVisible(true);
    } else if ((current & kConditionContainsFocus) == 0 || (previous & kConditionContainsFocus) != 0) {
        editorRCPtr->SetVisible(false);
    }
}

Result LListBoxItem::ProcessHotKey(const RCPtr<LKeyParam>& keyRCPtr)
{
    if (!keyRCPtr)
        return QS_S_FALSE;
    const uint32_t code = keyRCPtr->GetKeyCode().code;
    if (!KeyCode::Matches(kEscapeCode, code) && !KeyCode::Matches(kEnterCode, code))
        return QS_S_FALSE;
    RCPtr<LListBoxItem> holdRCPtr(this);
    RCPtr<LControl> editorRCPtr = mEditorRCPtr;
    const WChar* commitId = editorRCPtr ? GetEditorCommitId() : nullptr;
    // The editor saw an Enter first and committed it; a text box validates once more as
    // the focus leaves it, which is no second edit.
    std::optional<CAutoNotificationDisabler<LListBoxItem>> quiet;
    if (commitId != nullptr && KeyCode::Matches(kEnterCode, code))
        quiet.emplace(this, editorRCPtr, commitId);
    if (editorRCPtr)
        editorRCPtr->SetFocusable(true);
    SetFocus(true);
    return QS_S_OK;
}

Result LListBoxItem::HandleFocusNavigationKey(const RCPtr<LKeyParam>& keyRCPtr)
{
    if (!keyRCPtr)
        return QS_E_INVALIDARG;
    RCPtr<LListBoxItem> holdRCPtr(this);
    if (mEditorRCPtr)
        RCPtr<LControl>(mEditorRCPtr)->SetFocusable(true);
    SetFocus(true);

    KeyCode key = keyRCPtr->GetKeyCode();
    if ((key.code & KeyCode::kCtrl) == 0) {
        const bool backward = (key.code & KeyCode::kShift) != 0;
        bool wraps = true;
        if (const RCPtr<LControl> parentRCPtr = GetParent()) {
            const RCPtr<LControl> nextRCPtr = parentRCPtr->GetNextTabStop(RCPtr<LControl>(this), backward);
            if (nextRCPtr) {
                const int32_t here = parentRCPtr->GetChildIndex(RCPtr<LControl>(this), kTabOrder);
                const int32_t there = parentRCPtr->GetChildIndex(nextRCPtr, kTabOrder);
                wraps = backward ? there >= here : there <= here;
            }
        }
        // At the end of the rows the key leaves the list rather than circling in it.
        // The framework's Tab is the typed character, which its Tab handling knows.
        if (wraps)
            key = KeyCode::FromCharMessage(kKeyTab, KeyCode::kFlagCtrl | (backward ? KeyCode::kFlagShift : 0));
    }
    if (!GetConditionFlags().hasFocus)
        return QS_S_OK;
    RCPtr<LKeyParam> copyRCPtr(new LKeyParam(key, keyRCPtr->IsFromInput()));
    return OnKeyEvent(copyRCPtr);
}

NHRESULT LListBoxItem::OnEditorCommitNotification(const NotificationDistributorRCPtr&, const ConstNotificationRCPtr&)
{
    return OnEditorCommit();
}

Result LListBoxItem::OnEditorCommit()
{
    RCPtr<LListBoxItem> holdRCPtr(this);
    RCPtr<LControl> editorRCPtr = mEditorRCPtr;
    LControl* editor = editorRCPtr.Get();
    bool known = true;
    WString text;
    if (dynamic_cast<LTextBox*>(editor) != nullptr) {
        text = editor->GetLabelText();
    } else if (LComboBox* combo = dynamic_cast<LComboBox*>(editor)) {
        const int32_t index = combo->GetSelectedIndex();
        if (const RCPtr<LListBox>& listRCPtr = combo->GetListBox()) {
            if (index >= 0 && static_cast<uint32_t>(index) < listRCPtr->GetItemCount()) {
                const RCPtr<LTaggableObject> objectRCPtr = RCPtr<LListBox>(listRCPtr)->GetItemObjectAt(index);
                if (objectRCPtr)
                    text = objectRCPtr->ToString();
            }
        }
    } else if (LNumericUpDown* numeric = dynamic_cast<LNumericUpDown*>(editor)) {
        // As the editor shows it: 1.25 in an editor of two places is not cut to 1.
        text = numeric->FormatValue();
    } else {
        known = false;
    }
    RCPtr<LRefCountedObject> payloadRCPtr;
    if (known)
        payloadRCPtr = RCPtr<LTaggableString>(new LTaggableString(text));
    Distribute(LNotification::Create(kItemEditedId, payloadRCPtr));
    return QS_S_FALSE;
}

Result LListBoxItem::SetEditorText(const WString& text)
{
    if (!mEditorRCPtr)
        return QS_E_FAIL;
    RCPtr<LControl> editorRCPtr = mEditorRCPtr;
    const WChar* commitId = GetEditorCommitId();
    if (commitId == nullptr)
        return QS_E_FAIL;
    // The row writes the editor; only the user's edits are commits.
    CAutoNotificationDisabler<LListBoxItem> quiet(this, editorRCPtr, commitId);
    LControl* editor = editorRCPtr.Get();
    if (dynamic_cast<LTextBox*>(editor) != nullptr) {
        editor->SetText(text);
    } else if (LComboBox* combo = dynamic_cast<LComboBox*>(editor)) {
        if (const RCPtr<LListBox>& listRCPtr = combo->GetListBox())
            combo->SetSelectedIndex(RCPtr<LListBox>(listRCPtr)->SelectItemByText(text, -1, true));
    } else if (LNumericUpDown* numeric = dynamic_cast<LNumericUpDown*>(editor)) {
        // The editor's own reading: a text that is no number leaves the value alone.
        if (!text.IsEmpty())
            numeric->SetText(text);
    } else {
        return QS_E_FAIL;
    }
    return QS_S_OK;
}

// --- Mouse and tooltip ---------------------------------------------------------------------------

WString LListBoxItem::GetToolTipText() const
{
    if (const_cast<LListBoxItem*>(this)->IsLabelTextClipped())
        return GetLabelText();
    return LControl::GetToolTipText();
}

Result LListBoxItem::BeginMouseDrag(int32_t button, int32_t x, int32_t y)
{
    RCPtr<LListBoxItem> holdRCPtr(this);
    if (mDropDownMode && GetParent()) {
        // The list tracks the whole press of a drop-down, in its own coordinates.
        RCPtr<LControl> parentRCPtr = GetParent();
        const DoubleRect& rect = GetRect();
        return parentRCPtr->BeginMouseDrag(button, LCoordToInt(x + rect.x), LCoordToInt(y + rect.y));
    }
    // A press that scrolled the list was handed to the row now showing the pressed item;
    // the row first pressed must not take the capture back from it.
    if (RCPtr<LRootWindow> rootWindowRCPtr = GetRootWindow()) {
        const RCPtr<LControl>& captureRCPtr = rootWindowRCPtr->GetCaptureControl();
        if (captureRCPtr && captureRCPtr.Get() != this && captureRCPtr->GetParent() == GetParent() &&
            RCPtr<LListBoxItem>::Downcast(captureRCPtr))
            return QS_S_FALSE;
    }
    if (mEditorRCPtr && GetConditionFlags().hasFocus) {
        // Losing the focus and gaining it anew shows the editor again.
        SetFocusable(true);
        SetFocusable(false);
        SetFocus(true);
    }
    return LControl::BeginMouseDrag(button, x, y);
}

} // namespace QS
