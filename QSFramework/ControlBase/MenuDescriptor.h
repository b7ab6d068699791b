#pragma once
// What a popup menu, a menu-bar entry or a context menu shows: an ordered list of items,
// each with a label, a command id, enabled, checked and separator flags, and optionally
// a sub-menu of its own (an item is itself a menu; its items are its sub-menu). Every
// item links back to the menu that holds it; that link counts as an internal reference
// of the holder, which cuts all its items' links when its last outside reference goes,
// so a tree dies as soon as nobody outside holds its top.
//
//   RCPtr<LMenuDescriptor> menuRCPtr(new LMenuDescriptor);
//   menuRCPtr->AddItem(0, QSW("Cut"), QSW("NID_EDIT_CUT_REQ"), true, false);
//   menuRCPtr->AddSeparator(1);
//
// A tree can also come from string-table entries keyed by dotted paths
// ("0.NID_OPEN", "1.Recent.", "Recent.0.NID_FIRST"; see CreateFromPaths).
//
// Threading: the user-interface thread only.
#include <cstdint>
#include <map>
#include <vector>

#include "QSFramework/ObjectBase/RefCountedObject.h"
#include "QSFramework/ObjectBase/Result.h"
#include "QSFramework/Utilities/Storage/Array.h"
#include "QSFramework/Utilities/Storage/Pair.h"
#include "QSFramework/Utilities/Storage/RCPtrArray.h"
#include "QSFramework/Utilities/Storage/StringT.h"

namespace QS {

class LMenuItemDescriptor;

struct MenuItemInfo {
    bool enabled = false;
    bool checked = false;
    WString text;
};

class LMenuDescriptor : public virtual LTaggableObject {
public:
    // (key, label): a string-table id and its localised text.
    using PathEntry = Pair<WString, WString>;
    using PathEntries = Array<PathEntry>;
    // Code-unit order, the order the string table answers in.
    struct NameLess {
        bool operator()(const WString& a, const WString& b) const { return a.Less(b); }
    };
    // (name, label) lists of the named sub-menus.
    using NamedLists = std::map<WString, PathEntries, NameLess>;

    LMenuDescriptor() = default;
    LMenuDescriptor(const LMenuDescriptor&) = delete;
    LMenuDescriptor& operator=(const LMenuDescriptor&) = delete;
    ~LMenuDescriptor() override;

    // Cuts every item's link and this menu's own link to its holder.
    Result ReleaseInternalReferences() override;

    uint32_t GetItemCount() const { return mItems.GetCount(); }
    const RCPtrArray<LMenuItemDescriptor, 1, 0>& GetItems() const { return mItems; }
    // Null past the end.
    RCPtr<LMenuItemDescriptor> GetItem(uint32_t index) const;
    // The menu that holds this one as an item; null for a top menu.
    const RCPtr<LMenuDescriptor>& GetParent() const { return mParentRCPtr; }

    // The index, or the array's error (QS_E_INVALIDARG past the count), in which case
    // no parent link is set. A null item is refused with QS_E_INVALIDARG.
    int32_t InsertItem(uint32_t index, const RCPtr<LMenuItemDescriptor>& itemRCPtr);
    int32_t AddItem(uint32_t index, const WString& text, const WString& commandId, bool enabled, bool checked);
    int32_t AddSeparator(uint32_t index);

    // The record is cleared first, so it is empty on QS_E_INVALIDARG (index not below
    // the count).
    Result GetItemInfo(uint32_t index, MenuItemInfo& info) const;

    // Replaces the link to the holder, moving the internal reference from the old one to
    // the new one.
    void SetParent(const RCPtr<LMenuDescriptor>& parentRCPtr);
    // Empties the menu, cutting its items' links, then cuts its own link.
    void DetachItems();

    // A new top menu with deep copies of all items.
    RCPtr<LMenuDescriptor> Clone() const;

    // Builds a tree from (key, label) pairs in the order given. A key is "N.name" for
    // the top menu's item N, or "Menu.N.name" for item N of the sub-menu Menu; a name
    // ending in "." refers to the sub-menu of that name, "-" is a separator, any other
    // name is the item's command id. An entry is taken only when N is the next free
    // position of its menu; others are dropped without a word. A label's text after its
    // first "|" becomes the item's extra text. Null only when building fails.
    static void CreateFromPaths(RCPtr<LMenuDescriptor>& menuRCPtr, const PathEntries& entries);
    // Fills the menu (a new one when null; otherwise its items are replaced, its own
    // parent link kept) from (name, label) pairs, taking sub-menus from the named lists.
    // A reference to a sub-menu already on the way from the top is skipped, so a list
    // that names itself ends instead of recursing for ever. A tree of more than
    // kMaxBuiltItems items fails with QS_E_FAIL: lists that each name the next twice
    // double the tree at every level, and a page of keys would otherwise ask for
    // millions of items.
    static constexpr size_t kMaxBuiltItems = 10000;
    static Result BuildFromEntries(const PathEntries& list, const NamedLists& namedLists,
                                   RCPtr<LMenuDescriptor>& menuRCPtr);

protected:
    // Appends a deep copy of every item of this menu to the target, linked to it.
    void CloneItemsInto(LMenuDescriptor& target) const;

private:
    static Result BuildLevel(const PathEntries& list, const NamedLists& namedLists, LMenuDescriptor& menu,
                             std::vector<const WString*>& path, size_t& itemsLeft);
    // Removes every item, last first, cutting its link before releasing it.
    void RemoveItemsDetached();
    RCPtr<LMenuDescriptor> Self();

    RCPtrArray<LMenuItemDescriptor, 1, 0> mItems;
    RCPtr<LMenuDescriptor> mParentRCPtr;
};

class LMenuItemDescriptor : public LMenuDescriptor {
public:
    LMenuItemDescriptor(const WString& text, const WString& commandId, bool enabled, bool checked, bool separator);

    // The label.
    WString ToString() const override { return mText; }

    // A deep copy of the item and its sub-items, without parent.
    RCPtr<LMenuItemDescriptor> Clone() const;

    const WString& GetText() const { return mText; }
    void SetText(const WString& text) { mText = text; }
    // Display form of the key bound to the command id; the popup menu fills it.
    const WString& GetHotKeyText() const { return mHotKeyText; }
    void SetHotKeyText(const WString& text) { mHotKeyText = text; }
    // The item's status text (what the status bar shows while the item is hovered): a
    // string-table label's text after its first "|".
    const WString& GetExtraText() const { return mExtraText; }
    void SetExtraText(const WString& text) { mExtraText = text; }
    // The notification the item stands for; may be empty (a cascade, when it has items).
    const WString& GetCommandId() const { return mCommandId; }
    bool IsEnabled() const { return mEnabled; }
    void SetEnabled(bool enabled) { mEnabled = enabled; }
    bool IsChecked() const { return mChecked; }
    void SetChecked(bool checked) { mChecked = checked; }
    bool IsSeparator() const { return mSeparator; }

private:
    WString mText;
    WString mHotKeyText;
    WString mExtraText;
    WString mCommandId;
    bool mEnabled;
    bool mChecked;
    bool mSeparator;
};

using MenuDescriptorRCPtr = RCPtr<LMenuDescriptor>;
using MenuItemDescriptorRCPtr = RCPtr<LMenuItemDescriptor>;

} // namespace QS
