/*
 * Drives one editor panel that lists, adds, edits and removes create parameters, strings or child
 * controls, depending on which buttons its layout holds. Initialize settles that role, binds the
 * children and registers the handlers. A setter then takes the table or descriptor to show and
 * fills the list, with mUpdating set so that the fill is not reported as an edit. The button
 * handlers change that same object, send a value-change notification through Notify and refill the
 * list through the setter. For strings, the rows are filled by the language combo's selection
 * change.
 */
#include "QSFramework/SkinEditor/ControlEditStringPropertyPanel.h"

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include "QSFramework/Application/FrameworkApp.h"
#include "QSFramework/ControlBase/ControlDescriptor.h"
#include "QSFramework/ControlBase/ControlFactory.h"
#include "QSFramework/ControlBase/CreateParamTable.h"
#include "QSFramework/ControlBase/EventParams.h"
#include "QSFramework/ControlBase/LayoutDescriptor.h"
#include "QSFramework/ControlBase/LookDescriptor.h"
#include "QSFramework/ControlBase/MenuDescriptor.h"
#include "QSFramework/ControlBase/SkinDescriptor.h"
#include "QSFramework/ControlBase/StringTable.h"
#include "QSFramework/Controls/Button.h"
#include "QSFramework/Controls/CheckedComboBox.h"
#include "QSFramework/Controls/CheckedListBox.h"
#include "QSFramework/Controls/ListBoxItem.h"
#include "QSFramework/Controls/NumericUpDown.h"
#include "QSFramework/Controls/SkinUtils.h"
#include "QSFramework/ObjectBase/Exception.h"
#include "QSFramework/ObjectBase/FlagScope.h"
#include "QSFramework/ObjectBase/Wrappers.h"
#include "QSFramework/SkinEditor/AddEditControlDlg.h"
#include "QSFramework/SkinEditor/AddEditCreateParamEntryDlg.h"
#include "QSFramework/SkinEditor/AddEditStringTableEntryDlg.h"
#include "QSFramework/SkinEditor/ChildControlSkin.h"
#include "QSFramework/SkinEditor/ControlEditDlg.h"
#include "QSFramework/SkinEditor/EditorIds.h"
#include "QSFramework/SkinEditor/PanelChildren.h"
#include "QSFramework/SkinEditor/SkinEditorSkin.h"
#include "QSFramework/Utilities/Storage/Pair.h"
#include "QSFramework/Utilities/Storage/TextTemplate.h"

