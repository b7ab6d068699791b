// Control descriptors: construction and keys, the children order and the tree edits,
// copies that stay independent, re-keying, locales over a subtree, equality, font
// resolution and the editor-wide edits over the process-wide list.
#include "QSFramework/ControlBase/ControlDescriptor.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <utility>
#include <vector>

#include "QSFramework/ControlBase/ApplicationDescriptor.h"
#include "QSFramework/ControlBase/RootWindow.h"
#include "QSFramework/Utilities/Graphics/Font.h"
#include "tests/QSFramework/ControlBase/LookTesting.h"
#include "tests/QSFramework/ControlBase/SkinModelFixture.h"
#include "tests/Support/TestApplication.h"

namespace QS {
namespace ControlDescriptorTests {

using namespace SkinModelTesting;
using ControlDescriptorTest = SkinModelTest;

// Each call makes a new table of one entry with its text at index 9. Two tables with the same
// arguments are therefore equal in content but different objects, which the IsEqual test depends
// on.
RCPtr<LStringTable> MakeTable(const WChar* id, const WChar* text)
{
    LStringTable::EntryMap entries;
    entries[WString(id)].texts[9] = text;
    return RCPtr<LStringTable>(new LStringTable(entries));
}

// Builds one descriptor for each way a key can come out: owner, skin and name given; an empty skin
// name; and an application skin name with suffixes.
TEST_F(ControlDescriptorTest, ConstructionKeysAndDefaults)
{
    RCPtr<LControlDescriptor> keyedRCPtr(
        new LControlDescriptor(QSW("Framework.Button"), QSW("ok"), QSW("Framework.Dialog"), QSW("Main")));
    // The key reads owner, skin, name. The class Framework.Button is not part of it and is kept
    // separately.
    EXPECT_EQ(Utf8(keyedRCPtr->GetIdentifier()->ToString()), "Framework.Dialog:Main:ok");
    EXPECT_EQ(Utf8(keyedRCPtr->GetClassName()), "Framework.Button");
    EXPECT_EQ(Utf8(keyedRCPtr->GetOwnerName()), "Framework.Dialog");
    EXPECT_EQ(Utf8(keyedRCPtr->GetSkinName()), "Main");
    EXPECT_EQ(Utf8(keyedRCPtr->GetName()), "ok");
    // The plain constructor fills in neither the control skin nor the layout, parameters or
    // strings. The font alone exists from the start.
    EXPECT_TRUE(keyedRCPtr->GetControlSkin().IsNull());
    EXPECT_TRUE(keyedRCPtr->GetLayout().IsNull());
    EXPECT_TRUE(keyedRCPtr->GetCreateParams().IsNull());
    EXPECT_TRUE(keyedRCPtr->GetStringTable().IsNull());
    EXPECT_EQ(keyedRCPtr->GetCreateFunction(), nullptr);
    EXPECT_TRUE(keyedRCPtr->GetFontInheritsFromParent());
    ASSERT_FALSE(keyedRCPtr->GetFont().IsNull());
    // A placed control clips its text; everything else of its font is inherited.
    EXPECT_EQ(Utf8(keyedRCPtr->GetFont()->ToString()), ":-1:0:0::0:0");

    // An empty skin name leaves the descriptor without an identifier. Owner, skin and name then
    // all read as empty, although "X" and "ok" were passed in.
    RCPtr<LControlDescriptor> unkeyedRCPtr(new LControlDescriptor(QSW("Framework.Button"), QSW("ok"), QSW("X"), WString()));
    EXPECT_TRUE(unkeyedRCPtr->GetIdentifier().IsNull());
    EXPECT_EQ(Utf8(unkeyedRCPtr->GetOwnerName()), "");
    EXPECT_EQ(Utf8(unkeyedRCPtr->GetSkinName()), "");
    EXPECT_EQ(Utf8(unkeyedRCPtr->GetName()), "");
    EXPECT_TRUE(unkeyedRCPtr->GetParentSkin().IsNull());

    // The suffixes are joined in the order added: "--" sets them off from the base name and "_"
    // separates them, so Main with Large and Dark becomes Main--Large_Dark. The key shows -App- in
    // the owner's place, while GetOwnerName answers empty.
    Array<WString> suffixes;
    suffixes.Add(QSW("Large"));
    suffixes.Add(QSW("Dark"));
    RCPtr<LControlDescriptor> topRCPtr(
        new LControlDescriptor(QSW("ControlPanel.MainControl"), QSW("Panel"), AppSkinName(QSW("Main"), suffixes)));
    EXPECT_EQ(Utf8(topRCPtr->GetIdentifier()->ToString()), "-App-:Main--Large_Dark:Panel");
    EXPECT_EQ(Utf8(topRCPtr->GetOwnerName()), "");

    // The process-wide list holds the living descriptors, the unkeyed one included. Releasing the
    // last handle takes a descriptor out and the others keep their creation order. The exact
    // counts need a list that was empty when the test began.
    EXPECT_EQ(LControlDescriptor::GetRegisteredCount(), 3u);
    unkeyedRCPtr.Reset();
    EXPECT_EQ(LControlDescriptor::GetRegisteredCount(), 2u);
    EXPECT_EQ(LControlDescriptor::GetRegistered()[0], keyedRCPtr);
    EXPECT_EQ(LControlDescriptor::GetRegistered()[1], topRCPtr);
}

TEST_F(ControlDescriptorTest, SetLayoutAndSetFont)
{
    // Made without a layout, so the first valid SetLayout below has nothing to compare with.
    RCPtr<LControlDescriptor> descriptorRCPtr = MakeDescriptor(QSW("Framework.Button"), QSW("ok"), QSW(""), QSW("Main"), QSW("Main"), kNoLayout);
    EXPECT_EQ(descriptorRCPtr->SetLayout(nullptr), QS_E_INVALIDARG);
    RCPtr<LLayoutDescriptor> firstRCPtr = MakeLayout(1);
    EXPECT_EQ(descriptorRCPtr->SetLayout(firstRCPtr), 0);
    // The answer 1 means the layout was equal in content and the held object stayed, which the
    // next line confirms by identity. The answer 0, before and after, means the new layout was
    // taken.
    EXPECT_EQ(descriptorRCPtr->SetLayout(MakeLayout(1)), 1);
    EXPECT_EQ(descriptorRCPtr->GetLayout(), firstRCPtr);
    EXPECT_EQ(descriptorRCPtr->SetLayout(MakeLayout(2)), 0);
    EXPECT_EQ(descriptorRCPtr->GetLayout()->lOrder, 2);

    // Null does not remove the font but puts a default one in its place. Its last two fields are
    // -1, where a newly constructed descriptor has 0.
    descriptorRCPtr->SetFont(nullptr);
    ASSERT_FALSE(descriptorRCPtr->GetFont().IsNull());
    EXPECT_EQ(Utf8(descriptorRCPtr->GetFont()->ToString()), ":-1:0:0::-1:-1");
}

// Each case inserts children in a scrambled order and expects the sorted result: first by lOrder,
// then by name among equal orders, with children that have no layout at the end.
TEST_F(ControlDescriptorTest, ChildrenOrder)
{
    struct Child {
        const WChar* name;
        int32_t lOrder;
    };
    struct Case {
        const char* label;
        std::vector<Child> inserted;
        std::vector<std::string> expected;
    };
    // In the first case B (66) sorts before a (97). In the second y has order 1, x and z share 2
    // and fall back to their names, and a with 3 comes last in spite of its name. Negative orders
    // are ordinary values, so -1 precedes 5 and -3 precedes 0.
    const Case cases[] = {
        {"names by code unit: B before a", {{QSW("a"), 1}, {QSW("B"), 1}}, {"B", "a"}},
        {"lOrder first", {{QSW("x"), 2}, {QSW("y"), 1}, {QSW("z"), 2}, {QSW("a"), 3}}, {"y", "x", "z", "a"}},
        {"no layout goes last", {{QSW("n"), kNoLayout}, {QSW("b"), 5}, {QSW("a"), -1}}, {"a", "b", "n"}},
        {"negative orders", {{QSW("p"), 0}, {QSW("q"), -3}}, {"q", "p"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // A new parent for each case, so no children are left over from the one before.
        RCPtr<LControlDescriptor> parentRCPtr = MakeDescriptor(QSW("Framework.Dialog"), QSW("Settings"), QSW(""), QSW("Main"));
        // InsertChild answers the index the child received, so zero or more means it was taken.
        for (const Child& child : c.inserted)
            EXPECT_GE(parentRCPtr->InsertChild(MakeDescriptor(QSW("Framework.Button"), child.name, QSW("Framework.Dialog"),
                                                              QSW("Main"), QSW("Main"), child.lOrder)),
                      0);
        EXPECT_EQ(ChildNames(*parentRCPtr), c.expected);
    }
}

// Two children with the same order and name cannot be told apart by the sort, so the later one
// goes behind the earlier. The returned indices 0 and 1 show this.
TEST_F(ControlDescriptorTest, EqualKeysKeepTheirInsertionOrder)
{
    RCPtr<LControlDescriptor> parentRCPtr = MakeDescriptor(QSW("Framework.Dialog"), QSW("Settings"), QSW(""), QSW("Main"));
    RCPtr<LControlDescriptor> firstRCPtr = MakeDescriptor(QSW("Framework.Button"), QSW("ok"), QSW("Framework.Dialog"), QSW("Main"));
    RCPtr<LControlDescriptor> secondRCPtr = MakeDescriptor(QSW("Framework.Button"), QSW("ok"), QSW("Framework.Dialog"), QSW("Main"));
    EXPECT_EQ(parentRCPtr->InsertChild(firstRCPtr), 0);
    EXPECT_EQ(parentRCPtr->InsertChild(secondRCPtr), 1);
    // Compared by handle, because both children carry the same name.
    EXPECT_EQ(parentRCPtr->GetControlSkin()->GetChildren()[1], secondRCPtr);
    EXPECT_EQ(parentRCPtr->InsertChild(nullptr), QS_E_INVALIDARG);

    // Constructed directly, so it has no control skin. The children are kept in the control skin,
    // which is why both ways of adding one fail here.
    RCPtr<LControlDescriptor> skinlessRCPtr(new LControlDescriptor(QSW("Framework.Dialog"), QSW("x"), WString(), QSW("Main")));
    EXPECT_EQ(skinlessRCPtr->InsertChild(firstRCPtr), QS_E_FAIL);
    EXPECT_EQ(skinlessRCPtr->AddChildCopy(*firstRCPtr), QS_E_FAIL);
}

TEST_F(ControlDescriptorTest, AddChildCopyKeysTheCopyToTheParentsClassAndSkin)
{
    RCPtr<LControlDescriptor> dialogRCPtr = MakeDescriptor(QSW("Framework.Dialog"), QSW("Settings"), QSW(""), QSW("Main"));
    // Owner and skin differ from the dialog's on purpose: the source is keyed
    // Other.Dialog:Dark:ok, so every part taken from the new parent is visible in the copy's key.
    RCPtr<LControlDescriptor> okRCPtr =
        MakeDescriptor(QSW("Framework.Button"), QSW("ok"), QSW("Other.Dialog"), QSW("Dark"), QSW("Dark"), 2);
    okRCPtr->SetStringTable(MakeTable(QSW("LABEL"), QSW("OK")));
    EXPECT_EQ(dialogRCPtr->AddChildCopy(*okRCPtr), 0);

    const RCPtr<LControlDescriptor>& copyRCPtr = dialogRCPtr->GetControlSkin()->GetChildren()[0];
    EXPECT_FALSE(copyRCPtr == okRCPtr);
    // The owner part comes from the parent's class and the skin part from its skin Main, while the
    // name stays. Other.Dialog:Dark:ok thus becomes Framework.Dialog:Main:ok.
    EXPECT_EQ(Utf8(copyRCPtr->GetIdentifier()->ToString()), "Framework.Dialog:Main:ok");
    // The control skin carries its control's identifier as well. The two must agree after every
    // change of key, so several tests here repeat this check.
    EXPECT_EQ(copyRCPtr->GetControlSkin()->GetControlIdentifier(), copyRCPtr->GetIdentifier());
    // The copy's control skin is a copy of the class's skin, under the same skin name.
    EXPECT_FALSE(copyRCPtr->GetControlSkin() == okRCPtr->GetControlSkin());
    EXPECT_EQ(Utf8(copyRCPtr->GetControlSkin()->GetSkinIdentifier()->ToString()), "Framework.Button:Dark");
    // The pieces are shared; the original keeps its key.
    EXPECT_EQ(copyRCPtr->GetLayout(), okRCPtr->GetLayout());
    EXPECT_EQ(copyRCPtr->GetStringTable(), okRCPtr->GetStringTable());
    EXPECT_EQ(copyRCPtr->GetFont(), okRCPtr->GetFont());
    // Checked on both the descriptor and its control skin, since re-keying the copy must not reach
    // back into either.
    EXPECT_EQ(Utf8(okRCPtr->GetIdentifier()->ToString()), "Other.Dialog:Dark:ok");
    EXPECT_EQ(Utf8(okRCPtr->GetControlSkin()->GetControlIdentifier()->ToString()), "Other.Dialog:Dark:ok");
}

TEST_F(ControlDescriptorTest, RemoveChildAtAndSortChildren)
{
    RCPtr<LControlDescriptor> parentRCPtr = MakeDescriptor(QSW("Framework.Dialog"), QSW("Settings"), QSW(""), QSW("Main"));
    // All three get order 1, so they start out sorted by name as a, b, c.
    for (const WChar* name : {QSW("a"), QSW("b"), QSW("c")})
        parentRCPtr->InsertChild(MakeDescriptor(QSW("Framework.Button"), name, QSW("Framework.Dialog"), QSW("Main"), QSW("Main"), 1));
    // A handle to the layout itself, taken before the move, so the test can later see whether the
    // old object was modified.
    const RCPtr<LLayoutDescriptor> oldLayoutRCPtr = parentRCPtr->GetControlSkin()->GetChildren()[0]->GetLayout();

    // An unknown name fails. The following call still finds the children in their original order.
    EXPECT_EQ(parentRCPtr->SortChildren(QSW("missing"), 0, 0, 0), QS_E_FAIL);
    // The numbers are lOrder, tabStop and zOrder. With order 5 against 1 for the others, a moves
    // from the front to the end.
    EXPECT_EQ(parentRCPtr->SortChildren(QSW("a"), 5, 3, 7), QS_S_OK);
    EXPECT_EQ(ChildNames(*parentRCPtr), (std::vector<std::string>{"b", "c", "a"}));
    // Refers to the element at index 2 inside the child list, so it is used before RemoveChildAt
    // changes that list.
    const RCPtr<LControlDescriptor>& movedRCPtr = parentRCPtr->GetControlSkin()->GetChildren()[2];
    EXPECT_EQ(movedRCPtr->GetLayout()->lOrder, 5);
    EXPECT_EQ(movedRCPtr->GetLayout()->tabStop, 3);
    EXPECT_EQ(movedRCPtr->GetLayout()->zOrder, 7);
    // The shared layout the child had is left as it was.
    EXPECT_EQ(oldLayoutRCPtr->lOrder, 1);

    RCPtr<LControlDescriptor> removedRCPtr;
    // The answer is the number of children left, not an index, and the removed child is handed out
    // through the second argument.
    EXPECT_EQ(parentRCPtr->RemoveChildAt(0, removedRCPtr), 2);
    EXPECT_EQ(Utf8(removedRCPtr->GetName()), "b");
    // Two children remain, so index 2 is one past the end. It throws, and the check below shows
    // the list unchanged.
    EXPECT_THROW(parentRCPtr->RemoveChildAt(2, removedRCPtr), std::out_of_range);
    EXPECT_EQ(ChildNames(*parentRCPtr), (std::vector<std::string>{"c", "a"}));
}

TEST_F(ControlDescriptorTest, CloneIsIndependentOfItsSource)
{
    RCPtr<LControlDescriptor> sourceRCPtr = MakeDescriptor(QSW("Framework.Dialog"), QSW("Settings"), QSW(""), QSW("Main"), QSW("Main"), 4);
    sourceRCPtr->InsertChild(MakeDescriptor(QSW("Framework.Button"), QSW("ok"), QSW("Framework.Dialog"), QSW("Main")));
    sourceRCPtr->SetFontInheritsFromParent(false);

    // The argument names the skin of the clone's control skin. The descriptor's own identifier is
    // the same as the source's, so clone and source are two placements under one key.
    RCPtr<LControlDescriptor> cloneRCPtr = sourceRCPtr->Clone(QSW("Dark"));
    EXPECT_FALSE(cloneRCPtr == sourceRCPtr);
    EXPECT_EQ(cloneRCPtr->GetIdentifier(), sourceRCPtr->GetIdentifier());
    EXPECT_EQ(Utf8(cloneRCPtr->GetControlSkin()->GetSkinIdentifier()->ToString()), "Framework.Dialog:Dark");
    EXPECT_EQ(cloneRCPtr->GetLayout(), sourceRCPtr->GetLayout());
    EXPECT_FALSE(cloneRCPtr->GetFontInheritsFromParent());
    EXPECT_EQ(ChildNames(*cloneRCPtr), (std::vector<std::string>{"ok"}));

    // The clone is edited in both its child list and its class, then the source is checked for
    // each. "cancel" comes before "ok" by name, not by time of insertion.
    cloneRCPtr->InsertChild(MakeDescriptor(QSW("Framework.Button"), QSW("cancel"), QSW("Framework.Dialog"), QSW("Main")));
    // Also re-keys the clone's control skin, which is why the source's skin key is checked below
    // along with its class.
    cloneRCPtr->SetClassName(QSW("Framework.Window"));
    EXPECT_EQ(ChildNames(*cloneRCPtr), (std::vector<std::string>{"cancel", "ok"}));
    EXPECT_EQ(ChildNames(*sourceRCPtr), (std::vector<std::string>{"ok"}));
    EXPECT_EQ(Utf8(sourceRCPtr->GetClassName()), "Framework.Dialog");
    EXPECT_EQ(Utf8(sourceRCPtr->GetControlSkin()->GetSkinIdentifier()->ToString()), "Framework.Dialog:Main");

    // An empty skin name keeps the source's.
    EXPECT_EQ(Utf8(sourceRCPtr->Clone(WString())->GetControlSkin()->GetSkinName()), "Main");
}

// Assign gives a descriptor the control skin passed in. The blocks differ in how the target
// relates to that skin: another skin name, the same skin name under another identifier, and the
// very descriptor the skin belongs to.
TEST_F(ControlDescriptorTest, AssignSharesCopiesOrRebuildsTheControlSkin)
{
    // A control skin of Framework.Dialog in Dark whose child is keyed there.
    RCPtr<LControlDescriptor> modelRCPtr = MakeDescriptor(QSW("Framework.Dialog"), QSW("Model"), QSW(""), QSW("Main"), QSW("Dark"));
    modelRCPtr->InsertChild(MakeDescriptor(QSW("Framework.Button"), QSW("ok"), QSW("Framework.Dialog"), QSW("Dark")));
    // Keeps the model's skin at hand, so each block can check that assigning from it left it as it
    // was.
    const RCPtr<LSkinDescriptor> darkRCPtr = modelRCPtr->GetControlSkin();

    {
        SCOPED_TRACE("children keyed to another skin are copied and re-keyed");
        // The target starts as a Framework.Window with the skin Main and must take over the class
        // of the assigned skin, Framework.Dialog.
        RCPtr<LControlDescriptor> targetRCPtr = MakeDescriptor(QSW("Framework.Window"), QSW("Target"), QSW(""), QSW("Main"), QSW("Main"));
        EXPECT_EQ(targetRCPtr->Assign(darkRCPtr), QS_S_OK);
        EXPECT_EQ(Utf8(targetRCPtr->GetClassName()), "Framework.Dialog");
        EXPECT_FALSE(targetRCPtr->GetControlSkin() == darkRCPtr);
        EXPECT_EQ(targetRCPtr->GetControlSkin()->GetControlIdentifier(), targetRCPtr->GetIdentifier());
        ASSERT_EQ(ChildNames(*targetRCPtr), (std::vector<std::string>{"ok"}));
        EXPECT_EQ(Utf8(targetRCPtr->GetControlSkin()->GetChildren()[0]->GetIdentifier()->ToString()),
                  "Framework.Dialog:Dark:ok");
        // The source still has its one child under the old key, so the child was not moved out of
        // it.
        EXPECT_EQ(Utf8(darkRCPtr->GetChildren()[0]->GetIdentifier()->ToString()), "Framework.Dialog:Dark:ok");
        EXPECT_EQ(darkRCPtr->GetChildren().GetCount(), 1u);
    }
    {
        SCOPED_TRACE("another identifier takes a copy keyed to itself");
        // This target already has the control skin key Framework.Dialog:Dark, as the assigned skin
        // does. Only the control identifier differs.
        RCPtr<LControlDescriptor> targetRCPtr = MakeDescriptor(QSW("Framework.Dialog"), QSW("Target"), QSW(""), QSW("Main"), QSW("Dark"));
        EXPECT_EQ(targetRCPtr->Assign(darkRCPtr), QS_S_OK);
        EXPECT_FALSE(targetRCPtr->GetControlSkin() == darkRCPtr);
        EXPECT_EQ(targetRCPtr->GetControlSkin()->GetControlIdentifier(), targetRCPtr->GetIdentifier());
        // Here the new skin object shares the source's child list instead of having copies of the
        // children, unlike the control identifier, which is its own.
        EXPECT_EQ(targetRCPtr->GetControlSkin()->GetChildrenList(), darkRCPtr->GetChildrenList());
        EXPECT_EQ(darkRCPtr->GetControlIdentifier(), modelRCPtr->GetIdentifier());
    }
    {
        SCOPED_TRACE("the same identifier shares the skin");
        // The skin is already keyed to this descriptor, so no copy is needed and the same object
        // stays in place.
        EXPECT_EQ(modelRCPtr->Assign(darkRCPtr), QS_S_OK);
        EXPECT_EQ(modelRCPtr->GetControlSkin(), darkRCPtr);
    }
    EXPECT_EQ(modelRCPtr->Assign(nullptr), QS_E_INVALIDARG);
}

TEST_F(ControlDescriptorTest, ReKeying)
{
    RCPtr<LControlDescriptor> descriptorRCPtr = MakeDescriptor(QSW("Framework.Button"), QSW("ok"), QSW("Framework.Dialog"), QSW("Main"));
    // A reference held across all the cases, so the operations must re-key this skin object in
    // place. The checks on it would not follow a replacement.
    const LSkinDescriptor& skin = *descriptorRCPtr->GetControlSkin();

    // A refused null leaves the old identifier standing, as the next line checks.
    EXPECT_EQ(descriptorRCPtr->SetIdentifier(nullptr), QS_E_INVALIDARG);
    EXPECT_EQ(Utf8(descriptorRCPtr->GetIdentifier()->ToString()), "Framework.Dialog:Main:ok");

    struct Case {
        const char* label;
        // A pointer to member lets Rename and SetClassName share one table, since both take a
        // string and answer a Result.
        Result (LControlDescriptor::*operation)(const WString&);
        const WChar* argument;
        Result expected;
        const char* identifier;
        const char* skinKey;
    };
    // The rows run on one descriptor and build on each other, so their order matters: after
    // "rename" the name is apply in all later rows. Renaming changes the last part of the
    // identifier, a new class the first part of the skin key. Refused and unchanged values leave
    // both alone.
    const Case cases[] = {
        {"rename to empty", &LControlDescriptor::Rename, QSW(""), QS_E_INVALIDARG, "Framework.Dialog:Main:ok",
         "Framework.Button:Main"},
        {"rename unchanged", &LControlDescriptor::Rename, QSW("ok"), QS_S_FALSE, "Framework.Dialog:Main:ok",
         "Framework.Button:Main"},
        {"rename", &LControlDescriptor::Rename, QSW("apply"), QS_S_OK, "Framework.Dialog:Main:apply",
         "Framework.Button:Main"},
        {"class to empty", &LControlDescriptor::SetClassName, QSW(""), QS_E_INVALIDARG, "Framework.Dialog:Main:apply",
         "Framework.Button:Main"},
        {"class unchanged", &LControlDescriptor::SetClassName, QSW("Framework.Button"), QS_S_FALSE,
         "Framework.Dialog:Main:apply", "Framework.Button:Main"},
        {"class", &LControlDescriptor::SetClassName, QSW("Framework.ToggleButton"), QS_S_OK,
         "Framework.Dialog:Main:apply", "Framework.ToggleButton:Main"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(((*descriptorRCPtr).*c.operation)(c.argument), c.expected);
        EXPECT_EQ(Utf8(descriptorRCPtr->GetIdentifier()->ToString()), c.identifier);
        // Checked after refused calls too, so descriptor and control skin stay in step whether or
        // not anything changed.
        EXPECT_EQ(skin.GetControlIdentifier(), descriptorRCPtr->GetIdentifier());
        EXPECT_EQ(Utf8(skin.GetSkinIdentifier()->ToString()), c.skinKey);
    }
}

// Three levels, with tables at the top and the bottom. The group in between has none, so the walk
// must go on below a descriptor without a table.
TEST_F(ControlDescriptorTest, SetLocaleReachesEveryTableOfTheSubtree)
{
    RCPtr<LControlDescriptor> rootRCPtr = MakeDescriptor(QSW("Framework.Dialog"), QSW("Settings"), QSW(""), QSW("Main"));
    RCPtr<LControlDescriptor> childRCPtr = MakeDescriptor(QSW("Framework.Group"), QSW("group"), QSW("Framework.Dialog"), QSW("Main"));
    RCPtr<LControlDescriptor> grandchildRCPtr = MakeDescriptor(QSW("Framework.Button"), QSW("ok"), QSW("Framework.Group"), QSW("Main"));
    childRCPtr->InsertChild(grandchildRCPtr);
    rootRCPtr->InsertChild(childRCPtr);
    rootRCPtr->SetStringTable(MakeTable(QSW("A"), QSW("a")));
    grandchildRCPtr->SetStringTable(MakeTable(QSW("B"), QSW("b")));

    rootRCPtr->SetLocale(7, 9);
    // Goes over the two descriptors that have a table, as GetStringTable would be null for the
    // group.
    for (const RCPtr<LControlDescriptor>& descriptor : {rootRCPtr, grandchildRCPtr}) {
        EXPECT_EQ(descriptor->GetStringTable()->GetCurrentLocale(), 7u);
        EXPECT_EQ(descriptor->GetStringTable()->GetFallbackLocale(), 9u);
    }
}

TEST_F(ControlDescriptorTest, IsEqual)
{
    // Two descriptors built alike, then one changed in one respect.
    RCPtr<LControlDescriptor> childRCPtr = MakeDescriptor(QSW("Framework.Button"), QSW("ok"), QSW("Framework.Dialog"), QSW("Main"));
    RCPtr<LLookDescriptorBase> lookBaseRCPtr = MakeLookBase(QSW("Dialog"), 0.25f);
    // Each call builds a new descriptor with its own table and parameters, which must therefore
    // compare by content. The child and the look base are captured by reference and shared by all
    // results.
    auto build = [&childRCPtr, &lookBaseRCPtr] {
        RCPtr<LControlDescriptor> descriptorRCPtr =
            MakeDescriptor(QSW("Framework.Dialog"), QSW("Settings"), QSW(""), QSW("Main"), QSW("Main"), 3);
        descriptorRCPtr->SetStringTable(MakeTable(QSW("LABEL"), QSW("Settings")));
        RCPtr<LCreateParamTable> paramsRCPtr(new LCreateParamTable(LCreateParamTable::ParamMap()));
        paramsRCPtr->SetParam(QSW("INITIAL_VALUE"), QSW("5"), CreateParamType::Integer);
        descriptorRCPtr->SetCreateParams(paramsRCPtr);
        descriptorRCPtr->InsertChild(childRCPtr);
        // Entries of their own on one base: looks compare by their bases.
        descriptorRCPtr->GetControlSkin()->SetLooks(
            MakeLookList({LLookDescriptor::Create(lookBaseRCPtr), LLookDescriptor::Create(lookBaseRCPtr)}));
        return descriptorRCPtr;
    };
    using Change = void (*)(LControlDescriptor&);
    // Each change is a lambda without captures, so it converts to the plain function pointer. It
    // gets the second descriptor alone, and everything it needs must be reachable from there.
    struct Case {
        const char* label;
        Change change;
        bool expected;
    };
    const Case cases[] = {
        {"alike", [](LControlDescriptor&) {}, true},
        {"another name", [](LControlDescriptor& d) { d.Rename(QSW("Other")); }, false},
        {"another control-skin key", [](LControlDescriptor& d) { d.SetClassName(QSW("Framework.Window")); }, false},
        {"another layout", [](LControlDescriptor& d) { d.SetLayout(MakeLayout(4)); }, false},
        {"another text", [](LControlDescriptor& d) { d.SetStringTable(MakeTable(QSW("LABEL"), QSW("Other"))); }, false},
        {"no table", [](LControlDescriptor& d) { d.SetStringTable(nullptr); }, false},
        {"another parameter",
         [](LControlDescriptor& d) { d.GetCreateParams()->SetParam(QSW("INITIAL_VALUE"), QSW("6"), CreateParamType::Integer); },
         false},
        {"no parameters", [](LControlDescriptor& d) { d.SetCreateParams(nullptr); }, false},
        {"another font", [](LControlDescriptor& d) { d.GetFont()->SetStyle(1); }, false},
        {"another inherit flag", [](LControlDescriptor& d) { d.SetFontInheritsFromParent(false); }, false},
        {"another child",
         [](LControlDescriptor& d) {
             // The clone has the same key and skin name as the child it replaces, and the result
             // still counts as different. A child that merely looks alike is not enough.
             RCPtr<LControlDescriptor> removed;
             d.RemoveChildAt(0, removed);
             d.InsertChild(removed->Clone(WString()));
         },
         false},
        {"a look fewer", [](LControlDescriptor& d) { d.GetControlSkin()->SetLooks(MakeLookList({nullptr})); }, false},
        {"looks on the same bases, other entries and overrides",
         [](LControlDescriptor& d) {
             // Both entries are replaced by copies on the same bases, and the second also gets
             // other overrides. The result is still equal, so neither the identity of an entry nor
             // its overrides take part.
             RCPtr<LookDescriptorList> looksRCPtr = MakeLookList({nullptr, nullptr});
             for (uint32_t index = 0; index < 2; ++index)
                 (*looksRCPtr)[index] = (*d.GetControlSkin()->GetLooks())[index]->Copy(false);
             (*looksRCPtr)[1]->SetOverrides(nullptr, LNonClientList::EmptyList(), nullptr);
             d.GetControlSkin()->SetLooks(looksRCPtr);
         },
         true},
        {"a look on another base",
         [](LControlDescriptor& d) {
             // The first entry is kept, so the difference lies at index 1 alone and the comparison
             // has to go past the first look.
             RCPtr<LookDescriptorList> looksRCPtr = MakeLookList({nullptr, nullptr});
             (*looksRCPtr)[0] = (*d.GetControlSkin()->GetLooks())[0];
             (*looksRCPtr)[1] = LLookDescriptor::Create(MakeLookBase(QSW("Other"), 0.75f));
             d.GetControlSkin()->SetLooks(looksRCPtr);
         },
         false},
        {"an empty look for one on a base",
         [](LControlDescriptor& d) {
             RCPtr<LookDescriptorList> looksRCPtr = MakeLookList({nullptr, nullptr});
             (*looksRCPtr)[0] = (*d.GetControlSkin()->GetLooks())[0];
             // The count is still two, so the null at index 1 has to be noticed, not a shorter
             // list.
             d.GetControlSkin()->SetLooks(looksRCPtr);
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Both are rebuilt for each case, because the changes are not undone.
        RCPtr<LControlDescriptor> firstRCPtr = build();
        RCPtr<LControlDescriptor> secondRCPtr = build();
        c.change(*secondRCPtr);
        EXPECT_EQ(firstRCPtr->IsEqual(secondRCPtr.Get()), c.expected);
        // Asked in both directions, since a comparison that looks at one side's pieces alone could
        // give different answers.
        EXPECT_EQ(secondRCPtr->IsEqual(firstRCPtr.Get()), c.expected);
    }
    EXPECT_FALSE(childRCPtr->IsEqual(nullptr));
    // Without identifier or without control skin a descriptor equals none, not even itself.
    RCPtr<LControlDescriptor> unkeyedRCPtr = MakeDescriptor(QSW("Framework.Button"), QSW("ok"), QSW(""), QSW(""));
    // An empty skin name leaves this descriptor without an identifier, while the one below has an
    // identifier but no control skin. Each gap alone is enough to make it unequal to itself.
    EXPECT_FALSE(unkeyedRCPtr->IsEqual(unkeyedRCPtr.Get()));
    RCPtr<LControlDescriptor> skinlessRCPtr(new LControlDescriptor(QSW("Framework.Button"), QSW("ok"), WString(), QSW("Main")));
    EXPECT_FALSE(skinlessRCPtr->IsEqual(skinlessRCPtr.Get()));
}

// A font field left at its inherit value is taken from the application's default font. An
// inherited size is scaled by the DPI, and a relative size multiplies that scaled value.
TEST_F(ControlDescriptorTest, ResolveFont)
{
    RCPtr<TestSupport::TestApplication> appRCPtr(new TestSupport::TestApplication);
    // The cases see this 12 as 9 at 96 DPI, three quarters of it. Style 2 is the one that a
    // descriptor style of -1 inherits.
    appRCPtr->SetDefaultFont(QSW("Test Sans"), 12.0f, 2);
    TestSupport::TestWindow& window = appRCPtr->OpenWindow();

    struct Case {
        const char* label;
        uint32_t dpi;
        const WChar* family;
        float size;
        bool relative;
        int32_t style;
        const char* expectedFamily;
        float expectedSize;
        int32_t expectedStyle;
    };
    // At 120 DPI the inherited size is 9 × 120 / 96 = 11.25. A relative 1.5 gives 1.5 × 9 = 13.5,
    // and a relative 2 at 120 DPI gives 2 × 11.25 = 22.5. An absolute size counts from 1 upwards,
    // so 0.5 inherits. Style 0 is a real value and replaces the 2.
    const Case cases[] = {
        {"empty descriptor at 96 DPI", 96, QSW(""), 0.0f, false, -1, "Test Sans", 9.0f, 2},
        {"120 DPI scales the 9 points", 120, QSW(""), 0.0f, false, -1, "Test Sans", 11.25f, 2},
        {"below one point inherits", 96, QSW(""), 0.5f, false, -1, "Test Sans", 9.0f, 2},
        {"one point is a size", 96, QSW(""), 1.0f, false, -1, "Test Sans", 1.0f, 2},
        {"relative 1.5", 96, QSW(""), 1.5f, true, -1, "Test Sans", 13.5f, 2},
        {"relative 2 at 120 DPI", 120, QSW(""), 2.0f, true, -1, "Test Sans", 22.5f, 2},
        {"absolute size is not scaled", 120, QSW(""), 14.0f, false, -1, "Test Sans", 14.0f, 2},
        {"family and style 0 replace", 96, QSW("Other Serif"), 0.0f, false, 0, "Other Serif", 9.0f, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Set before the root window is made and the font resolved, so that the window asks for
        // this case's value.
        window.services.dpiX = c.dpi;
        window.services.dpiY = c.dpi;
        // A new root window on the services: the DPI is asked once per root window.
        RCPtr<LRootWindow> rootRCPtr(new LRootWindow(nullptr, &window.services));
        RCPtr<LControlDescriptor> descriptorRCPtr(new LControlDescriptor(QSW("Framework.Label"), QSW("l"), WString(), QSW("Main")));
        // Edits the default font the constructor made, so no SetFont is needed.
        descriptorRCPtr->GetFont()->SetFamily(c.family);
        descriptorRCPtr->GetFont()->SetSize(c.size);
        descriptorRCPtr->GetFont()->SetSizeIsRelative(c.relative);
        descriptorRCPtr->GetFont()->SetStyle(c.style);
        RCPtr<LFont> fontRCPtr = descriptorRCPtr->ResolveFont(rootRCPtr);
        ASSERT_FALSE(fontRCPtr.IsNull());
        EXPECT_EQ(Utf8(fontRCPtr->GetFace()), c.expectedFamily);
        EXPECT_FLOAT_EQ(fontRCPtr->GetSize(), c.expectedSize);
        EXPECT_EQ(fontRCPtr->GetStyle(), c.expectedStyle);
    }

    // The root window keeps the DPI it asked first.
    window.services.dpiX = window.services.dpiY = 96;
    RCPtr<LRootWindow> rootRCPtr(new LRootWindow(nullptr, &window.services));
    RCPtr<LControlDescriptor> descriptorRCPtr(new LControlDescriptor(QSW("Framework.Label"), QSW("l"), WString(), QSW("Main")));
    EXPECT_FLOAT_EQ(descriptorRCPtr->ResolveFont(rootRCPtr)->GetSize(), 9.0f);
    // Had the DPI been asked again, the size would be 9 × 192 / 96 = 18. It stays 9.
    window.services.dpiX = window.services.dpiY = 192;
    EXPECT_FLOAT_EQ(descriptorRCPtr->ResolveFont(rootRCPtr)->GetSize(), 9.0f);
    // Without a root window, or one without services, the font is unscaled.
    EXPECT_FLOAT_EQ(descriptorRCPtr->ResolveFont(nullptr)->GetSize(), 9.0f);
    EXPECT_FLOAT_EQ(descriptorRCPtr->ResolveFont(RCPtr<LRootWindow>(new LRootWindow(nullptr, nullptr)))->GetSize(), 9.0f);
}

// One edit is spread over all living descriptors of one identifier, found through the process-wide
// list and not through any tree: these descriptors have no common parent.
TEST_F(ControlDescriptorTest, CreateFromEditChangesEveryUnexcludedDescriptorOfTheIdentifier)
{
    // Three placements of Framework.Dialog:Main:ok and one of another name.
    std::vector<RCPtr<LControlDescriptor>> okDescriptors;
    for (int i = 0; i < 3; ++i)
        okDescriptors.push_back(MakeDescriptor(QSW("Framework.Button"), QSW("ok"), QSW("Framework.Dialog"), QSW("Main"), QSW("Main"), 1));
    RCPtr<LControlDescriptor> cancelRCPtr = MakeDescriptor(QSW("Framework.Button"), QSW("cancel"), QSW("Framework.Dialog"), QSW("Main"));
    RCPtrArray<LControlDescriptor> excluded;
    // Carries the same identifier as the other two, so only its place in this list spares it.
    excluded.Add(okDescriptors[2]);

    RCPtr<LStringTable> tableRCPtr = MakeTable(QSW("LABEL"), QSW("OK"));
    RCPtr<LCreateParamTable> paramsRCPtr(new LCreateParamTable(LCreateParamTable::ParamMap()));
    // The edited skin has another name, Dark, than the Main the descriptors hold, which makes the
    // replacement visible in the skin key.
    RCPtr<LSkinDescriptor> editedSkinRCPtr(new LSkinDescriptor(QSW("Dark"), QSW("Framework.Button"), nullptr));
    // Equal in content to the layouts held, but an object of its own, so the test can tell keeping
    // from replacing.
    RCPtr<LLayoutDescriptor> equalLayoutRCPtr = MakeLayout(1);
    const RCPtr<LLayoutDescriptor> keptLayoutRCPtr = okDescriptors[0]->GetLayout();

    // The answer is the number of descriptors changed: three match and one is excluded. The null
    // before the last argument stands for the font.
    EXPECT_EQ(LControlDescriptor::CreateFromEdit(okDescriptors[0]->GetIdentifier().Get(), tableRCPtr, paramsRCPtr,
                                                 editedSkinRCPtr, equalLayoutRCPtr, nullptr, excluded),
              2);
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        const LControlDescriptor& descriptor = *okDescriptors[i];
        // Copies of the edited pieces, one set shared by the changed descriptors.
        ASSERT_FALSE(descriptor.GetStringTable().IsNull());
        EXPECT_FALSE(descriptor.GetStringTable() == tableRCPtr);
        // One copy of the table is made for the whole edit, so a later change made through one
        // descriptor's table would show in the others.
        EXPECT_EQ(descriptor.GetStringTable(), okDescriptors[0]->GetStringTable());
        WString label;
        EXPECT_TRUE(descriptor.GetStringTable()->GetString(QSW("LABEL"), label));
        EXPECT_EQ(Utf8(label), "OK");
        ASSERT_FALSE(descriptor.GetCreateParams().IsNull());
        EXPECT_FALSE(descriptor.GetCreateParams() == paramsRCPtr);
        // A null font leads to the default with -1 in the last two fields, as SetFont(nullptr)
        // does, and not to keeping the constructed font that ends in 0:0.
        EXPECT_EQ(Utf8(descriptor.GetFont()->ToString()), ":-1:0:0::-1:-1");
        EXPECT_EQ(Utf8(descriptor.GetControlSkin()->GetSkinIdentifier()->ToString()), "Framework.Button:Dark");
        EXPECT_FALSE(descriptor.GetControlSkin() == editedSkinRCPtr);
        // Each changed descriptor's skin must carry the control's identifier, although the edited
        // skin was built with none.
        EXPECT_EQ(descriptor.GetControlSkin()->GetControlIdentifier(), descriptor.GetIdentifier());
    }
    // An equal layout leaves the held one in place.
    EXPECT_EQ(okDescriptors[0]->GetLayout(), keptLayoutRCPtr);
    EXPECT_TRUE(okDescriptors[2]->GetStringTable().IsNull());
    EXPECT_EQ(Utf8(okDescriptors[2]->GetControlSkin()->GetSkinName()), "Main");
    EXPECT_TRUE(cancelRCPtr->GetStringTable().IsNull());

    // An identifier that no descriptor carries is no error. Nothing matches, and the answer is 0.
    RCPtr<LControlIdentifier> unusedRCPtr = LControlIdentifier::Get(QSW("Framework.Dialog"), QSW("Main"), QSW("unused"));
    EXPECT_EQ(LControlDescriptor::CreateFromEdit(unusedRCPtr.Get(), tableRCPtr, paramsRCPtr, editedSkinRCPtr,
                                                 equalLayoutRCPtr, nullptr, excluded),
              0);
}

// The edit reaches descriptors by the key of their control skin, not by their own identifier, so
// buttons of four different names are covered by one call.
TEST_F(ControlDescriptorTest, LookListCreateFromEditGivesEveryUnexcludedDescriptorOfTheSkinNewEntries)
{
    RCPtr<LLookDescriptorBase> normalRCPtr = MakeLookBase(QSW("Normal"), 0.25f);
    RCPtr<LLookDescriptorBase> pressedRCPtr = MakeLookBase(QSW("Pressed"), 0.5f);
    RCPtr<LVisualPartDescriptor> partRCPtr = MakePart(QSW("O"), 0.75f);
    RCPtr<LDockedPart> oldClientRCPtr = MakeClientPart(partRCPtr);
    RCPtr<LLookTextDescriptor> editedTextRCPtr = MakeText(partRCPtr);

    // Four buttons with the control skin Framework.Button:Main, the third excluded, the
    // fourth without looks; one with Framework.Button:Dark.
    std::vector<RCPtr<LControlDescriptor>> buttons;
    for (const WChar* name : {QSW("ok"), QSW("cancel"), QSW("help"), QSW("apply")})
        buttons.push_back(MakeDescriptor(QSW("Framework.Button"), name, QSW("Framework.Dialog"), QSW("Main")));
    RCPtr<LControlDescriptor> darkRCPtr =
        MakeDescriptor(QSW("Framework.Button"), QSW("ok"), QSW("Framework.Dialog"), QSW("Main"), QSW("Dark"));
    // Stops at 3 to leave "apply" without a list. The other three share the client part override
    // but have separate lists and entries.
    for (uint32_t i = 0; i < 3; ++i)
        buttons[i]->GetControlSkin()->SetLooks(MakeLookList({MakeEntry(normalRCPtr, oldClientRCPtr)}));
    // Held so that the excluded button can be checked by identity afterwards: it must still have
    // the very same list.
    const RCPtr<LookDescriptorList> excludedLooksRCPtr = buttons[2]->GetControlSkin()->GetLooks();
    darkRCPtr->GetControlSkin()->SetLooks(MakeLookList({MakeEntry(normalRCPtr)}));
    const RCPtr<LookDescriptorList> darkLooksRCPtr = darkRCPtr->GetControlSkin()->GetLooks();
    RCPtrArray<LControlDescriptor> excluded;
    excluded.Add(buttons[2]);

    // The edited list: index 0 (which the old lists have) without overrides, index 1 (new)
    // with a text override.
    RCPtr<LookDescriptorList> editedRCPtr =
        MakeLookList({MakeEntry(pressedRCPtr), MakeEntry(normalRCPtr, nullptr, nullptr, editedTextRCPtr)});
    // A plain pointer borrowed from the first button's skin. It stays usable up to the last call
    // because the edits exchange the looks and not the skin's key.
    const LSkinIdentifier* skinKey = buttons[0]->GetControlSkin()->GetSkinIdentifier().Get();
    // Four buttons match Framework.Button:Main and one is excluded. The Dark button has the same
    // class and the same control identifier as "ok", but another skin key.
    EXPECT_EQ(LLookDescriptor::CreateFromEdit(skinKey, editedRCPtr, excluded), 3);

    struct Expected {
        uint32_t button;
        const LDockedPart* firstClientOverride;
    };
    // "ok" and "cancel" had an entry at index 0 and keep its client override. "apply" had no list,
    // so index 0 comes from the edited entry, which has no override, hence the null.
    for (const Expected& e : {Expected{0, oldClientRCPtr.Get()}, Expected{1, oldClientRCPtr.Get()}, Expected{3, nullptr}}) {
        SCOPED_TRACE(e.button);
        const RCPtr<LookDescriptorList>& looksRCPtr = buttons[e.button]->GetControlSkin()->GetLooks();
        ASSERT_TRUE(looksRCPtr);
        ASSERT_EQ(looksRCPtr->GetCount(), 2u);
        const LookDescriptorList& looks = *looksRCPtr;
        for (uint32_t index = 0; index < 2; ++index) {
            ASSERT_TRUE(looks[index]);
            // The entries are new objects, yet on the edited bases. At index 0 the base changes
            // from Normal to Pressed even where the old override is kept.
            EXPECT_NE(looks[index].Get(), (*editedRCPtr)[index].Get());
            EXPECT_EQ(looks[index]->GetBase(), (*editedRCPtr)[index]->GetBase());
        }
        // The old entry's overrides where the index existed, the edited ones beyond.
        EXPECT_EQ(looks[0]->GetClientPartOverride().Get(), e.firstClientOverride);
        EXPECT_FALSE(looks[0]->GetTextOverride());
        EXPECT_FALSE(looks[1]->GetClientPartOverride());
        // The override itself is the edited object, shared and not copied, while the entry around
        // it is new.
        EXPECT_EQ(looks[1]->GetTextOverride(), editedTextRCPtr);
    }
    // Every descriptor has entries of its own.
    EXPECT_NE((*buttons[0]->GetControlSkin()->GetLooks())[1].Get(), (*buttons[1]->GetControlSkin()->GetLooks())[1].Get());
    EXPECT_EQ(buttons[2]->GetControlSkin()->GetLooks(), excludedLooksRCPtr);
    EXPECT_EQ(darkRCPtr->GetControlSkin()->GetLooks(), darkLooksRCPtr);

    RCPtr<LSkinIdentifier> unusedRCPtr = LSkinIdentifier::Get(QSW("Framework.Button"), QSW("Unused"));
    EXPECT_EQ(LLookDescriptor::CreateFromEdit(unusedRCPtr.Get(), editedRCPtr, excluded), 0);
    // A null list changes nothing and answers 0, even though the key has matching descriptors.
    EXPECT_EQ(LLookDescriptor::CreateFromEdit(skinKey, nullptr, excluded), 0);
}

// A class name appears in two places, as a descriptor's own class and as the owner part of the
// children its skin places. Renaming has to reach both, or the children would stay keyed to a
// class that is gone.
TEST_F(ControlDescriptorTest, RenameClassEverywhere)
{
    // Two Framework.Group placements (one excluded), a child the group's skin places, and
    // an unrelated button.
    RCPtr<LControlDescriptor> groupRCPtr = MakeDescriptor(QSW("Framework.Group"), QSW("g"), QSW(""), QSW("Main"));
    RCPtr<LControlDescriptor> excludedGroupRCPtr = MakeDescriptor(QSW("Framework.Group"), QSW("h"), QSW(""), QSW("Main"));
    RCPtr<LControlDescriptor> placedRCPtr = MakeDescriptor(QSW("Framework.Button"), QSW("ok"), QSW("Framework.Group"), QSW("Main"));
    RCPtr<LControlDescriptor> otherRCPtr = MakeDescriptor(QSW("Framework.Button"), QSW("x"), QSW("Framework.Dialog"), QSW("Main"));
    RCPtrArray<LControlDescriptor> excluded;
    excluded.Add(excludedGroupRCPtr);

    // The unrelated button matches by neither class nor owner, and the excluded group keeps its
    // old class.
    EXPECT_EQ(LControlDescriptor::RenameClassEverywhere(QSW("Framework.Group"), QSW("Framework.Box"), excluded), 2);
    EXPECT_EQ(Utf8(groupRCPtr->GetClassName()), "Framework.Box");
    EXPECT_EQ(Utf8(groupRCPtr->GetControlSkin()->GetSkinIdentifier()->ToString()), "Framework.Box:Main");
    EXPECT_EQ(Utf8(excludedGroupRCPtr->GetClassName()), "Framework.Group");
    // The owner part alone changes, from Framework.Group:Main:ok to Framework.Box:Main:ok. Skin
    // and name remain.
    EXPECT_EQ(Utf8(placedRCPtr->GetIdentifier()->ToString()), "Framework.Box:Main:ok");
    EXPECT_EQ(placedRCPtr->GetControlSkin()->GetControlIdentifier(), placedRCPtr->GetIdentifier());
    EXPECT_EQ(Utf8(otherRCPtr->GetIdentifier()->ToString()), "Framework.Dialog:Main:x");

    // An empty new class only counts.
    EXPECT_EQ(LControlDescriptor::RenameClassEverywhere(QSW("Framework.Box"), WString(), RCPtrArray<LControlDescriptor>()), 1);
    EXPECT_EQ(Utf8(groupRCPtr->GetClassName()), "Framework.Box");
}

TEST_F(ControlDescriptorTest, RenameSkinEverywhere)
{
    // Two descriptors of Framework.Group with its Main skin, one excluded; a child the
    // Main skin places; a group with its Dark skin.
    RCPtr<LControlDescriptor> groupRCPtr = MakeDescriptor(QSW("Framework.Group"), QSW("g"), QSW(""), QSW("App"), QSW("Main"));
    RCPtr<LControlDescriptor> excludedRCPtr = MakeDescriptor(QSW("Framework.Group"), QSW("h"), QSW(""), QSW("App"), QSW("Main"));
    RCPtr<LControlDescriptor> darkRCPtr = MakeDescriptor(QSW("Framework.Group"), QSW("d"), QSW(""), QSW("App"), QSW("Dark"));
    RCPtr<LControlDescriptor> placedRCPtr = MakeDescriptor(QSW("Framework.Button"), QSW("ok"), QSW("Framework.Group"), QSW("Main"));
    RCPtrArray<LControlDescriptor> excluded;
    excluded.Add(excludedRCPtr);
    // A handle of its own and not a reference, because the rename gives groupRCPtr's skin another
    // identifier while this one is still the search key.
    const RCPtr<LSkinIdentifier> mainRCPtr = groupRCPtr->GetControlSkin()->GetSkinIdentifier();

    // The answer is 1 although two descriptors change: the group gets a new control skin key, and
    // the child placed by that skin gets a new identifier.
    EXPECT_EQ(LControlDescriptor::RenameSkinEverywhere(mainRCPtr.Get(), QSW("Light"), excluded), 1);
    EXPECT_EQ(Utf8(groupRCPtr->GetControlSkin()->GetSkinIdentifier()->ToString()), "Framework.Group:Light");
    EXPECT_EQ(Utf8(excludedRCPtr->GetControlSkin()->GetSkinIdentifier()->ToString()), "Framework.Group:Main");
    EXPECT_EQ(Utf8(darkRCPtr->GetControlSkin()->GetSkinIdentifier()->ToString()), "Framework.Group:Dark");
    // The skin part follows the rename, from Framework.Group:Main:ok to Framework.Group:Light:ok,
    // so the child still points at the skin that places it.
    EXPECT_EQ(Utf8(placedRCPtr->GetIdentifier()->ToString()), "Framework.Group:Light:ok");
    EXPECT_EQ(placedRCPtr->GetControlSkin()->GetControlIdentifier(), placedRCPtr->GetIdentifier());
}

} // namespace ControlDescriptorTests
} // namespace QS
