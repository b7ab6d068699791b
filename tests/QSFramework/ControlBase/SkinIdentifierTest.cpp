// Skin and control identifiers: their texts, interning (equal values share one object,
// found by bisection of a registry sorted by code unit) and leaving the registries.
#include "QSFramework/ControlBase/ControlIdentifier.h"
#include "QSFramework/ControlBase/SkinIdentifier.h"

#include <gtest/gtest.h>

#include <vector>

#include "tests/QSFramework/ControlBase/SkinModelFixture.h"

namespace QS {
namespace {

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

} // namespace
} // namespace QS
