// Menu trees built from any (key, label) pairs, in any order. The build must end (a
// sub-menu list that names a menu on its own way down is skipped), and in the tree it
// gives every item links back to the menu that holds it, each menu is counted once per
// linked item, and no cascade nests deeper than there are named lists to nest. A deep
// copy must match the tree item for item with links of its own. Once the top menu is
// released, items still held outside must have lost their links.
//
// Keys and labels are spelt from small alphabets rich in what the builder reads: dots,
// digits, a few menu names, "-" and "|".
#include <cstdint>
#include <iterator>
#include <set>
#include <string>

#include "QSFramework/ControlBase/MenuDescriptor.h"
#include "fuzz/FuzzBytes.h"

namespace {

using namespace QS;

using FuzzSupport::Bytes;
using FuzzSupport::Check;

const WChar kKeyUnits[] = {u'0', u'1', u'2', u'9', u'A', u'B', u'M', u'.', u'.', u'.', u'-', u'x', u'+', u' ', u'\u00e9'};
const WChar kLabelUnits[] = {u'a', u'b', u'|', u'.', u'-'};
// The tree may legitimately repeat a list once per reference to it, so the count of
// entries bounds how far copies can multiply.
constexpr uint32_t kMaxEntries = 24;

struct Walk {
    uint32_t maxDepth = 0;
    RCPtr<LMenuItemDescriptor> deepestRCPtr;
};

void CheckTree(const LMenuDescriptor& menu, uint32_t depth, Walk& walk)
{
    // One outside holder (the parent's array or the test) plus one link per item.
    Check(menu.GetRefCount() >= static_cast<int32_t>(1 + menu.GetItemCount()));
    for (uint32_t i = 0; i < menu.GetItemCount(); ++i) {
        RCPtr<LMenuItemDescriptor> itemRCPtr = menu.GetItem(i);
        Check(!itemRCPtr.IsNull());
        Check(itemRCPtr->GetParent().Get() == &menu);
        if (itemRCPtr->IsSeparator())
            Check(itemRCPtr->GetText().IsEmpty() && itemRCPtr->GetCommandId().IsEmpty() &&
                  itemRCPtr->GetItemCount() == 0);
        if (itemRCPtr->GetItemCount() > 0)
            Check(itemRCPtr->GetCommandId().IsEmpty());
        if (depth + 1 > walk.maxDepth) {
            walk.maxDepth = depth + 1;
            walk.deepestRCPtr = itemRCPtr;
        }
        CheckTree(*itemRCPtr, depth + 1, walk);
    }
}

void CheckSameTree(const LMenuDescriptor& original, const LMenuDescriptor& copy)
{
    Check(original.GetItemCount() == copy.GetItemCount());
    for (uint32_t i = 0; i < original.GetItemCount(); ++i) {
        RCPtr<LMenuItemDescriptor> aRCPtr = original.GetItem(i);
        RCPtr<LMenuItemDescriptor> bRCPtr = copy.GetItem(i);
        Check(aRCPtr.Get() != bRCPtr.Get());
        Check(bRCPtr->GetParent().Get() == &copy);
        Check(aRCPtr->GetText() == bRCPtr->GetText() && aRCPtr->GetCommandId() == bRCPtr->GetCommandId() &&
              aRCPtr->GetExtraText() == bRCPtr->GetExtraText() && aRCPtr->IsSeparator() == bRCPtr->IsSeparator() &&
              aRCPtr->IsEnabled() == bRCPtr->IsEnabled() && aRCPtr->IsChecked() == bRCPtr->IsChecked());
        CheckSameTree(*aRCPtr, *bRCPtr);
    }
}

WString Spell(Bytes& in, uint32_t maxLength, const WChar* units, uint32_t unitCount)
{
    WString text;
    uint32_t length = in.Byte() % (maxLength + 1);
    for (uint32_t i = 0; i < length; ++i)
        text.AppendChar(units[in.Byte() % unitCount]);
    return text;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Bytes in(data, size);
    LMenuDescriptor::PathEntries entries;
    // Menu names a key can open with: the field before its first dot, when that does not
    // begin with a digit.
    std::set<std::u16string> menuNames;
    while (!in.AtEnd() && entries.GetCount() < kMaxEntries) {
        WString key = Spell(in, 12, kKeyUnits, std::size(kKeyUnits));
        WString label = Spell(in, 6, kLabelUnits, std::size(kLabelUnits));
        std::u16string units(key.GetString(), static_cast<size_t>(key.GetLength()));
        std::u16string first = units.substr(0, units.find(u'.'));
        if (!first.empty() && !(first[0] >= u'0' && first[0] <= u'9'))
            menuNames.insert(first);
        entries.Add(LMenuDescriptor::PathEntry(key, label));
    }

    RCPtr<LMenuDescriptor> menuRCPtr;
    LMenuDescriptor::CreateFromPaths(menuRCPtr, entries);
    Check(!menuRCPtr.IsNull());
    Check(menuRCPtr->GetParent().IsNull());
    Check(menuRCPtr->GetItemCount() <= entries.GetCount());

    Walk walk;
    CheckTree(*menuRCPtr, 0, walk);
    // Each level below the top is one named list, none twice on a path.
    Check(walk.maxDepth <= menuNames.size() + 1);

    {
        RCPtr<LMenuDescriptor> copyRCPtr = menuRCPtr->Clone();
        Check(copyRCPtr->GetParent().IsNull());
        CheckSameTree(*menuRCPtr, *copyRCPtr);
    }

    RCPtr<LMenuItemDescriptor> topItemRCPtr = menuRCPtr->GetItem(0);
    menuRCPtr = nullptr;
    if (topItemRCPtr)
        Check(topItemRCPtr->GetParent().IsNull());
    // Releasing a cascade held outside cuts its own items' links in turn.
    topItemRCPtr = nullptr;
    if (walk.deepestRCPtr)
        Check(walk.deepestRCPtr->GetParent().IsNull());
    return 0;
}
