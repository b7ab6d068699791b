// The interning protocol, once for every interned class of the skin model. Each class
// joins through a traits struct that makes three values in ascending registry order
// (value 0 < 1 < 2) and holds whatever those values are built from; the cases below run
// over every traits struct in the type lists at the end of the traits.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "QSFramework/ControlBase/Colorizer.h"
#include "QSFramework/ControlBase/DockedPart.h"
#include "QSFramework/ControlBase/InterningRegistry.h"
#include "QSFramework/ControlBase/LookDescriptor.h"
#include "QSFramework/ControlBase/NonClientList.h"
#include "QSFramework/ControlBase/VisualPartDescriptor.h"
#include "tests/QSFramework/ControlBase/SkinModelFixture.h"

namespace QS {
namespace InterningTests {

using SkinModelTesting::SkinModelTest;
using SkinModelTesting::Texts;
using SkinModelTesting::Utf8;

// All three colours share alpha 1, so what sets them apart is the red, green and blue channels
// alone; a differing alpha would bring a fourth component into the order the cases rely on.
constexpr Color kBlack(0, 0, 0, 1);
constexpr Color kRed(1, 0, 0, 1);
constexpr Color kWhite(1, 1, 1, 1);

// Opaque black < red < white: the packed colours compare as signed words.
struct ColorizerTraits {
    using Type = LColorizer;
    // EqualValuesOrderByName reads this flag to choose the order it expects of two names on equal
    // values. DockedPartTraits has no such flag because it is left out of the list of named types.
    static constexpr bool kOrderIgnoresCase = false;

    static Color Value(int value) { return value == 0 ? kBlack : value == 1 ? kRed : kWhite; }
    // The end colour and the four gradient numbers are the same for every value, so two colorizers
    // from here differ in their first colour and nothing else.
    RCPtr<Type> Anonymous(int value) { return LColorizer::Create(Value(value), LColorizer::kSolid, Color(), 0, 0, 0, 0); }
    RCPtr<Type> Named(const WString& name, int value)
    {
        return LColorizer::CreateNamed(name, Value(value), LColorizer::kSolid, Color(), 0, 0, 0, 0);
    }
};

// Colorizer-only parts of growing area: 4x4 < 8x4 < 8x8.
struct PartTraits {
    using Type = LVisualPartDescriptor;
    static constexpr bool kOrderIgnoresCase = false;

    // One colorizer serves all three values, and the traits keep a reference to it. Parts made for
    // different values therefore differ in size alone, and parts made twice for one value are
    // built from the same object.
    RCPtr<LColorizer> fill = LColorizer::Create(kRed, LColorizer::kSolid, Color(), 0, 0, 0, 0);
    // Values 0, 1 and 2 give widths 4, 8, 8 and, with Height, areas of 16, 32 and 64. Each step
    // changes one dimension.
    static int32_t Width(int value) { return value == 0 ? 4 : 8; }
    static int32_t Height(int value) { return value == 2 ? 8 : 4; }
    RCPtr<Type> Anonymous(int value)
    {
        return Type::CreateColorizer(fill, Width(value), Height(value), Type::kStretch, 1.0f, ImageRef());
    }
    RCPtr<Type> Named(const WString& name, int value)
    {
        return Type::CreateNamedColorizer(name, fill, Width(value), Height(value), Type::kStretch, 1.0f, ImageRef());
    }
};

// One part pinned to the left, the top or the right edge: edges order first.
struct DockedPartTraits {
    using Type = LDockedPart;

