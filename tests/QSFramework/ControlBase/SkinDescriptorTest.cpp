// Control skins: construction and the reader's form, copies that share their children
// until a write and copy their look entries, the replacement of look overrides, the
// setters, the child queries and the editor's listings over the process-wide lists, and
// the list of live control skins in the order they were made.
#include "QSFramework/ControlBase/SkinDescriptor.h"

#include <gtest/gtest.h>

#include <vector>

#include "tests/QSFramework/ControlBase/LookTesting.h"
#include "tests/QSFramework/ControlBase/SkinModelFixture.h"

namespace QS {
namespace SkinDescriptorTests {

using namespace SkinModelTesting;
using SkinDescriptorTest = SkinModelTest;

// Checks both ways to make a control skin: the constructor, which takes a finished control
// identifier, and CreateSkinDescriptor, which builds the identifier from its last three strings.
// The values read back first are the defaults that later tests must move away from to prove that
// something was carried over.
TEST_F(SkinDescriptorTest, ConstructionAndTheReadersForm)
{
    RCPtr<LControlIdentifier> identifierRCPtr = LControlIdentifier::Get(WString(), QSW("Main"), QSW("Panel"));
    RCPtr<LSkinDescriptor> skinRCPtr(new LSkinDescriptor(QSW("Main"), QSW("Framework.Dialog"), identifierRCPtr));
    // The key reads class first, then skin name, the reverse of the constructor's arguments:
    // "Main", "Framework.Dialog" becomes "Framework.Dialog:Main".
    EXPECT_EQ(Utf8(skinRCPtr->GetSkinIdentifier()->ToString()), "Framework.Dialog:Main");
    EXPECT_EQ(skinRCPtr->GetControlIdentifier(), identifierRCPtr);
    EXPECT_TRUE(skinRCPtr->GetLooks().IsNull());
    EXPECT_EQ(skinRCPtr->GetChildren().GetCount(), 0u);
    EXPECT_EQ(skinRCPtr->GetIntegerSlot(), 0);
    EXPECT_FALSE(skinRCPtr->IsStoredSeparately());
    EXPECT_EQ(skinRCPtr->GetStringList().GetCount(), 0u);
    // An absolute count: the constructor has put this one skin on the process-wide list, and the
    // check holds only if no skin from an earlier test is still alive.
    EXPECT_EQ(LSkinDescriptor::GetRegisteredCount(), 1u);

    // A blank middle part leaves the skin without a control identifier although the other two
    // parts are given, and no error is reported. The keyed skin below, with all three parts, gets
    // "Framework.Dialog:Main:ok".
    RCPtr<LSkinDescriptor> anonymousRCPtr =
        CreateSkinDescriptor(QSW("Dark"), QSW("Framework.Button"), QSW("x"), WString(), QSW("y"));
    EXPECT_TRUE(anonymousRCPtr->GetControlIdentifier().IsNull());
    RCPtr<LSkinDescriptor> keyedRCPtr =
        CreateSkinDescriptor(QSW("Dark"), QSW("Framework.Button"), QSW("Framework.Dialog"), QSW("Main"), QSW("ok"));
    EXPECT_EQ(Utf8(keyedRCPtr->GetControlIdentifier()->ToString()), "Framework.Dialog:Main:ok");
    // Equal class and skin name lead to one shared identifier object, whatever the control's key
    // is. FindByKey relies on this sharing, since it is handed a bare identifier pointer.
    EXPECT_EQ(keyedRCPtr->GetSkinIdentifier(), anonymousRCPtr->GetSkinIdentifier());

    // The setter refuses null and leaves the old identifier in place, while the constructor does
    // accept null for it, as the next test shows.
    EXPECT_EQ(skinRCPtr->SetControlIdentifier(nullptr), QS_E_INVALIDARG);
    EXPECT_EQ(skinRCPtr->GetControlIdentifier(), identifierRCPtr);
}

// Children and looks are separated from the source at different times: the child list at the first
// MutableChildren call, the look list already inside CopyAs.
TEST_F(SkinDescriptorTest, CopyAsSharesChildrenUntilAWriteAndCopiesTheLookList)
{
    RCPtr<LSkinDescriptor> skinRCPtr(new LSkinDescriptor(QSW("Main"), QSW("Framework.Dialog"), nullptr));
    // One empty entry is enough here: only the list object and its count are compared, so no look
    // base has to be built.
    skinRCPtr->SetLooks(MakeLookList({RCPtr<LLookDescriptor>()}));
    RCPtr<LControlDescriptor> childRCPtr = MakeDescriptor(QSW("Framework.Button"), QSW("ok"), QSW("Framework.Dialog"), QSW("Main"));
    skinRCPtr->MutableChildren().Add(childRCPtr);

    struct Case {
        const WChar* skinName;
        const char* expectedKey;
    };
    // The first row keeps the source's key, the second changes only the part after the colon. Both
    // copy the same source, so the second also depends on the first having left the source's child
    // and look in place.
    const Case cases[] = {{QSW(""), "Framework.Dialog:Main"}, {QSW("Dark"), "Framework.Dialog:Dark"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expectedKey);
        RCPtr<LSkinDescriptor> copyRCPtr = skinRCPtr->CopyAs(c.skinName, false);
        EXPECT_EQ(Utf8(copyRCPtr->GetSkinIdentifier()->ToString()), c.expectedKey);
        // Compares the list objects, not their contents: right after the copy both skins hold the
        // very same child list.
        EXPECT_EQ(copyRCPtr->GetChildrenList(), skinRCPtr->GetChildrenList());
        ASSERT_FALSE(copyRCPtr->GetLooks().IsNull());
        EXPECT_FALSE(copyRCPtr->GetLooks() == skinRCPtr->GetLooks());
        EXPECT_EQ(copyRCPtr->GetLookCount(), 1u);

        // MutableChildren has to detach the copy from the shared list before handing it out. If it
        // did not, RemoveAll would empty the source too and its count below would be 0, not 1.
        copyRCPtr->MutableChildren().RemoveAll();
        EXPECT_EQ(copyRCPtr->GetChildren().GetCount(), 0u);
        EXPECT_EQ(skinRCPtr->GetChildren().GetCount(), 1u);
        // GetLooks gives the list itself with no detaching step, so this removal spares the source
        // only because CopyAs made a new list.
        copyRCPtr->GetLooks()->RemoveAll();
        EXPECT_EQ(skinRCPtr->GetLookCount(), 1u);
    }
}

TEST_F(SkinDescriptorTest, CopyAsMakesNewLookEntries)
{
    RCPtr<LLookDescriptorBase> baseRCPtr = MakeLookBase(QSW("Button"), 0.25f);
    RCPtr<LVisualPartDescriptor> partRCPtr = MakePart(QSW("O"), 0.75f);
    RCPtr<LDockedPart> clientRCPtr = MakeClientPart(partRCPtr);
    RCPtr<LLookTextDescriptor> textRCPtr = MakeText(partRCPtr);
    RCPtr<LSkinDescriptor> skinRCPtr(new LSkinDescriptor(QSW("Main"), QSW("Framework.Dialog"), nullptr));
    // Entry 0 carries all three overrides, entry 1 is empty and entry 2 has a base only. An empty
    // non-client list still counts as an override, which differs from null, meaning none.
    skinRCPtr->SetLooks(MakeLookList({MakeEntry(baseRCPtr, clientRCPtr, LNonClientList::EmptyList(), textRCPtr),
                                      RCPtr<LLookDescriptor>(), MakeEntry(baseRCPtr)}));
    // This reference stays good to the end of the test because nothing sets new looks on the
    // source; every change below is made to a copy.
    const LookDescriptorList& looks = *skinRCPtr->GetLooks();

    for (bool baseOnly : {false, true}) {
        SCOPED_TRACE(baseOnly ? "base only" : "with overrides");
        RCPtr<LSkinDescriptor> copyRCPtr = skinRCPtr->CopyAs(WString(), baseOnly);
        ASSERT_EQ(copyRCPtr->GetLookCount(), 3u);
        const LookDescriptorList& copies = *copyRCPtr->GetLooks();
        for (uint32_t index : {0u, 2u}) {
            SCOPED_TRACE(index);
            ASSERT_TRUE(copies[index]);
            // The entry object is new but its base is the same object, so overrides can differ
            // between the skins while the base look stays shared.
            EXPECT_NE(copies[index].Get(), looks[index].Get());
            EXPECT_EQ(copies[index]->GetBase(), baseRCPtr);
        }
        // An empty entry stays empty.
        EXPECT_FALSE(copies[1]);
        // With baseOnly the copy drops all three overrides of entry 0 and keeps its base;
        // otherwise it holds the same override objects as the source.
        EXPECT_EQ(copies[0]->GetClientPartOverride(), baseOnly ? nullptr : clientRCPtr);
        EXPECT_EQ(copies[0]->GetNonClientListOverride(), baseOnly ? nullptr : LNonClientList::EmptyList());
        EXPECT_EQ(copies[0]->GetTextOverride(), baseOnly ? nullptr : textRCPtr);
        // An override set on the copy stays there.
        copies[2]->SetOverrides(clientRCPtr, nullptr, nullptr);
        // Entry 2 began without overrides, so a client part showing up here would mean that the
        // copy and the source share the entry.
        EXPECT_FALSE(looks[2]->GetClientPartOverride());
    }

    // While the skin reader builds a look, the copy's entries are all empty.
    LLookDescriptor::SetLookUnderConstruction(looks[2]);
    RCPtr<LSkinDescriptor> duringReadRCPtr = skinRCPtr->CopyAs(WString(), false);
    LLookDescriptor::SetLookUnderConstruction(nullptr);
    // The list keeps its length of 3, so positions still match the source even though no entry is
    // filled.
    ASSERT_EQ(duringReadRCPtr->GetLookCount(), 3u);
    for (uint32_t index = 0; index < 3; ++index)
        EXPECT_FALSE((*duringReadRCPtr->GetLooks())[index]) << index;
}

// Everything a control skin carries survives a copy, under its own name or another: a copy
// that lost the stored-separately flag or the suffixes would be saved into the application
// document or under another key, and one that lost a look's anonymous name would draw
// something else.
TEST_F(SkinDescriptorTest, CopyAsKeepsEveryFlagAndName)
{
    RCPtr<LLookDescriptorBase> namedRCPtr = MakeLookBase(QSW("Button"), 0.25f);
    // Creating a base without giving a name makes it anonymous: it receives a generated name that
    // starts with an asterisk.
    RCPtr<LLookDescriptorBase> anonymousRCPtr =
        LLookDescriptorBase::Create(MakeClientPart(MakePart(QSW("Plain"), 0.5f)), nullptr, nullptr);
    ASSERT_TRUE(anonymousRCPtr);
    // The generated name is read at run time and compared later, as the test cannot spell it out
    // beforehand.
    const WString anonymousName = anonymousRCPtr->GetName();
    ASSERT_TRUE(anonymousName.StartsWith(WString(QSW("*"))));

    RCPtr<LSkinDescriptor> skinRCPtr(new LSkinDescriptor(QSW("Main"), QSW("Framework.Dialog"), nullptr));
    RCPtr<LookDescriptorList> looksRCPtr = MakeLookList({MakeEntry(namedRCPtr), MakeEntry(anonymousRCPtr)});
    looksRCPtr->SetName(QSW("DialogLooks"));
    skinRCPtr->SetLooks(looksRCPtr);
    // The flag, the slot and the string list are all set away from their defaults of false, 0 and
    // empty, so a copy that forgot one of them would show it.
    skinRCPtr->SetStoredSeparately(true);
    skinRCPtr->SetIntegerSlot(7);
    skinRCPtr->GetStringList().Add(WString(QSW("Wide")));
    skinRCPtr->GetStringList().Add(WString(QSW("Dark")));

    struct Case {
        const char* name;
        const WChar* skinName;
        bool baseOnly;
    };
    const Case cases[] = {
        {"the same skin name", QSW(""), false},
        {"another skin name", QSW("Blue"), false},
        {"bases only", QSW(""), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const RCPtr<LSkinDescriptor> copyRCPtr = skinRCPtr->CopyAs(c.skinName, c.baseOnly);
        EXPECT_TRUE(copyRCPtr->IsStoredSeparately());
        EXPECT_EQ(copyRCPtr->GetIntegerSlot(), 7);
        ASSERT_EQ(copyRCPtr->GetStringList().GetCount(), 2u);
        EXPECT_EQ(Utf8(copyRCPtr->GetStringList()[0]), "Wide");
        EXPECT_EQ(Utf8(copyRCPtr->GetStringList()[1]), "Dark");
        ASSERT_TRUE(copyRCPtr->GetLooks());
        EXPECT_EQ(Utf8(copyRCPtr->GetLooks()->GetName()), "DialogLooks");
        ASSERT_EQ(copyRCPtr->GetLookCount(), 2u);
        const LookDescriptorList& copies = *copyRCPtr->GetLooks();
        // Holds for the bases-only row as well: that mode strips overrides but still makes an
        // entry for each one the source has.
        ASSERT_TRUE(copies[0] && copies[1]);
        EXPECT_EQ(Utf8(copies[0]->GetBase()->GetName()), "Button");
        EXPECT_EQ(Utf8(copies[1]->GetBase()->GetName()), Utf8(anonymousName));
        // The copy's suffixes are its own.
        copyRCPtr->GetStringList().RemoveAll();
        EXPECT_EQ(skinRCPtr->GetStringList().GetCount(), 2u);
    }

    // A skin stored with the application stays there when copied.
    skinRCPtr->SetStoredSeparately(false);
    EXPECT_FALSE(skinRCPtr->CopyAs(WString(), false)->IsStoredSeparately());
}

// ReplaceLook pairs entries by position and takes over only the overrides; the skin's list keeps
// its own entries and its own length.
TEST_F(SkinDescriptorTest, ReplaceLookSetsTheOverridesOfEveryEntry)
{
    RCPtr<LLookDescriptorBase> baseRCPtr = MakeLookBase(QSW("Button"), 0.25f);
    RCPtr<LVisualPartDescriptor> partRCPtr = MakePart(QSW("O"), 0.75f);
    RCPtr<LDockedPart> clientRCPtr = MakeClientPart(partRCPtr);
    RCPtr<LNonClientList> frameRCPtr = MakeFrame(QSW("Frame"), partRCPtr);
    RCPtr<LLookTextDescriptor> textRCPtr = MakeText(partRCPtr);
    RCPtr<LSkinDescriptor> skinRCPtr(new LSkinDescriptor(QSW("Main"), QSW("Framework.Dialog"), nullptr));
    // The first three entries start bare and the last starts with all three overrides, so the test
    // sees overrides being added as well as taken away.
    skinRCPtr->SetLooks(MakeLookList({MakeEntry(baseRCPtr), MakeEntry(baseRCPtr), MakeEntry(baseRCPtr),
                                      MakeEntry(baseRCPtr, clientRCPtr, frameRCPtr, textRCPtr)}));

    // Null is refused before anything is touched: the fourth entry still has its client part.
    // Without that check, null could be taken for a list with no counterparts and clear every
    // override.
    EXPECT_EQ(skinRCPtr->ReplaceLook(nullptr), QS_E_INVALIDARG);
    EXPECT_EQ(skinRCPtr->GetLooks()->GetAt(3)->GetClientPartOverride(), clientRCPtr);

    // Three given entries for four: each of the first three takes its counterpart's
    // overrides, the fourth, which has no counterpart, loses its own.
    RCPtr<LookDescriptorList> givenRCPtr =
        MakeLookList({MakeEntry(baseRCPtr, clientRCPtr, nullptr, nullptr), MakeEntry(baseRCPtr, nullptr, frameRCPtr, nullptr),
                      MakeEntry(baseRCPtr, nullptr, nullptr, textRCPtr)});
    EXPECT_EQ(skinRCPtr->ReplaceLook(givenRCPtr), QS_S_OK);
    // Fetched after the call, so the checks look at the list the skin holds now.
    const LookDescriptorList& looks = *skinRCPtr->GetLooks();
    for (uint32_t index = 0; index < 4; ++index) {
        SCOPED_TRACE(index);
        // For index 3 a fresh bare entry stands in as the expectation, so all three overrides must
        // be null. For index 1, the given entry asks for no client part, the frame and no text.
        const RCPtr<LLookDescriptor> expected = index < 3 ? (*givenRCPtr)[index] : MakeEntry(baseRCPtr);
        // The given entries must not be adopted as they are, or a later change to the caller's
        // list would reach into the skin.
        EXPECT_NE(looks[index].Get(), expected.Get());
        EXPECT_EQ(looks[index]->GetClientPartOverride(), expected->GetClientPartOverride());
        EXPECT_EQ(looks[index]->GetNonClientListOverride(), expected->GetNonClientListOverride());
        EXPECT_EQ(looks[index]->GetTextOverride(), expected->GetTextOverride());
    }
}

TEST_F(SkinDescriptorTest, SetChildrenReplacesTheContentInOrder)
{
    RCPtr<LSkinDescriptor> skinRCPtr(new LSkinDescriptor(QSW("Main"), QSW("Framework.Dialog"), nullptr));
    RCPtrArray<LControlDescriptor> children;
    children.Add(MakeDescriptor(QSW("Framework.Button"), QSW("b"), QSW("Framework.Dialog"), QSW("Main")));
    children.Add(MakeDescriptor(QSW("Framework.Button"), QSW("a"), QSW("Framework.Dialog"), QSW("Main")));
    // This child is there beforehand to show that SetChildren replaces: appending would give a
    // count of 3. The names "b" and "a" are out of alphabetical order, so sorting would show as
    // well.
    skinRCPtr->MutableChildren().Add(MakeDescriptor(QSW("Framework.Button"), QSW("old"), QSW("Framework.Dialog"), QSW("Main")));
    EXPECT_EQ(skinRCPtr->SetChildren(children), QS_S_OK);
    ASSERT_EQ(skinRCPtr->GetChildren().GetCount(), 2u);
    EXPECT_EQ(skinRCPtr->GetChildren()[0], children[0]);
    EXPECT_EQ(skinRCPtr->GetChildren()[1], children[1]);
    // Its own list given back: the content stays.
    EXPECT_EQ(skinRCPtr->SetChildren(skinRCPtr->GetChildren()), QS_S_OK);
    EXPECT_EQ(skinRCPtr->GetChildren().GetCount(), 2u);
}

TEST_F(SkinDescriptorTest, FindChildAnswersTheLastOfEqualNames)
{
    RCPtr<LSkinDescriptor> skinRCPtr(new LSkinDescriptor(QSW("Main"), QSW("Framework.Dialog"), nullptr));
    for (const WChar* name : {QSW("ok"), QSW("cancel"), QSW("ok")})
        skinRCPtr->MutableChildren().Add(MakeDescriptor(QSW("Framework.Button"), name, QSW("Framework.Dialog"), QSW("Main")));
    skinRCPtr->MutableChildren().Add(MakeDescriptor(QSW("Framework.Button"), QSW("unnamed"), QSW(""), QSW("")));
    // The children sit at 0 "ok", 1 "cancel" and 2 "ok", so the answer 2 is the later duplicate,
    // not the first match.
    EXPECT_EQ(skinRCPtr->FindChild(QSW("ok")), 2);
    EXPECT_EQ(skinRCPtr->FindChild(QSW("cancel")), 1);
    // Names are compared with case, and -1 means that no child matched.
    EXPECT_EQ(skinRCPtr->FindChild(QSW("OK")), -1);
    EXPECT_EQ(skinRCPtr->FindChild(QSW("")), -1);
}

TEST_F(SkinDescriptorTest, ChildBounds)
{
    struct Orders {
        int32_t lOrder;
        int32_t tabStop;
        int32_t zOrder;
    };
    struct Case {
        const char* label;
        std::vector<Orders> children;
        Orders expected;
    };
    // Each field's maximum is taken on its own: in the second row 3 and 7 come from the second
    // child, 9 from the third. In the last row lOrder and zOrder stay negative at -2 and -5, so
    // their maxima cannot start from 0, while the tab stop's maximum of -1 is raised to 0.
    const Case cases[] = {
        {"no children", {}, {0, 0, 0}},
        {"largest of each", {{1, 4, 2}, {3, 2, 7}, {2, 9, 1}}, {3, 9, 7}},
        {"negative tab stops give 0", {{-2, -1, -5}, {-3, -4, -6}}, {-2, 0, -5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        RCPtr<LSkinDescriptor> skinRCPtr(new LSkinDescriptor(QSW("Main"), QSW("Framework.Dialog"), nullptr));
        for (const Orders& orders : c.children) {
            RCPtr<LControlDescriptor> childRCPtr(new LControlDescriptor(QSW("Framework.Button"), QSW("c"), WString(), WString()));
            childRCPtr->SetLayout(MakeLayout(orders.lOrder, orders.tabStop, orders.zOrder));
            skinRCPtr->MutableChildren().Add(childRCPtr);
        }
        // The start value lies below every order in the table, so an output that was never written
        // is noticed, also for the skin without children, where all three must become 0.
        Orders found{-100, -100, -100};
        EXPECT_EQ(skinRCPtr->GetChildBounds(found.lOrder, found.tabStop, found.zOrder), QS_S_OK);
        EXPECT_EQ(found.lOrder, c.expected.lOrder);
        EXPECT_EQ(found.tabStop, c.expected.tabStop);
        EXPECT_EQ(found.zOrder, c.expected.zOrder);
    }
}

TEST_F(SkinDescriptorTest, EditorListings)
{
    // The vector holds the descriptors for the whole test; the listing reads the process-wide
    // list, which needs them alive.
    std::vector<RCPtr<LControlDescriptor>> descriptors;
    for (const WChar* className : {QSW("b"), QSW("a"), QSW("b"), QSW("")})
        descriptors.push_back(RCPtr<LControlDescriptor>(new LControlDescriptor(className, QSW("x"), WString(), QSW("Main"))));
    Array<WString> names;
    // The leftover entry proves that the listing clears the array before filling it.
    names.Add(QSW("stale"));
    LSkinDescriptor::GetAllNames(names);
    // Class names come out sorted, once each and without the blank one: b, a, b and a blank give
    // a, b.
    EXPECT_EQ(Texts(names), (std::vector<std::string>{"a", "b"}));

    std::vector<RCPtr<LSkinDescriptor>> skins;
    for (const WChar* skinName : {QSW("Main"), QSW("Dark"), QSW("Main"), QSW("")})
        skins.push_back(RCPtr<LSkinDescriptor>(new LSkinDescriptor(skinName, QSW("Framework.Button"), nullptr)));
    // A skin of another class, whose name must not turn up in the Button listing below.
    skins.push_back(RCPtr<LSkinDescriptor>(new LSkinDescriptor(QSW("Other"), QSW("Framework.Slider"), nullptr)));
    LSkinDescriptor::GetNamesForClass(QSW("Framework.Button"), names);
    EXPECT_EQ(Texts(names), (std::vector<std::string>{"Dark", "Main"}));

    RCPtr<LSkinIdentifier> darkRCPtr = LSkinIdentifier::Get(QSW("Framework.Button"), QSW("Dark"));
    EXPECT_EQ(LSkinDescriptor::FindByKey(darkRCPtr.Get()), skins[1]);
    // skins[0] and skins[2] have the same key; the one made earlier is answered.
    EXPECT_EQ(LSkinDescriptor::FindByKey(skins[0]->GetSkinIdentifier().Get()), skins[0]);
    // Asking for an identifier does not create a skin, so the lookup finds none. The temporary
    // identifier lives until the end of the full expression, long enough for the bare pointer
    // passed in.
    EXPECT_TRUE(LSkinDescriptor::FindByKey(LSkinIdentifier::Get(QSW("None"), QSW("Main")).Get()).IsNull());
}

TEST_F(SkinDescriptorTest, TheRegistryListsLiveSkinsInConstructionOrder)
{
    RCPtr<LSkinDescriptor> firstRCPtr(new LSkinDescriptor(QSW("Main"), QSW("Framework.Button"), nullptr));
    RCPtr<LSkinDescriptor> secondRCPtr = CreateSkinDescriptor(QSW("Main"), QSW("Framework.Button"), WString(), WString(), WString());
    RCPtr<LSkinDescriptor> darkRCPtr = CreateSkinDescriptor(QSW("Dark"), QSW("Framework.Button"), WString(), WString(), WString());
    // A bare pointer that does not keep the identifier alive. It may still be used after the first
    // skin is gone because the second skin holds the same identifier, which the next line makes
    // sure of.
    const LSkinIdentifier* mainKey = firstRCPtr->GetSkinIdentifier().Get();
    ASSERT_EQ(secondRCPtr->GetSkinIdentifier().Get(), mainKey);
    Array<WString> names;
    LSkinDescriptor::GetNamesForClass(QSW("Framework.Button"), names);
    EXPECT_EQ(Texts(names), (std::vector<std::string>{"Dark", "Main"}));

    // Two skins under one key: the one made first is found until it goes.
    EXPECT_EQ(LSkinDescriptor::FindByKey(mainKey), firstRCPtr);
    // Dropping the last reference destroys the skin and takes it off the list, so the lookup moves
    // on to the next one under that key.
    firstRCPtr.Reset();
    EXPECT_EQ(LSkinDescriptor::FindByKey(mainKey), secondRCPtr);
    // The second skin and the dark one remain.
    EXPECT_EQ(LSkinDescriptor::GetRegisteredCount(), 2u);

    // A skin's name is listed for its class until its last holder lets go.
    darkRCPtr.Reset();
    LSkinDescriptor::GetNamesForClass(QSW("Framework.Button"), names);
    EXPECT_EQ(Texts(names), (std::vector<std::string>{"Main"}));
    secondRCPtr.Reset();
    LSkinDescriptor::GetNamesForClass(QSW("Framework.Button"), names);
    // With no skin of the class left, the array is emptied, not left with the previous "Main".
    EXPECT_EQ(names.GetCount(), 0u);
}

TEST_F(SkinDescriptorTest, SetLooksHoldsTheGivenListAndLetsTheOldOneGo)
{
    RCPtr<LSkinDescriptor> skinRCPtr(new LSkinDescriptor(QSW("Main"), QSW("Framework.Dialog"), nullptr));
    RCPtr<LookDescriptorList> firstRCPtr = CreateLookDescriptorList(1, 0);
    skinRCPtr->SetLooks(firstRCPtr);
    EXPECT_EQ(skinRCPtr->GetLooks(), firstRCPtr);
    // One reference is the test's own, the other the skin's.
    EXPECT_EQ(firstRCPtr->GetRefCount(), 2);
    // The list it holds already: nothing changes.
    skinRCPtr->SetLooks(skinRCPtr->GetLooks());
    EXPECT_EQ(firstRCPtr->GetRefCount(), 2);

    RCPtr<LookDescriptorList> secondRCPtr = CreateLookDescriptorList(0, 0);
    skinRCPtr->SetLooks(secondRCPtr);
    EXPECT_EQ(skinRCPtr->GetLooks(), secondRCPtr);
    // Only the test's own reference is left, so the skin released the first list when it took the
    // second.
    EXPECT_EQ(firstRCPtr->GetRefCount(), 1);
    // Null is a valid value here and removes the looks, unlike in SetControlIdentifier and
    // ReplaceLook, which refuse it.
    skinRCPtr->SetLooks(nullptr);
    EXPECT_TRUE(skinRCPtr->GetLooks().IsNull());
    EXPECT_EQ(secondRCPtr->GetRefCount(), 1);
}

} // namespace SkinDescriptorTests
} // namespace QS
