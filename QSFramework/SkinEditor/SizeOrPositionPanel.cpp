/*
 * Lets the user edit one layout record (a position, a size or a size limit) through a reference
 * list, an absolute and a relative entry and a few optional buttons. Initialize chooses between
 * position and size by which reference list the layout holds; later SetSize and SetMinMaxSize
 * switch between size and limit. Each setter fills the controls, keeps the given record and clears
 * the edit flags. User changes set a flag per field and are passed on as a value change. The
 * getters start from the kept record and replace only flagged fields, so untouched values come
 * back exactly as given, without the rounding of the entries.
 */
#include "QSFramework/SkinEditor/SizeOrPositionPanel.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <stdexcept>
#include <string>

#include "Platform/DebugOutput.h"
#include "QSFramework/Controls/Button.h"
#include "QSFramework/Controls/ComboBox.h"
#include "QSFramework/Controls/ListBox.h"
#include "QSFramework/Controls/NumericUpDown.h"
#include "QSFramework/Notification/Notification.h"
#include "QSFramework/ObjectBase/Exception.h"
#include "QSFramework/ObjectBase/FlagScope.h"
#include "QSFramework/SkinEditor/EditorIds.h"
#include "QSFramework/Utilities/Graphics/Geometry.h"

namespace QS {

namespace {

using namespace EditorIds;

// The lines the three missing sibling-type buttons are reported from, one each, so a
// report names the button.
constexpr int kToSiblingLayoutLine = 67;
constexpr int kToSiblingWidthLine = 68;
constexpr int kToSiblingHeightLine = 69;

// The vertical axis, on which the sibling-type panel opens and closes.
constexpr uint32_t kVerticalAxis = 1;

// The order is binding: SetPosition uses the number of the reference as the row to select, and
// GetPosition casts the row back to a reference. Moving a word would change the meaning of stored
// records.
const WChar* const kChildPositionWords[] = {QSW("PARENT"), QSW("CLIENT")};
const WChar* const kTopLevelPositionWords[] = {QSW("SCREEN"), QSW("ACTIVE_WINDOW"), QSW("MOUSE_POSITION")};
// Bound to the order of SizeReference in the same way, through SetSize and GetSize. Sibling names
// follow these words in the list of a child control.
const WChar* const kChildSizeWords[] = {QSW("PARENT"), QSW("CLIENT"), QSW("SELF")};
const WChar* const kTopLevelSizeWords[] = {QSW("SCREEN"), QSW("ACTIVE_WINDOW"), QSW("SELF")};
// Only the first word stands for a reference of its own; the second is stored as a name with
// LimitReference::Child.
const WChar* const kLimitWords[] = {QSW("SELF"), LLayoutDescriptor::kAllChildren};

// The sibling kinds as plain integers, so that list rows can be clamped to them and compared with
// them.
constexpr int32_t kPositionSiblingKind = static_cast<int32_t>(PositionReference::Sibling);
constexpr int32_t kSizeSiblingKind = static_cast<int32_t>(SizeReference::Sibling);

struct EntrySettings {
    double minimum;
    double maximum;
    int32_t decimalPlaces; // negative: the entry's own
    double step;
};
constexpr EntrySettings kAnchorSettings{0.0, 1.0, 4, 0.05};
// The -1 makes Apply leave the decimal places alone, so only the range and the step of the
// absolute entry are set.
constexpr EntrySettings kAbsoluteSettings{-9999.0, 9999.0, -1, 1.0};
constexpr EntrySettings kRelativeSettings{-999.9999, 999.9999, 4, 0.05};

void Apply(LNumericUpDown& entry, const EntrySettings& settings)
{
    entry.SetValueRange(settings.minimum, settings.maximum, 0);
    if (settings.decimalPlaces >= 0)
        entry.SetDecimalPlaces(settings.decimalPlaces);
    entry.SetIncrement(settings.step);
}

// The child of that name and class, or a Runtime Error "Child Control Not Found" from
// the caller's function at the given line.
template <class T>
RCPtr<T> BindChild(const LControl& parent, const WChar* name, const char* function, int line)
{
    // A missing child and a child of another class both come back null here and so raise the same
    // failure. Initialize catches it and turns it into QS_E_FAIL.
    RCPtr<T> childRCPtr = RCPtr<T>::Downcast(parent.GetChild(name));
    if (!childRCPtr)
        Detail::ThrowFailure(FailureKind::RuntimeError, "Null Pointer", "Child Control Not Found",
                             Detail::ThrowSite{function, Detail::SourcePath(__FILE__), line});
    return childRCPtr;
}

// An entry's value in range units. The entry stores a normalised position, whose round
// trip leaves noise in the last bits (4997.5 can come back as 4997.4999999999991); the
// entries show at most four decimals, so anything below a millionth is that noise and
// would tip a half the wrong way when rounded.
double ReadEntry(const LNumericUpDown& entry)
{
    const double value = entry.NormalizedToValue(entry.GetValue());
    // Scaled by a million, 4997.4999999999991 rounds to 4997500000 and divides back to 4997.5,
    // which ReadAbsOffset then rounds to 4998 instead of 4997.
    return std::round(value * 1e6) / 1e6;
}

// An entry writes its value back as it shows it, and the round trip through the stored
// position can make that a second change of a hair: only a new reading is an edit.
bool TakeNewReading(const LNumericUpDown& entry, double& lastReading)
{
    // Both sides of the comparison have been through ReadEntry, so testing doubles for equality is
    // meaningful here. A new reading also replaces the stored one, so asking twice about the same
    // change answers true only once.
    const double reading = ReadEntry(entry);
    if (reading == lastReading)
        return false;
    lastReading = reading;
    return true;
}

bool IsFrom(const NotificationDistributorRCPtr& distributorRCPtr, const RCPtr<LControl>& controlRCPtr)
{
    // The null test matters: a distributor that is no control casts to null and would otherwise
    // match an optional child the layout does not have.
    return controlRCPtr && dynamic_cast<const LControl*>(distributorRCPtr.Get()) == controlRCPtr.Get();
}

} // namespace

LSizeOrPositionPanel::LSizeOrPositionPanel(const RCPtr<LControl>& parentRCPtr, const WString& name)
    : LPanel(parentRCPtr, name)
{
}

LSizeOrPositionPanel::~LSizeOrPositionPanel() = default;

void LSizeOrPositionPanel::ReceiveNotification(const NotificationDistributorRCPtr& distributorRCPtr,
                                               const ConstNotificationRCPtr& notificationRCPtr)
{
    // Until Initialize has created the handler, notifications go to the base panel alone;
    // afterwards they reach it only when the handler answers NH_FORWARD_TO_BASE.
    if (IsInitialized() && mHandlerRCPtr &&
        mHandlerRCPtr->HandleNotification(distributorRCPtr, notificationRCPtr) != NH_FORWARD_TO_BASE)
        return;
    LPanel::ReceiveNotification(distributorRCPtr, notificationRCPtr);
}

Result LSizeOrPositionPanel::Detach(const NotificationDistributorRCPtr& distributorRCPtr, const WChar* id)
{
    // The handler drops its registration first; the base panel's answer is the one returned.
    if (mHandlerRCPtr)
        mHandlerRCPtr->Unregister(distributorRCPtr, id);
    return LPanel::Detach(distributorRCPtr, id);
}

Result LSizeOrPositionPanel::Initialize()
{
    const Result result = LPanel::Initialize();
    if (Failed(result))
        return result;
    mHandlerRCPtr = new LNotificationHandler<LSizeOrPositionPanel>(this);
    // Taken once here so that a missing child is reported from Initialize and not from the
    // BindChild helper.
    const char* const function = __PRETTY_FUNCTION__;
    try {
        // Kept in a local until every required child is bound; a failure on the way leaves mMode
        // unchanged.
        Mode mode = kModeSizeToControl;
        // Looked up without BindChild because its absence is no error: it means that the layout is
        // for sizes, and then comboBoxSizeToControl becomes the required one.
        mReferenceComboRCPtr = RCPtr<LComboBox>::Downcast(GetChild(QSW("comboBoxPositionToControl")));
        if (mReferenceComboRCPtr) {
            mode = kModePosition;
            mDockedRCPtr = BindChild<LButton>(*this, QSW("buttonIsDocked"), function, __LINE__);
            mAnchorRCPtr = BindChild<LNumericUpDown>(*this, QSW("numericUpDownAnchor"), function, __LINE__);
            Apply(*mAnchorRCPtr, kAnchorSettings);
            mHandlerRCPtr->RegisterForNotification(&LSizeOrPositionPanel::OnValueChangeNotification, mDockedRCPtr,
                                                   kValueChange, 0);
            mHandlerRCPtr->RegisterForNotification(&LSizeOrPositionPanel::OnValueChangeNotification, mAnchorRCPtr,
                                                   kValueChange, 0);
        } else {
            mReferenceComboRCPtr = BindChild<LComboBox>(*this, QSW("comboBoxSizeToControl"), function, __LINE__);
        }

        // The two entries sit one level deeper, so they are looked up in this inner panel and not
        // in the panel itself.
        const RCPtr<LControl> valuesRCPtr = BindChild<LControl>(*this, QSW("relativeAbsolutePanel"), function, __LINE__);
        mAbsoluteRCPtr = BindChild<LNumericUpDown>(*valuesRCPtr, QSW("numericUpDownAbsSize"), function, __LINE__);
        mRelativeRCPtr = BindChild<LNumericUpDown>(*valuesRCPtr, QSW("numericUpDownRelativeSize"), function, __LINE__);
        Apply(*mAbsoluteRCPtr, kAbsoluteSettings);
        Apply(*mRelativeRCPtr, kRelativeSettings);

        // The sibling-type panel is optional as a whole, but once it exists all three of its
        // buttons are required. Without it the three button pointers stay null, which later code
        // has to allow for.
        mSiblingTypePanelRCPtr = RCPtr<LPanel>::Downcast(GetChild(QSW("sizeToSibTypePanel")));
        if (mSiblingTypePanelRCPtr) {
            LPanel& typePanel = *mSiblingTypePanelRCPtr;
            mToSiblingLayoutRCPtr = BindChild<LButton>(typePanel, QSW("toSibLayout"), function, kToSiblingLayoutLine);
            mToSiblingWidthRCPtr = BindChild<LButton>(typePanel, QSW("toSibWidth"), function, kToSiblingWidthLine);
            mToSiblingHeightRCPtr = BindChild<LButton>(typePanel, QSW("toSibHeight"), function, kToSiblingHeightLine);
            mToSiblingLayoutRCPtr->SetChecked(true);
            for (const RCPtr<LButton>* buttonRCPtr :
                 {&mToSiblingLayoutRCPtr, &mToSiblingWidthRCPtr, &mToSiblingHeightRCPtr})
                mHandlerRCPtr->RegisterForNotification(&LSizeOrPositionPanel::OnValueChangeNotification, *buttonRCPtr,
                                                       kValueChange, 0);
        }

        // A registration that fails only leaves that child unheard; the panel still shows
        // and reads its records.
        mHandlerRCPtr->RegisterForNotification(&LSizeOrPositionPanel::OnValueChangeNotification, mAbsoluteRCPtr,
                                               kValueChange, 0);
        mHandlerRCPtr->RegisterForNotification(&LSizeOrPositionPanel::OnValueChangeNotification, mRelativeRCPtr,
                                               kValueChange, 0);
        mHandlerRCPtr->RegisterForNotification(&LSizeOrPositionPanel::OnValueChangeNotification, mReferenceComboRCPtr,
                                               kSelectionChange, 0);
        mMode = mode;
        // First baselines for TakeNewReading, taken after Apply has set ranges and steps, so that
        // a notification repeating the value already shown is not mistaken for an edit.
        mShownAbsolute = ReadEntry(*mAbsoluteRCPtr);
        mShownRelative = ReadEntry(*mRelativeRCPtr);
        mShownAnchor = mAnchorRCPtr ? ReadEntry(*mAnchorRCPtr) : 0.0;
    } catch (const std::runtime_error& failure) {
        // Only runtime errors are absorbed here; an exception of another kind passes on to the
        // caller.
        Platform::WriteDebugOutput(std::string(failure.what()) + "\n");
        return QS_E_FAIL;
    }
    return QS_S_OK;
}

// --- Showing ---------------------------------------------------------------------------

void LSizeOrPositionPanel::FillReferenceList(std::span<const WChar* const> words,
                                             const StringArrayT<WChar, char>* siblingNames)
{
    // Fixed words come first and siblings after them, so sibling i sits in row wordCount + i. With
    // two words and three siblings the list has five rows, and the second sibling is in row 3.
    const uint32_t wordCount = static_cast<uint32_t>(words.size());
    const uint32_t siblingCount = siblingNames != nullptr ? siblingNames->GetCount() : 0;
    mReferenceComboRCPtr->SetItemCount(wordCount + siblingCount);
    for (uint32_t i = 0; i < wordCount; ++i)
        mReferenceComboRCPtr->SetItemText(i, WString(words[i]));
    for (uint32_t i = 0; i < siblingCount; ++i)
        mReferenceComboRCPtr->SetItemText(wordCount + i, siblingNames->GetAt(i));
}

void LSizeOrPositionPanel::SelectNamed(const WString& name)
{
    const RCPtr<LListBox> listRCPtr = mReferenceComboRCPtr->GetListBox();
    const int32_t found = listRCPtr ? listRCPtr->FindItemByText(name, true) : -1;
    // A name that is not listed shows the first row instead. The record is not harmed by this: the
    // getters return the original reference and name until the user edits the reference.
    mReferenceComboRCPtr->SetSelectedIndex(found >= 0 ? found : 0);
}

void LSizeOrPositionPanel::SetSiblingTypePanelOpen(bool open)
{
    if (!mSiblingTypePanelRCPtr)
        return;
    // A layout that cannot animate its size simply keeps it.
    if (open)
        mSiblingTypePanelRCPtr->StartExpandAnimation(kVerticalAxis);
    else
        mSiblingTypePanelRCPtr->StartCollapseAnimation(kVerticalAxis);
}

void LSizeOrPositionPanel::ShowOffsets(float relOffset, double absOffset)
{
    mAbsoluteRCPtr->SetValueInRange(absOffset);
    mRelativeRCPtr->SetValueInRange(relOffset);
}

Result LSizeOrPositionPanel::SetPosition(const LLayoutDescriptor::PositionRecord& record, bool docked,
                                         const StringArrayT<WChar, char>& siblingNames, bool topLevel)
{
    if (mMode != kModePosition)
        return QS_E_FAIL;
    // Filling the controls can set off notifications; the extra reference keeps the panel alive
    // until the method returns.
    RCPtr<LControl> holdRCPtr(this);
    // While this flag is set OnValueChangeNotification returns at once, so values filled in by the
    // panel neither count as edits nor reach listeners. Declared after holdRCPtr, it is destroyed
    // first, while the panel is still held.
    LFlagScope updating(mUpdating);
    ShowOffsets(record.relOffset, record.absOffset);
    const int32_t kind = static_cast<int32_t>(record.reference);
    if (topLevel) {
        FillReferenceList(kTopLevelPositionWords, nullptr);
        mFixedCount = 3;
        mReferenceComboRCPtr->SetSelectedIndex(kind);
        // A top-level window shows as undocked and cannot be changed, yet the caller's docked
        // value is kept below and GetPosition hands it back.
        mDockedRCPtr->SetChecked(false);
        mDockedRCPtr->SetEnabled(false);
    } else {
        FillReferenceList(kChildPositionWords, &siblingNames);
        mFixedCount = 2;
        // Kinds 0 and 1 are the rows of the two fixed words; any other kind is a named sibling and
        // has to be found by its text.
        if (kind == 0 || kind == 1)
            mReferenceComboRCPtr->SetSelectedIndex(kind);
        else
            SelectNamed(record.name);
        mDockedRCPtr->SetChecked(docked);
        mDockedRCPtr->SetEnabled(true);
    }
    mAnchorRCPtr->SetValueInRange(record.anchor);
    mGivenPosition = record;
    mGivenDocked = docked;
    // Has to come after the last control is set, since it reads back what the entries now show.
    TakeShownValues();
    return QS_S_OK;
}

Result LSizeOrPositionPanel::SetSize(const LLayoutDescriptor::SizeRecord& record,
                                     const StringArrayT<WChar, char>& siblingNames, bool topLevel)
{
    // Size and limit share the same layout, so either mode may switch to the other; a position
    // panel is refused. The last setter called decides whether GetSize or GetMinMaxSize answers.
    if (mMode != kModeSizeToControl && mMode != kModeMinMaxSize)
        return QS_E_FAIL;
    RCPtr<LControl> holdRCPtr(this);
    LFlagScope updating(mUpdating);
    mMode = kModeSizeToControl;
    ShowOffsets(record.relOffset, record.absOffset);
    const int32_t kind = static_cast<int32_t>(record.reference);
    if (topLevel)
        FillReferenceList(kTopLevelSizeWords, nullptr);
    else
        FillReferenceList(kChildSizeWords, &siblingNames);
    mFixedCount = 3;
    // Below the sibling kind the number of the reference is the row itself. From there on the row
    // depends on the sibling's name, and the type buttons say which of its measures is meant.
    if (topLevel || kind < kSizeSiblingKind) {
        SetSiblingTypePanelOpen(false);
        mReferenceComboRCPtr->SetSelectedIndex(kind);
    } else {
        SelectNamed(record.name);
        SetSiblingTypePanelOpen(true);
        // A kind past the height has no button; it reads back as given until edited.
        const RCPtr<LButton>* typeRCPtr = record.reference == SizeReference::Sibling        ? &mToSiblingLayoutRCPtr
                                          : record.reference == SizeReference::SiblingWidth  ? &mToSiblingWidthRCPtr
                                          : record.reference == SizeReference::SiblingHeight ? &mToSiblingHeightRCPtr
                                                                                             : nullptr;
        // The second test covers a layout without the sibling-type panel, where the address is
        // valid but the button behind it is null.
        if (typeRCPtr != nullptr && *typeRCPtr)
            (*typeRCPtr)->SetChecked(true);
    }
    mGivenSize = record;
    TakeShownValues();
    return QS_S_OK;
}

Result LSizeOrPositionPanel::SetMinMaxSize(const LLayoutDescriptor::LimitRecord& record,
                                           const StringArrayT<WChar, char>&)
{
    if (mMode != kModeSizeToControl && mMode != kModeMinMaxSize)
        return QS_E_FAIL;
    RCPtr<LControl> holdRCPtr(this);
    LFlagScope updating(mUpdating);
    mMode = kModeMinMaxSize;
    ShowOffsets(record.relOffset, record.absOffset);
    // The caller's sibling names are not used, because a limit offers only the two fixed words.
    FillReferenceList(kLimitWords, nullptr);
    // "Children" is listed as a word but is a named reference.
    mFixedCount = 1;
    if (record.reference == LimitReference::Self)
        mReferenceComboRCPtr->SetSelectedIndex(0);
    else
        SelectNamed(record.name);
    // Kept whole, so a named child that the list cannot show still comes back from GetMinMaxSize
    // as long as the reference is not edited.
    mGivenLimit = record;
    TakeShownValues();
    return QS_S_OK;
}

void LSizeOrPositionPanel::TakeShownValues()
{
    // Clears the edit flags and takes new baselines together. If only the flags were cleared, the
    // next notification would be compared with readings of the previous record.
    mEdited = Edited{false, false, false, false, false};
    mShownAbsolute = ReadEntry(*mAbsoluteRCPtr);
    mShownRelative = ReadEntry(*mRelativeRCPtr);
    mShownAnchor = mAnchorRCPtr ? ReadEntry(*mAnchorRCPtr) : 0.0;
}

// --- Reading -----------------------------------------------------------------------------

int32_t LSizeOrPositionPanel::SelectedIndex() const { return mReferenceComboRCPtr->GetSelectedIndex(); }

WString LSizeOrPositionPanel::ShownText() const { return mReferenceComboRCPtr->GetLabelText(); }

float LSizeOrPositionPanel::ReadRelOffset() const { return static_cast<float>(ReadEntry(*mRelativeRCPtr)); }

// Absolute offsets are stored as whole numbers, halves going away from zero: 12.5 becomes 13 and
// -12.5 becomes -13. This applies only to an edited offset; a given 12.5 is returned as it was.
double LSizeOrPositionPanel::ReadAbsOffset() const { return RoundHalfAwayToWhole(ReadEntry(*mAbsoluteRCPtr)); }

Result LSizeOrPositionPanel::GetPosition(LLayoutDescriptor::PositionRecord& record, bool& docked) const
{
    if (mMode != kModePosition)
        return QS_E_FAIL;
    // Work is done on a copy of the given record, and the caller's record is written only at the
    // end.
    LLayoutDescriptor::PositionRecord read = mGivenPosition;
    if (mEdited.reference) {
        // Every sibling row lies at or past the sibling kind, so the minimum folds them all into
        // that one kind; the text shown then tells which sibling it is. For a fixed word the name
        // is cleared so that no old sibling name remains.
        const int32_t kind = std::min(SelectedIndex(), kPositionSiblingKind);
        read.reference = static_cast<PositionReference>(kind);
        read.name = kind == kPositionSiblingKind ? ShownText() : WString();
    }
    if (mEdited.anchor)
        read.anchor = static_cast<float>(ReadEntry(*mAnchorRCPtr));
    if (mEdited.absOffset)
        read.absOffset = ReadAbsOffset();
    if (mEdited.relOffset)
        read.relOffset = ReadRelOffset();
    record = read;
    // Read from the button only after a user edit, because for a top-level window the button shows
    // off whatever value was given.
    docked = mEdited.docked ? mDockedRCPtr->IsOn() : mGivenDocked;
    return QS_S_OK;
}

Result LSizeOrPositionPanel::GetSize(LLayoutDescriptor::SizeRecord& record) const
{
    if (mMode != kModeSizeToControl)
        return QS_E_FAIL;
    LLayoutDescriptor::SizeRecord read = mGivenSize;
    if (mEdited.reference) {
        // The list only tells that a sibling was chosen. The width or height button then refines
        // the kind; with neither on, or without the buttons, it remains the plain sibling
        // reference.
        int32_t kind = std::min(SelectedIndex(), kSizeSiblingKind);
        if (kind == kSizeSiblingKind && mToSiblingWidthRCPtr && mToSiblingWidthRCPtr->IsOn())
            kind = static_cast<int32_t>(SizeReference::SiblingWidth);
        else if (kind == kSizeSiblingKind && mToSiblingHeightRCPtr && mToSiblingHeightRCPtr->IsOn())
            kind = static_cast<int32_t>(SizeReference::SiblingHeight);
        read.reference = static_cast<SizeReference>(kind);
        // Sibling, width and height references all carry the sibling's name, hence the test for at
        // least the sibling kind rather than for equality.
        read.name = kind >= kSizeSiblingKind ? ShownText() : WString();
    }
    if (mEdited.absOffset)
        read.absOffset = ReadAbsOffset();
    if (mEdited.relOffset)
        read.relOffset = ReadRelOffset();
    record = read;
    return QS_S_OK;
}

Result LSizeOrPositionPanel::GetMinMaxSize(LLayoutDescriptor::LimitRecord& record) const
{
    if (mMode != kModeMinMaxSize)
        return QS_E_FAIL;
    LLayoutDescriptor::LimitRecord read = mGivenLimit;
    if (mEdited.reference) {
        // mFixedCount is 1 in this mode: row 0 gives Self with an empty name, row 1 gives Child
        // with the shown text as its name.
        const bool named = SelectedIndex() >= mFixedCount;
        read.reference = named ? LimitReference::Child : LimitReference::Self;
        read.name = named ? ShownText() : WString();
    }
    if (mEdited.absOffset)
        read.absOffset = ReadAbsOffset();
    if (mEdited.relOffset)
        read.relOffset = ReadRelOffset();
    record = read;
    return QS_S_OK;
}

// --- The user's edits --------------------------------------------------------------------

NHRESULT LSizeOrPositionPanel::OnValueChangeNotification(const NotificationDistributorRCPtr& distributorRCPtr,
                                                         const ConstNotificationRCPtr&)
{
    if (mUpdating || !IsReady())
        return 1;
    // Listeners run inside Distribute below and might release the panel; this reference holds it
    // until the handler returns.
    RCPtr<LControl> holdRCPtr(this);
    const bool fromTypeButton = IsFrom(distributorRCPtr, mToSiblingLayoutRCPtr) ||
                                IsFrom(distributorRCPtr, mToSiblingWidthRCPtr) ||
                                IsFrom(distributorRCPtr, mToSiblingHeightRCPtr);
    // The type buttons govern the reference only while a size to a control is shown.
    if ((fromTypeButton && mMode == kModeSizeToControl) || IsFrom(distributorRCPtr, mReferenceComboRCPtr)) {
        mEdited.reference = true;
    } else if (IsFrom(distributorRCPtr, mDockedRCPtr)) {
        mEdited.docked = true;
    } else if (IsFrom(distributorRCPtr, mAbsoluteRCPtr)) {
        // An entry that rewrites 4997.5 as 4997.4999999999991 reads as 4997.5 both times, so the
        // handler stops here: no flag is set and no listener is told.
        if (!TakeNewReading(*mAbsoluteRCPtr, mShownAbsolute))
            return 1;
        mEdited.absOffset = true;
    } else if (IsFrom(distributorRCPtr, mRelativeRCPtr)) {
        if (!TakeNewReading(*mRelativeRCPtr, mShownRelative))
            return 1;
        mEdited.relOffset = true;
    } else if (IsFrom(distributorRCPtr, mAnchorRCPtr)) {
        if (!TakeNewReading(*mAnchorRCPtr, mShownAnchor))
            return 1;
        mEdited.anchor = true;
    }

    if (mMode == kModeSizeToControl) {
        // A radio group turns the previous button off as the new one goes on; only the
        // new one's change is told.
        if (fromTypeButton) {
            const auto* button = dynamic_cast<const LButton*>(distributorRCPtr.Get());
            // Going from width to height sends two changes. The one from the width button, now
            // off, ends here, and the one from the height button goes on, so listeners hear of the
            // switch once.
            if (button != nullptr && !button->IsOn())
                return 1;
        }
        // Choosing a sibling row opens the type panel and choosing a fixed word such as "CLIENT"
        // closes it.
        SetSiblingTypePanelOpen(SelectedIndex() >= kSizeSiblingKind);
    }
    // Sent after the flag is set, so a listener that calls a getter from its handler already
    // receives the edited value.
    Distribute(LNotification::Create(kValueChange));
    return 1;
}

} // namespace QS