    // Members are initialised in the order of their declaration, so the fill has to stand above
    // the part that is made from it.
    RCPtr<LColorizer> fill = LColorizer::Create(kRed, LColorizer::kSolid, Color(), 0, 0, 0, 0);
    RCPtr<LVisualPartDescriptor> part =
        LVisualPartDescriptor::CreateColorizer(fill, 4, 4, LVisualPartDescriptor::kStretch, 1.0f, ImageRef());
    RCPtr<Type> Anonymous(int value)
    {
        // Only the edges are set; offsets and sizes keep their defaults, so the edge flag is what
        // tells the three placements apart.
        DockPlacement placement;
        placement.edges = value == 0 ? DockPlacement::kLeft : value == 1 ? DockPlacement::kTop : DockPlacement::kRight;
        return Type::Create(part, placement);
    }
};

// Lists [left] < [top] < [left, top]: fewer parts first, then part by part.
struct NonClientListTraits {
    using Type = LNonClientList;
    static constexpr bool kOrderIgnoresCase = true;

    // This has to be declared before the two parts below, which are made through it. Holding those
    // parts as members means each request for one value hands over the same part objects.
    DockedPartTraits docked;
    RCPtr<LDockedPart> left = docked.Anonymous(0);
    RCPtr<LDockedPart> top = docked.Anonymous(1);
    std::vector<RCPtr<LDockedPart>> Parts(int value)
    {
        if (value == 0)
            return {left};
        if (value == 1)
            return {top};
        // The parts go in as top, left, the reverse of the order they sort in. The list's place in
        // the registry does not hang on that: two parts come after one whichever is named first.
        return {top, left};
    }
    RCPtr<Type> Anonymous(int value) { return Type::Create(Parts(value)); }
    RCPtr<Type> Named(const WString& name, int value) { return Type::CreateNamed(name, Parts(value)); }
};

// Looks on the client parts of DockedPartTraits: the client part orders first.
struct LookBaseTraits {
    using Type = LLookDescriptorBase;
    static constexpr bool kOrderIgnoresCase = false;

    DockedPartTraits docked;
    // Indexed directly by the value, so only 0, 1 and 2 may be asked for. The client parts stay
    // alive with the traits, while the looks made from them are held by the tests alone.
    RCPtr<LDockedPart> clients[3] = {docked.Anonymous(0), docked.Anonymous(1), docked.Anonymous(2)};
    RCPtr<Type> Anonymous(int value) { return Type::Create(clients[value], nullptr, nullptr); }
    RCPtr<Type> Named(const WString& name, int value) { return Type::CreateNamed(name, clients[value], nullptr, nullptr); }
};

// Every interned class; those with names; those with the name services.
using InternedTypes =
    ::testing::Types<ColorizerTraits, PartTraits, DockedPartTraits, NonClientListTraits, LookBaseTraits>;
using NamedTypes = ::testing::Types<ColorizerTraits, PartTraits, NonClientListTraits, LookBaseTraits>;
using NameServiceTypes = ::testing::Types<PartTraits, NonClientListTraits, LookBaseTraits>;

template <class Traits>
class InterningFixture : public SkinModelTest {
protected:
    using Type = typename Traits::Type;
    using Registry = InterningRegistry<Type>;

    // The traits are made here and not with the fixture object, so whatever they hold lives
    // exactly from SetUp to TearDown.
    void SetUp() override { traits.emplace(); }
    void TearDown() override
    {
        // The traits let go of their colorizers and parts before the base class tears down. The
        // handles in the test body are already gone by then, since its locals end before TearDown
        // runs.
        traits.reset();
        SkinModelTest::TearDown();
    }

    // The registry holds exactly these objects, in this order.
    void ExpectRegistry(const std::vector<const Type*>& expected)
    {
        // Raw pointers are gathered so that the comparison is by identity: an equal but separate
        // object fails it, as do a missing entry, an extra one and a swapped pair.
        std::vector<const Type*> actual;
        for (const RCPtr<Type>& entry : Registry::GetEntries())
            actual.push_back(entry.Get());
        EXPECT_EQ(actual, expected);
    }

