/*
 * Checks the parameter objects that travel with events: their text forms, the values they hand
 * back, and how long they keep a menu or a sender alive. The pool tests compare object addresses
 * and block counts from before and after parameters are released. Pools are shared by the whole
 * process, so counts are compared with a figure taken earlier in the same test and not with fixed
 * numbers. Dropping the last pointer to a parameter gives its block back, so the inner scopes and
 * the assignments of nullptr decide which blocks are free at each check.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <new>
#include <string>
#include <vector>

#include "QSFramework/ControlBase/EventParams.h"
#include "QSFramework/Utilities/Storage/StringT.h"
#include "tests/Support/TestControl.h"
#include "tests/Support/TestText.h"

namespace QS {
namespace EventParamsTests {

// Counts free and used blocks together, so reusing a freed block leaves the figure unchanged and
// only a growing pool raises it.
uint32_t PressBlocks()
{
    return LMouseButtonParam::Pool::GetPool().GetBlockCount();
}

using TestSupport::Utf8;

TEST(EventParams, WriteTheirTextForms)
{
    struct Case {
        const char* name;
        // Holding the common base lets one table carry all the parameter classes, with the text
        // coming from each object's own ToString.
        RCPtr<LRefCountedObject> paramRCPtr;
        const char* text;
    };
    RCPtr<LConditionsParam> conditionsRCPtr(new LConditionsParam);
    // The first two arguments do not show in the text, which gives the point alone.
    conditionsRCPtr->Set(1, 5, {2.5, -0.125});
    RCPtr<LConditionsParam> pressPointRCPtr(new LConditionsParam);
    pressPointRCPtr->Set(0, 0x10, {1.5, 2.0});
    // Modifiers are printed as eight hexadecimal digits, so 0x41 becomes 0x00000041. The
    // coordinates of a conditions parameter drop an empty fraction, so 2.0 reads "2", while the
    // value text has six decimals.
    const Case cases[] = {
        {"press", LMouseButtonParam::Create(1, {3, 4}, 8, false, 1, 0), "point(3, 4)  modifiers: 0x00000008"},
        {"move", LPointWithModifiersParam::Create({-7, 0}, 0x41, 0), "point(-7, 0)  modifiers: 0x00000041"},
        {"plain point", RCPtr<LPointParam>(new LPointParam({1, 2})), "point(1, 2)"},
        {"value", RCPtr<LValueParam>(new LValueParam(0.75, 15.0)), "ValueParam = 0.750000"},
        {"conditions", conditionsRCPtr, "(2.5, -0.125)"},
        {"conditions, whole coordinate", pressPointRCPtr, "(1.5, 2)"},
        {"conditions, untouched", RCPtr<LConditionsParam>(new LConditionsParam), "(0, 0)"},
        {"wheel down", LMouseWheelParam::Create({10, 20}, 1, 0), "point(10, 20)  modifiers: 0x00000001  direction: down"},
        {"wheel up", LMouseWheelParam::Create({10, 20}, 0, 1), "point(10, 20)  modifiers: 0x00000000  direction: up"},
        // Every direction but 0 reads "up", the horizontal ones included.
        {"wheel left", LMouseWheelParam::Create({0, 0}, 0, 2), "point(0, 0)  modifiers: 0x00000000  direction: up"},
        {"wheel right", LMouseWheelParam::Create({0, 0}, 0, 3), "point(0, 0)  modifiers: 0x00000000  direction: up"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Utf8(c.paramRCPtr->ToString()), c.text);
    }
}

TEST(EventParams, PooledParametersReuseTheirBlocks)
{
    // Each class draws from its own pool: a press never takes a move's block.
    const void* first = nullptr;
    const void* second = nullptr;
    {
        // Both parameters live at once, so they must occupy different blocks; leaving the scope
        // frees the two together.
        RCPtr<LMouseButtonParam> aRCPtr = LMouseButtonParam::Create(1, {0, 0}, 0, false, 1, 0);
        RCPtr<LMouseButtonParam> bRCPtr = LMouseButtonParam::Create(2, {0, 0}, 0, false, 2, 0);
        first = aRCPtr.Get();
        second = bRCPtr.Get();
        EXPECT_NE(first, second);
    }
    // Taken after the release, when at least two blocks are free, so the two creations that follow
    // must not raise it.
    const uint32_t blocks = PressBlocks();
    RCPtr<LMouseButtonParam> againRCPtr = LMouseButtonParam::Create(4, {0, 0}, 0, true, 4, 0);
    RCPtr<LMouseButtonParam> alsoRCPtr = LMouseButtonParam::Create(4, {0, 0}, 0, true, 4, 0);
    // The most recently freed block first, and no new block while freed ones remain.
    EXPECT_TRUE((againRCPtr.Get() == first && alsoRCPtr.Get() == second) ||
                (againRCPtr.Get() == second && alsoRCPtr.Get() == first));
    EXPECT_EQ(PressBlocks(), blocks);
    RCPtr<LPointWithModifiersParam> moveRCPtr = LPointWithModifiersParam::Create({0, 0}, 0, 0);
    EXPECT_NE(static_cast<const void*>(moveRCPtr.Get()), first);
    EXPECT_NE(static_cast<const void*>(moveRCPtr.Get()), second);
}

// Two parameters of a class alive at once take two blocks; freed in either order, the
// next two take the same blocks again, the one freed last first, and the pool does not
// grow.
template <class T>
void CheckBlocksReturn(const std::function<RCPtr<T>()>& make)
{
    // Both release orders are tried, because a single one could not tell "last freed first" from a
    // fixed order of blocks.
    for (bool firstFreedFirst : {true, false}) {
        SCOPED_TRACE(firstFreedFirst ? "first freed first" : "second freed first");
        RCPtr<T> aRCPtr = make();
        RCPtr<T> bRCPtr = make();
        // The addresses are noted now because the pointers are cleared below. Afterwards they are
        // only compared, never followed.
        const void* a = aRCPtr.Get();
        const void* b = bRCPtr.Get();
        // The later checks tell the two blocks apart by address, so there is no point in going on
        // if they are the same.
        ASSERT_NE(a, b);
        const uint32_t blocks = T::Pool::GetPool().GetBlockCount();
        // Read while both parameters are alive, so releasing them must raise it by exactly 2.
        const uint32_t free = T::Pool::GetPool().GetFreeCount();
        // If the first is freed first, the block of the second is the last one returned and must
        // be the first one handed out again.
        const void* lastFreed = firstFreedFirst ? b : a;
        if (firstFreedFirst) {
            aRCPtr = nullptr;
            bRCPtr = nullptr;
        } else {
            bRCPtr = nullptr;
            aRCPtr = nullptr;
        }
        EXPECT_EQ(T::Pool::GetPool().GetFreeCount(), free + 2);
        RCPtr<T> cRCPtr = make();
        RCPtr<T> dRCPtr = make();
        // With a freed before b, c must get b's block and d must get a's; in the second pass it is
        // the other way round.
        EXPECT_EQ(static_cast<const void*>(cRCPtr.Get()), lastFreed);
        EXPECT_EQ(static_cast<const void*>(dRCPtr.Get()), lastFreed == a ? b : a);
        EXPECT_EQ(T::Pool::GetPool().GetBlockCount(), blocks);
    }
}

// The lambdas hide how a parameter is made, since some classes have a Create and others are built
// with new. The trace names the pool, because the failing line in the shared template is the same
// for all of them.
TEST(EventParams, EveryPoolHandsBackItsFreedBlocks)
{
    {
        SCOPED_TRACE("press");
        CheckBlocksReturn<LMouseButtonParam>([] { return LMouseButtonParam::Create(1, {0, 0}, 0, false, 1, 0); });
    }
    {
        SCOPED_TRACE("move");
        CheckBlocksReturn<LPointWithModifiersParam>([] { return LPointWithModifiersParam::Create({0, 0}, 0, 0); });
    }
    {
        SCOPED_TRACE("wheel");
        CheckBlocksReturn<LMouseWheelParam>([] { return LMouseWheelParam::Create({0, 0}, 0, 1); });
    }
    {
        SCOPED_TRACE("value");
        CheckBlocksReturn<LValueParam>([] { return RCPtr<LValueParam>(new LValueParam(0.5, 5.0)); });
    }
    {
        SCOPED_TRACE("conditions");
        CheckBlocksReturn<LConditionsParam>([] { return RCPtr<LConditionsParam>(new LConditionsParam); });
    }
}

// Larger than a block of its class: its storage comes from the heap.
class LTaggedValueParam : public LValueParam {
public:
    LTaggedValueParam() : LValueParam(0.25, 1.0) {}
    // Present for its size alone; nothing reads it.
    char mTag[48] = {};
};

TEST(EventParams, StorageFromElsewhereGoesBackToTheHeap)
{
    auto& pool = LValueParam::Pool::GetPool();
    // A freed block waits in the pool, so a foreign address on the free list would be
    // the next one handed out.
    RCPtr<LValueParam>(new LValueParam(0, 0)) = nullptr;
    const uint32_t blocks = pool.GetBlockCount();
    const uint32_t free = pool.GetFreeCount();
    // The release above leaves at least one free block. With none, the loop at the end would draw
    // nothing and prove nothing.
    ASSERT_GT(free, 0u);

    const void* derived = nullptr;
    {
        // The larger object is held and released through a pointer to its base class, so the
        // release has to cope with storage that is not a block of this pool.
        RCPtr<LValueParam> paramRCPtr(new LTaggedValueParam);
        derived = paramRCPtr.Get();
    }
    // No std::free follows, because releasing paramRCPtr gives the buffer back and a second free
    // would release it twice.
    void* raw = std::malloc(sizeof(LValueParam));
    ASSERT_NE(raw, nullptr);
    {
        // Built in place in a buffer of the heap; the pool's delete hands it back there.
        RCPtr<LValueParam> paramRCPtr(::new (raw) LValueParam(0.75, 3.0));
        EXPECT_EQ(Utf8(paramRCPtr->ToString()), "ValueParam = 0.750000");
    }
    // Neither foreign object may change the counts: a rise in the free count would mean that its
    // address had joined the free list.
    EXPECT_EQ(pool.GetBlockCount(), blocks);
    EXPECT_EQ(pool.GetFreeCount(), free);
    // Keeping the drawn parameters alive makes each pass take another block. As many draws as
    // there were free blocks empty the list, so a foreign address anywhere on it would come out.
    std::vector<RCPtr<LValueParam>> drawn;
    for (uint32_t i = 0; i < free; ++i) {
        drawn.push_back(RCPtr<LValueParam>(new LValueParam(0, 0)));
        EXPECT_NE(static_cast<const void*>(drawn.back().Get()), raw);
        EXPECT_NE(static_cast<const void*>(drawn.back().Get()), derived);
    }
    // An unchanged count shows that the draws were served by blocks the pool already had.
    EXPECT_EQ(pool.GetBlockCount(), blocks);
}

// Blocks handed out and not yet returned. Comparing this with a baseline works however many free
// blocks earlier tests left.
uint32_t MenuActivationBlocksInUse()
{
    const auto& pool = LMenuActivationParam::Pool::GetPool();
    return pool.GetBlockCount() - pool.GetFreeCount();
}

TEST(EventParams, MenuActivationHoldsItsMenuAndReusesItsBlock)
{
    RCPtr<LMenuDescriptor> menuRCPtr(new LMenuDescriptor);
    const uint32_t inUse = MenuActivationBlocksInUse();
    const void* freed = nullptr;
    {
        RCPtr<LMenuActivationParam> paramRCPtr = LMenuActivationParam::Create(menuRCPtr, -3);
        EXPECT_EQ(paramRCPtr->GetValue(), -3);
        EXPECT_EQ(paramRCPtr->GetMenu().Get(), menuRCPtr.Get());
        // One reference is the test's own and one the parameter's, which is how the menu is kept
        // alive while an activation is under way.
        EXPECT_EQ(menuRCPtr->GetRefCount(), 2);
        EXPECT_EQ(MenuActivationBlocksInUse(), inUse + 1);
        freed = paramRCPtr.Get();
    }
    // Back to 1: giving the block back to the pool also released the parameter's hold on the menu.
    EXPECT_EQ(menuRCPtr->GetRefCount(), 1);
    EXPECT_EQ(MenuActivationBlocksInUse(), inUse);
    // The block just given back serves the next parameter; a second one alive at the same
    // time takes another block.
    RCPtr<LMenuActivationParam> againRCPtr = LMenuActivationParam::Create(menuRCPtr, 0);
    EXPECT_EQ(static_cast<const void*>(againRCPtr.Get()), freed);
    // A parameter may be made without a menu; GetMenu then returns a null pointer.
    RCPtr<LMenuActivationParam> otherRCPtr = LMenuActivationParam::Create(nullptr, 1);
    EXPECT_NE(static_cast<const void*>(otherRCPtr.Get()), freed);
    EXPECT_EQ(MenuActivationBlocksInUse(), inUse + 2);
    EXPECT_TRUE(otherRCPtr->GetMenu().IsNull());
}

// Directions 2 and 3 are the horizontal ones. The text form reads "up" for both, so IsHorizontal
// is what tells them from a real upward turn.
TEST(EventParams, WheelKnowsItsAxis)
{
    const struct {
        int32_t direction;
        bool horizontal;
    } cases[] = {{0, false}, {1, false}, {2, true}, {3, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.direction);
        RCPtr<LMouseWheelParam> wheelRCPtr = LMouseWheelParam::Create({5, 6}, 8, c.direction);
        EXPECT_EQ(wheelRCPtr->GetDirection(), c.direction);
        EXPECT_EQ(wheelRCPtr->IsHorizontal(), c.horizontal);
        EXPECT_EQ(wheelRCPtr->GetClickIndex(), 0);
    }
}

TEST(EventParams, SiblingKeyHoldsItsSenderUntilReleased)
{
    // Declared before both pointers because the control gets its address and counts its own
    // destruction there, so it must outlive them.
    int destroyed = 0;
    RCPtr<LControl> senderRCPtr = TestSupport::LTestControl::Make(nullptr, QSW("sender"), nullptr, &destroyed);
    KeyCode key = KeyCode::FromKeyMessage(0x25, true, true, KeyCode::kFlagShift);
    RCPtr<LSiblingKeyParam> paramRCPtr = LSiblingKeyParam::Create(key, senderRCPtr);
    EXPECT_EQ(paramRCPtr->GetKeyCode().code, key.code);
    EXPECT_EQ(paramRCPtr->GetKeyCode().sideBits, key.sideBits);
    EXPECT_TRUE(paramRCPtr->GetKeyCode().previousState);
    // A new parameter reports -1 until a handled index is set.
    EXPECT_EQ(paramRCPtr->GetHandledIndex(), -1);
    paramRCPtr->SetHandledIndex(2);
    EXPECT_EQ(paramRCPtr->GetHandledIndex(), 2);
    EXPECT_EQ(paramRCPtr->GetSender().Get(), senderRCPtr.Get());

    // The parameter keeps the sender alive; dropping it releases the sender.
    senderRCPtr = nullptr;
    EXPECT_EQ(destroyed, 0);
    paramRCPtr = nullptr;
    EXPECT_EQ(destroyed, 1);
}

} // namespace EventParamsTests
} // namespace QS
