// Non-client lists beyond the shared interning cases (InterningTest.cpp): the parts'
// order, EmptyList and the empty name, and the text form.
#include <gtest/gtest.h>

#include <vector>

#include "QSFramework/ControlBase/Colorizer.h"
#include "QSFramework/ControlBase/NonClientList.h"
#include "QSFramework/ControlBase/VisualPartDescriptor.h"
#include "tests/QSFramework/ControlBase/SkinModelFixture.h"

namespace QS {
namespace NonClientListTests {

using SkinModelTesting::Utf8;
using Parts = std::vector<RCPtr<LDockedPart>>;

// Fixture whose Docked makes one part from a name and an edges value with all else fixed, so an
// order or a text seen in a test comes from those two alone.
class NonClientListTest : public SkinModelTesting::SkinModelTest {
protected:
    // Fills A and B with equal values: A orders first by its name.
    RCPtr<LDockedPart> Docked(const WChar* partName, int32_t edges)
    {
        // The edges lead the part's text: kBottom gives 8 and kLeft gives 1, as in 8:0:0:0:0:A.
        DockPlacement placement;
        placement.edges = edges;
        return LDockedPart::Create(
            LVisualPartDescriptor::CreateNamedColorizer(
                partName, LColorizer::Create(Color(1, 0, 0, 1), LColorizer::kSolid, Color(), 0, 0, 0, 0), 4, 4,
                LVisualPartDescriptor::kStretch, 1, ImageRef()),
            placement);
    }
};

TEST_F(NonClientListTest, PartsStandInTheirOrderWithoutNulls)
{
    const RCPtr<LDockedPart> a = Docked(QSW("A"), DockPlacement::kBottom);
    const RCPtr<LDockedPart> b = Docked(QSW("B"), DockPlacement::kLeft);
    // A orders first although its edges value is the greater one (8 against 1), so the name
    // decides before the edges.
    ASSERT_TRUE(a->IsLess(b.Get()));
    // Handed over in the wrong order and with a null between: Create drops the null, hence two
    // parts, and sorts the rest.
    const RCPtr<LNonClientList> reversed = LNonClientList::Create(Parts{b, nullptr, a});
    ASSERT_EQ(reversed->GetPartCount(), 2u);
    EXPECT_EQ(reversed->GetPart(0), a);
    EXPECT_EQ(reversed->GetPart(1), b);
    // The same parts in another order lead back to the same list, because the order is settled
    // before the lookup.
    EXPECT_EQ(LNonClientList::Create(Parts{a, b}), reversed);
    // HasSameValues leaves the list's name out: a named list matches the anonymous one with the
    // same parts.
    EXPECT_TRUE(LNonClientList::CreateNamed(QSW("Frame"), Parts{a, b})->HasSameValues(reversed.Get()));
}

// The parts' texts sorted and joined: 1:0:0:0:0:B sorts before 8:0:0:0:0:A although
// part A comes first in the list.
TEST_F(NonClientListTest, TextFormSortsThePartTexts)
{
    const RCPtr<LNonClientList> list =
        LNonClientList::Create(Parts{Docked(QSW("A"), DockPlacement::kBottom), Docked(QSW("B"), DockPlacement::kLeft)});
    // An anonymous list is named by a star and then its part texts with no separator between them.
    EXPECT_EQ(Utf8(list->GetName()), "*1:0:0:0:0:B8:0:0:0:0:A");
    // The sorting is for the name only; the list itself still holds A first.
    EXPECT_EQ(Utf8(list->GetPart(0)->ToString()), "8:0:0:0:0:A");
}

TEST_F(NonClientListTest, EmptyNameIsEmptyListOnly)
{
    const RCPtr<LNonClientList>& empty = LNonClientList::EmptyList();
    ASSERT_TRUE(empty);
    EXPECT_EQ(Utf8(empty->GetName()), "");
    EXPECT_EQ(empty->GetPartCount(), 0u);
    // With no real part the empty name gives EmptyList itself, not a second list with equal
    // values.
    EXPECT_EQ(LNonClientList::CreateNamed(QSW(""), Parts{}), empty);
    EXPECT_EQ(LNonClientList::CreateNamed(QSW(""), Parts{nullptr}), empty) << "a null part is no part";
    // The empty name stands for the list without parts, so asking for it with a part yields null.
    EXPECT_FALSE(LNonClientList::CreateNamed(QSW(""), Parts{Docked(QSW("A"), DockPlacement::kLeft)}));
    // The count also shows that the refused request above left nothing registered.
    EXPECT_EQ(LNonClientList::GetRegisteredCount(), 0u) << "EmptyList is not registered";
    EXPECT_FALSE(LNonClientList::Find(QSW(""), false));
}

// An anonymous request without parts is a registered list like any other.
TEST_F(NonClientListTest, CreateWithoutPartsRegisters)
{
    const RCPtr<LNonClientList> list = LNonClientList::Create(Parts{});
    EXPECT_NE(list, LNonClientList::EmptyList());
    EXPECT_EQ(Utf8(list->GetName()), "*");
    EXPECT_EQ(LNonClientList::GetRegisteredCount(), 1u);
    // The two differ in name alone, "*" against "", so IsEqual fails while HasSameValues holds.
    EXPECT_FALSE(list->IsEqual(LNonClientList::EmptyList().Get()));
    EXPECT_TRUE(list->HasSameValues(LNonClientList::EmptyList().Get()));
}

TEST_F(NonClientListTest, Order)
{
    const RCPtr<LDockedPart> a = Docked(QSW("A"), DockPlacement::kLeft);
    const RCPtr<LDockedPart> b = Docked(QSW("B"), DockPlacement::kLeft);
    struct Case {
        const char* name;
        RCPtr<LNonClientList> less;
        RCPtr<LNonClientList> more;
    };
    // In the first case a comparison part by part would meet B against A and put {a, b} first; the
    // smaller count has to decide before that. In the last, plain character codes would put "Beta"
    // before "alpha", since B is 66 and a is 97.
    const Case kCases[] = {
        {"fewer parts", LNonClientList::Create(Parts{b}), LNonClientList::Create(Parts{a, b})},
        {"part by part", LNonClientList::Create(Parts{a}), LNonClientList::Create(Parts{b})},
        {"names ignoring case", LNonClientList::CreateNamed(QSW("alpha"), Parts{a}),
         LNonClientList::CreateNamed(QSW("Beta"), Parts{a})},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(c.less->IsLess(c.more.Get()));
        // Both directions are asked, so an IsLess that answers true for everything fails here.
        EXPECT_FALSE(c.more->IsLess(c.less.Get()));
        EXPECT_FALSE(c.less->IsLess(nullptr));
        EXPECT_FALSE(c.less->HasSameValues(nullptr));
    }
    const RCPtr<LNonClientList> upper = LNonClientList::CreateNamed(QSW("Frame"), Parts{a});
    const RCPtr<LNonClientList> lower = LNonClientList::CreateNamed(QSW("frame"), Parts{a});
    EXPECT_TRUE(upper->IsEqual(lower.Get())) << "names compare ignoring case";
    // Equal lists must not order before each other in either direction, or a sorted container
    // would take them for two entries.
    EXPECT_FALSE(upper->IsLess(lower.Get()));
    EXPECT_FALSE(lower->IsLess(upper.Get()));
}

} // namespace NonClientListTests
} // namespace QS
