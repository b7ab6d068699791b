#include "QSFramework/Controls/ComboBox.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <span>

#include "QSFramework/ControlBase/ControlDescriptor.h"
#include "QSFramework/ControlBase/RootWindow.h"
#include "QSFramework/Controls/ListBox.h"
#include "QSFramework/Controls/TextBox.h"
#include "QSFramework/Notification/Notification.h"
#include "QSFramework/ObjectBase/FlagScope.h"
#include "QSFramework/Utilities/Graphics/Geometry.h"
#include "QSFramework/Utilities/Storage/NumberParsing.h"

namespace QS {

namespace {

const WChar* const kComboLookNames[] = {
    QSW("COMBO_CLOSED"),      QSW("COMBO_CLOSED_FOCUSED"),     QSW("COMBO_CLOSED_HOVER"),
    QSW("COMBO_CLOSED_HOVER_FOCUSED"), QSW("COMBO_OPEN_FOCUSED"), QSW("COMBO_OPEN_HOVER_FOCUSED"),
    QSW("COMBO_DISABLED"),
};

} // namespace

LComboBox::LComboBox(const RCPtr<LControl>& parentRCPtr, const WString& name) : LDropDownControl(parentRCPtr, name) {}

LComboBox::~LComboBox() = default;

void LComboBox::ReceiveNotification(const NotificationDistributorRCPtr& distributorRCPtr,
                                    const ConstNotificationRCPtr& notificationRCPtr)
{
    DispatchThenDropDown(mComboBoxHandlerRCPtr, distributorRCPtr, notificationRCPtr);
}

Result LComboBox::Detach(const NotificationDistributorRCPtr& distributorRCPtr, const WChar* id)
{
    return DetachThenDropDown(mComboBoxHandlerRCPtr, distributorRCPtr, id);
}

Result LComboBox::Initialize()
{
    if (Failed(LDropDownControl::Initialize()))
        return QS_E_FAIL;
    mListBoxRCPtr = GetListBox();
    if (!mListBoxRCPtr)
        return QS_E_FAIL;
    mComboBoxHandlerRCPtr = new LNotificationHandler<LComboBox>(this);
    // A failed registration costs only that reaction; the combo still works.
    mComboBoxHandlerRCPtr->RegisterForNotification(&LComboBox::OnListItemActivated, mListBoxRCPtr,
                                                   QSW("NID_ITEM_ACTIVATED"), 0);
    mComboBoxHandlerRCPtr->RegisterForNotification(&LComboBox::OnListVisibilityChange, mListBoxRCPtr,
                                                   QSW("NID_VISIBLITY_CONDITION_CHANGE"), 0);
    if (const RCPtr<LTextBox> textBoxRCPtr = GetTextBox()) {
        mComboBoxHandlerRCPtr->RegisterForNotification(&LComboBox::OnTextBoxValidating, textBoxRCPtr,
                                                       QSW("NID_TEXTBOX_VALIDATING"), 0);
        mComboBoxHandlerRCPtr->RegisterForNotification(&LComboBox::OnTextBoxValidated, textBoxRCPtr,
                                                       QSW("NID_TEXTBOX_VALIDATED"), 0);
        mComboBoxHandlerRCPtr->RegisterForNotification(&LComboBox::OnTextBoxTextChange, textBoxRCPtr,
                                                       QSW("NID_TEXTBOX_TEXT_CHANGE"), 0);
        mComboBoxHandlerRCPtr->RegisterForNotification(&LComboBox::OnTextBoxFocusChange, textBoxRCPtr,
                                                       QSW("NID_HAS_FOCUS_CONDITION_CHANGE"), 0);
    }
    mListBoxRCPtr->SetDropDownMode(true);
    ShowDropDown(false);
    if (const RCPtr<LStringTable>& tableRCPtr = GetStringTable()) {
        mListBoxRCPtr->LoadItemsFromStringTable(tableRCPtr);
        const int32_t initial = mInitialSelectedIndex;
        if (initial >= 0 && static_cast<uint32_t>(initial) < mListBoxRCPtr->GetItemCount() &&
            mListBoxRCPtr->SetSelection(initial, initial, true) >= 0) {
            // The base's text: the text box is left alone and nothing is told while the
            // combo is being made.
            LControl::SetText(GetObjectText(mListBoxRCPtr->GetItemObjectAt(static_cast<uint32_t>(initial))));
            mSelectedIndex = initial;
        }
    }
    return QS_S_OK;
}

Result LComboBox::ReadCreateParams()
{
    const Result result = LDropDownControl::ReadCreateParams();
    mInitialSelectedIndex = 0;
    WString text;
    if (GetParamText(QSW("INITIAL_SELECTED_INDEX"), text))
        mInitialSelectedIndex = Text::ParseInt32(std::span<const WChar>(text.GetString(), text.GetLength()));
    return result;
}

int32_t LComboBox::OnInitialized()
{
    ShowDropDown(false);
    if (!mListBoxRCPtr)
        return QS_E_FAIL;
    RCPtr<LListBox> listRCPtr = mListBoxRCPtr;
    const RCPtr<LControlDescriptor>& descriptorRCPtr = listRCPtr->GetDescriptor();
    const RCPtr<LLayoutDescriptor> skinLayoutRCPtr = descriptorRCPtr ? descriptorRCPtr->GetLayout() : nullptr;
    // A skin that leaves a limit open gets the combo's width and one row as the least.
    for (uint32_t axis = 0; skinLayoutRCPtr && axis < 2; ++axis) {
        const bool noMinimum = skinLayoutRCPtr->minSize[axis].absOffset == 0;
        if (!noMinimum && skinLayoutRCPtr->maxSize[axis].absOffset != 0)
            continue;
        SizeLimitRecord minimum;
        SizeLimitRecord maximum;
        if (listRCPtr->GetSizeLimits(axis, minimum, maximum) != QS_S_OK)
            continue;
        if (noMinimum) {
            if (axis == 0) {
                minimum.absOffset = std::trunc(GetRect().width);
            } else {
                minimum.absOffset = listRCPtr->GetItemHeight();
                minimum.relOffset = 0.0f;
            }
        }
        listRCPtr->SetSizeLimits(axis, minimum, maximum);
    }
    const RCPtr<LLayoutDescriptor>& layoutRCPtr = listRCPtr->GetLayout();
    if (layoutRCPtr && layoutRCPtr->maxSize[1].absOffset > 0)
        listRCPtr->SnapHeightToRows();
    return QS_S_OK;
}

WString LComboBox::GetLookName(uint32_t index) const
{
    if (index < std::size(kComboLookNames))
        return WString(kComboLookNames[index]);
    return LDropDownControl::GetLookName(index);
}

bool LComboBox::IsDropDownVisible() const
{
    return IsPartOpen(mListBoxRCPtr);
}

LComboBox::DropDownPlacement LComboBox::PlaceDropDown(double top, double comboHeight, double windowHeight,
                                                      uint32_t content, double nonClientHeight, double skinMax,
                                                      double currentMax)
{
    constexpr double kMargin = 5.0;
    const double above = top - kMargin;
    const double below = windowHeight - (top + comboHeight) - kMargin;
    const double contentHeight = static_cast<double>(content);
    // The rows fit a side only with the list's frame: a list is never snapped below one
    // row and its frame, so a single row in a room of the row alone would cross the margin.
    const double listHeight = content == 0 ? 0.0 : contentHeight + nonClientHeight;
    DropDownPlacement placement;
    if (currentMax != 0 && skinMax > 0 && (skinMax <= below || skinMax <= above))
        placement.below = skinMax <= below;
    else
        placement.below = listHeight <= below || above <= below;
    placement.room = placement.below ? below : above;
    // A side with less than no room (a combo at or past the window's edge) is sized as
    // one of none: a negative limit or height would turn the list over onto the combo's
    // face, where room 0 leaves it its least, one row and its frame, against the combo's
    // edge for the window to clip.
    const double room = std::max(0.0, placement.room);
    if (skinMax > 0)
        placement.maxHeight = room <= skinMax ? room : skinMax;
    else
        // The list adds its frame to the rows when it snaps its height: rows that fit
        // only without the frame get the room as their limit, which the snapping
        // rounds down to whole rows inside it.
        placement.maxHeight = contentHeight + nonClientHeight <= room ? 0.0 : room;
    placement.height = contentHeight <= room ? contentHeight : room;
    return placement;
}

void LComboBox::PlaceList()
{
    RCPtr<LListBox> listRCPtr = mListBoxRCPtr;
    // The top edge in the root window's client coordinates.
    constexpr double kOffsetLimit = 4503599627370496.0; // 2^52
    double top = GetRect().y;
    for (const LControl* ancestor = GetParent().Get(); ancestor != nullptr; ancestor = ancestor->GetParent().Get()) {
        const double clientOffset = std::clamp(ancestor->GetLookClientRect(-1).y, -kOffsetLimit, kOffsetLimit);
        top += ancestor->GetRect().y + clientOffset - ancestor->GetScrollOffset().y;
    }
    const RCPtr<LRootWindow> rootWindowRCPtr = GetRootWindow();
    const double windowHeight = rootWindowRCPtr ? rootWindowRCPtr->GetWindowRect().height : 0.0;

    const uint32_t content =
        listRCPtr->GetItemCount() * static_cast<uint32_t>(std::max<int32_t>(listRCPtr->GetItemHeight(), 0));
    // The skin's value is unscaled; the list's limits are read in display pixels.
    const RCPtr<LControlDescriptor>& descriptorRCPtr = listRCPtr->GetDescriptor();
    const RCPtr<LLayoutDescriptor> skinLayoutRCPtr = descriptorRCPtr ? descriptorRCPtr->GetLayout() : nullptr;
    const double skinMax = skinLayoutRCPtr ? skinLayoutRCPtr->maxSize[1].absOffset * listRCPtr->GetScale() : 0.0;
    SizeLimitRecord minimum;
    SizeLimitRecord maximum;
    const bool haveLimits = listRCPtr->GetSizeLimits(1, minimum, maximum) == QS_S_OK;
    const double currentMax = haveLimits ? maximum.absOffset : 0.0;

    const DropDownPlacement placement =
        PlaceDropDown(top, GetRect().height, windowHeight, content, listRCPtr->GetNonClientHeight(), skinMax,
                      currentMax);

    if (haveLimits) {
        maximum.absOffset = placement.maxHeight;
        listRCPtr->SetSizeLimits(1, minimum, maximum);
    }
    PositionRecord position;
    SizeRecord size;
    if (listRCPtr->GetPlacement(1, position, size) == QS_S_OK) {
        position.anchor = placement.below ? 0.0f : 1.0f;
        position.reference = PositionReference::Parent;
        position.name = WString();
        position.relOffset = placement.below ? 1.0f : 0.0f;
        position.absOffset = 0.0;
        position.docked = false;
        size.absOffset = placement.height;
        listRCPtr->SetPlacement(1, position, size);
    }
    listRCPtr->SnapHeightToRows();

    // The lowest item showing the combo's text exactly, else the first. One selection
    // and one scroll: a list of many equal texts must not be selected and scrolled once
    // per match, and a drop-down list tells nobody of the ones between.
    const WString& text = GetLabelText();
    uint32_t match = 0;
    for (uint32_t i = 0; i < listRCPtr->GetItemCount(); ++i) {
        if (GetObjectText(listRCPtr->GetItemObjectAt(i)).Equals(text)) {
            match = i;
            break;
        }
    }
    listRCPtr->SetSelection(static_cast<int32_t>(match), -1, true);
    listRCPtr->EnsureItemVisible(match);
}

Result LComboBox::ShowDropDown(bool show)
{
    if (!mListBoxRCPtr)
        return QS_E_FAIL;
    RCPtr<LControl> holdRCPtr(this);
    RCPtr<LListBox> listRCPtr = mListBoxRCPtr;
    if (!show) {
        listRCPtr->SetVisible(false);
        return QS_S_OK;
    }
    // A listener that refills the list while it opens re-opens an open list; that
    // nested opening must not tell the listeners again, and the outer one places the
    // list for what the listener left.
    if (mOpening)
        return QS_S_OK;
    mOpening = true;
    const DoublePoint listBefore{listRCPtr->GetRect().x, listRCPtr->GetRect().y};
    if (GetParent()) {
        Distribute(LNotification::Create(QSW("NID_DROPDOWN_OPENING"), nullptr));
        if (mListBoxRCPtr.Get() != listRCPtr.Get() || !mListBoxRCPtr) {
            mOpening = false;
            return mListBoxRCPtr ? QS_S_OK : QS_E_FAIL;
        }
        PlaceList();
    }
    listRCPtr->SetVisible(true);
    mOpening = false;
    // The press was measured against where the list lay then; the opening moved it.
    const DoublePoint handOver{mPressPoint.x + listBefore.x - listRCPtr->GetRect().x,
                               mPressPoint.y + listBefore.y - listRCPtr->GetRect().y};
    if (listRCPtr->IsDropDownMode() && GetConditionFlags().leftPressed)
        listRCPtr->BeginMouseDrag(LRootWindow::kLeftButton, RoundHalfAway<int32_t>(handOver.x),
                                  RoundHalfAway<int32_t>(handOver.y));
    listRCPtr->SetFocus(true);
    return QS_S_OK;
}

Result LComboBox::SetItemCount(uint32_t count)
{
    if (!mListBoxRCPtr)
        return QS_E_FAIL;
    RCPtr<LControl> holdRCPtr(this);
    const Result result = mListBoxRCPtr->SetItemCount(count);
    if (mSelectedIndex >= 0 && static_cast<uint32_t>(mSelectedIndex) >= count)
        SetSelectedIndex(-1);
    if (IsDropDownVisible())
        ShowDropDown(true);
    return result;
}

Result LComboBox::SetItemTexts(const StringArrayT<WChar, char>& texts)
{
    return SetItems(CreateStringTagArray(texts));
}

Result LComboBox::SetItems(const RCPtr<ItemObjectArray>& objectsRCPtr)
{
    if (!objectsRCPtr)
        return QS_E_INVALIDARG;
    if (!mListBoxRCPtr)
        return QS_E_FAIL;
    RCPtr<LControl> holdRCPtr(this);
    mListBoxRCPtr->SetItems(objectsRCPtr);
    const WString name = objectsRCPtr->ToString();
    int32_t named = -1;
    for (uint32_t i = 0; named < 0 && !name.IsEmpty() && i < mListBoxRCPtr->GetItemCount(); ++i) {
        const RCPtr<LTaggableObject> objectRCPtr = mListBoxRCPtr->GetItemObjectAt(i);
        if (objectRCPtr && objectRCPtr->ToString().Equals(name))
            named = static_cast<int32_t>(i);
    }
    SetSelectedIndex(named);
    if (IsDropDownVisible())
        ShowDropDown(true);
    return QS_S_OK;
}

int32_t LComboBox::SetSelectedIndex(int32_t index)
{
    if (!mListBoxRCPtr) {
        mSelectedIndex = -1;
        return -1;
    }
    RCPtr<LControl> holdRCPtr(this);
    const bool hadSelection = mSelectedIndex >= 0;
    // An index past the items clears the selection as -1 does, so that the list never
    // shows an item selected that the combo does not.
    if (index < 0 || static_cast<uint32_t>(index) >= mListBoxRCPtr->GetItemCount()) {
        mSelectedIndex = -1;
        mListBoxRCPtr->DeselectAll();
        if (hadSelection)
            ShowClearedText();
        return -1;
    }
    const int32_t selected = mListBoxRCPtr->SetSelection(index, index, true);
    const bool changed = selected != mSelectedIndex;
    mSelectedIndex = selected < 0 ? -1 : selected;
    if (selected < 0) {
        if (hadSelection)
            ShowClearedText();
        return -1;
    }
    const RCPtr<LTaggableObject> objectRCPtr = mListBoxRCPtr->GetItemObjectAt(static_cast<uint32_t>(selected));
    ShowText(objectRCPtr ? objectRCPtr->ToString() : WString());
    if (changed)
        Distribute(LNotification::Create(QSW("NID_SELECTION_CHANGE"), nullptr));
    return mSelectedIndex;
}

void LComboBox::ShowText(const WString& text)
{
    SetLabelText(text, true);
    if (const RCPtr<LTextBox> textBoxRCPtr = GetTextBox())
        textBoxRCPtr->SetText(text);
}

void LComboBox::ShowClearedText()
{
    // The selected item's text goes with its selection, unless the text shown is the one
    // the combo was searching the items for.
    if (!mKeepingText)
        ShowText(WString());
}

Result LComboBox::SetText(const WString& text)
{
    RCPtr<LControl> holdRCPtr(this);
    if (const RCPtr<LTextBox> textBoxRCPtr = GetTextBox()) {
        textBoxRCPtr->SetText(text);
        SelectTypedText(text);
    }
    if (!SetLabelText(text, true))
        return 1;
    LFlagScope keepingText(mKeepingText);
    SetSelectedIndex(mListBoxRCPtr ? mListBoxRCPtr->FindItemByText(text, false) : -1);
    return QS_S_OK;
}

void LComboBox::SelectTypedText(const WString& text)
{
    {
        LFlagScope keepingText(mKeepingText);
        SetSelectedIndex(mListBoxRCPtr ? mListBoxRCPtr->SelectItemByText(text, -1, false) : -1);
    }
    if (mSelectedIndex >= 0 || !mAddTypedText || text.IsEmpty())
        return;
    const int32_t added = AddItem(text);
    if (added >= 0)
        SetSelectedIndex(added);
}

void LComboBox::OnConditionsChanged(const RCPtr<LConditionsParam>& conditionsRCPtr)
{
    RCPtr<LControl> holdRCPtr(this);
    if (conditionsRCPtr && (conditionsRCPtr->GetCurrentMask() & kConditionLeftPressed) != 0 &&
        (conditionsRCPtr->GetPreviousMask() & kConditionLeftPressed) == 0) {
        // The conditions carry the press in the parent's coordinates.
        const DoublePoint listPosition = mListBoxRCPtr ? DoublePoint{mListBoxRCPtr->GetRect().x, mListBoxRCPtr->GetRect().y}
                                                       : DoublePoint{0.0, 0.0};
        mPressPoint = {conditionsRCPtr->GetPoint().x - GetRect().x - listPosition.x,
                       conditionsRCPtr->GetPoint().y - GetRect().y - listPosition.y};
    }
    LDropDownControl::OnConditionsChanged(conditionsRCPtr);
    UpdateLook();
}

Result LComboBox::HandleKey(const RCPtr<LKeyParam>& keyRCPtr)
{
    return HandleOpenCloseKey(keyRCPtr);
}

Result LComboBox::ProcessHotKey(const RCPtr<LKeyParam>& keyRCPtr)
{
    // A key the open list or the text box left unused ends here: the window's hot keys
    // must not act on what was typed into the combo.
    return CloseOnEscapeOnly(keyRCPtr);
}

WString LComboBox::GetToolTipText() const
{
    if (const_cast<LComboBox*>(this)->IsLabelTextClipped())
        return GetLabelText();
    return LDropDownControl::GetToolTipText();
}

uint32_t LComboBox::ComboLookIndex() const
{
    if (!IsEnabled(true))
        return 6;
    if (IsDropDownVisible())
        return GetConditionFlags().hover ? 5 : 4;
    return (GetConditionFlags().hover ? 2 : 0) + (HasOrContainsFocus() ? 1 : 0);
}

Result LComboBox::UpdateLook()
{
    SelectLook(ComboLookIndex());
    return QS_S_OK;
}

RCPtr<LListBox> LComboBox::GetListBox() const { return RCPtr<LListBox>::Downcast(GetChild(QSW("listBox"))); }

RCPtr<LTextBox> LComboBox::GetTextBox() const { return RCPtr<LTextBox>::Downcast(GetChild(QSW("textBox"))); }

bool LComboBox::HasTextBox() const { return GetTextBox() != nullptr; }

Result LComboBox::SetTextReadOnly(bool readOnly)
{
    const RCPtr<LTextBox> textBoxRCPtr = GetTextBox();
    return textBoxRCPtr ? textBoxRCPtr->SetReadOnly(readOnly) : QS_E_FAIL;
}

RCPtr<LTaggableObject> LComboBox::GetItemObjectAt(uint32_t index) const
{
    return mListBoxRCPtr ? mListBoxRCPtr->GetItemObjectAt(index) : RCPtr<LTaggableObject>();
}

int32_t LComboBox::AddItem(const WString& text)
{
    return InsertItem(mListBoxRCPtr ? mListBoxRCPtr->GetItemCount() : 0, CreateStringTag(text));
}

int32_t LComboBox::InsertItem(uint32_t index, const RCPtr<LTaggableObject>& objectRCPtr)
{
    if (!objectRCPtr)
        return QS_E_INVALIDARG;
    if (!mListBoxRCPtr)
        return QS_E_FAIL;
    RCPtr<LControl> holdRCPtr(this);
    const int32_t inserted = mListBoxRCPtr->InsertItem(index, objectRCPtr);
    if (inserted < 0)
        return inserted;
    if (inserted <= mSelectedIndex)
        ++mSelectedIndex;
    else if (mSelectedIndex < 0 && objectRCPtr->ToString().Equals(GetLabelText()))
        SetSelectedIndex(inserted);
    // An open list was placed for fewer items: placed again, it keeps to the room.
    if (IsDropDownVisible())
        ShowDropDown(true);
    return inserted;
}

Result LComboBox::SetItemText(uint32_t index, const WString& text)
{
    if (!mListBoxRCPtr || index >= mListBoxRCPtr->GetItemCount())
        return QS_E_INVALIDARG;
    const RCPtr<LTaggableObject> tagRCPtr = CreateStringTag(text);
    if (!tagRCPtr)
        return QS_E_INVALIDARG;
    RCPtr<LControl> holdRCPtr(this);
    const Result result = mListBoxRCPtr->SetItemObject(index, tagRCPtr);
    if (static_cast<int32_t>(index) == mSelectedIndex)
        SetText(text);
    return result;
}

NHRESULT LComboBox::OnListItemActivated(const NotificationDistributorRCPtr&, const ConstNotificationRCPtr&)
{
    const int32_t caret = mListBoxRCPtr ? mListBoxRCPtr->GetCaret() : -1;
    const bool isItem = caret >= 0 && mListBoxRCPtr && static_cast<uint32_t>(caret) < mListBoxRCPtr->GetItemCount();
    SetSelectedIndex(isItem ? caret : -1);
    return 1;
}

NHRESULT LComboBox::OnListVisibilityChange(const NotificationDistributorRCPtr&, const ConstNotificationRCPtr&)
{
    UpdateLook();
    return 0;
}

NHRESULT LComboBox::OnTextBoxValidating(const NotificationDistributorRCPtr&,
                                        const ConstNotificationRCPtr& notificationRCPtr)
{
    Distribute(LNotification::Create(QSW("NID_TEXTBOX_VALIDATING"), notificationRCPtr->GetPayload()));
    return 0;
}

NHRESULT LComboBox::OnTextBoxValidated(const NotificationDistributorRCPtr&,
                                       const ConstNotificationRCPtr& notificationRCPtr)
{
    RCPtr<LControl> holdRCPtr(this);
    if (auto* params = dynamic_cast<LTextValidationParams*>(notificationRCPtr->GetPayload().Get()))
        SelectTypedText(WString(params->mText));
    Distribute(LNotification::Create(QSW("NID_TEXTBOX_VALIDATED"), notificationRCPtr->GetPayload()));
    return 0;
}

NHRESULT LComboBox::OnTextBoxTextChange(const NotificationDistributorRCPtr&,
                                        const ConstNotificationRCPtr& notificationRCPtr)
{
    Distribute(LNotification::Create(QSW("NID_TEXTBOX_TEXT_CHANGE"), notificationRCPtr->GetPayload()));
    return 0;
}

NHRESULT LComboBox::OnTextBoxFocusChange(const NotificationDistributorRCPtr&,
                                         const ConstNotificationRCPtr& notificationRCPtr)
{
    auto* conditions = dynamic_cast<LConditionsParam*>(notificationRCPtr->GetPayload().Get());
    if (conditions != nullptr && (conditions->GetCurrentMask() & kConditionHasFocus) != 0 &&
        (conditions->GetPreviousMask() & kConditionHasFocus) == 0)
        ShowDropDown(false);
    return 0;
}

} // namespace QS
