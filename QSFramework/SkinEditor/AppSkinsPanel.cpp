/*
 * Shows the skins of an application descriptor in a two-column list and lets the user load, add,
 * edit or remove them. Initialize must bind the child controls before SetApplication can fill the
 * list; Refill then rebuilds the rows from the descriptor, which holds the real data. A row and a
 * skin index are different numbers, so the selection is translated through the skin object stored
 * in the row's first cell. Button clicks end in a change to the descriptor or the application,
 * after which the buttons are worked out again and a value change is sent. While mUpdating is set,
 * selection changes made by the panel itself are not passed on.
 */
#include "QSFramework/SkinEditor/AppSkinsPanel.h"

#include <stdexcept>

#include "QSFramework/Application/FrameworkApp.h"
#include "QSFramework/ControlBase/ControlFactory.h"
#include "QSFramework/Controls/Button.h"
#include "QSFramework/Controls/MultiColumnListBox.h"
#include "QSFramework/ObjectBase/FlagScope.h"
#include "QSFramework/ObjectBase/Wrappers.h"
#include "QSFramework/Settings/IniFileManager.h"
#include "QSFramework/SkinEditor/AddEditAppSkinDlg.h"
#include "QSFramework/SkinEditor/EditorIds.h"
#include "QSFramework/SkinEditor/PanelChildren.h"
#include "QSFramework/SkinEditor/SkinEditorSkin.h"
#include "QSFramework/Utilities/Storage/TextTemplate.h"