namespace QS {

namespace {

using namespace EditorIds;
using namespace PanelChildren;

const WChar* const kItemEdited = QSW("NID_ITEM_EDITED");
const WChar* const kItemCheckChange = QSW("NID_ITEM_CHECK_CHANGE");
const WChar* const kRightClick = QSW("NID_RIGHT_CLICK");
const WChar* const kItemControlCreated = QSW("NID_ITEM_CONTROL_CREATED");

// A context-menu command that cannot be entered fails Initialize with a Failed Result
// naming these lines, one for a menu item and one for an item of a sub-menu: tools that
// read the editor's failure reports key on them.
constexpr const char* kChildMenuEntryFunction = "QS::Result QS::LControlEditStringPropertyPanel::Initialize()";
constexpr int kChildMenuItemEntryLine = 140;
constexpr int kChildSubMenuItemEntryLine = 147;

// The order columns of a child row.
constexpr uint32_t kChildNameColumn = 1;
constexpr uint32_t kLOrderColumn = 2;
constexpr uint32_t kTabStopColumn = 3;
constexpr uint32_t kZOrderColumn = 4;
constexpr double kOrderLimit = 999.0;

// A language item of the combo box: its name is its text, the second is its LCID.
using LanguageItem = LPair<WString, uint32_t, &StringToString>;
// A create-parameter value cell: (value text, type name), shown as its value text.
using ParamValueCell = LPair<WString, WString, &StringToString>;

struct Language {
    const WChar* name;
    uint32_t lcid;
};
// Locales are compared by exact value, so a regional LCID and its neutral one are separate
// entries: an application that lists 0x416 gets the Brazilian item checked and not 0x16. The
// combo's items are added in this order, and the first listed one is the last resort for the
// language shown.
const Language kLanguages[] = {
    {QSW("English"), 9},
    {QSW("French"), 0x0C},
    {QSW("Italian"), 0x10},
    {QSW("German"), 7},
    {QSW("Spanish"), 0x0A},
    {QSW("Simplified Chinese"), 4},
    {QSW("Traditional Chinese"), 0x7C04},
    {QSW("Japanese"), 0x11},
    {QSW("Korean"), 0x12},
    {QSW("Portugese"), 0x16},
    {QSW("Brazilian Portugese"), 0x416},
    {QSW("Russian"), 0x19},
    {QSW("Turkish"), 0x1F},
    {QSW("Polish"), 0x15},
    {QSW("Swedish"), 0x1D},
};

// The class cell of a child row also holds the child it shows, so an edit or removal
// finds the very child of its row after any sort, named or not.
class ChildClassCell : public LTaggableString {
public:
    ChildClassCell(const WString& className, const RCPtr<LControlDescriptor>& childRCPtr)
        : LTaggableString(className), mChildRCPtr(childRCPtr)
    {
    }
    const RCPtr<LControlDescriptor>& GetChild() const { return mChildRCPtr; }

private:
    // The row keeps its child alive, so a row that outlasts the child's place in the skin still
    // yields a valid pointer, which ChildIndexOf then fails to find.
    RCPtr<LControlDescriptor> mChildRCPtr;
};

RCPtr<LTaggableObject> TextCell(const WString& text)
{
    return RCPtr<LTaggableObject>(new LTaggableString(text));
}

int32_t ToInteger(const WString& text)
{
    // Text that is no number counts as 0, as the order cells promise.
    const std::string narrow = text.ToUtf8().GetString();
    // strtol leaves end at the start when it reads no digits, which separates text without a
    // number from a real 0. Trailing text is dropped, so "12px" gives 12, while "x" and an empty
    // cell give 0.
    char* end = nullptr;
    const long value = std::strtol(narrow.c_str(), &end, 10);
    if (end == narrow.c_str())
        return 0;
    // long may be wider than 32 bits, so the value is clamped before the cast: 5000000000 becomes
    // 2147483647 instead of wrapping.
    return static_cast<int32_t>(std::clamp<long>(value, std::numeric_limits<int32_t>::min(),
                                                 std::numeric_limits<int32_t>::max()));
}

template <class Dialog>
RCPtr<Dialog> MakeDialog(RCPtr<LRootWindow>& windowRCPtr, const WChar* name)
{
    return CreateModalEditorDialog<Dialog>(windowRCPtr, WString(name));
}

} // namespace

LControlEditStringPropertyPanel::LControlEditStringPropertyPanel(const RCPtr<LControl>& parentRCPtr, const WString& name)
    : LPanel(parentRCPtr, name)
{
}

LControlEditStringPropertyPanel::~LControlEditStringPropertyPanel() = default;

// Once the panel is initialized, its own handler gets a notification first. The base class sees it
// when the handler answers NH_FORWARD_TO_BASE, or when there is no handler yet.
void LControlEditStringPropertyPanel::ReceiveNotification(const NotificationDistributorRCPtr& distributorRCPtr,
                                                          const ConstNotificationRCPtr& notificationRCPtr)
{
    if (IsInitialized() && mHandlerRCPtr &&
        mHandlerRCPtr->HandleNotification(distributorRCPtr, notificationRCPtr) != NH_FORWARD_TO_BASE)
        return;
    LPanel::ReceiveNotification(distributorRCPtr, notificationRCPtr);
}

// The handler keeps its own entries for a distributor, so they are taken out before the base
// detaches; an entry left behind would outlive the connection.
Result LControlEditStringPropertyPanel::Detach(const NotificationDistributorRCPtr& distributorRCPtr, const WChar* id)
{
    if (mHandlerRCPtr)
        mHandlerRCPtr->Unregister(distributorRCPtr, id);
    return LPanel::Detach(distributorRCPtr, id);
}

Result LControlEditStringPropertyPanel::Initialize()
{
    const Result result = LPanel::Initialize();
    if (Failed(result))
        return result;
    mHandlerRCPtr = new LNotificationHandler<LControlEditStringPropertyPanel>(this);
    if (!mHandlerRCPtr)
        return QS_E_FAIL;

    // The layout decides the role through the add button it holds. A panel with neither of the
    // first two buttons is taken for a children panel, and BindChildren then asks for the names of
    // that role.
    if (GetChild(QSW("buttonAddCreateParam")))
        mRole = Role::CreateParams;
    else if (GetChild(QSW("buttonAddStringTableEntry")))
        mRole = Role::StringTable;
    else
        mRole = Role::Children;

    // A std::runtime_error thrown by a setup step ends as QS_E_FAIL, and mComplete stays unset, so
    // a half-bound panel is not taken for a finished one.
    try {
        BindChildren();

        // Role is the index into both tables, so their entries have to keep the order of its
        // values. The layout's own header strings win; these serve when those are empty.
        static const WChar* const kLeftDefaults[] = {QSW("CREATE PARAM ID"), QSW("STRING ID"), QSW("CHILD CLASS")};
        static const WChar* const kRightDefaults[] = {QSW("VALUE"), QSW("VALUE"), QSW("CHILD NAME")};
        const size_t role = static_cast<size_t>(mRole);
        WString left = GetString(QSW("COLUMN_LEFT_HEADER"));
        WString right = GetString(QSW("COLUMN_RIGHT_HEADER"));
        mListRCPtr->SetColumnHeaderText(0, left.IsEmpty() ? WString(kLeftDefaults[role]) : left);
        mListRCPtr->SetColumnHeaderText(1, right.IsEmpty() ? WString(kRightDefaults[role]) : right);

        if (mRole == Role::StringTable) {
            for (const Language& language : kLanguages) {
                const uint32_t index = mLanguageRCPtr->GetListBox()->GetItemCount();
                mLanguageRCPtr->InsertItem(index,
                                           RCPtr<LTaggableObject>(new LanguageItem(WString(language.name), language.lcid)));
            }
            mHandlerRCPtr->RegisterForNotification(&LControlEditStringPropertyPanel::OnLanguageChange, mLanguageRCPtr,
                                                   kSelectionChange, 0);
            mHandlerRCPtr->RegisterForNotification(&LControlEditStringPropertyPanel::OnLanguageChange, mLanguageRCPtr,
                                                   kItemCheckChange, 0);
        }
        if (mRole == Role::Children) {
            mHandlerRCPtr->RegisterForNotification(&LControlEditStringPropertyPanel::OnItemRightClick, mListRCPtr,
                                                   kItemRightClick, 0);
            SetUpContextMenu();
            SetUpOrderColumns();
        }
        for (const RCPtr<LButton>& buttonRCPtr : {mAddRCPtr, mEditRCPtr, mRemoveRCPtr})
            mHandlerRCPtr->RegisterForNotification(&LControlEditStringPropertyPanel::OnButtonClick, buttonRCPtr,
                                                   kLeftClick, 0);
        mHandlerRCPtr->RegisterForNotification(&LControlEditStringPropertyPanel::OnItemEdited, mListRCPtr, kItemEdited, 0);
        mHandlerRCPtr->RegisterForNotification(&LControlEditStringPropertyPanel::OnSelectionChange, mListRCPtr,
                                               kSelectionChange, 0);
    } catch (const std::runtime_error&) {
        return QS_E_FAIL;
    }
    // Set last, after the children are bound and the handlers entered: EnableButtons and the code
    // behind the IsComplete tests use the bound pointers without checking them.
    mComplete = true;
    EnableButtons();
    return QS_S_OK;
}

// Looks up the controls for the role settled in Initialize and keeps them in members. Row 0 of the
// table is for create parameters, row 1 for strings and row 2 for children, each as add, edit,
// remove and list.
void LControlEditStringPropertyPanel::BindChildren()
{
    static const WChar* const kNames[3][4] = {
        {QSW("buttonAddCreateParam"), QSW("buttonEditCreateParam"), QSW("buttonRemoveCreateParam"),
         QSW("listBox2ColumnSortableCreateParams")},
        {QSW("buttonAddStringTableEntry"), QSW("buttonEditStringTableEntry"), QSW("buttonRemoveStringTableEntry"),
         QSW("listBox2ColumnSortableStringTable")},
        {QSW("buttonAddChild"), QSW("buttonEditChild"), QSW("buttonRemoveChild"), QSW("childViewMultiColumnListBox")},
    };
    const RCPtr<LControl> selfRCPtr(this);
    const auto& names = kNames[static_cast<size_t>(mRole)];
    mAddRCPtr = BindChild<LButton>(selfRCPtr, names[0]);
    mEditRCPtr = BindChild<LButton>(selfRCPtr, names[1]);
    mRemoveRCPtr = BindChild<LButton>(selfRCPtr, names[2]);
    mListRCPtr = BindChild<LMultiColumnListBox>(selfRCPtr, names[3]);
    // Every row needs its id and value (class and name) columns and their headers.
    THROW_IF_NULL(mListRCPtr->GetColumn(1), "Child Control Not Found");
    THROW_IF_NULL(mListRCPtr->GetColumnHeader(1), "Child Control Not Found");
    // The string role needs the combo's checked list as well, because OnLanguageChange reads the
    // check marks from it.
    if (mRole == Role::StringTable) {
        mLanguageRCPtr = BindChild<LCheckedComboBox>(selfRCPtr, QSW("checkedComboBoxLanguage"));
        THROW_IF_NULL(mLanguageRCPtr->GetCheckedListBox(), "Child Control Not Found");
    }
    // Columns count from 0, so the last order column being there implies the ones before it.
    if (mRole == Role::Children)
        THROW_IF_NULL(mListRCPtr->GetColumn(kZOrderColumn), "Child Control Not Found");
}

// Makes the panel's menu from its strings and enters its commands with the handler. The panel has
// one context menu: when the strings give none or several, nothing is set up here and
// OnItemRightClick gets no menu from this step.
void LControlEditStringPropertyPanel::SetUpContextMenu()
{
    RCPtrArray<LMenuDescriptor> menus;
    CreateMenuDescriptorsFromStrings(menus);
    if (menus.GetCount() != 1)
        return;
    const RCPtr<LMenuDescriptor> menuRCPtr = menus[0];
    SetContextMenuDescriptor(menuRCPtr);
    auto enter = [this](const RCPtr<LMenuItemDescriptor>& itemRCPtr, int line) {
        // A separator carries no command.
        if (!itemRCPtr || itemRCPtr->IsSeparator())
            return;
        // Two items may send one id; the first entry serves both. An item whose command
        // cannot be entered would be shown and do nothing: the panel is not made so.
        const Result entered = mHandlerRCPtr->RegisterForAnyNotification(
            &LControlEditStringPropertyPanel::OnContextMenuItem, itemRCPtr->GetCommandId().GetString());
        if (Failed(entered))
            Detail::ThrowFailure(FailureKind::FailedResult, {}, FormatResultCode(entered),
                                 Detail::ThrowSite{kChildMenuEntryFunction, Detail::SourcePath(__FILE__), line});
    };
    for (uint32_t i = 0; i < menuRCPtr->GetItemCount(); ++i) {
        const RCPtr<LMenuItemDescriptor> itemRCPtr = menuRCPtr->GetItem(i);
        if (!itemRCPtr)
            continue;
        // An item without children is a command itself. Otherwise its children are entered and the
        // parent is not, since it just opens the sub-menu. One level of nesting is covered.
        if (itemRCPtr->GetItemCount() == 0) {
            enter(itemRCPtr, kChildMenuItemEntryLine);
            continue;
        }
        for (uint32_t j = 0; j < itemRCPtr->GetItemCount(); ++j)
            enter(itemRCPtr->GetItem(j), kChildSubMenuItemEntryLine);
    }
}

// List slots can get their editor controls at any time. Those that exist now are shaped here and
// those made later by OnItemControlCreated, which is why both steps are needed.
void LControlEditStringPropertyPanel::SetUpOrderColumns()
{
    for (uint32_t column = kLOrderColumn; column <= kZOrderColumn; ++column) {
        const RCPtr<LListBox> columnRCPtr = mListRCPtr->GetColumn(column);
        THROW_IF_NULL(columnRCPtr, "Child Control Not Found");
        for (uint32_t slot = 0; slot < columnRCPtr->GetItemControlCount(); ++slot)
            ShapeOrderEditor(RCPtr<LRefCountedObject>(columnRCPtr->GetItemControl(slot).Get()),
                             static_cast<int32_t>(column));
        mHandlerRCPtr->RegisterForNotification(&LControlEditStringPropertyPanel::OnItemControlCreated, columnRCPtr,
                                               kItemControlCreated, 0);
    }
}

// Sets the limits of the number editor in one list slot. The item arrives as a plain object
// because it may be a notification payload; an object of another type or a slot without a number
// editor is left alone.
void LControlEditStringPropertyPanel::ShapeOrderEditor(const RCPtr<LRefCountedObject>& itemRCPtr, int32_t column)
{
    const LListBoxItem* item = dynamic_cast<const LListBoxItem*>(itemRCPtr.Get());
    if (item == nullptr)
        return;
    const RCPtr<LNumericUpDown> editorRCPtr = RCPtr<LNumericUpDown>::Downcast(item->GetEditor());
    if (!editorRCPtr)
        return;
    for (const WChar* name : {QSW("buttonUp"), QSW("buttonDown")}) {
        if (const RCPtr<LButton> buttonRCPtr = RCPtr<LButton>::Downcast(editorRCPtr->GetChild(name)))
            buttonRCPtr->mAutoRepeat = false;
    }
    // The first order column takes 0 to 999, while tab stop and z-order take -999 to 999. These
    // limits apply to the editor alone; OnItemEdited converts the cell text without checking the
    // range.
    if (column == static_cast<int32_t>(kLOrderColumn))
        editorRCPtr->SetValueRange(0.0, kOrderLimit, 0);
    else if (column == static_cast<int32_t>(kTabStopColumn) || column == static_cast<int32_t>(kZOrderColumn))
        editorRCPtr->SetValueRange(-kOrderLimit, kOrderLimit, 0);
}

// --- Setters -------------------------------------------------------------------------

Result LControlEditStringPropertyPanel::SetApplicationDescriptor(const RCPtr<LApplicationDescriptor>& applicationRCPtr,
                                                                 const AppSkinName& skinName)
{
    if (!applicationRCPtr)
        return QS_E_INVALIDARG;
    if (!IsComplete())
        return QS_E_FAIL;
    // Filling the list runs handlers that may drop the last outside reference, so the panel holds
    // itself until the setter returns.
    RCPtr<LControl> holdRCPtr(this);
    mApplicationRCPtr = applicationRCPtr;
    mAppSkinName = skinName;
    // An unknown skin name leaves mStringTableRCPtr null. The languages are still shown, and
    // OnLanguageChange then leaves the list without rows.
    mAppSkinRCPtr = applicationRCPtr->FindAppSkin(skinName);
    mStringTableRCPtr = mAppSkinRCPtr ? mAppSkinRCPtr->GetStringTable() : RCPtr<LStringTable>();
    mDescriptorRCPtr = nullptr;
    mCreateParamsRCPtr = nullptr;
    if (mRole != Role::StringTable)
        return QS_E_FAIL;
    LFlagScope updating(mUpdating);
    // Passing false keeps the unlisted languages in the box, unchecked, so that the user can still
    // add one to the application by checking it.
    ShowLanguages(applicationRCPtr.Get(), false);
    return QS_S_OK;
}

Result LControlEditStringPropertyPanel::SetStringTable(const RCPtr<LStringTable>& tableRCPtr)
{
    if (!tableRCPtr)
        return QS_E_INVALIDARG;
    if (!IsComplete())
        return QS_E_FAIL;
    RCPtr<LControl> holdRCPtr(this);
    mStringTableRCPtr = tableRCPtr;
    mDescriptorRCPtr = nullptr;
    mCreateParamsRCPtr = nullptr;
    if (mRole != Role::StringTable)
        return QS_E_FAIL;
    LFlagScope updating(mUpdating);
    RCPtr<LApplicationDescriptor> runningRCPtr;
    // A bare string table names no application, so the running one supplies the locales. Without
    // it runningRCPtr stays null, and ShowLanguages treats each language in the box as available.
    if (LFrameworkApp* app = LFrameworkApp::GetInstance(); app != nullptr && app->GetControlFactory())
        runningRCPtr = app->GetControlFactory()->GetApplicationDescriptor();
    ShowLanguages(runningRCPtr.Get(), true);
    return QS_S_OK;
}

// Checks the application's locales in the language box and picks the language to show. It puts no
// strings in the list itself: the selection change at the end reaches OnLanguageChange, which
// does. application may be null, and dropUnlisted then has no effect.
void LControlEditStringPropertyPanel::ShowLanguages(const LApplicationDescriptor* application, bool dropUnlisted)
{
    const RCPtr<LListBox> listRCPtr = mLanguageRCPtr->GetListBox();
    const int32_t chosenIndex = mLanguageRCPtr->GetSelectedIndex();
    // Read before the loop below, which may clear the selection. 0 stands for no choice and is
    // tested as such when the language is picked.
    const uint32_t chosen = chosenIndex >= 0 ? CurrentLanguage() : 0;
    const Array<uint32_t> noLocales;
    const Array<uint32_t>& locales = application != nullptr ? application->GetLocales() : noLocales;
    auto listed = [&locales](uint32_t lcid) {
        for (uint32_t i = 0; i < locales.GetCount(); ++i) {
            if (locales[i] == lcid)
                return true;
        }
        return false;
    };
    // Counts down because RemoveItem shifts the items after the removed one; counting up would
    // skip the item that moves into the gap.
    for (int32_t i = static_cast<int32_t>(listRCPtr->GetItemCount()) - 1; i >= 0; --i) {
        const RCPtr<LanguageItem> itemRCPtr =
            RCPtr<LanguageItem>::Downcast(mLanguageRCPtr->GetItemObjectAt(static_cast<uint32_t>(i)));
        const bool isListed = itemRCPtr && listed(itemRCPtr->second);
        mLanguageRCPtr->SetItemChecked(i, false);
        // Without a running application there is no list to hold the box to.
        if (isListed) {
            mLanguageRCPtr->SetItemChecked(i, true);
        } else if (dropUnlisted && application != nullptr) {
            if (mLanguageRCPtr->GetSelectedIndex() == i)
                mLanguageRCPtr->SetSelectedIndex(-1);
            listRCPtr->RemoveItem(static_cast<uint32_t>(i));
        }
    }
    // The language shown stays the one the user chose while it is listed, so a refill
    // after an edit keeps the rows in that language; else the application's current
    // language when it is listed, else the first listed language the box offers.
    int32_t current = -1;
    int32_t kept = -1;
    int32_t firstListed = -1;
    const uint32_t currentLocale = application != nullptr ? application->GetCurrentLocale() : LStringTable::kEnglishLocale;
    for (uint32_t i = 0; i < listRCPtr->GetItemCount(); ++i) {
        const RCPtr<LanguageItem> itemRCPtr = RCPtr<LanguageItem>::Downcast(mLanguageRCPtr->GetItemObjectAt(i));
        if (!itemRCPtr || (application != nullptr && !listed(itemRCPtr->second)))
            continue;
        if (firstListed < 0)
            firstListed = static_cast<int32_t>(i);
        if (current < 0 && itemRCPtr->second == currentLocale)
            current = static_cast<int32_t>(i);
        if (kept < 0 && chosen != 0 && itemRCPtr->second == chosen)
            kept = static_cast<int32_t>(i);
    }
    // With the full box, locales 9 and 7, current locale 9 and German chosen, firstListed and
    // current are 0 and kept is 3, so German stays. Had French been chosen, which is not listed,
    // kept would stay -1 and English would be shown.
    if (kept >= 0)
        current = kept;
    if (current < 0)
        current = firstListed;
    // Going through -1 makes the second call a change even when the index is the same, so
    // OnLanguageChange runs and rereads the strings after an edit.
    mLanguageRCPtr->SetSelectedIndex(-1);
    mLanguageRCPtr->SetSelectedIndex(current);
    // OnLanguageChange returns before it clears the list when no item is selected, so the old rows
    // have to be removed here.
    if (current < 0) {
        // No language to show: no rows either.
        mListRCPtr->RemoveAllRows();
        EnableButtons();
    }
}

// Shows one row for each child of the descriptor's skin and restores the earlier sort and current
// row. AddOrEditChild and RemoveChild call it after a change; a descriptor without a skin gives an
// empty list.
Result LControlEditStringPropertyPanel::SetControlDescriptor(const RCPtr<LControlDescriptor>& descriptorRCPtr)
{
    if (!descriptorRCPtr)
        return QS_E_INVALIDARG;
    if (mRole != Role::Children || !IsComplete())
        return QS_E_FAIL;
    RCPtr<LControl> holdRCPtr(this);
    LFlagScope updating(mUpdating);
    // RemoveChild passes mDescriptorRCPtr itself by reference, so the member is assigned from the
    // argument and must not be cleared before that.
    mDescriptorRCPtr = descriptorRCPtr;
    mStringTableRCPtr = nullptr;
    mCreateParamsRCPtr = nullptr;
    (void)mHandlerRCPtr->RegisterForNotification(&LControlEditStringPropertyPanel::OnItemRightClick, mListRCPtr,
                                                 kRightClick, 0);

    const int32_t oldRow = mListRCPtr->GetSelectedIndex();
    WString oldName;
    int32_t sortColumn = -1;
    bool ascending = true;
    if (oldRow >= 0) {
        oldName = mListRCPtr->GetCellText(kChildNameColumn, static_cast<uint32_t>(oldRow));
        sortColumn = mListRCPtr->mSortColumn;
        // mNextSortAscending holds the direction the next sort would take, so the one in effect is
        // its opposite: an entry of false means the rows are ascending now.
        if (sortColumn >= 0 && static_cast<uint32_t>(sortColumn) < mListRCPtr->mNextSortAscending.GetCount())
            ascending = !mListRCPtr->mNextSortAscending[static_cast<uint32_t>(sortColumn)];
    }

    mListRCPtr->RemoveAllRows();
    if (const RCPtr<LSkinDescriptor>& skinRCPtr = descriptorRCPtr->GetControlSkin()) {
        const ControlDescriptorList& children = skinRCPtr->GetChildren();
        for (uint32_t i = 0; i < children.GetCount(); ++i) {
            const RCPtr<LControlDescriptor> childRCPtr = children[i];
            if (!childRCPtr)
                continue;
            const RCPtr<LLayoutDescriptor>& layoutRCPtr = childRCPtr->GetLayout();
            // A child without a layout shows 0 in the three order columns.
            const int32_t lOrder = layoutRCPtr ? layoutRCPtr->lOrder : 0;
            const int32_t tabStop = layoutRCPtr ? layoutRCPtr->tabStop : 0;
            const int32_t zOrder = layoutRCPtr ? layoutRCPtr->zOrder : 0;
            LMultiColumnListBox::CellArray cells;
            cells.Add(RCPtr<LTaggableObject>(new ChildClassCell(childRCPtr->GetClassName(), childRCPtr)));
            cells.Add(TextCell(childRCPtr->GetName()));
            cells.Add(TextCell(WString::Format(QSW("%d"), static_cast<int>(lOrder))));
            cells.Add(TextCell(WString::Format(QSW("%d"), static_cast<int>(tabStop))));
            cells.Add(TextCell(WString::Format(QSW("%d"), static_cast<int>(zOrder))));
            // Columns past the five named ones are the layout's own; they stay empty.
            for (uint32_t extra = cells.GetCount(); extra < mListRCPtr->GetColumnCount(); ++extra)
                cells.Add(TextCell(WString()));
            mListRCPtr->InsertRow(static_cast<uint32_t>(mListRCPtr->GetRowCount()), cells);
        }
    }

    const int32_t rows = mListRCPtr->GetRowCount();
    if (rows > 0) {
        if (oldRow < 0) {
            SelectRow(0);
        } else {
            // Sorting comes before the search below, because it changes the row numbers.
            if (sortColumn >= 0)
                mListRCPtr->SortByColumn(sortColumn, ascending);
            if (!oldName.IsEmpty()) {
                int32_t found = -1;
                // Rows are found by name, so the current row follows its child through an insert
                // or a sort. If the name is gone, as after a removal, the row at the old position
                // is taken: old row 4 with 4 rows left selects row 3.
                for (int32_t row = 0; row < rows && found < 0; ++row) {
                    if (mListRCPtr->GetCellText(kChildNameColumn, static_cast<uint32_t>(row)).Equals(oldName))
                        found = row;
                }
                if (found >= 0)
                    SelectRow(found);
                else
                    SelectRowNear(oldRow);
            }
        }
    }
    EnableButtons();
    return QS_S_OK;
}

Result LControlEditStringPropertyPanel::SetCreateParamTable(const RCPtr<LCreateParamTable>& tableRCPtr)
{
    if (!tableRCPtr)
        return QS_E_INVALIDARG;
    if (!IsComplete())
        return QS_E_FAIL;
    RCPtr<LControl> holdRCPtr(this);
    mCreateParamsRCPtr = tableRCPtr;
    mDescriptorRCPtr = nullptr;
    mStringTableRCPtr = nullptr;
    if (mRole != Role::CreateParams)
        return QS_E_FAIL;
    LFlagScope updating(mUpdating);
    mListRCPtr->RemoveAllRows();
    // The ids are sorted so that the rows come in the same order on each refill, whatever order
    // the map yields.
    std::vector<WString> ids;
    for (const auto& [id, valueAndType] : tableRCPtr->GetParams())
        ids.push_back(id);
    std::sort(ids.begin(), ids.end(), [](const WString& a, const WString& b) { return a.Less(b); });
    for (const WString& id : ids) {
        const auto found = tableRCPtr->GetParams().find(id);
        const bool known = found != tableRCPtr->GetParams().end();
        LMultiColumnListBox::CellArray cells;
        cells.Add(TextCell(id));
        // The type name travels in the value cell, which displays the value text alone;
        // AddOrEditCreateParam reads it back to set up the dialog.
        cells.Add(RCPtr<LTaggableObject>(new ParamValueCell(known ? found->second.first : WString(),
                                                            known ? found->second.second : WString())));
        for (uint32_t extra = cells.GetCount(); extra < mListRCPtr->GetColumnCount(); ++extra)
            cells.Add(TextCell(WString()));
        mListRCPtr->InsertRow(static_cast<uint32_t>(mListRCPtr->GetRowCount()), cells);
    }
    // A row the list has made current itself is kept; otherwise the first one is taken, so Edit
    // and Remove have a row to work on.
    if (mListRCPtr->GetRowCount() > 0 && mListRCPtr->GetSelectedIndex() < 0)
        SelectRow(0);
    EnableButtons();
    return QS_S_OK;
}

// --- Handlers ------------------------------------------------------------------------

NHRESULT LControlEditStringPropertyPanel::OnButtonClick(const NotificationDistributorRCPtr& distributorRCPtr,
                                                        const ConstNotificationRCPtr&)
{
    if (!IsComplete())
        return 1;
    RCPtr<LControl> holdRCPtr(this);
    // The sender tells remove and edit apart, and anything else means add. Add works without a
    // current row. For the other two, the test below is what lets the methods they call convert
    // the selected index to unsigned without a check of their own.
    const bool remove = IsFrom(distributorRCPtr, mRemoveRCPtr.Get());
    const bool edit = IsFrom(distributorRCPtr, mEditRCPtr.Get());
    if ((remove || edit) && mListRCPtr->GetSelectedIndex() < 0)
        return 1;
    switch (mRole) {
    case Role::CreateParams:
        if (remove)
            RemoveCreateParam();
        else
            AddOrEditCreateParam(edit);
        break;
    case Role::StringTable:
        if (remove)
            RemoveString();
        else
            AddOrEditString(edit);
        break;
    case Role::Children:
        if (remove)
            RemoveChild();
        else
            AddOrEditChild(edit);
        break;
    }
    return 1;
}

NHRESULT LControlEditStringPropertyPanel::OnItemEdited(const NotificationDistributorRCPtr&,
                                                       const ConstNotificationRCPtr& notificationRCPtr)
{
    // While a setter fills the list mUpdating is set, so a cell change made by the fill neither
    // reorders the children nor tells the listeners.
    if (mUpdating || !IsComplete())
        return 0;
    RCPtr<LControl> holdRCPtr(this);
    if (mRole == Role::Children && mDescriptorRCPtr && notificationRCPtr) {
        const RCPtr<LMultiColumnListBox::CellIndexParam> cellRCPtr = RCPtr<LMultiColumnListBox::CellIndexParam>::Downcast(
            RCPtr<LRefCountedObject>(notificationRCPtr->GetPayload()));
        if (cellRCPtr && cellRCPtr->second >= 0 && cellRCPtr->second < mListRCPtr->GetRowCount()) {
            // The edited row's cells are read back as text: a child with 3, -2 and x in its order
            // columns is sorted with 3, -2 and 0.
            const uint32_t row = static_cast<uint32_t>(cellRCPtr->second);
            // An unknown name leaves the skin as it is; the list shows the typed value.
            (void)mDescriptorRCPtr->SortChildren(mListRCPtr->GetCellText(kChildNameColumn, row),
                                                 ToInteger(mListRCPtr->GetCellText(kLOrderColumn, row)),
                                                 ToInteger(mListRCPtr->GetCellText(kTabStopColumn, row)),
                                                 ToInteger(mListRCPtr->GetCellText(kZOrderColumn, row)));
        }
    }
    Distribute(LNotification::Create(kValueChange, nullptr));
    return 0;
}

NHRESULT LControlEditStringPropertyPanel::OnSelectionChange(const NotificationDistributorRCPtr&,
                                                            const ConstNotificationRCPtr&)
{
    if (IsComplete())
        EnableButtons();
    return 0;
}

NHRESULT LControlEditStringPropertyPanel::OnLanguageChange(const NotificationDistributorRCPtr&,
                                                           const ConstNotificationRCPtr& notificationRCPtr)
{
    if (!IsComplete() || !notificationRCPtr)
        return 1;
    RCPtr<LControl> holdRCPtr(this);
    // One handler serves two notifications, told apart by id. A selection change refills the rows
    // in the chosen language; a check change writes the checked languages to the application.
    if (WString(notificationRCPtr->GetId()).Equals(kSelectionChange)) {
        const int32_t index = mLanguageRCPtr->GetSelectedIndex();
        const RCPtr<LanguageItem> itemRCPtr =
            index >= 0 ? RCPtr<LanguageItem>::Downcast(mLanguageRCPtr->GetItemObjectAt(static_cast<uint32_t>(index)))
                       : RCPtr<LanguageItem>();
        if (!itemRCPtr)
            return 1;
        mListRCPtr->RemoveAllRows();
        if (mStringTableRCPtr) {
            // The locale is set on the table itself and stays there after the fill. GetAllStrings
            // takes no language argument, so this has to come before it.
            mStringTableRCPtr->SetCurrentLocale(itemRCPtr->second);
            mStringTableRCPtr->SetFallbackLocale(LStringTable::kEnglishLocale);
            Array<LStringTable::IdAndText> strings;
            mStringTableRCPtr->GetAllStrings(strings);
            for (uint32_t i = 0; i < strings.GetCount(); ++i) {
                LMultiColumnListBox::CellArray cells;
                cells.Add(TextCell(strings[i].first));
                cells.Add(TextCell(strings[i].second));
                for (uint32_t extra = cells.GetCount(); extra < mListRCPtr->GetColumnCount(); ++extra)
                    cells.Add(TextCell(WString()));
                mListRCPtr->InsertRow(static_cast<uint32_t>(mListRCPtr->GetRowCount()), cells);
            }
        }
        if (mListRCPtr->GetRowCount() > 0 && mListRCPtr->GetSelectedIndex() < 0)
            SelectRow(0);
        EnableButtons();
    } else if (WString(notificationRCPtr->GetId()).Equals(kItemCheckChange) && mApplicationRCPtr) {
        const RCPtr<LCheckedListBox>& listRCPtr = mLanguageRCPtr->GetCheckedListBox();
        Array<uint32_t> locales;
        // Locales are gathered from the last item to the first: with English (item 0) and German
        // (item 3) checked, the array is 7, 9.
        for (int32_t i = static_cast<int32_t>(listRCPtr->GetItemCount()) - 1; i >= 0; --i) {
            const RCPtr<LanguageItem> itemRCPtr =
                RCPtr<LanguageItem>::Downcast(mLanguageRCPtr->GetItemObjectAt(static_cast<uint32_t>(i)));
            if (itemRCPtr && listRCPtr->IsItemChecked(static_cast<uint32_t>(i)))
                locales.Add(itemRCPtr->second);
        }
        // Unchecking the last language does not leave the application without one; English takes
        // its place.
        if (locales.GetCount() == 0)
            locales.Add(LStringTable::kEnglishLocale);
        mApplicationRCPtr->SetLocales(locales);
    }
    return 1;
}

NHRESULT LControlEditStringPropertyPanel::OnItemRightClick(const NotificationDistributorRCPtr&,
                                                           const ConstNotificationRCPtr& notificationRCPtr)
{
    if (!IsComplete())
        return 1;
    RCPtr<LControl> holdRCPtr(this);
    const RCPtr<LMultiColumnListBox::CellIndexParam> cellRCPtr =
        notificationRCPtr ? RCPtr<LMultiColumnListBox::CellIndexParam>::Downcast(
                                RCPtr<LRefCountedObject>(notificationRCPtr->GetPayload()))
                          : RCPtr<LMultiColumnListBox::CellIndexParam>();
    // The clicked row becomes current before the menu opens, because OnContextMenuItem acts on the
    // list's current row. A click outside the rows leaves the current row as it was.
    if (cellRCPtr && cellRCPtr->second >= 0 && cellRCPtr->second < mListRCPtr->GetRowCount()) {
        SelectRow(cellRCPtr->second);
        EnableButtons();
    }
    if (GetContextMenuDescriptor())
        ShowContextMenu(GetContextMenuDescriptor());
    return 1;
}

NHRESULT LControlEditStringPropertyPanel::OnItemControlCreated(const NotificationDistributorRCPtr& distributorRCPtr,
                                                               const ConstNotificationRCPtr& notificationRCPtr)
{
    if (!IsComplete() || !notificationRCPtr)
        return 0;
    // The payload is the new item and does not say which column it belongs to, so the sender is
    // compared with each order column to choose the right limits.
    for (uint32_t column = kLOrderColumn; column <= kZOrderColumn; ++column) {
        if (IsFrom(distributorRCPtr, mListRCPtr->GetColumn(column).Get()))
            ShapeOrderEditor(RCPtr<LRefCountedObject>(notificationRCPtr->GetPayload()), static_cast<int32_t>(column));
    }
    return 0;
}

NHRESULT LControlEditStringPropertyPanel::OnContextMenuItem(const NotificationDistributorRCPtr&,
                                                            const ConstNotificationRCPtr& notificationRCPtr)
{
    if (!IsComplete() || !notificationRCPtr)
        return 1;
    const RCPtr<LMenuActivationParam> activationRCPtr =
        RCPtr<LMenuActivationParam>::Downcast(RCPtr<LRefCountedObject>(notificationRCPtr->GetPayload()));
    if (!activationRCPtr || !activationRCPtr->GetMenu())
        return 1;
    // The payload gives the menu and the index of the chosen item, which is checked against the
    // menu before use. SetUpContextMenu sends the menu's commands here, and kGotoChild is the one
    // acted on.
    const int32_t index = activationRCPtr->GetValue();
    if (index < 0 || static_cast<uint32_t>(index) >= activationRCPtr->GetMenu()->GetItemCount())
        return 1;
    const RCPtr<LMenuItemDescriptor> itemRCPtr = activationRCPtr->GetMenu()->GetItem(static_cast<uint32_t>(index));
    if (!itemRCPtr || !itemRCPtr->GetCommandId().Equals(kGotoChild))
        return 1;
    RCPtr<LControl> holdRCPtr(this);
    const int32_t row = mListRCPtr->GetSelectedIndex();
    const WString name = row >= 0 ? mListRCPtr->GetCellText(kChildNameColumn, static_cast<uint32_t>(row)) : WString();
    // The panel may sit under a root that is not this dialog; the cast then gives null and the
    // command does nothing. With no current row the name passed on is empty.
    if (const RCPtr<LControlEditDlg> dialogRCPtr = RCPtr<LControlEditDlg>::Downcast(GetRootControl()))
        (void)dialogRCPtr->OpenChildByName(name);
    return 1;
}

// --- Helpers -------------------------------------------------------------------------

void LControlEditStringPropertyPanel::EnableButtons()
{
    const bool current = mListRCPtr->GetSelectedIndex() >= 0;
    mEditRCPtr->SetEnabled(current);
    mRemoveRCPtr->SetEnabled(current);
}

void LControlEditStringPropertyPanel::Notify()
{
    // Empty arguments make OnItemEdited skip the child sort and go straight to the value-change
    // notification. Under mUpdating nothing is sent, so this has to be called outside a setter's
    // fill.
    OnItemEdited(NotificationDistributorRCPtr(), ConstNotificationRCPtr());
}

void LControlEditStringPropertyPanel::SelectRow(int32_t row)
{
    mListRCPtr->SetSelection(row, row, true);
}

void LControlEditStringPropertyPanel::RefillKeepingCurrentRow(const std::function<void()>& refill)
{
    // The list forgets its current row when it is emptied; the row just made current is
    // the one the user should see after the second refill too.
    const int32_t row = mListRCPtr->GetSelectedIndex();
    refill();
    if (row >= 0)
        SelectRowNear(row);
    EnableButtons();
}

void LControlEditStringPropertyPanel::SelectRowNear(int32_t row)
{
    const int32_t rows = mListRCPtr->GetRowCount();
    if (rows <= 0)
        return;
    // The row after a removed one moves into its place, so the same index is right. After removing
    // the last of 5 rows, index 4 becomes 3.
    SelectRow(std::min(row, rows - 1));
}

bool LControlEditStringPropertyPanel::ConfirmRemoval(const WChar* format, const WString& text,
                                                     const WChar* caption) const
{
    LFrameworkApp* app = LFrameworkApp::GetInstance();
    // Without an application there is no way to ask, which counts as No, so nothing is removed.
    if (app == nullptr)
        return false;
    // The row's text is outside input: it fills the question, never formats it.
    const WString question = FillTextTemplate(WString(format), {TemplateArgument::String(text)});
    return app->ShowMessageBox(question, WString(caption), kMessageBoxYesNo) == kAnswerYes;
}

// --- Create parameters -----------------------------------------------------------------

void LControlEditStringPropertyPanel::RemoveCreateParam()
{
    if (!mCreateParamsRCPtr)
        return;
    const int32_t row = mListRCPtr->GetSelectedIndex();
    const WString id = mListRCPtr->GetCellText(0, static_cast<uint32_t>(row));
    if (!ConfirmRemoval(QSW("Are you sure you want to remove Create Param ID: %s"), id,
                        QSW("Remove Create Param Entry")))
        return;
    WString value;
    CreateParamType type{};
    // An id that is gone already changes nothing; the list is refilled from the table.
    (void)mCreateParamsRCPtr->TakeParam(id, value, type);
    // The first refill shows the table without the entry, and the neighbouring row becomes
    // current. Listeners are told after that, and the second refill shows what they may have
    // changed in the table.
    SetCreateParamTable(mCreateParamsRCPtr);
    SelectRowNear(row);
    Notify();
    RefillKeepingCurrentRow([this] { SetCreateParamTable(mCreateParamsRCPtr); });
}

void LControlEditStringPropertyPanel::AddOrEditCreateParam(bool edit)
{
    if (edit && mListRCPtr->GetSelectedRows().GetCount() != 1)
        return;
    RCPtr<LRootWindow> windowRCPtr;
    const RCPtr<LAddEditCreateParamEntryDlg> dialogRCPtr =
        MakeDialog<LAddEditCreateParamEntryDlg>(windowRCPtr, QSW("dialogAddEditCreateParam"));
    if (!dialogRCPtr)
        return;
    if (edit) {
        const uint32_t row = static_cast<uint32_t>(mListRCPtr->GetSelectedIndex());
        const RCPtr<ParamValueCell> valueRCPtr = RCPtr<ParamValueCell>::Downcast(mListRCPtr->GetCellObject(1, row));
        CreateParamType type{};
        if (valueRCPtr && Succeeded(LCreateParamTable::NameToType(valueRCPtr->second, type)))
            dialogRCPtr->Setup(mListRCPtr->GetCellText(0, row), valueRCPtr->first, type);
    }
    if (dialogRCPtr->RunModal() != LDialog::kResultOK)
        return;
    WString id;
    WString value;
    CreateParamType type{};
    if (Failed(dialogRCPtr->GetEntry(id, value, type)))
        return;
    // The panel may have no table yet; the first entry then creates one. This happens after OK, so
    // a cancelled dialog leaves no table behind.
    if (!mCreateParamsRCPtr)
        LCreateParamTable::Create(mCreateParamsRCPtr, LCreateParamTable::ParamMap());
    if (!mCreateParamsRCPtr)
        return;
    mCreateParamsRCPtr->SetParam(id, value, type);
    SetCreateParamTable(mCreateParamsRCPtr);
    // A new id can land anywhere in the sorted rows, so its row is searched for by text.
    const int32_t found = mListRCPtr->FindRowByText(id, 0, true);
    if (found >= 0)
        SelectRow(found);
    Notify();
    RefillKeepingCurrentRow([this] { SetCreateParamTable(mCreateParamsRCPtr); });
}

// --- String table ----------------------------------------------------------------------

uint32_t LControlEditStringPropertyPanel::CurrentLanguage() const
{
    // No selected item gives English rather than 0, which ShowLanguages reserves for no choice.
    const int32_t index = mLanguageRCPtr->GetSelectedIndex();
    const RCPtr<LanguageItem> itemRCPtr =
        index >= 0 ? RCPtr<LanguageItem>::Downcast(mLanguageRCPtr->GetItemObjectAt(static_cast<uint32_t>(index)))
                   : RCPtr<LanguageItem>();
    return itemRCPtr ? itemRCPtr->second : LStringTable::kEnglishLocale;
}

void LControlEditStringPropertyPanel::RefreshStrings()
{
    // The application comes first because its setter looks the string table up again by skin name.
    // SetStringTable leaves mApplicationRCPtr in place, so a panel opened on an application
    // returns to it.
    if (mApplicationRCPtr)
        SetApplicationDescriptor(mApplicationRCPtr, mAppSkinName);
    else if (mStringTableRCPtr)
        SetStringTable(mStringTableRCPtr);
}

void LControlEditStringPropertyPanel::RemoveString()
{
    if (!mStringTableRCPtr)
        return;
    const int32_t row = mListRCPtr->GetSelectedIndex();
    const WString id = mListRCPtr->GetCellText(0, static_cast<uint32_t>(row));
    if (!ConfirmRemoval(QSW("Are you sure you want to remove String ID: %s"), id, QSW("Remove String Table Entry")))
        return;
    // The whole entry goes, texts in the other languages included, though the list shows one
    // language.
    LStringTable::Entry removed;
    (void)mStringTableRCPtr->RemoveEntry(id.GetString(), removed);
    SetStringTable(mStringTableRCPtr);
    SelectRowNear(row);
    Notify();
    RefillKeepingCurrentRow([this] { RefreshStrings(); });
}

void LControlEditStringPropertyPanel::AddOrEditString(bool edit)
{
    WString oldId;
    RCPtr<LRootWindow> windowRCPtr;
    const RCPtr<LAddEditStringTableEntryDlg> dialogRCPtr =
        MakeDialog<LAddEditStringTableEntryDlg>(windowRCPtr, QSW("dialogAddEditStringTableEntry"));
    if (!dialogRCPtr)
        return;
    if (edit) {
        const uint32_t row = static_cast<uint32_t>(mListRCPtr->GetSelectedIndex());
        oldId = mListRCPtr->GetCellText(0, row);
        WString help;
        if (mStringTableRCPtr)
            mStringTableRCPtr->GetHelpText(oldId.GetString(), help);
        dialogRCPtr->Setup(oldId, mListRCPtr->GetCellText(1, row), help);
    }
    if (dialogRCPtr->RunModal() != LDialog::kResultOK)
        return;
    WString id;
    WString text;
    WString help;
    if (Failed(dialogRCPtr->GetEntry(id, text, help)) || !mStringTableRCPtr)
        return;
    const uint32_t language = CurrentLanguage();
    // An edit that changes the id moves the edited entry, texts in the other languages
    // and all, onto the new id.
    const bool moved = edit && !oldId.IsEmpty() && !oldId.Equals(id);
    LStringTable::Entry entry;
    // Loading the stored entry first keeps its texts in the other languages; after that, the help
    // and the text of the shown language are replaced. Renaming A to B loads A, stores it as B and
    // then removes A.
    mStringTableRCPtr->GetEntry((moved ? oldId : id).GetString(), entry);
    entry.help = help;
    entry.texts[language] = text;
    if (Failed(mStringTableRCPtr->SetEntry(id.GetString(), entry)))
        return;
    // The old id goes after the new one has been stored, so a failed SetEntry loses nothing.
    if (moved) {
        LStringTable::Entry removed;
        (void)mStringTableRCPtr->RemoveEntry(oldId.GetString(), removed);
    }
    Notify();
    RefreshStrings();
}

// --- Children --------------------------------------------------------------------------

RCPtr<LControlDescriptor> LControlEditStringPropertyPanel::ChildOfRow(int32_t row) const
{
    // A row outside the list or a cell of another kind gives null, which ChildIndexOf turns into
    // -1.
    if (row < 0 || row >= mListRCPtr->GetRowCount())
        return {};
    const RCPtr<ChildClassCell> cellRCPtr =
        RCPtr<ChildClassCell>::Downcast(mListRCPtr->GetCellObject(0, static_cast<uint32_t>(row)));
    return cellRCPtr ? cellRCPtr->GetChild() : RCPtr<LControlDescriptor>();
}

int32_t LControlEditStringPropertyPanel::ChildIndexOf(const LControlDescriptor* child) const
{
    if (child == nullptr || !mDescriptorRCPtr || !mDescriptorRCPtr->GetControlSkin())
        return -1;
    const ControlDescriptorList& children = mDescriptorRCPtr->GetControlSkin()->GetChildren();
    for (uint32_t i = 0; i < children.GetCount(); ++i) {
        // Children are matched by address, so two with the same name and class stay distinct.
        if (children[i].Get() == child)
            return static_cast<int32_t>(i);
    }
    return -1;
}

void LControlEditStringPropertyPanel::RemoveChild()
{
    if (!mDescriptorRCPtr)
        return;
    const int32_t row = mListRCPtr->GetSelectedIndex();
    if (!ConfirmRemoval(QSW("Are you sure you want to remove Control: %s"),
                        mListRCPtr->GetCellText(kChildNameColumn, static_cast<uint32_t>(row)), QSW("Remove Control")))
        return;
    // By the row's own child, so a child without a name is found too.
    const int32_t index = ChildIndexOf(ChildOfRow(row).Get());
    // The index is -1 when the child has left the skin since the row was made. Then nothing is
    // removed or reported, and the refill below brings the rows up to date.
    if (index >= 0) {
        RCPtr<LControlDescriptor> removedRCPtr;
        mDescriptorRCPtr->RemoveChildAt(static_cast<uint32_t>(index), removedRCPtr);
        Notify();
    }
    SetControlDescriptor(mDescriptorRCPtr);
}

void LControlEditStringPropertyPanel::AddOrEditChild(bool edit)
{
    // The descriptor is held locally because Notify runs listeners that could give the panel
    // another one; the insert and refill at the end still go to the descriptor the edit began
    // with.
    const RCPtr<LControlDescriptor> shownRCPtr = mDescriptorRCPtr;
    if (!shownRCPtr || !shownRCPtr->GetControlSkin())
        return;
    const RCPtr<LSkinDescriptor> skinRCPtr = shownRCPtr->GetControlSkin();
    const int32_t row = mListRCPtr->GetSelectedIndex();
    // Taken before the dialog runs, so the edit stays with this child even if the rows change
    // meanwhile.
    const RCPtr<LControlDescriptor> editedRCPtr = edit ? ChildOfRow(row) : RCPtr<LControlDescriptor>();

    RCPtr<LRootWindow> windowRCPtr;
    const RCPtr<LAddEditControlDlg> dialogRCPtr =
        MakeDialog<LAddEditControlDlg>(windowRCPtr, QSW("dialogAddEditChildControl"));
    if (!dialogRCPtr)
        return;
    if (edit) {
        dialogRCPtr->Setup(mListRCPtr->GetCellText(0, static_cast<uint32_t>(row)),
                           mListRCPtr->GetCellText(kChildNameColumn, static_cast<uint32_t>(row)));
        if (editedRCPtr && editedRCPtr->GetControlSkin())
            dialogRCPtr->SelectSkin(editedRCPtr->GetControlSkin()->GetSkinName());
    }
    StringArrayT<WChar, char> names;
    const ControlDescriptorList& children = skinRCPtr->GetChildren();
    for (uint32_t i = 0; i < children.GetCount(); ++i) {
        if (children[i])
            names.Add(children[i]->GetName());
    }
    dialogRCPtr->SetExistingNames(names);
    if (dialogRCPtr->RunModal() != LDialog::kResultOK)
        return;
    WString className;
    WString childName;
    WString chosenSkin;
    if (Failed(dialogRCPtr->GetClassAndName(className, childName)))
        return;
    dialogRCPtr->GetSelectedSkin(chosenSkin);

    RCPtr<LControlDescriptor> childRCPtr;
    if (!edit) {
        childRCPtr = new LControlDescriptor(className, childName, shownRCPtr->GetClassName(), skinRCPtr->GetSkinName());
    } else {
        // The child of the edited row, found by the row itself: a name may be empty or
        // shared, and the edit must replace that very child.
        const int32_t index = ChildIndexOf(editedRCPtr.Get());
        // The child is no longer in the skin, so the typed values have nothing to apply to; the
        // panel reports a change and shows the current children.
        if (index < 0) {
            Notify();
            SetControlDescriptor(shownRCPtr);
            return;
        }
        // The child is taken out, changed and put back with InsertChild. It stays the same object,
        // so the layout step below is left to new children.
        shownRCPtr->RemoveChildAt(static_cast<uint32_t>(index), childRCPtr);
        Notify();
        if (!childRCPtr)
            return;
        childRCPtr->SetClassName(className);
        childRCPtr->Rename(childName);
    }

    const RCPtr<LSkinDescriptor> childSkinRCPtr = MakeChildControlSkin(className, childName, chosenSkin);

    if (!edit) {
        int32_t lOrder = 0;
        int32_t tabStop = 0;
        int32_t zOrder = 0;
        // A new child goes one past the values GetChildBounds reports: 3, 5 and 2 give 4, 6 and 3.
        skinRCPtr->GetChildBounds(lOrder, tabStop, zOrder);
        RCPtr<LLayoutDescriptor> layoutRCPtr(new LLayoutDescriptor);
        layoutRCPtr->lOrder = lOrder + 1;
        layoutRCPtr->tabStop = tabStop + 1;
        layoutRCPtr->zOrder = zOrder + 1;
        if (!childRCPtr->GetLayout() || !childRCPtr->GetLayout()->IsEqual(*layoutRCPtr))
            childRCPtr->SetLayout(layoutRCPtr);
    }
    // When no skin could be made, the child keeps the one it has and is still inserted, so an
    // edited child is not lost.
    if (childSkinRCPtr)
        childRCPtr->Assign(childSkinRCPtr);
    shownRCPtr->InsertChild(childRCPtr);
    Notify();
    SetControlDescriptor(shownRCPtr);
}

} // namespace QS
