// Skin and control identifiers: their texts, interning (equal values share one object,
// found by bisection of a registry sorted by code unit) and leaving the registries; and
// what the identifiers, control skins and look-list entries share: the release result
// and the refusal to be copied.
#include "QSFramework/ControlBase/ControlIdentifier.h"
#include "QSFramework/ControlBase/SkinIdentifier.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "QSFramework/ControlBase/InternedRegistry.h"
#include "QSFramework/ControlBase/LookDescriptor.h"
#include "QSFramework/ControlBase/SkinDescriptor.h"

#include "tests/QSFramework/ControlBase/LookTesting.h"
#include "tests/QSFramework/ControlBase/SkinModelFixture.h"

namespace QS {
namespace SkinIdentifierTests {

using namespace SkinModelTesting;
using IdentifierTest = SkinModelTest;

TEST_F(IdentifierTest, TextForms)
{
    struct Case {
        const WChar* owner;
        const WChar* skin;
        const WChar* name;
        const char* skinText;
        const char* controlText;
    };
    const Case cases[] = {
        {QSW("Framework.Button"), QSW("Main"), QSW("ok"), "Framework.Button:Main", "Framework.Button:Main:ok"},
        {QSW(""), QSW("Main"), QSW("Panel"), "-App-:Main", "-App-:Main:Panel"},
        {QSW(""), QSW("Main--Large_Dark"), QSW("Panel"), "-App-:Main--Large_Dark", "-App-:Main--Large_Dark:Panel"},
        {QSW("Framework.Dialog"), QSW(""), QSW("x"), "Framework.Dialog:", "Framework.Dialog::x"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.controlText);
        RCPtr<LSkinIdentifier> skinRCPtr = LSkinIdentifier::Get(c.owner, c.skin);
        EXPECT_EQ(Utf8(skinRCPtr->ToString()), c.skinText);
        EXPECT_EQ(Utf8(skinRCPtr->GetOwnerName()), Utf8(c.owner));
        RCPtr<LControlIdentifier> controlRCPtr = LControlIdentifier::Get(c.owner, c.skin, c.name);
        EXPECT_EQ(Utf8(controlRCPtr->ToString()), c.controlText);
        EXPECT_EQ(Utf8(controlRCPtr->GetName()), Utf8(c.name));
        EXPECT_EQ(controlRCPtr->GetSkinIdentifier(), skinRCPtr);
    }
}

TEST_F(IdentifierTest, EqualValuesShareOneObject)
{
    RCPtr<LSkinIdentifier> mainRCPtr = LSkinIdentifier::Get(WString(), QSW("Main"));
    EXPECT_EQ(LSkinIdentifier::Get(WString(), QSW("Main")), mainRCPtr);
    // Interned by text: the application's own owner text names the same skin.
    EXPECT_EQ(LSkinIdentifier::Get(QSW("-App-"), QSW("Main")), mainRCPtr);
    EXPECT_FALSE(LSkinIdentifier::Get(WString(), QSW("main")) == mainRCPtr);
    EXPECT_EQ(LSkinIdentifier::GetRegisteredCount(), 1u);

    RCPtr<LControlIdentifier> okRCPtr = LControlIdentifier::Get(QSW("Framework.Dialog"), QSW("Main"), QSW("ok"));
    EXPECT_EQ(LControlIdentifier::Get(QSW("Framework.Dialog"), QSW("Main"), QSW("ok")), okRCPtr);
    EXPECT_FALSE(LControlIdentifier::Get(QSW("Framework.Dialog"), QSW("Main"), QSW("OK")) == okRCPtr);
    EXPECT_TRUE(okRCPtr->IsSameAs(okRCPtr.Get()));
    EXPECT_FALSE(okRCPtr->IsSameAs(nullptr));
}

TEST_F(IdentifierTest, EmptyControlNameGivesNullAndRegistersNothing)
{
    EXPECT_TRUE(LControlIdentifier::Get(QSW("Framework.Dialog"), QSW("Main"), WString()).IsNull());
    EXPECT_EQ(LSkinIdentifier::GetRegisteredCount(), 0u);
    EXPECT_EQ(LControlIdentifier::GetRegisteredCount(), 0u);
}

TEST_F(IdentifierTest, RegistryFindsEveryTextWhateverTheInsertionOrder)
{
    // Prefixes, case and code units above ASCII: the bisection must order them by
    // unsigned code unit, as the insertion did.
    const WChar* const names[] = {QSW("b"),  QSW("a"),   QSW("B"),  QSW("ab"), QSW("a:b"), QSW("\u00e9"),
                                  QSW("Z"),  QSW("a b"), QSW(""),   QSW("zz"), QSW("\uffff"), QSW("A")};
    std::vector<RCPtr<LSkinIdentifier>> first;
    for (const WChar* name : names)
        first.push_back(LSkinIdentifier::Get(QSW("Owner"), name));
    ASSERT_EQ(LSkinIdentifier::GetRegisteredCount(), std::size(names));
    for (size_t i = 0; i < std::size(names); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(LSkinIdentifier::Get(QSW("Owner"), names[i]), first[i]);
    }
    // Releasing one from the middle keeps the others findable.
    first[3].Reset();
    EXPECT_EQ(LSkinIdentifier::GetRegisteredCount(), std::size(names) - 1);
    for (size_t i = 0; i < std::size(names); ++i) {
        if (i != 3) {
            EXPECT_EQ(LSkinIdentifier::Get(QSW("Owner"), names[i]), first[i]) << i;
        }
    }
}

TEST_F(IdentifierTest, ControlIdentifierKeepsItsSkinIdentifierRegistered)
{
    RCPtr<LControlIdentifier> okRCPtr = LControlIdentifier::Get(QSW("Framework.Dialog"), QSW("Main"), QSW("ok"));
    EXPECT_EQ(LSkinIdentifier::GetRegisteredCount(), 1u);
    EXPECT_EQ(LSkinIdentifier::Get(QSW("Framework.Dialog"), QSW("Main")), okRCPtr->GetSkinIdentifier());
    okRCPtr.Reset();
    EXPECT_EQ(LControlIdentifier::GetRegisteredCount(), 0u);
    EXPECT_EQ(LSkinIdentifier::GetRegisteredCount(), 0u);
}

// The registry's texts in registry order.
template <class T>
std::vector<std::u16string> RegistryTexts()
{
    std::vector<std::u16string> texts;
    for (const T* entry : InternedRegistry<T>::GetRegistered())
        texts.emplace_back(entry->GetText().GetString(), entry->GetText().GetString() + entry->GetText().GetLength());
    return texts;
}

TEST_F(IdentifierTest, TheRegistriesStandInCodeUnitOrder)
{
    // Inserted out of order. Upper case sorts before lower case, a text before the longer
    // texts it begins, and a surrogate pair (code units D83C DFA7) before U+FF5E, though
    // its code point is the larger: the order is that of the units, not of the letters.
    const WChar* const names[] = {QSW("b"), QSW("\uff5e"), QSW("ab"), QSW("a"), QSW("\U0001F3A7"), QSW("B"),
                                  QSW("a b"), QSW("\u00e9"), QSW("A"), QSW("aB")};
    std::vector<RCPtr<LControlIdentifier>> held;
    for (const WChar* name : names)
        held.push_back(LControlIdentifier::Get(QSW("C"), QSW("S"), name));
    const std::vector<std::u16string> expected = {
        u"C:S:A", u"C:S:B", u"C:S:a", u"C:S:a b", u"C:S:aB", u"C:S:ab", u"C:S:b", u"C:S:\u00e9", u"C:S:\U0001F3A7", u"C:S:\uff5e",
    };
    EXPECT_EQ(RegistryTexts<LControlIdentifier>(), expected);

    std::vector<RCPtr<LSkinIdentifier>> skins;
    for (const WChar* owner : {QSW("b"), QSW("-App-x"), QSW("B"), QSW("")})
        skins.push_back(LSkinIdentifier::Get(owner, QSW("m")));
    // The application's own skins write "-App-", which sorts before the letters.
    EXPECT_EQ(RegistryTexts<LSkinIdentifier>(),
              (std::vector<std::u16string>{u"-App-:m", u"-App-x:m", u"B:m", u"C:S", u"b:m"}));
}

TEST_F(IdentifierTest, TextsThatMeetAtAColonAreOneIdentifier)
{
    // Keys are their texts: a colon inside a name joins what it separates elsewhere.
    RCPtr<LSkinIdentifier> firstRCPtr = LSkinIdentifier::Get(QSW("a"), QSW("b:c"));
    EXPECT_EQ(LSkinIdentifier::Get(QSW("a:b"), QSW("c")), firstRCPtr);
    EXPECT_EQ(Utf8(firstRCPtr->GetOwnerName()), "a");
    RCPtr<LControlIdentifier> controlRCPtr = LControlIdentifier::Get(QSW("a"), QSW("b"), QSW("c:d"));
    EXPECT_EQ(LControlIdentifier::Get(QSW("a"), QSW("b:c"), QSW("d")), controlRCPtr);
    // "a:b:c", and "a:b" that the control identifier keeps.
    EXPECT_EQ(LSkinIdentifier::GetRegisteredCount(), 2u);
}

TEST_F(IdentifierTest, AReleasedIdentifierIsMadeAnewByTheNextGet)
{
    struct Case {
        const char* name;
        uint32_t (*registered)();
        int32_t (*getAndCountReferences)();
    };
    const Case cases[] = {
        {"skin identifier", &LSkinIdentifier::GetRegisteredCount,
         [] { return LSkinIdentifier::Get(QSW("Framework.Button"), QSW("Button.Hyperlink"))->GetRefCount(); }},
        {"control identifier", &LControlIdentifier::GetRegisteredCount,
         [] { return LControlIdentifier::Get(QSW("Framework.Dialog"), QSW("Main"), QSW("ok"))->GetRefCount(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each call's only outside holder is the temporary: the count it sees is that one
        // and the registry's, and once it goes the registry lets the object go too.
        for (int round = 0; round < 2; ++round) {
            EXPECT_EQ(c.getAndCountReferences(), 2);
            EXPECT_EQ(c.registered(), 0u);
        }
    }
}

// Makes one object of each kind that can be released with outside holders to spare.
struct ReleaseCase {
    const char* name;
    RCPtr<LRefCountedObject> (*make)();
};

RCPtr<LRefCountedObject> MakeControlIdentifier()
{
    return LControlIdentifier::Get(QSW("Framework.Dialog"), QSW("Main"), QSW("ok"));
}
RCPtr<LRefCountedObject> MakeSkinDescriptor()
{
    return RCPtr<LSkinDescriptor>(new LSkinDescriptor(QSW("Main"), QSW("Framework.Dialog"), nullptr));
}
RCPtr<LRefCountedObject> MakeLookEntry()
{
    return LLookDescriptor::Create(MakeLookBase(QSW("Plain"), 0.5f));
}

const ReleaseCase kReleaseCases[] = {
    {"control identifier", &MakeControlIdentifier},
    {"control skin", &MakeSkinDescriptor},
    {"look-list entry", &MakeLookEntry},
};

TEST_F(IdentifierTest, ReleaseAnswersSuccessOnlyForTheLastOutsideHolder)
{
    for (const ReleaseCase& c : kReleaseCases) {
        SCOPED_TRACE(c.name);
        RCPtr<LRefCountedObject> objectRCPtr = c.make();
        ASSERT_TRUE(objectRCPtr);
        {
            // A second holder: the release step leaves the registry all the same, but its
            // answer says the object is not free to go.
            RCPtr<LRefCountedObject> secondRCPtr = objectRCPtr;
            EXPECT_EQ(objectRCPtr->ReleaseInternalReferences(), QS_E_FAIL);
        }
        EXPECT_EQ(objectRCPtr->ReleaseInternalReferences(), QS_S_OK);
        EXPECT_EQ(objectRCPtr->GetRefCount(), 1);
    }
}

TEST_F(IdentifierTest, NoneCanBeCopied)
{
    for (const ReleaseCase& c : kReleaseCases) {
        SCOPED_TRACE(c.name);
        RCPtr<LRefCountedObject> objectRCPtr = c.make();
        EXPECT_THROW(objectRCPtr->CreateCopy(), LogicErrorException);
    }
    // A copy-on-write of a shared entry that its holder marked unshareable: the second
    // holder's copy is refused, and the entry keeps its one holder.
    RCPtr<LRefCountedObject> entryRCPtr = MakeLookEntry();
    entryRCPtr->SetUnshareable(true);
    EXPECT_THROW(RCPtr<LRefCountedObject> secondRCPtr(entryRCPtr), LogicErrorException);
    EXPECT_EQ(entryRCPtr->GetRefCount(), 1);
}

} // namespace SkinIdentifierTests
} // namespace QS
