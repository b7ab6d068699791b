// Menu descriptors: building item by item, the parent links and their internal
// references, tearing a tree down, deep copies, and trees built from dotted string-table
// keys, including sub-menu references that lead back up the path.
#include "QSFramework/ControlBase/MenuDescriptor.h"
#include "tests/Support/TestText.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace QS {
namespace MenuDescriptorTests {

using TestSupport::Utf8;

// One line per tree: "label[command|extra]" for a command, "-" for a separator,
// "label{...}" for a cascade; items joined by ", ". Every parent link is checked on the
// way: it must point at the menu that holds the item.
std::string Describe(const LMenuDescriptor& menu)
{
    std::string out;
    for (uint32_t i = 0; i < menu.GetItemCount(); ++i) {
        const RCPtr<LMenuItemDescriptor> itemRCPtr = menu.GetItem(i);
        // GetParent hands back the base menu type, so both sides are compared as plain addresses.
        // A failure names the index and the text built so far, and the walk goes on after it.
        EXPECT_EQ(static_cast<const void*>(itemRCPtr->GetParent().Get()), static_cast<const void*>(&menu))
            << "item " << i << " of " << out;
        if (i > 0)
            out += ", ";
        // Separators must be taken out first: their command id is empty as well, so the cascade
        // check below would otherwise print them as "{}".
        if (itemRCPtr->IsSeparator()) {
            out += "-";
            EXPECT_TRUE(itemRCPtr->GetText().IsEmpty());
            continue;
        }
        out += Utf8(itemRCPtr->GetText());
        // An empty command id marks a cascade even when it holds no items, so a sub-menu whose
        // entries were all skipped still shows, as in "C{}". A cascade's extra text, the hot-key
        // texts and the flags are not part of this form; tests that care about them read them from
        // the items.
        if (itemRCPtr->GetItemCount() > 0 || itemRCPtr->GetCommandId().IsEmpty()) {
            out += "{" + Describe(*itemRCPtr) + "}";
        } else {
            out += "[" + Utf8(itemRCPtr->GetCommandId());
            if (!itemRCPtr->GetExtraText().IsEmpty())
                out += "|" + Utf8(itemRCPtr->GetExtraText());
            out += "]";
        }
    }
    return out;
}

// Every text and flag equal at every level, and every item of the copy a new object.
void ExpectSameTree(const LMenuDescriptor& original, const LMenuDescriptor& copy)
{
    // A fatal check, because the loop runs to the original's count and GetItem past the end of a
    // shorter copy gives null, which the lines below would dereference.
    ASSERT_EQ(copy.GetItemCount(), original.GetItemCount());
    for (uint32_t i = 0; i < original.GetItemCount(); ++i) {
        // The traces of nested calls stack up, so a failure deep in the tree reports the index at
        // each level on the way down to it.
        SCOPED_TRACE(i);
        const RCPtr<LMenuItemDescriptor> aRCPtr = original.GetItem(i);
        const RCPtr<LMenuItemDescriptor> bRCPtr = copy.GetItem(i);
        EXPECT_NE(aRCPtr.Get(), bRCPtr.Get());
        EXPECT_EQ(Utf8(bRCPtr->GetText()), Utf8(aRCPtr->GetText()));
        EXPECT_EQ(Utf8(bRCPtr->GetHotKeyText()), Utf8(aRCPtr->GetHotKeyText()));
        EXPECT_EQ(Utf8(bRCPtr->GetExtraText()), Utf8(aRCPtr->GetExtraText()));
        EXPECT_EQ(Utf8(bRCPtr->GetCommandId()), Utf8(aRCPtr->GetCommandId()));
        EXPECT_EQ(bRCPtr->IsEnabled(), aRCPtr->IsEnabled());
        EXPECT_EQ(bRCPtr->IsChecked(), aRCPtr->IsChecked());
        EXPECT_EQ(bRCPtr->IsSeparator(), aRCPtr->IsSeparator());
        // An item is itself a menu, so the same function handles its children; for a leaf both
        // counts are 0 and the recursion ends. A fatal failure in there leaves just that call, and
        // the siblings are still compared.
        ExpectSameTree(*aRCPtr, *bRCPtr);
    }
}

// The pairs keep the order in which they are written. That order matters to CreateFromPaths, which
// checks an entry's number against the entries taken before it.
LMenuDescriptor::PathEntries Entries(std::initializer_list<std::pair<const char*, const char*>> pairs)
{
    LMenuDescriptor::PathEntries entries;
    for (const auto& [key, label] : pairs)
        entries.Add(LMenuDescriptor::PathEntry(WString(key), WString(label)));
    return entries;
}

// The result code is dropped on purpose of simplicity: callers judge by the pointer. Since it
// starts out non-null, a null return proves that CreateFromPaths cleared it, and a filled one must
// be a tree that it built.
RCPtr<LMenuDescriptor> FromPaths(const LMenuDescriptor::PathEntries& entries)
{
    RCPtr<LMenuDescriptor> menuRCPtr(new LMenuDescriptor); // must be replaced
    LMenuDescriptor::CreateFromPaths(menuRCPtr, entries);
    return menuRCPtr;
}

// Sees when the object that carries it as its tag dies.
class DeathWatch : public LRefCountedObject {
public:
    // Keeps a reference to the caller's flag, so the flag must be declared outside the scope in
    // which the carrier dies. The tests pass the watch as a temporary, which leaves the carrier as
    // its holder; the flag then turns true with the carrier's own end.
    explicit DeathWatch(bool& died) : mDied(died) {}
    ~DeathWatch() override { mDied = true; }

private:
    bool& mDied;
};

// Empties a menu from the teardown of the item that carries it as its tag.
class DetachOnDeath : public LRefCountedObject {
public:
    // Holds the menu by plain reference, not by RCPtr. A counted reference would close a ring from
    // menu to item to tag and back, and would also change the reference counts under test. The
    // menu must therefore outlive the item.
    explicit DetachOnDeath(LMenuDescriptor& menu) : mMenu(menu) {}
    ~DetachOnDeath() override { mMenu.DetachItems(); }

private:
    LMenuDescriptor& mMenu;
};

TEST(MenuDescriptor, InsertsItemsAndLinksThemToTheMenu)
{
    RCPtr<LMenuDescriptor> menuRCPtr(new LMenuDescriptor);
    EXPECT_EQ(menuRCPtr->AddItem(0, QSW("Copy"), QSW("NID_EDIT_COPY_REQ"), true, false), 0);
    // Inserting at 0 again pushes Copy to index 1, so the returned index is the place at the time
    // of the call and not a lasting handle.
    EXPECT_EQ(menuRCPtr->AddItem(0, QSW("Cut"), QSW("NID_EDIT_CUT_REQ"), false, true), 0);
    EXPECT_EQ(menuRCPtr->AddSeparator(2), 2);
    EXPECT_EQ(Describe(*menuRCPtr), "Cut[NID_EDIT_CUT_REQ], Copy[NID_EDIT_COPY_REQ], -");
    // One outside holder plus one internal reference per item link.
    EXPECT_EQ(menuRCPtr->GetRefCount(), 4);

    RCPtr<LMenuItemDescriptor> cutRCPtr = menuRCPtr->GetItem(0);
    EXPECT_FALSE(cutRCPtr->IsEnabled());
    EXPECT_TRUE(cutRCPtr->IsChecked());
    EXPECT_EQ(Utf8(cutRCPtr->ToString()), "Cut");
    RCPtr<LMenuItemDescriptor> separatorRCPtr = menuRCPtr->GetItem(2);
    EXPECT_TRUE(separatorRCPtr->IsEnabled());
    EXPECT_FALSE(separatorRCPtr->IsChecked());
    EXPECT_TRUE(separatorRCPtr->GetCommandId().IsEmpty());
    // Index 3 equals the count, the first one past the end: reading gives null, whereas inserting
    // at the count is valid, as AddSeparator(2) showed with two items.
    EXPECT_TRUE(menuRCPtr->GetItem(3).IsNull());

    // Past the count: the array's error, and the item stays unlinked.
    RCPtr<LMenuItemDescriptor> strayRCPtr(new LMenuItemDescriptor(QSW("Stray"), QSW("NID_X"), true, false, false));
    // Index 4 is one beyond the last valid insert position, 3. The checks after these three calls
    // matter as much as the error codes: a failed insert must not leave a parent link behind, or
    // the menu's count would rise above 4 and the menu would never be freed.
    EXPECT_EQ(menuRCPtr->InsertItem(4, strayRCPtr), QS_E_INVALIDARG);
    EXPECT_EQ(menuRCPtr->AddSeparator(5), QS_E_INVALIDARG);
    EXPECT_EQ(menuRCPtr->InsertItem(0, nullptr), QS_E_INVALIDARG);
    EXPECT_TRUE(strayRCPtr->GetParent().IsNull());
    EXPECT_EQ(menuRCPtr->GetItemCount(), 3u);
    EXPECT_EQ(menuRCPtr->GetRefCount(), 4);

    // Menus are shared, never copied on write: the base copy refuses.
    EXPECT_THROW(menuRCPtr->CreateCopy(), LogicErrorException);
    EXPECT_THROW(cutRCPtr->CreateCopy(), LogicErrorException);
}

TEST(MenuDescriptor, AnItemKeepsWhatItWasMadeWith)
{
    struct Case {
        const char* name;
        const WChar* text;
        const WChar* commandId;
        bool enabled;
        bool checked;
        bool separator;
    };
    // The separator and the cascade rows both have an empty command id; the flag alone tells them
    // apart, so it has to be stored and not derived from the texts.
    const Case cases[] = {
        {"a command", QSW("Rename Part..."), QSW("NID_RENAME_COMPONENT"), true, false, false},
        {"disabled and checked", QSW("Grid"), QSW("NID_GRID"), false, true, false},
        {"a separator", QSW(""), QSW(""), true, false, true},
        {"a cascade", QSW("Recent"), QSW(""), true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RCPtr<LMenuItemDescriptor> itemRCPtr(new LMenuItemDescriptor(c.text, c.commandId, c.enabled, c.checked, c.separator));
        EXPECT_EQ(Utf8(itemRCPtr->GetText()), Utf8(c.text));
        // Its text form is its text, so a list of items shows their texts.
        EXPECT_EQ(Utf8(itemRCPtr->ToString()), Utf8(c.text));
        EXPECT_EQ(Utf8(itemRCPtr->GetCommandId()), Utf8(c.commandId));
        EXPECT_TRUE(itemRCPtr->GetHotKeyText().IsEmpty());
        EXPECT_TRUE(itemRCPtr->GetExtraText().IsEmpty());
        EXPECT_EQ(itemRCPtr->IsEnabled(), c.enabled);
        EXPECT_EQ(itemRCPtr->IsChecked(), c.checked);
        EXPECT_EQ(itemRCPtr->IsSeparator(), c.separator);
        EXPECT_EQ(itemRCPtr->GetItemCount(), 0u);
        EXPECT_TRUE(itemRCPtr->GetParent().IsNull());
        // A shareable object may be held by several owners at once, which goes with CreateCopy
        // refusing to make a second one.
        EXPECT_TRUE(itemRCPtr->IsShareable());
        EXPECT_EQ(itemRCPtr->GetRefCount(), 1);
    }

    // What a menu's own separator carries.
    RCPtr<LMenuDescriptor> menuRCPtr(new LMenuDescriptor);
    ASSERT_EQ(menuRCPtr->AddSeparator(0), 0);
    const RCPtr<LMenuItemDescriptor> separatorRCPtr = menuRCPtr->GetItem(0);
    EXPECT_TRUE(separatorRCPtr->GetText().IsEmpty());
    EXPECT_TRUE(separatorRCPtr->GetHotKeyText().IsEmpty());
    EXPECT_TRUE(separatorRCPtr->GetExtraText().IsEmpty());
    EXPECT_TRUE(separatorRCPtr->GetCommandId().IsEmpty());
    EXPECT_TRUE(separatorRCPtr->IsEnabled());
    EXPECT_FALSE(separatorRCPtr->IsChecked());
    EXPECT_TRUE(separatorRCPtr->IsSeparator());
}

TEST(MenuDescriptor, ReleasingAMenuFreesEveryLevelBelowIt)
{
    // One flag per level, from the top menu at 0 down to the command "First" at 3. They live
    // outside the block, so they can still be read after the tree is gone.
    bool died[4] = {};
    {
        RCPtr<LMenuDescriptor> menuRCPtr(new LMenuDescriptor);
        RCPtr<LMenuItemDescriptor> fileRCPtr(new LMenuItemDescriptor(QSW("File"), WString(), true, false, false));
        RCPtr<LMenuItemDescriptor> recentRCPtr(new LMenuItemDescriptor(QSW("Recent"), WString(), true, false, false));
        menuRCPtr->InsertItem(0, fileRCPtr);
        fileRCPtr->InsertItem(0, recentRCPtr);
        recentRCPtr->AddItem(0, QSW("First"), QSW("NID_FIRST"), true, false);
        // Parent links count as references, so each menu here is held by its children as well as
        // by its holder. Plain counting alone would keep such a ring alive; the flags show that
        // releasing the menu cuts it. The locals go in reverse order, Recent, File, then the menu,
        // so the last release starts at the top.
        menuRCPtr->SetTag(RCPtr<DeathWatch>(new DeathWatch(died[0])));
        fileRCPtr->SetTag(RCPtr<DeathWatch>(new DeathWatch(died[1])));
        recentRCPtr->SetTag(RCPtr<DeathWatch>(new DeathWatch(died[2])));
        recentRCPtr->GetItem(0)->SetTag(RCPtr<DeathWatch>(new DeathWatch(died[3])));
        EXPECT_EQ(recentRCPtr->GetParent(), fileRCPtr);
    }
    for (int level = 0; level < 4; ++level)
        EXPECT_TRUE(died[level]) << "level " << level;
}

TEST(MenuDescriptor, GetItemInfoClearsTheRecordFirst)
{
    RCPtr<LMenuDescriptor> menuRCPtr(new LMenuDescriptor);
    menuRCPtr->AddItem(0, QSW("Paste"), QSW("NID_EDIT_PASTE_REQ"), true, true);
    menuRCPtr->AddSeparator(1);
    menuRCPtr->AddItem(2, QSW("Cut"), QSW("NID_EDIT_CUT_REQ"), false, false);
    struct Case {
        const char* name;
        uint32_t index;
        Result result;
        bool enabled;
        bool checked;
        const char* text;
    };
    // Index 3 is the count itself, and 0xFFFFFFFF catches a bounds check that adds to the index
    // and wraps round to 0. Both failures expect false, false and an empty text.
    const Case cases[] = {
        {"enabled and checked", 0, QS_S_OK, true, true, "Paste"},
        {"separator", 1, QS_S_OK, true, false, ""},
        {"disabled", 2, QS_S_OK, false, false, "Cut"},
        {"past the end", 3, QS_E_INVALIDARG, false, false, ""},
        {"far past the end", 0xFFFFFFFFu, QS_E_INVALIDARG, false, false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The record starts with values that differ from a cleared one in all three fields, so a
        // call that fails without clearing, or that skips a field for the separator, is caught.
        MenuItemInfo info{true, true, WString(QSW("stale"))};
        EXPECT_EQ(menuRCPtr->GetItemInfo(c.index, info), c.result);
        EXPECT_EQ(info.enabled, c.enabled);
        EXPECT_EQ(info.checked, c.checked);
        EXPECT_EQ(Utf8(info.text), c.text);
    }
}

TEST(MenuDescriptor, ReleasingTheLastOutsideReferenceCutsTheTree)
{
    bool topDied = false;
    bool separatorDied = false;
    bool subDied = false;
    // Declared before the block so that these two references outlive the menu. One item sits
    // directly in the menu and the other inside the cascade, so the teardown has to unlink at both
    // depths.
    RCPtr<LMenuItemDescriptor> keptRCPtr;
    RCPtr<LMenuItemDescriptor> leafRCPtr;
    {
        RCPtr<LMenuDescriptor> menuRCPtr(new LMenuDescriptor);
        menuRCPtr->SetTag(RCPtr<DeathWatch>(new DeathWatch(topDied)));
        menuRCPtr->AddItem(0, QSW("Open"), QSW("NID_OPEN"), true, false);
        menuRCPtr->AddSeparator(1);
        menuRCPtr->GetItem(1)->SetTag(RCPtr<DeathWatch>(new DeathWatch(separatorDied)));
        RCPtr<LMenuItemDescriptor> subRCPtr(new LMenuItemDescriptor(QSW("Recent"), WString(), true, false, false));
        subRCPtr->SetTag(RCPtr<DeathWatch>(new DeathWatch(subDied)));
        subRCPtr->AddItem(0, QSW("First"), QSW("NID_FIRST"), true, false);
        menuRCPtr->InsertItem(2, subRCPtr);
        keptRCPtr = menuRCPtr->GetItem(0);
        leafRCPtr = subRCPtr->GetItem(0);
        // One outside holder and three item links.
        EXPECT_EQ(menuRCPtr->GetRefCount(), 4);
    }
    // Nothing outside held the menu, the separator or the cascade: all died despite
    // the back links; the items held here survive, unlinked.
    EXPECT_TRUE(topDied);
    EXPECT_TRUE(separatorDied);
    EXPECT_TRUE(subDied);
    EXPECT_TRUE(keptRCPtr->GetParent().IsNull());
    EXPECT_TRUE(leafRCPtr->GetParent().IsNull());
    // A count of 1 means that the parent's item array let go too, leaving just the reference held
    // here.
    EXPECT_EQ(keptRCPtr->GetRefCount(), 1);
    EXPECT_EQ(leafRCPtr->GetRefCount(), 1);
}

TEST(MenuDescriptor, DetachingSkipsItemsThatATeardownRemovedAlready)
{
    RCPtr<LMenuDescriptor> menuRCPtr(new LMenuDescriptor);
    menuRCPtr->AddItem(0, QSW("A"), QSW("NID_A"), true, false);
    menuRCPtr->AddItem(1, QSW("B"), QSW("NID_B"), true, false);
    menuRCPtr->AddItem(2, QSW("C"), QSW("NID_C"), true, false);
    // Releasing C, the first item detached, empties the menu from inside the loop.
    menuRCPtr->GetItem(2)->SetTag(RCPtr<DetachOnDeath>(new DetachOnDeath(*menuRCPtr)));
    // The outer call removes C at index 2, whose tag then calls DetachItems on the same menu and
    // takes out B and A. When control returns, indexes 1 and 0 no longer exist, so the loop has to
    // check the count again before it touches them.
    EXPECT_NO_THROW(menuRCPtr->DetachItems());
    EXPECT_EQ(menuRCPtr->GetItemCount(), 0u);
    // Three links were counted and two nested loops ran, yet each link has to be given back
    // exactly once: from 4 down to 1.
    EXPECT_EQ(menuRCPtr->GetRefCount(), 1);
}

TEST(MenuDescriptor, ReparentingMovesTheInternalReference)
{
    RCPtr<LMenuDescriptor> firstRCPtr(new LMenuDescriptor);
    RCPtr<LMenuDescriptor> secondRCPtr(new LMenuDescriptor);
    RCPtr<LMenuItemDescriptor> itemRCPtr(new LMenuItemDescriptor(QSW("A"), QSW("NID_A"), true, false, false));
    // SetParent sets the link and its counted reference without putting the item in the menu's
    // array, so the counts here show the link alone: one local holder plus one link makes 2.
    itemRCPtr->SetParent(firstRCPtr);
    EXPECT_EQ(firstRCPtr->GetRefCount(), 2);
    itemRCPtr->SetParent(secondRCPtr);
    EXPECT_EQ(firstRCPtr->GetRefCount(), 1);
    EXPECT_EQ(secondRCPtr->GetRefCount(), 2);
    // The new parent equals the old one, so dropping the old reference and taking the new one must
    // balance out at 2.
    itemRCPtr->SetParent(itemRCPtr->GetParent()); // the link given to itself
    EXPECT_EQ(secondRCPtr->GetRefCount(), 2);

    // DetachItems empties the menu and cuts its own link as well.
    RCPtr<LMenuItemDescriptor> holderRCPtr(new LMenuItemDescriptor(QSW("H"), WString(), true, false, false));
    secondRCPtr->InsertItem(0, holderRCPtr);
    // The item still points at the second menu, so inserting it into the holder has to move that
    // link. The second menu's count goes from 3 (local, item, holder) to 2 here, and to 1 when the
    // holder detaches.
    holderRCPtr->InsertItem(0, itemRCPtr);
    holderRCPtr->DetachItems();
    EXPECT_EQ(holderRCPtr->GetItemCount(), 0u);
    EXPECT_TRUE(holderRCPtr->GetParent().IsNull());
    EXPECT_TRUE(itemRCPtr->GetParent().IsNull());
    // The holder still sits in the second menu's array, now unlinked from it.
    EXPECT_EQ(holderRCPtr->GetRefCount(), 2);
    EXPECT_EQ(secondRCPtr->GetRefCount(), 1);
}

TEST(MenuDescriptor, CloneCopiesEveryItemIntoLinksOfItsOwn)
{
    RCPtr<LMenuDescriptor> menuRCPtr(new LMenuDescriptor);
    menuRCPtr->AddItem(0, QSW("Open"), QSW("NID_OPEN"), false, true);
    RCPtr<LMenuItemDescriptor> subRCPtr(new LMenuItemDescriptor(QSW("Recent"), WString(), true, false, false));
    subRCPtr->AddItem(0, QSW("First"), QSW("NID_FIRST"), false, true);
    subRCPtr->AddSeparator(1);
    subRCPtr->GetItem(0)->SetExtraText(QSW("first file"));
    subRCPtr->GetItem(0)->SetHotKeyText(QSW("Ctrl+1"));
    menuRCPtr->InsertItem(1, subRCPtr);
    menuRCPtr->GetItem(0)->SetExtraText(QSW("O"));
    menuRCPtr->GetItem(0)->SetHotKeyText(QSW("Ctrl+O"));
    RCPtr<LMenuDescriptor> outerRCPtr(new LMenuDescriptor);
    // Gives the original a holder, so that the null parent of the copy below means something: a
    // clone that copied the link would show the outer menu here.
    menuRCPtr->SetParent(outerRCPtr);

    RCPtr<LMenuDescriptor> copyRCPtr = menuRCPtr->Clone();
    EXPECT_TRUE(copyRCPtr->GetParent().IsNull());
    // Describe checks that every link of the copy points into the copy.
    EXPECT_EQ(Describe(*copyRCPtr), "Open[NID_OPEN|O], Recent{First[NID_FIRST|first file], -}");
    // Covers what Describe leaves out: the enabled and checked flags and the hot-key texts, which
    // were set to values unlike the defaults at both levels.
    ExpectSameTree(*menuRCPtr, *copyRCPtr);

    // An item's copy is a cascade of its own, without the original's holder.
    RCPtr<LMenuItemDescriptor> subCopyRCPtr = subRCPtr->Clone();
    EXPECT_TRUE(subCopyRCPtr->GetParent().IsNull());
    EXPECT_EQ(Describe(*subCopyRCPtr), "First[NID_FIRST|first file], -");
    EXPECT_EQ(Utf8(subCopyRCPtr->GetText()), "Recent");
    // Cloning must leave the original as it was, including its parent links, which Describe checks
    // again.
    EXPECT_EQ(Describe(*menuRCPtr), "Open[NID_OPEN|O], Recent{First[NID_FIRST|first file], -}");
}

TEST(MenuDescriptor, CreateFromPathsTakesEntriesThatFitTheirMenu)
{
    struct Case {
        const char* name;
        LMenuDescriptor::PathEntries entries;
        const char* tree;
    };
    // A key reads as number and item name, with the menu's name in front for a sub-menu, and a
    // trailing dot refers to the menu of that name. An entry is taken when its number equals the
    // count of entries already taken for that menu. So with M.0, M.1, M.10, M.2 the 10 meets a
    // count of 2 and is dropped, and then 2 fits. In Edit.Copy the number field is "Copy", which
    // reads as 0; Edit.Paste reads as 0 too, meets a count of 1 and is dropped.
    const Case cases[] = {
        {"separator, extra text and a cascade",
         Entries({{"0.NID_A", "Open|O"}, {"1.-", ""}, {"2.Recent.", "Recent"}, {"Recent.0.NID_B", "First"},
                  {"Recent.1.NID_C", "Second"}}),
         "Open[NID_A|O], -, Recent{First[NID_B], Second[NID_C]}"},
        {"numbers in order", Entries({{"0.NID_A", "A"}, {"1.NID_B", "B"}}), "A[NID_A], B[NID_B]"},
        {"a gap drops the entry", Entries({{"0.NID_A", "A"}, {"2.NID_B", "B"}}), "A[NID_A]"},
        {"a dropped entry does not stop later ones", Entries({{"0.NID_A", "A"}, {"2.NID_B", "B"}, {"1.NID_C", "C"}}),
         "A[NID_A], C[NID_C]"},
        {"no dot, a leading dot, a lone trailing dot",
         Entries({{"NID_A", "A"}, {".NID_B", "B"}, {"0.", "C"}, {"", "D"}, {"0.NID_E", "E"}}), "E[NID_E]"},
        {"a sub-menu list without its top entry", Entries({{"Edit.Copy", "Copy"}, {"Edit.Paste", "Paste"}}), ""},
        {"the item name of Menu.Name is empty and its number 0",
         Entries({{"0.Edit.", "Edit"}, {"Edit.Copy", "Copy"}, {"Edit.Paste", "Paste"}}), "Edit{Copy{}}"},
        {"text order puts 10 before 2",
         Entries({{"0.M.", "M"}, {"M.0.a", "a"}, {"M.1.b", "b"}, {"M.10.k", "k"}, {"M.2.c", "c"}}),
         "M{a[a], b[b], c[c]}"},
        {"equal widths keep the order",
         Entries({{"0.M.", "M"}, {"M.00.a", "a"}, {"M.01.b", "b"}, {"M.02.c", "c"}}), "M{a[a], b[b], c[c]}"},
        {"a reference to a menu without list", Entries({{"0.Missing.", "Gone"}, {"1.NID_A", "A"}}), "A[NID_A]"},
        {"an empty item field refers to no menu", Entries({{"0..Sub.", "S"}, {"Sub.0.x", "x"}}), ""},
        {"label with two bars", Entries({{"0.NID_S", "Save|Ctrl+S|more"}}), "Save[NID_S|Ctrl+S|more]"},
        {"a separator ignores its label", Entries({{"0.-", "Ignored|too"}}), "-"},
        {"fields past the item name are dropped", Entries({{"0.NID_A.tail", "A"}}), "A[NID_A]"},
        {"a cascade keeps the extra text", Entries({{"0.Sub.", "Sub|S"}, {"Sub.0.x", "x"}}), "Sub{x[x]}"},
        {"nothing taken", Entries({}), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RCPtr<LMenuDescriptor> menuRCPtr = FromPaths(c.entries);
        ASSERT_TRUE(menuRCPtr);
        EXPECT_TRUE(menuRCPtr->GetParent().IsNull());
        // Describe also checks the parent links of the built tree. A dropped reference still uses
        // up its number: after 0.Missing. the entry 1.NID_A fits, although it becomes the first
        // item.
        EXPECT_EQ(Describe(*menuRCPtr), c.tree);
    }
}

TEST(MenuDescriptor, CreateFromPathsSplitsLabelsAtTheFirstBar)
{
    RCPtr<LMenuDescriptor> menuRCPtr =
        FromPaths(Entries({{"0.NID_SAVE", "Save|Ctrl+S"}, {"1.Sub.", "Sub|S"}, {"2.NID_P", "Plain"}, {"Sub.0.x", ""}}));
    ASSERT_EQ(menuRCPtr->GetItemCount(), 3u);
    const char* const texts[][2] = {{"Save", "Ctrl+S"}, {"Sub", "S"}, {"Plain", ""}};
    for (uint32_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(Utf8(menuRCPtr->GetItem(i)->GetText()), texts[i][0]);
        EXPECT_EQ(Utf8(menuRCPtr->GetItem(i)->GetExtraText()), texts[i][1]);
        // The part after the bar goes to the extra text even when it looks like a shortcut; the
        // hot-key text stays empty.
        EXPECT_TRUE(menuRCPtr->GetItem(i)->GetHotKeyText().IsEmpty());
    }
    // The name in a sub-menu reference just finds the list and does not become a command id, so
    // the item counts as a cascade.
    EXPECT_TRUE(menuRCPtr->GetItem(1)->GetCommandId().IsEmpty());
}

TEST(MenuDescriptor, SubMenuReferencesBackUpThePathAreSkipped)
{
    struct Case {
        const char* name;
        LMenuDescriptor::PathEntries entries;
        const char* tree;
    };
    // A reference is skipped when its menu is already being built further up the path, not merely
    // because it was used before, so S is built twice. In the second row B.0.A. is skipped, yet
    // B.1.NID_X is kept, since numbers are checked against the entries of the list and not against
    // the items built. In the third row both entries of C lead back up, and C stays as an empty
    // cascade.
    const Case cases[] = {
        {"a menu naming itself", Entries({{"0.M.", "M"}, {"M.0.NID_A", "A"}, {"M.1.M.", "again"}}), "M{A[NID_A]}"},
        {"two menus naming each other",
         Entries({{"0.A.", "A"}, {"A.0.B.", "B"}, {"B.0.A.", "back"}, {"B.1.NID_X", "X"}}), "A{B{X[NID_X]}}"},
        {"a cycle entered lower down",
         Entries({{"0.A.", "A"}, {"A.0.B.", "B"}, {"B.0.C.", "C"}, {"C.0.B.", "back"}, {"C.1.A.", "top"}}),
         "A{B{C{}}}"},
        {"one menu in two places is no cycle",
         Entries({{"0.S.", "S1"}, {"1.T.", "T"}, {"S.0.NID_X", "X"}, {"T.0.S.", "S2"}}),
         "S1{X[NID_X]}, T{S2{X[NID_X]}}"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RCPtr<LMenuDescriptor> menuRCPtr = FromPaths(c.entries);
        ASSERT_TRUE(menuRCPtr);
        EXPECT_EQ(Describe(*menuRCPtr), c.tree);
    }

    // Building a named list directly: the first repeat of the list itself ends it.
    LMenuDescriptor::NamedLists lists;
    // The keys in a named list carry no menu name and no number any more, just the item name or a
    // reference with its trailing dot.
    lists[WString(QSW("M"))] = Entries({{"NID_A", "A"}, {"M.", "again"}});
    RCPtr<LMenuDescriptor> menuRCPtr;
    // The outer call receives a list without its name, so the first "M." is not seen as a repeat
    // and opens one level. Inside it M is on the path, and the second "M." is skipped. The null
    // pointer passed in makes the call create the menu.
    ASSERT_EQ(LMenuDescriptor::BuildFromEntries(lists[WString(QSW("M"))], lists, menuRCPtr), QS_S_OK);
    EXPECT_EQ(Describe(*menuRCPtr), "A[NID_A], again{A[NID_A]}");
}

TEST(MenuDescriptor, ATreeThatWouldOutgrowTheItemLimitIsRefused)
{
    // Menu Lk names Lk+1 twice, so the tree doubles at every level: twelve levels give
    // 6143 items, twenty about three million.
    auto doubling = [](int levels) {
        std::vector<std::pair<std::string, std::string>> pairs = {{"0.L0.", "top"}};
        // The last level gets no references, just one leaf. With 12 levels the sum is 1 top item,
        // 2 + 4 + ... + 2048 = 4094 references from L0 to L10, and 2048 leaves: 6143 in all. The
        // input itself stays tiny, at 24 entries, so the limit has to apply to the tree and not to
        // the list.
        for (int level = 0; level + 1 < levels; ++level) {
            const std::string menu = "L" + std::to_string(level);
            const std::string next = "L" + std::to_string(level + 1) + ".";
            pairs.push_back({menu + ".0." + next, "a"});
            pairs.push_back({menu + ".1." + next, "b"});
        }
        pairs.push_back({"L" + std::to_string(levels - 1) + ".0.NID_LEAF", "leaf"});
        return pairs;
    };
    struct Case {
        const char* name;
        int levels;
        bool builds;
    };
    const Case cases[] = {{"4096 leaves and their menus", 12, true}, {"a million items", 20, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LMenuDescriptor::PathEntries entries;
        for (const auto& [key, label] : doubling(c.levels))
            entries.Add(LMenuDescriptor::PathEntry(WString(key.c_str()), WString(label.c_str())));
        RCPtr<LMenuDescriptor> menuRCPtr = FromPaths(entries);
        // FromPaths starts from a non-null menu, so null here means that the refusal discarded the
        // tree instead of handing back a part of it.
        EXPECT_EQ(static_cast<bool>(menuRCPtr), c.builds);
    }
}

TEST(MenuDescriptor, BuildFromEntriesRefillsAMenuAndKeepsItsHolder)
{
    RCPtr<LMenuDescriptor> outerRCPtr(new LMenuDescriptor);
    RCPtr<LMenuItemDescriptor> itemRCPtr(new LMenuItemDescriptor(QSW("Go to"), WString(), true, false, false));
    outerRCPtr->InsertItem(0, itemRCPtr);
    itemRCPtr->AddItem(0, QSW("Old"), QSW("NID_OLD"), true, false);
    // Keeps the old item alive past the refill, so that its cut parent link can be read
    // afterwards.
    RCPtr<LMenuItemDescriptor> oldRCPtr = itemRCPtr->GetItem(0);

    // BuildFromEntries takes the pointer by reference as the base type, hence a second variable.
    // Being non-null, it asks for this menu to be refilled, not for a new one.
    RCPtr<LMenuDescriptor> menuRCPtr = itemRCPtr;
    ASSERT_EQ(LMenuDescriptor::BuildFromEntries(Entries({{"NID_NEW", "New"}}), {}, menuRCPtr), QS_S_OK);
    EXPECT_EQ(menuRCPtr.Get(), static_cast<LMenuDescriptor*>(itemRCPtr.Get()));
    // DetachItems on its own would also cut the menu's link to its holder. Describing the outer
    // menu checks that link, so it shows that the refill replaced the items and left the holder in
    // place.
    EXPECT_EQ(Describe(*outerRCPtr), "Go to{New[NID_NEW]}");
    EXPECT_TRUE(oldRCPtr->GetParent().IsNull());
}

} // namespace MenuDescriptorTests
} // namespace QS