namespace QS {

namespace {

using namespace EditorIds;
using namespace PanelChildren;

// The user settings file, where the application keeps its skin choice.
constexpr uint32_t kUserSettingsFile = 1;

// Gives -1 without an application, an index that no skin in the list has, so no row is then marked
// or selected as current.
int32_t CurrentSkinIndex()
{
    const LFrameworkApp* app = LFrameworkApp::GetInstance();
    return app != nullptr ? app->GetCurrentSkinIndex() : -1;
}

// The editor's own skin keeps the editor working; the panel never changes or loads it.
bool IsSkinEditorSkin(const LAppSkin* skin)
{
    return skin != nullptr && skin->GetSkinName().name.Compare(WString(LApplicationDescriptor::kSkinningSkinName), false) == 0;
}

// ".a.b" for the suffixes a and b, as the suffix column shows them.
WString SuffixText(const AppSkinName& name)
{
    // A name without suffixes gives an empty text, which leaves the suffix cell blank and lets
    // RefuseTakenName append the result without a check.
    WString text;
    for (uint32_t i = 0; i < name.suffixes.GetCount(); ++i) {
        text.AppendChar(QSW('.'));
        text.Append(name.suffixes[i]);
    }
    return text;
}

} // namespace

LAppSkinsPanel::LAppSkinsPanel(const RCPtr<LControl>& parentRCPtr, const WString& name) : LPanel(parentRCPtr, name) {}

LAppSkinsPanel::~LAppSkinsPanel() = default;

void LAppSkinsPanel::ReceiveNotification(const NotificationDistributorRCPtr& distributorRCPtr,
                                         const ConstNotificationRCPtr& notificationRCPtr)
{
    // The panel's own handler goes first, and the base class sees the notification only if the
    // handler asks for it to be forwarded. Before initialization everything goes straight to the
    // base.
    if (IsInitialized() && mHandlerRCPtr &&
        mHandlerRCPtr->HandleNotification(distributorRCPtr, notificationRCPtr) != NH_FORWARD_TO_BASE)
        return;
    LPanel::ReceiveNotification(distributorRCPtr, notificationRCPtr);
}

Result LAppSkinsPanel::Detach(const NotificationDistributorRCPtr& distributorRCPtr, const WChar* id)
{
    // The handler keeps registrations of its own, apart from those of the base class, so both have
    // to let go of the distributor.
    if (mHandlerRCPtr)
        mHandlerRCPtr->Unregister(distributorRCPtr, id);
    return LPanel::Detach(distributorRCPtr, id);
}

Result LAppSkinsPanel::Initialize()
{
    const Result result = LPanel::Initialize();
    if (Failed(result))
        return result;
    try {
        mHandlerRCPtr = new LNotificationHandler<LAppSkinsPanel>(this);
        const RCPtr<LControl> selfRCPtr(this);
        // A failed lookup in this block ends in the catch below, so the bindings either all
        // succeed or Initialize fails.
        mListRCPtr = BindChild<LMultiColumnListBox>(selfRCPtr, QSW("multiColumnListBox"));
        // Both cells of a row need their column and heading.
        THROW_IF_NULL(mListRCPtr->GetColumn(1), "Child Control Not Found");
        THROW_IF_NULL(mListRCPtr->GetColumnHeader(1), "Child Control Not Found");
        mListRCPtr->SetColumnHeaderText(0, WString(QSW("Skin Name")));
        mListRCPtr->SetColumnHeaderText(1, WString(QSW("Skin Suffixes")));
        mAddRCPtr = BindChild<LButton>(selfRCPtr, QSW("buttonAddSkin"));
        mEditRCPtr = BindChild<LButton>(selfRCPtr, QSW("buttonEditSkin"));
        mRemoveRCPtr = BindChild<LButton>(selfRCPtr, QSW("buttonRemoveSkin"));
        mLoadRCPtr = BindChild<LButton>(selfRCPtr, QSW("buttonLoadSelectedSkin"));
        // The four buttons share one handler method, which tells them apart by the distributor
        // that sent the click.
        for (const RCPtr<LButton>& buttonRCPtr : {mAddRCPtr, mEditRCPtr, mRemoveRCPtr, mLoadRCPtr})
            mHandlerRCPtr->RegisterForNotification(&LAppSkinsPanel::OnButtonClick, buttonRCPtr, kLeftClick, 0);
        mHandlerRCPtr->RegisterForNotification(&LAppSkinsPanel::OnSelectionChange, mListRCPtr, kSelectionChange, 0);
    } catch (const std::runtime_error&) {
        // Dropping the list makes IsComplete false even if some buttons were bound, so the methods
        // that depend on the children do nothing after a failed start.
        mListRCPtr = nullptr;
        return QS_E_FAIL;
    }
    // From here on OnSelectionChange passes the user's selections to the listeners.
    mUpdating = false;
    EnableButtons();
    return QS_S_OK;
}

// True only when every child is bound. Methods that touch the buttons check this first and can
// then use the pointers without further tests.
bool LAppSkinsPanel::IsComplete() const
{
    return mHandlerRCPtr && mListRCPtr && mAddRCPtr && mEditRCPtr && mRemoveRCPtr && mLoadRCPtr;
}

// --- Filling and reading ---------------------------------------------------------------------

Result LAppSkinsPanel::SetApplication(const RCPtr<LApplicationDescriptor>& descriptorRCPtr)
{
    RCPtr<LControl> holdRCPtr(this);
    // The descriptor is kept even if the children are not bound yet, but Refill then returns
    // without adding rows and Initialize does not call it. Call this after Initialize to see the
    // skins.
    mApplicationRCPtr = descriptorRCPtr;
    Refill();
    return QS_S_OK;
}

void LAppSkinsPanel::Refill()
{
    if (!IsComplete())
        return;
    // Clearing, filling and selecting below all change the selection; the flag keeps
    // OnSelectionChange from reporting those steps.
    LFlagScope updating(mUpdating);
    ClearSelection();
    mListRCPtr->RemoveAllRows();
    const int32_t current = CurrentSkinIndex();
    if (mApplicationRCPtr) {
        const RCPtrArray<LAppSkin>& skins = mApplicationRCPtr->GetSkins();
        for (uint32_t i = 0; i < skins.GetCount(); ++i) {
            // Empty entries get no row, so rows and skin indexes can drift apart: with skins A,
            // null, B, skin B has index 2 but sits in row 1.
            if (!skins[i])
                continue;
            LMultiColumnListBox::CellArray cells;
            // The first cell holds the skin object itself, not its text. GetSelectedSkin casts it
            // back and SkinIndexOfRow finds the index by comparing this pointer.
            cells.Add(RCPtr<LTaggableObject>(skins[i].Get()));
            cells.Add(RCPtr<LTaggableObject>(new LTaggableString(SuffixText(skins[i]->GetSkinName()))));
            const int32_t row = mListRCPtr->InsertRow(static_cast<uint32_t>(mListRCPtr->GetRowCount()), cells);
            // The alternate look marks the skin the application is showing; LoadSelectedSkin moves
            // the mark when that changes.
            if (row >= 0)
                mListRCPtr->SetRowAlternate(static_cast<uint32_t>(row), static_cast<int32_t>(i) == current);
        }
    }
    // The selection made here is no user's choice: the listeners hear nothing of it.
    const int32_t currentRow = RowOfSkinIndex(current);
    if (currentRow >= 0)
        mListRCPtr->SetSelection(currentRow, -1, true);
    EnableButtons();
}

void LAppSkinsPanel::ClearSelection()
{
    // The table's selected row is its first column's caret, which outlives the rows.
    for (uint32_t column = mListRCPtr->GetColumnCount(); column-- > 0;) {
        // The index is unsigned, so the loop tests before it decrements: two columns are visited
        // as 1 then 0, and with none the body does not run.
        if (const RCPtr<LListBox> columnRCPtr = mListRCPtr->GetColumn(column))
            columnRCPtr->DeselectAll();
    }
}

RCPtr<LAppSkin> LAppSkinsPanel::GetSelectedSkin() const
{
    if (!mListRCPtr)
        return nullptr;
    const int32_t row = mListRCPtr->GetSelectedIndex();
    if (row < 0)
        return nullptr;
    // The cast gives null if the cell is empty or holds something other than a skin, so callers
    // need only the one null check.
    return RCPtr<LAppSkin>(dynamic_cast<LAppSkin*>(mListRCPtr->GetCellObject(0, static_cast<uint32_t>(row)).Get()));
}

// Returns the position in the descriptor's skin array, not the row, or -1 if nothing usable is
// selected. A result of 0 or more also proves that the list and the descriptor exist.
int32_t LAppSkinsPanel::GetSelectedIndex() const
{
    return mListRCPtr ? SkinIndexOfRow(mListRCPtr->GetSelectedIndex()) : -1;
}

AppSkinName LAppSkinsPanel::GetSelectedSkinName() const
{
    const RCPtr<LAppSkin> skinRCPtr = GetSelectedSkin();
    return skinRCPtr ? skinRCPtr->GetSkinName() : AppSkinName();
}

int32_t LAppSkinsPanel::SkinIndexOfRow(int32_t row) const
{
    if (!mListRCPtr || !mApplicationRCPtr || row < 0 || row >= mListRCPtr->GetRowCount())
        return -1;
    const LTaggableObject* cell = mListRCPtr->GetCellObject(0, static_cast<uint32_t>(row)).Get();
    const RCPtrArray<LAppSkin>& skins = mApplicationRCPtr->GetSkins();
    for (uint32_t i = 0; i < skins.GetCount(); ++i) {
        // The null test matters because the array may hold empty entries, and an empty cell would
        // otherwise match the first of them.
        if (cell != nullptr && skins[i].Get() == cell)
            return static_cast<int32_t>(i);
    }
    return -1;
}

int32_t LAppSkinsPanel::RowOfSkinIndex(int32_t skinIndex) const
{
    // A negative index is turned away first, since it could equal the -1 that SkinIndexOfRow gives
    // for a row whose skin is no longer in the array.
    if (!mListRCPtr || skinIndex < 0)
        return -1;
    for (int32_t row = 0; row < mListRCPtr->GetRowCount(); ++row) {
        if (SkinIndexOfRow(row) == skinIndex)
            return row;
    }
    return -1;
}

void LAppSkinsPanel::EnableButtons()
{
    if (!IsComplete())
        return;
    const int32_t index = GetSelectedIndex();
    // Without a selection the three buttons that act on a skin go off; the add button is left
    // alone because it can work from the current skin.
    if (index < 0) {
        mEditRCPtr->SetEnabled(false);
        mRemoveRCPtr->SetEnabled(false);
        mLoadRCPtr->SetEnabled(false);
        return;
    }
    const bool editorSkin = IsSkinEditorSkin(mApplicationRCPtr->GetSkins()[static_cast<uint32_t>(index)].Get());
    // The skin in use may be loaded again but not edited or removed. With ordinary skins 0 to 2
    // and 1 in use, selecting 1 enables only loading, while selecting 2 enables all three buttons.
    const bool changeable = !editorSkin && index != CurrentSkinIndex();
    mEditRCPtr->SetEnabled(changeable);
    mRemoveRCPtr->SetEnabled(changeable);
    mLoadRCPtr->SetEnabled(!editorSkin);
}

// --- Handlers --------------------------------------------------------------------------------

NHRESULT LAppSkinsPanel::OnSelectionChange(const NotificationDistributorRCPtr&, const ConstNotificationRCPtr&)
{
    if (!IsComplete())
        return 1;
    // Listeners run inside Distribute and might release the panel; this reference keeps it alive
    // until the method returns.
    RCPtr<LControl> holdRCPtr(this);
    if (!mUpdating && GetSelectedIndex() >= 0)
        Distribute(LNotification::Create(kSelectionChange));
    // Done for the panel's own selections too, and after the listeners, so the buttons match
    // whatever selection they leave behind.
    EnableButtons();
    return 1;
}

NHRESULT LAppSkinsPanel::OnButtonClick(const NotificationDistributorRCPtr& distributorRCPtr,
                                       const ConstNotificationRCPtr&)
{
    if (!IsComplete())
        return 1;
    RCPtr<LControl> holdRCPtr(this);
    const LNotificationDistributor* sender = distributorRCPtr.Get();
    // The casts bring each button to the same base type as the sender, so the comparison is
    // between like addresses.
    if (sender == static_cast<const LNotificationDistributor*>(mLoadRCPtr.Get()))
        LoadSelectedSkin();
    else if (sender == static_cast<const LNotificationDistributor*>(mRemoveRCPtr.Get()))
        AskToRemoveSelectedSkin();
    else if (sender == static_cast<const LNotificationDistributor*>(mAddRCPtr.Get()))
        AddOrEditSkin(false);
    else if (sender == static_cast<const LNotificationDistributor*>(mEditRCPtr.Get()))
        AddOrEditSkin(true);
    return 1;
}

void LAppSkinsPanel::LoadSelectedSkin()
{
    const int32_t index = GetSelectedIndex();
    LFrameworkApp* app = LFrameworkApp::GetInstance();
    if (index < 0 || app == nullptr)
        return;
    // A disabled button can still be clicked by a script; the editor's skin stays out.
    if (IsSkinEditorSkin(mApplicationRCPtr->GetSkins()[static_cast<uint32_t>(index)].Get()))
        return;
    app->SetSkin(index);
    // Every row is set again rather than just the new one, which also takes the mark off the skin
    // shown before.
    for (int32_t row = 0; row < mListRCPtr->GetRowCount(); ++row)
        mListRCPtr->SetRowAlternate(static_cast<uint32_t>(row), SkinIndexOfRow(row) == index);
    // The selected skin has become the current one, which affects whether it may be edited or
    // removed.
    EnableButtons();
    NotifyValueChange();
}

void LAppSkinsPanel::AskToRemoveSelectedSkin()
{
    const RCPtr<LAppSkin> skinRCPtr = GetSelectedSkin();
    LFrameworkApp* app = LFrameworkApp::GetInstance();
    if (!skinRCPtr || app == nullptr)
        return;
    // The name is outside input: it fills the question, never formats it.
    const WString question = FillTextTemplate(WString(QSW("Are you sure you want to remove Skin: %s")),
                                              {TemplateArgument::String(skinRCPtr->ToString())});
    if (app->ShowMessageBox(question, WString(QSW("Remove Skin")), kMessageBoxYesNo) != kAnswerYes)
        return;
    // The question may have run an idle pass; the skin is looked up again.
    (void)RemoveSkin(GetSelectedIndex());
}

void LAppSkinsPanel::AddOrEditSkin(bool edit)
{
    if (!mApplicationRCPtr)
        return;
    const int32_t selected = GetSelectedIndex();
    if (edit && selected < 0)
        return;
    const RCPtrArray<LAppSkin>& skins = mApplicationRCPtr->GetSkins();
    Array<AppSkinName> names;
    // Empty entries still add a blank name, so positions in this list equal skin indexes and the
    // selected index passed to the dialog points at the right name.
    for (uint32_t i = 0; i < skins.GetCount(); ++i)
        names.Add(skins[i] ? skins[i]->GetSkinName() : AppSkinName());

    RCPtr<LRootWindow> windowRCPtr;
    const RCPtr<LAddEditAppSkinDlg> dialogRCPtr =
        CreateModalEditorDialog<LAddEditAppSkinDlg>(windowRCPtr, WString(QSW("dialogAddEditSkin")));
    if (!dialogRCPtr)
        return;
    // An index of -1 tells the dialog that no existing skin is being edited.
    dialogRCPtr->SetupSkin(names, edit ? selected : -1);
    if (dialogRCPtr->RunModal() != LDialog::kResultOK)
        return;
    AppSkinName name;
    if (Failed(dialogRCPtr->GetSkinName(name)))
        return;

    // The dialog ran a modal loop: the selection and the skins are read afresh.
    if (edit) {
        const int32_t index = GetSelectedIndex();
        // The skin's own index is exempt from the check, so confirming the dialog with an
        // unchanged name is accepted.
        if (index < 0 || RefuseTakenName(name, index))
            return;
        mApplicationRCPtr->GetSkins()[static_cast<uint32_t>(index)]->SetAppSkinName(name);
    } else {
        if (RefuseTakenName(name, -1))
            return;
        // Without a selection the new skin starts as a copy of the one the application
        // shows.
        int32_t source = GetSelectedIndex();
        if (source < 0)
            source = CurrentSkinIndex();
        // The fallback index comes from the application, not from this descriptor, so it may be -1
        // or lie past the end of the array.
        if (source < 0 || static_cast<uint32_t>(source) >= mApplicationRCPtr->GetSkins().GetCount())
            return;
        const RCPtr<LAppSkin> copyRCPtr =
            LAppSkin::CreateCopyOf(mApplicationRCPtr->GetSkins()[static_cast<uint32_t>(source)]);
        if (!copyRCPtr)
            return;
        // The copy gets its new name before it joins the array, so two skins with the source's
        // name are not listed together.
        copyRCPtr->SetAppSkinName(name);
        mApplicationRCPtr->GetSkins().Add(copyRCPtr);
    }
    // Rebuilding moves the selection to the application's current skin if it has a row, not to the
    // skin just added or edited.
    Refill();
    NotifyValueChange();
}

// Returns true if another skin has the name, in which case the caller must stop. Pass the index of
// the skin being renamed as the exception, or -1 to check against them all. The descriptor must be
// set.
bool LAppSkinsPanel::RefuseTakenName(const AppSkinName& name, int32_t except) const
{
    const RCPtrArray<LAppSkin>& skins = mApplicationRCPtr->GetSkins();
    for (uint32_t i = 0; i < skins.GetCount(); ++i) {
        if (static_cast<int32_t>(i) == except || !skins[i] || !skins[i]->GetSkinName().IsEqual(name))
            continue;
        if (LFrameworkApp* app = LFrameworkApp::GetInstance()) {
            // The suffixes are part of what must differ, so they are shown too: name Blue with
            // suffixes a and b reads Blue.a.b.
            WString shown = name.name;
            shown.Append(SuffixText(name));
            const WString text = FillTextTemplate(
                WString(QSW("Another skin is already named \"%s\". Skin names must differ in more than letter case.")),
                {TemplateArgument::String(shown)});
            app->ShowMessageBox(text, WString(QSW("Skin Name")), kMessageBoxError);
        }
        // The name is refused even when there is no application to show the message.
        return true;
    }
    return false;
}

void LAppSkinsPanel::NotifyValueChange()
{
    Distribute(LNotification::Create(kValueChange));
}

// --- Removal ---------------------------------------------------------------------------------

Result LAppSkinsPanel::RemoveSkin(int32_t index)
{
    if (!IsComplete() || !mApplicationRCPtr)
        return QS_E_FAIL;
    RCPtrArray<LAppSkin>& skins = mApplicationRCPtr->GetSkins();
    const int32_t count = static_cast<int32_t>(skins.GetCount());
    // The last skin, the one the application shows and the editor's own are never
    // removed: each would leave the application or the editor without its skin.
    if (index < 0 || index >= count || count <= 1)
        return QS_E_FAIL;
    // Read before the removal, because the comparison further down needs the old numbering.
    const int32_t current = CurrentSkinIndex();
    if (index == current || IsSkinEditorSkin(skins[static_cast<uint32_t>(index)].Get()))
        return QS_E_FAIL;

    RCPtr<LControl> holdRCPtr(this);
    // The row has to be found while the skin is still in the array; afterwards its cell matches no
    // entry and the lookup would give -1.
    const int32_t row = RowOfSkinIndex(index);
    RCPtr<LAppSkin> removedRCPtr;
    skins.RemoveItem(static_cast<uint32_t>(index), removedRCPtr);
    {
        LFlagScope updating(mUpdating);
        if (row >= 0) {
            mListRCPtr->RemoveRow(static_cast<uint32_t>(row));
            const int32_t rows = mListRCPtr->GetRowCount();
            // Selects the row above the removed one, or the new first row if the top one went:
            // removing row 2 selects 1, removing row 0 selects 0. If no rows remain, nothing is
            // selected.
            const int32_t next = row > 0 ? row - 1 : 0;
            if (next < rows)
                mListRCPtr->SetSelection(next, -1, true);
        }
    }

    // The skins after the removed one moved down by one, the application's among them.
    if (index < current) {
        // If skin 3 is in use and skin 1 is removed, the same skin is now number 2. The factory
        // and the user settings both get the new number, so the stored choice does not point at
        // the following skin. Removing a later skin needs no change.
        const int32_t moved = current - 1;
        LFrameworkApp* app = LFrameworkApp::GetInstance();
        if (app != nullptr) {
            if (const RCPtr<LControlFactory>& factoryRCPtr = app->GetControlFactory())
                factoryRCPtr->SetCurrentSkinIndex(moved);
            const auto file = reinterpret_cast<IniFileHandle>(app->GetSettingsFile(kUserSettingsFile));
            IIniFileManager* manager = app->GetIniFileManager();
            if (file != nullptr && manager != nullptr)
                manager->SetInt(file, WString(QSW("CurrentSkinIndex")), moved);
        }
    }
    // Comes after the current index is corrected, because the buttons depend on comparing it with
    // the selection.
    EnableButtons();
    NotifyValueChange();
    return QS_S_OK;
}

} // namespace QS