    std::optional<Traits> traits;
};

// An empty class for each group gives the group its own suite name, so one fixture can run over
// three different type lists.
template <class Traits>
class Interning : public InterningFixture<Traits> {};
TYPED_TEST_SUITE(Interning, InternedTypes);

TYPED_TEST(Interning, EqualValuesAreOneObjectInRegistryOrder)
{
    auto& t = *this->traits;
    // Made in the order 2, 0, 1, so the second object has to go in front of the first and the
    // third between the two. Appending, or inserting only at the front, would fail one of the
    // checks.
    const auto two = t.Anonymous(2);
    this->ExpectRegistry({two.Get()});
    const auto zero = t.Anonymous(0);
    this->ExpectRegistry({zero.Get(), two.Get()});
    const auto one = t.Anonymous(1);
    this->ExpectRegistry({zero.Get(), one.Get(), two.Get()});
    // The values exist already, so these requests must return the held objects; the registry check
    // that follows shows that nothing was added on the way.
    EXPECT_EQ(t.Anonymous(1), one);
    EXPECT_EQ(t.Anonymous(0), zero);
    this->ExpectRegistry({zero.Get(), one.Get(), two.Get()});
    EXPECT_TRUE(zero->IsLess(one.Get()));
    EXPECT_FALSE(one->IsLess(zero.Get()));
    EXPECT_TRUE(one->IsLessOrEqual(one.Get()));
    // A null operand is allowed in these comparisons and answers false, even for less-or-equal.
    EXPECT_FALSE(one->IsLessOrEqual(nullptr));
    EXPECT_FALSE(one->IsEqual(nullptr));
}

TYPED_TEST(Interning, ReleasedObjectLeavesAndTheSameRequestRegistersAgain)
{
    auto& t = *this->traits;
    auto zero = t.Anonymous(0);
    auto one = t.Anonymous(1);
    // This is the only handle to value 0, so the object goes at once: the registry lists objects
    // without keeping them alive. Traits that held on to the value itself would break this case.
    zero.Reset();
    this->ExpectRegistry({one.Get()});
    // The new object is checked for being registered in its old place, not for having a new
    // address, because the allocator may hand out the same memory again.
    const auto again = t.Anonymous(0);
    ASSERT_TRUE(again);
    this->ExpectRegistry({again.Get(), one.Get()});
}

template <class Traits>
class NamedInterning : public InterningFixture<Traits> {};
TYPED_TEST_SUITE(NamedInterning, NamedTypes);

TYPED_TEST(NamedInterning, AnonymousObjectsAreNamedByTheirText)
{
    const auto zero = this->traits->Anonymous(0);
    EXPECT_EQ(Utf8(zero->GetName()), "*" + Utf8(zero->ToString()));
}

TYPED_TEST(NamedInterning, NameAskedTwiceIsOneObject)
{
    auto& t = *this->traits;
    const auto first = t.Named(QSW("Red"), 0);
    ASSERT_TRUE(first);
    EXPECT_EQ(t.Named(QSW("Red"), 0), first);
    this->ExpectRegistry({first.Get()});
    EXPECT_EQ(Utf8(first->GetName()), "Red");
}

TYPED_TEST(NamedInterning, NameTakenWithOtherValuesIsRefused)
{
    auto& t = *this->traits;
    const auto first = t.Named(QSW("Red"), 0);
    // A refusal shows as a null handle. The registry is checked after it because a rejected object
    // must not stay behind beside the first one.
    EXPECT_FALSE(t.Named(QSW("Red"), 1));
    this->ExpectRegistry({first.Get()});
    EXPECT_EQ(t.Anonymous(0), first) << "the name still means the first values";
}

TYPED_TEST(NamedInterning, AnonymousObjectTakesTheNameOfAnEqualRequest)
{
    auto& t = *this->traits;
    // A neighbour with other values, held so that the last check can show the renamed object still
    // standing in front of it.
    const auto two = t.Anonymous(2);
    const auto anonymous = t.Anonymous(0);
    // The request has the values of an object that still lacks a name, so that object is given the
    // name instead of a second one being made. Whoever held it before sees the new name too.
    const auto named = t.Named(QSW("Red"), 0);
    EXPECT_EQ(named, anonymous);
    EXPECT_EQ(Utf8(anonymous->GetName()), "Red");
    this->ExpectRegistry({anonymous.Get(), two.Get()});
}

TYPED_TEST(NamedInterning, AnonymousRequestReturnsANamedObject)
{
    auto& t = *this->traits;
    const auto named = t.Named(QSW("Red"), 1);
    EXPECT_EQ(t.Anonymous(1), named);
    EXPECT_EQ(Utf8(named->GetName()), "Red");
    this->ExpectRegistry({named.Get()});
}

TYPED_TEST(NamedInterning, AsteriskAndEmptyNamesAreRefused)
{
    auto& t = *this->traits;
    for (const WChar* name : {QSW("*Red"), QSW("*"), QSW("")}) {
        SCOPED_TRACE(Utf8(name));
        EXPECT_FALSE(t.Named(name, 0));
        // Nothing may be registered after a refusal. The check works in each round because no
        // named object was made or kept in the rounds before.
        this->ExpectRegistry({});
    }
    // An anonymous object's own name is refused too, so it is never asked for by name.
    const auto anonymous = t.Anonymous(0);
    EXPECT_FALSE(t.Named(anonymous->GetName(), 0));
}

// Equal values order by name last: exactly by code unit ("B" before "a"), or, for the
// classes that order names ignoring case, alphabetically.
TYPED_TEST(NamedInterning, EqualValuesOrderByName)
{
    auto& t = *this->traits;
    const auto upper = t.Named(QSW("Beta"), 0);
    const auto lower = t.Named(QSW("alpha"), 0);
    ASSERT_TRUE(upper && lower);
    EXPECT_NE(upper, lower);
    if (TypeParam::kOrderIgnoresCase)
        this->ExpectRegistry({lower.Get(), upper.Get()});
    else
        this->ExpectRegistry({upper.Get(), lower.Get()});
    // Value 1 puts this object behind both others, so values weigh more than names. By exact name
    // alone it would stand between them: "Beta", "Gamma", "alpha".
    const auto other = t.Named(QSW("Gamma"), 1);
    if (TypeParam::kOrderIgnoresCase)
        this->ExpectRegistry({lower.Get(), upper.Get(), other.Get()});
    else
        this->ExpectRegistry({upper.Get(), lower.Get(), other.Get()});
    // Two comparisons with different scope: HasSameValues leaves the name out, while IsEqual
    // counts it, which is why these two can exist side by side.
    EXPECT_TRUE(upper->HasSameValues(lower.Get()));
    EXPECT_FALSE(upper->IsEqual(lower.Get()));
}

// The name lookup is exact even where equality ignores case: a name differing only in
// case is a second object with the same values.
TYPED_TEST(NamedInterning, NameLookupIsCaseSensitive)
{
    auto& t = *this->traits;
    const auto upper = t.Named(QSW("Frame"), 0);
    const auto lower = t.Named(QSW("frame"), 0);
    ASSERT_TRUE(upper && lower);
    EXPECT_NE(upper, lower);
    // With both spellings registered, the lookup has to pick the right one of two objects with
    // equal values, not merely find the first that matches.
    EXPECT_EQ(t.Named(QSW("frame"), 0), lower);
}

template <class Traits>
class NameServices : public InterningFixture<Traits> {
protected:
    using Type = typename Traits::Type;
    std::vector<std::string> Names(bool includeAnonymous)
    {
        Array<WString> names;
        // The returned count has to agree with the array that was filled, for every call made
        // through this helper.
        const uint32_t count = Type::GetNames(names, includeAnonymous);
        EXPECT_EQ(count, names.GetCount());
        return Texts(names);
    }
};
TYPED_TEST_SUITE(NameServices, NameServiceTypes);

TYPED_TEST(NameServices, FindIsExact)
{
    using Type = typename TypeParam::Type;
    auto& t = *this->traits;
    const auto frame = t.Named(QSW("Frame"), 0);
    EXPECT_EQ(Type::Find(QSW("Frame"), false), frame);
    EXPECT_EQ(Type::Find(QSW("Frame"), true), frame);
    EXPECT_FALSE(Type::Find(QSW("frame"), false));
    EXPECT_FALSE(Type::Find(QSW("frame"), true)) << "no shared document either";
    EXPECT_FALSE(Type::Find(QSW(""), false));
}

TYPED_TEST(NameServices, GetNamesIsSortedAndLeavesOutAnonymousNamesUnlessAsked)
{
    auto& t = *this->traits;
    const auto b = t.Named(QSW("b"), 2);
    const auto upper = t.Named(QSW("C"), 1);
    const auto anonymous = t.Anonymous(0);
    // Read from the object because the text behind the asterisk differs from class to class.
    const std::string anonymousName = Utf8(anonymous->GetName());
    EXPECT_EQ(this->Names(false), (std::vector<std::string>{"C", "b"}));
    // Sorted by code unit: the asterisk (0x2A) comes before "C" (0x43), and that before "b"
    // (0x62).
    EXPECT_EQ(this->Names(true), (std::vector<std::string>{anonymousName, "C", "b"}));
}

// Shared documents' names join the registered ones, each name once (exactly compared).
TYPED_TEST(NameServices, SharedNamesAreListedOnce)
{
    using Registry = InterningRegistry<typename TypeParam::Type>;
    auto& t = *this->traits;
    const auto frame = t.Named(QSW("Frame"), 0);
    const auto anonymous = t.Anonymous(1);
    Array<WString> shared;
    // Together with the registered "Frame" this makes five names, of which two repeat: "Zed"
    // within this list and "Frame" across both sources. Three remain, as "frame" counts as a name
    // of its own.
    for (const WChar* name : {QSW("Zed"), QSW("Frame"), QSW("frame"), QSW("Zed")})
        shared.Add(name);
    Array<WString> names;
    EXPECT_EQ(Registry::GetNames(names, false, shared), 3u);
    EXPECT_EQ(Texts(names), (std::vector<std::string>{"Frame", "Zed", "frame"}));
    // A shared document's name is taken.
    EXPECT_EQ(Registry::Rename(QSW("Frame"), QSW("Zed"), shared), QS_E_INVALIDARG);
    EXPECT_EQ(Utf8(frame->GetName()), "Frame");
}

TYPED_TEST(NameServices, Rename)
{
    using Type = typename TypeParam::Type;
    auto& t = *this->traits;
    const auto frame = t.Named(QSW("Frame"), 0);
    const auto other = t.Named(QSW("Other"), 2);
    const auto anonymous = t.Anonymous(1);
    struct Case {
        const char* name;
        const WChar* oldName;
        const WChar* newName;
        Result result;
    };
    // The rows run in order on the same objects, so the refused ones must leave "Frame" as it was
    // for the later ones. The sixth row renames it to "other" while "Other" is still registered,
    // which works because names are compared exactly.
    const Case kCases[] = {
        {"empty new name", QSW("Frame"), QSW(""), QS_E_INVALIDARG},
        {"asterisk new name", QSW("Frame"), QSW("*Frame"), QS_E_INVALIDARG},
        {"taken exactly", QSW("Frame"), QSW("Other"), QS_E_INVALIDARG},
        {"its own name", QSW("Frame"), QSW("Frame"), QS_E_INVALIDARG},
        {"unknown old name", QSW("frame"), QSW("Free"), QS_E_FAIL},
        {"taken but for case", QSW("Frame"), QSW("other"), QS_S_OK},
        {"the anonymous name", anonymous->GetName().GetString(), QSW("Named"), QS_S_OK},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Type::Rename(c.oldName, c.newName), c.result);
    }
    EXPECT_EQ(Utf8(frame->GetName()), "other");
    EXPECT_EQ(Utf8(anonymous->GetName()), "Named");
    EXPECT_EQ(Type::Find(QSW("other"), false), frame);
    // A rename leaves the object where it stands.
    this->ExpectRegistry({frame.Get(), anonymous.Get(), other.Get()});
}

} // namespace InterningTests
} // namespace QS
