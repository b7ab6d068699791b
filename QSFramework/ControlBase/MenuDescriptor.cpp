/*
 * Keeps a tree of menu items and builds one from dotted keys. InsertItem stores an item and gives
 * it a counted link back to the menu, so the two hold each other until the link is cut.
 * CreateFromPaths sorts entries into a top list and named lists, BuildFromEntries makes or empties
 * the menu, and BuildLevel fills it, calling itself for each sub-menu it enters. One item budget
 * and one path of open sub-menus are shared through that recursion. Cloning also recurses and adds
 * its copies through InsertItem.
 */
#include "QSFramework/ControlBase/MenuDescriptor.h"

#include <algorithm>
#include <span>

#include "QSFramework/Utilities/Storage/NumberParsing.h"
#include "QSFramework/Utilities/Storage/StringUnits.h"

namespace QS {

namespace {

constexpr WChar kDot = u'.';
constexpr WChar kBar = u'|';

// Fields between dots; a dot at the very end closes the last field instead of opening
// an empty one.
std::vector<WString> SplitKey(const WString& key)
{
    std::vector<WString> fields;
    std::span<const WChar> units = UnitsOf(key);
    size_t start = 0;
    for (size_t i = 0; i < units.size(); ++i) {
        if (units[i] != kDot)
            continue;
        fields.push_back(key.Mid(static_cast<int32_t>(start), static_cast<int32_t>(i - start)));
        start = i + 1;
    }
    // For "1.Recent." start is 9 here, the key's length, so the result is "1" and "Recent". A dot
    // at the front or a doubled dot still gives an empty field, and an empty key gives no fields.
    if (start < units.size())
        fields.push_back(key.MidFrom(static_cast<int32_t>(start)));
    return fields;
}

bool IsDecimalDigit(WChar unit)
{
    return unit >= u'0' && unit <= u'9';
}

bool EndsWithDot(const WString& text)
{
    int32_t length = text.GetLength();
    return length > 0 && text.GetString()[length - 1] == kDot;
}

WString TrimDots(const WString& name)
{
    std::span<const WChar> units = UnitsOf(name);
    size_t first = 0;
    size_t last = units.size();
    while (first < last && units[first] == kDot)
        ++first;
    // The test against first keeps a name made only of dots from running past the front; it comes
    // out empty.
    while (last > first && units[last - 1] == kDot)
        --last;
    return name.Mid(static_cast<int32_t>(first), static_cast<int32_t>(last - first));
}

// Label before the first "|", and what follows it (empty without one).
void SplitLabel(const WString& label, WString& text, WString& extraText)
{
    std::span<const WChar> units = UnitsOf(label);
    auto bar = std::find(units.begin(), units.end(), kBar);
    if (bar == units.end()) {
        text = label;
        extraText.Clear();
        return;
    }
    // "Open|Opens a file" has its bar at 4, giving "Open" and "Opens a file"; later bars stay in
    // the extra text. The label is read again after text is written, so the two must be different
    // objects.
    int32_t at = static_cast<int32_t>(bar - units.begin());
    text = label.Mid(0, at);
    extraText = label.MidFrom(at + 1);
}

} // namespace

LMenuDescriptor::~LMenuDescriptor()
{
    // Only this menu's own link is left to cut. A linked item holds a counted reference to its
    // menu, so the destructor does not run while one remains.
    SetParent(nullptr);
}

Result LMenuDescriptor::ReleaseInternalReferences()
{
    DetachItems();
    return QS_S_OK;
}

RCPtr<LMenuItemDescriptor> LMenuDescriptor::GetItem(uint32_t index) const
{
    return index < mItems.GetCount() ? mItems[index] : RCPtr<LMenuItemDescriptor>();
}

int32_t LMenuDescriptor::InsertItem(uint32_t index, const RCPtr<LMenuItemDescriptor>& itemRCPtr)
{
    // Every reader of the items takes them as present.
    if (!itemRCPtr)
        return QS_E_INVALIDARG;
    int32_t result = mItems.InsertAt(index, itemRCPtr);
    // Linked only after the array has taken the item, so a failed insert leaves the item's earlier
    // parent link as it was.
    if (result >= 0)
        itemRCPtr->SetParent(Self());
    return result;
}

int32_t LMenuDescriptor::AddItem(uint32_t index, const WString& text, const WString& commandId, bool enabled,
                                 bool checked)
{
    return InsertItem(index, RCPtr<LMenuItemDescriptor>(new LMenuItemDescriptor(text, commandId, enabled, checked, false)));
}

int32_t LMenuDescriptor::AddSeparator(uint32_t index)
{
    return InsertItem(index, RCPtr<LMenuItemDescriptor>(new LMenuItemDescriptor(WString(), WString(), true, false, true)));
}

Result LMenuDescriptor::GetItemInfo(uint32_t index, MenuItemInfo& info) const
{
    info = MenuItemInfo();
    if (index >= mItems.GetCount())
        return QS_E_INVALIDARG;
    const LMenuItemDescriptor& item = *mItems[index];
    info.enabled = item.IsEnabled();
    info.checked = item.IsChecked();
    info.text = item.GetText();
    return QS_S_OK;
}

void LMenuDescriptor::SetParent(const RCPtr<LMenuDescriptor>& parentRCPtr)
{
    // The old holder gives up its internal reference while this link still keeps it alive. Setting
    // the same parent again takes the count down and back up.
    if (mParentRCPtr)
        mParentRCPtr->RemoveInternalReference();
    // Held before the swap: the argument may be the link being replaced.
    RCPtr<LMenuDescriptor> newParentRCPtr = parentRCPtr;
    mParentRCPtr = newParentRCPtr;
    if (mParentRCPtr)
        mParentRCPtr->AddInternalReference();
}

void LMenuDescriptor::DetachItems()
{
    RemoveItemsDetached();
    SetParent(nullptr);
}

void LMenuDescriptor::RemoveItemsDetached()
{
    // Tests before decrementing, so three items are visited as 2, 1, 0 and an empty menu is not
    // entered.
    for (uint32_t index = mItems.GetCount(); index-- > 0;) {
        // Releasing an item runs its tag's and sub-items' teardown, which may empty this
        // menu further; an index past the count is then already gone.
        if (index >= mItems.GetCount())
            continue;
        // This reference keeps the item alive while its link is cut and it leaves the array.
        RCPtr<LMenuItemDescriptor> itemRCPtr = mItems[index];
        // An item moved into another menu meanwhile links there; that link is not ours
        // to cut.
        if (itemRCPtr && itemRCPtr->mParentRCPtr.Get() == this)
            itemRCPtr->SetParent(nullptr);
        mItems.RemoveItem(index, itemRCPtr);
    }
}

RCPtr<LMenuDescriptor> LMenuDescriptor::Self()
{
    return RCPtr<LMenuDescriptor>(this);
}

void LMenuDescriptor::CloneItemsInto(LMenuDescriptor& target) const
{
    for (const RCPtr<LMenuItemDescriptor>& itemRCPtr : mItems) {
        // Calls the item's own Clone, which comes back here for its sub-items, so the copy goes
        // down to the leaves. InsertItem then links each finished copy to the target.
        if (itemRCPtr)
            target.InsertItem(target.GetItemCount(), itemRCPtr->Clone());
    }
}

// Not virtual: called on an item through its base type, it copies the sub-items but not the label,
// command id or flags.
RCPtr<LMenuDescriptor> LMenuDescriptor::Clone() const
{
    RCPtr<LMenuDescriptor> copyRCPtr(new LMenuDescriptor);
    CloneItemsInto(*copyRCPtr);
    return copyRCPtr;
}

void LMenuDescriptor::CreateFromPaths(RCPtr<LMenuDescriptor>& menuRCPtr, const PathEntries& entries)
{
    menuRCPtr = nullptr;
    PathEntries topList;
    NamedLists namedLists;
    for (const PathEntry& entry : entries) {
        std::vector<WString> fields = SplitKey(entry.first);
        if (fields.size() < 2)
            continue;
        WString menuName;
        // Stays -1 when the key starts with a dot. No list has that count, so such an entry is
        // dropped below.
        int32_t number = -1;
        if (!fields[0].IsEmpty()) {
            // A leading digit marks a top-menu key, so a sub-menu's name cannot begin with one.
            if (IsDecimalDigit(fields[0].GetString()[0])) {
                number = Text::ParseInt32(UnitsOf(fields[0]));
            } else {
                menuName = fields[0];
                number = Text::ParseInt32(UnitsOf(fields[1]));
            }
        }
        // "1.Recent." takes its name from field 1 and "Recent.0.NID_FIRST" from field 2. A key
        // such as "Recent.0" has no field 2 and gets an empty name.
        size_t itemField = menuName.IsEmpty() ? 1 : 2;
        WString itemName = itemField < fields.size() ? fields[itemField] : WString();
        // SplitKey swallowed the closing dot; BuildLevel needs it to tell a sub-menu reference
        // from a command id.
        if (EndsWithDot(entry.first))
            itemName.AppendChar(kDot);

        // Indexing creates the named list at first mention, even if the entry is then dropped. A
        // reference to that name then finds an empty list and gives an item without sub-items.
        PathEntries& list = menuName.IsEmpty() ? topList : namedLists[menuName];
        // Numbers must run 0, 1, 2 ... per menu; anything else is dropped.
        if (number == static_cast<int32_t>(list.GetCount()))
            list.Add(PathEntry(itemName, entry.second));
    }
    RCPtr<LMenuDescriptor> builtRCPtr;
    // Built into a local first, so after a failure the caller sees null and not a half-filled
    // tree.
    if (BuildFromEntries(topList, namedLists, builtRCPtr) == QS_S_OK)
        menuRCPtr = builtRCPtr;
}

Result LMenuDescriptor::BuildFromEntries(const PathEntries& list, const NamedLists& namedLists,
                                         RCPtr<LMenuDescriptor>& menuRCPtr)
{
    if (!menuRCPtr)
        menuRCPtr = RCPtr<LMenuDescriptor>(new LMenuDescriptor);
    else
        menuRCPtr->RemoveItemsDetached();
    std::vector<const WString*> path;
    size_t itemsLeft = kMaxBuiltItems;
    return BuildLevel(list, namedLists, *menuRCPtr, path, itemsLeft);
}

Result LMenuDescriptor::BuildLevel(const PathEntries& list, const NamedLists& namedLists, LMenuDescriptor& menu,
                                   std::vector<const WString*>& path, size_t& itemsLeft)
{
    static const WString kSeparatorName(QSW("-"));
    for (const PathEntry& pair : list) {
        if (itemsLeft == 0)
            return QS_E_FAIL;
        // Charged before the entry is looked at, so references skipped below use up the budget
        // too. With 10000 to start with, the 10001st entry at whatever depth fails the build.
        --itemsLeft;
        const WString& name = pair.first;
        WString label;
        WString extraText;
        SplitLabel(pair.second, label, extraText);

        if (EndsWithDot(name)) {
            auto found = namedLists.find(TrimDots(name));
            // A skipped reference leaves no gap: the items after it move up, so an item's index
            // can be lower than the number in its key.
            if (found == namedLists.end())
                continue;
            // The map's own key serves as the sub-menu's identity. Map nodes do not move and the
            // lists are const here, so comparing addresses on the path is enough.
            const WString& subMenuName = found->first;
            // A list reached again below itself would nest without end.
            if (std::any_of(path.begin(), path.end(), [&](const WString* onPath) { return onPath == &subMenuName; }))
                continue;
            RCPtr<LMenuItemDescriptor> itemRCPtr(new LMenuItemDescriptor(label, WString(), true, false, false));
            if (!extraText.IsEmpty())
                itemRCPtr->SetExtraText(extraText);
            if (menu.InsertItem(menu.GetItemCount(), itemRCPtr) < 0)
                return QS_E_FAIL;
            path.push_back(&subMenuName);
            Result result = BuildLevel(found->second, namedLists, *itemRCPtr, path, itemsLeft);
            // Taken off again so that the same sub-menu may appear twice side by side; only
            // nesting inside itself is refused.
            path.pop_back();
            if (result != QS_S_OK)
                return result;
            continue;
        }
        // A separator drops whatever label and extra text its entry carried.
        RCPtr<LMenuItemDescriptor> itemRCPtr =
            name.Equals(kSeparatorName)
                ? RCPtr<LMenuItemDescriptor>(new LMenuItemDescriptor(WString(), WString(), true, false, true))
                : RCPtr<LMenuItemDescriptor>(new LMenuItemDescriptor(label, name, true, false, false));
        if (!itemRCPtr->IsSeparator())
            itemRCPtr->SetExtraText(extraText);
        if (menu.InsertItem(menu.GetItemCount(), itemRCPtr) < 0)
            return QS_E_FAIL;
    }
    return QS_S_OK;
}

LMenuItemDescriptor::LMenuItemDescriptor(const WString& text, const WString& commandId, bool enabled, bool checked,
                                         bool separator)
    : mText(text), mCommandId(commandId), mEnabled(enabled), mChecked(checked), mSeparator(separator)
{
}

RCPtr<LMenuItemDescriptor> LMenuItemDescriptor::Clone() const
{
    RCPtr<LMenuItemDescriptor> copyRCPtr(new LMenuItemDescriptor(mText, mCommandId, mEnabled, mChecked, mSeparator));
    // The constructor does not take these two texts, so they are copied by hand; a new text field
    // would need the same. The parent stays null until the copy is inserted somewhere.
    copyRCPtr->mExtraText = mExtraText;
    copyRCPtr->mHotKeyText = mHotKeyText;
    CloneItemsInto(*copyRCPtr);
    return copyRCPtr;
}

} // namespace QS
