// The buffer-size panel's step model and its answers to the device, on a panel made
// without a skin: it binds no child, so these tests also show that the panel keeps its
// model and sends nothing with every child missing. The steps are checked against a
// plain walk over the model written out here.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "Panel/UI/Common/BufferSizePanel.h"
#include "tests/Panel/BufferSizePanelTestSupport.h"
#include "tests/Support/VariantBuilders.h"

namespace BufferSizePanelTests {

using namespace QS;
using BufferSizeTest::Range;
using BufferSizeTest::SizeListener;
using TestValues::Int32;
using TestValues::List;

// The model walked step by step: from the minimum, twice the last or the last plus the
// increment, capped at the maximum, until a size reaches the maximum.
std::vector<uint32_t> WalkSteps(uint32_t minimum, uint32_t maximum, bool linear, uint32_t increment)
{
    // The minimum is a step in any case, so a range whose minimum equals its maximum gives exactly
    // one size and skips the loop.
    std::vector<uint32_t> sizes{minimum};
    // Kept in 64 bits because 2147483648 doubled is 4294967296, which would wrap to 0 in 32 bits
    // and never reach the maximum. The loop ends only if each turn grows the size, so callers pass
    // a minimum of at least 1 for doubling and an increment of at least 1 for linear steps.
    uint64_t size = minimum;
    while (size < maximum) {
        size = linear ? size + increment : size * 2;
        if (size > maximum)
            size = maximum;
        sizes.push_back(static_cast<uint32_t>(size));
    }
    return sizes;
}

// Finds the first step that is not smaller than the size, so sizes between two steps round up: in
// 64, 164, 264 a size of 100 gives step 1. A size above the last step gives the last step. The
// scan relies on the sizes being in ascending order, as WalkSteps returns them.
uint32_t WalkStepForSize(const std::vector<uint32_t>& sizes, uint32_t size)
{
    for (uint32_t i = 0; i < sizes.size(); ++i) {
        if (sizes[i] >= size)
            return i;
    }
    return static_cast<uint32_t>(sizes.size() - 1);
}

class BufferSizePanelModelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Made directly instead of by a factory, so the two initialization calls are made here by
        // hand, in this order, before the listener is attached.
        mPanelRCPtr = new LBufferSizePanel(nullptr, WString(QSW("panelBufferSize")));
        mPanelRCPtr->Initialize();
        mPanelRCPtr->OnInitialized();
        mListenerRCPtr = SizeListener::On(mPanelRCPtr);
    }
    void TearDown() override
    {
        mListenerRCPtr = nullptr;
        mPanelRCPtr = nullptr;
    }

    // Reads the whole model through the panel's public calls, one call for each step. It suits
    // ranges of a few hundred steps; the test with two billion steps asks for single steps
    // instead.
    std::vector<uint32_t> Sizes() const
    {
        std::vector<uint32_t> sizes;
        for (uint32_t i = 0; i < mPanelRCPtr->GetStepCount(); ++i)
            sizes.push_back(mPanelRCPtr->SizeForStep(i));
        return sizes;
    }
    uint32_t ShownSize() const { return mPanelRCPtr->SizeForStep(mPanelRCPtr->GetCurrentStep()); }

    RCPtr<LBufferSizePanel> mPanelRCPtr;
    RCPtr<SizeListener> mListenerRCPtr;
};

TEST_F(BufferSizePanelModelTest, BeforeAnyRangeItShowsOneSizeZeroInDoublingMode)
{
    EXPECT_FALSE(mPanelRCPtr->IsLinear());
    EXPECT_EQ(Sizes(), std::vector<uint32_t>{0});
    EXPECT_EQ(mPanelRCPtr->GetCurrentStep(), 0u);
    EXPECT_EQ(mPanelRCPtr->SetBufferSize(512), QS_S_FALSE) << "every size is the one step";
}

TEST_F(BufferSizePanelModelTest, RangesBecomeSteps)
{
    // The device's values are signed 32-bit numbers that the panel reads as unsigned, so -1 in a
    // case below stands for this size and -2 for one less.
    constexpr uint32_t kMax = UINT32_MAX;
    struct Case {
        const char* name;
        int32_t minimum, maximum, granularity;
        bool linear;
        std::vector<uint32_t> sizes;
    };
    // Neighbouring cases must differ, since all of them run on one panel and a repeated range
    // would be answered with QS_S_FALSE. The two long lists reach the top of 32 bits: 1 doubled 31
    // times is 2147483648 and 3 doubled 30 times is 3221225472, and in both the next doubling no
    // longer fits and is replaced by the maximum.
    const Case cases[] = {
        {"doubling to a power of two", 32, 1024, -1, false, {32, 64, 128, 256, 512, 1024}},
        {"doubling capped at the maximum", 32, 1000, -1, false, {32, 64, 128, 256, 512, 1000}},
        {"linear capped at the maximum", 64, 1000, 100, true, {64, 164, 264, 364, 464, 564, 664, 764, 864, 964, 1000}},
        {"linear landing on the maximum", 100, 400, 100, true, {100, 200, 300, 400}},
        {"one step, granularity ignored", 256, 256, 64, false, {256}},
        {"one step with granularity 0", 5, 5, 0, false, {5}},
        {"an increment past the maximum", 10, 20, INT32_MAX, true, {10, 20}},
        {"one doubling beyond the maximum", 700, 1000, -1, false, {700, 1000}},
        {"doubling to the largest size",
         1,
         -1,
         -1,
         false,
         {1,         2,         4,          8,          16,         32,         64,         128,       256,
          512,       1024,      2048,       4096,       8192,       16384,      32768,      65536,     131072,
          262144,    524288,    1048576,    2097152,    4194304,    8388608,    16777216,   33554432,  67108864,
          134217728, 268435456, 536870912,  1073741824, 2147483648u, kMax}},
        {"doubling past 2^31 from an odd minimum",
         3,
         -2,
         -1,
         false,
         {3,         6,         12,        24,        48,         96,         192,        384,
          768,       1536,      3072,      6144,      12288,      24576,      49152,      98304,
          196608,    393216,    786432,    1572864,   3145728,    6291456,    12582912,   25165824,
          50331648,  100663296, 201326592, 402653184, 805306368,  1610612736, 3221225472u, kMax - 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(mPanelRCPtr->SetSizeRange(Range(c.minimum, c.maximum, c.granularity)), QS_S_OK);
        EXPECT_EQ(mPanelRCPtr->IsLinear(), c.linear);
        EXPECT_EQ(mPanelRCPtr->GetMinimum(), static_cast<uint32_t>(c.minimum));
        EXPECT_EQ(mPanelRCPtr->GetMaximum(), static_cast<uint32_t>(c.maximum));
        // The increment is 0 outside linear mode. That includes the range 256 to 256, whose
        // granularity of 64 is dropped because there is only one step.
        EXPECT_EQ(mPanelRCPtr->GetIncrement(), c.linear ? c.granularity : 0);
        EXPECT_EQ(Sizes(), c.sizes);
        // Past the last step every size is the maximum, and every size at or above it is
        // the last step.
        EXPECT_EQ(mPanelRCPtr->SizeForStep(UINT32_MAX), c.sizes.back());
        EXPECT_EQ(mPanelRCPtr->StepForSize(kMax), c.sizes.size() - 1);
    }
    EXPECT_TRUE(mListenerRCPtr->sizes.empty());
}

TEST_F(BufferSizePanelModelTest, WideLinearRangesAreCountedNotWalked)
{
    // Two billion steps: a walk over them would take seconds per call.
    ASSERT_EQ(mPanelRCPtr->SetSizeRange(Range(0, 2000000000, 1)), QS_S_OK);
    // Both ends count, so 0 to 2000000000 by 1 has one step more than its width.
    EXPECT_EQ(mPanelRCPtr->GetStepCount(), 2000000001u);
    EXPECT_EQ(mPanelRCPtr->SizeForStep(1999999999), 1999999999u);
    EXPECT_EQ(mPanelRCPtr->StepForSize(1234567), 1234567u);
    EXPECT_EQ(mPanelRCPtr->SetBufferSize(1999999999), QS_S_OK);
    EXPECT_EQ(ShownSize(), 1999999999u);

    ASSERT_EQ(mPanelRCPtr->SetSizeRange(Range(7, -1, 3)), QS_S_OK);
    EXPECT_EQ(mPanelRCPtr->GetStepCount(), 1431655764u) << "1 + ceil((2^32 - 1 - 7) / 3)";
    // The highest full step: 7 + 3 * 1431655762 = 4294967293. One more increment gives 4294967296,
    // which wraps to 0 in 32 bits, so the next line checks that the sum is capped before it is cut
    // down to 32 bits.
    EXPECT_EQ(mPanelRCPtr->SizeForStep(1431655762), 4294967293u);
    EXPECT_EQ(mPanelRCPtr->SizeForStep(1431655763), UINT32_MAX);
    // This size lies between the last full step and the capped one, so it rounds up to the last
    // index.
    EXPECT_EQ(mPanelRCPtr->StepForSize(4294967294u), 1431655763u);
    EXPECT_EQ(ShownSize(), 1999999999u) << "7 + 3k = 1999999999 is a step of the new range too";
}

TEST_F(BufferSizePanelModelTest, StepsEqualAWalkOverTheModel)
{
    // The fixed seed makes the generator repeat its numbers from run to run, so a failing round
    // can be reached again.
    std::mt19937 random(38104);
    for (int round = 0; round < 400; ++round) {
        const bool linear = random() % 2 == 0;
        // In linear rounds this is the number of increments, so the walk has at most 300 sizes. In
        // doubling rounds it only picks how many doublings the maximum may lie above the minimum.
        const uint32_t steps = random() % 300;
        uint32_t minimum = 0;
        uint32_t maximum = 0;
        uint32_t increment = 0;
        if (linear) {
            increment = 1 + random() % 5000;
            minimum = random() % 100000;
            // Short of, on or past a whole number of increments.
            maximum = minimum + increment * steps - (steps > 0 ? random() % increment : 0);
        } else {
            // At least 1, because doubling 0 would keep WalkSteps in its loop forever. Drawing the
            // power of two first spreads the minimums over small and large magnitudes, up to 2^23.
            minimum = 1 + random() % (1u << (random() % 24));
            // The shift is done in 64 bits, as 2^23 moved up by as much as 32 places does not fit
            // in 32, and is then limited to the largest size. The maximum is drawn from the
            // minimum up to this bound, so many ranges end between two doublings.
            const uint64_t top = std::min<uint64_t>(UINT32_MAX, static_cast<uint64_t>(minimum) << (steps % 33));
            maximum = static_cast<uint32_t>(minimum + (top > minimum ? random() % (top - minimum + 1) : 0));
        }
        const int32_t granularity = linear ? static_cast<int32_t>(increment) : -1;
        SCOPED_TRACE(testing::Message() << "[" << minimum << ", " << maximum << ", " << granularity << "]");
        const Result result = mPanelRCPtr->SetSizeRange(Range(static_cast<int32_t>(minimum), static_cast<int32_t>(maximum), granularity));
        // Two rounds in a row may draw the same range, for which QS_S_FALSE is the right answer.
        ASSERT_TRUE(result == QS_S_OK || result == QS_S_FALSE) << result;

        // A linear round with a single step is in doubling mode for the panel, so the walk is told
        // the same. The list is the minimum alone either way.
        const std::vector<uint32_t> walked = WalkSteps(minimum, maximum, linear && minimum < maximum, increment);
        // Compared first and fatally, so that a wrong count ends the test before Sizes asks for
        // each step of a possibly huge model.
        ASSERT_EQ(mPanelRCPtr->GetStepCount(), walked.size());
        EXPECT_EQ(Sizes(), walked);
        std::vector<uint32_t> probes{0, 1, maximum, UINT32_MAX};
        for (uint32_t size : walked) {
            // One below, on and one above each step catch rounding errors at the borders. Unsigned
            // arithmetic wraps at the ends, so 0 gives the largest size and the largest size plus
            // 1 gives 0, and both are valid probes.
            probes.push_back(size - 1);
            probes.push_back(size);
            probes.push_back(size + 1);
        }
        for (uint32_t probe : probes)
            ASSERT_EQ(mPanelRCPtr->StepForSize(probe), WalkStepForSize(walked, probe)) << "size " << probe;
    }
    EXPECT_TRUE(mListenerRCPtr->sizes.empty());
}

TEST_F(BufferSizePanelModelTest, InvalidRangesAreRefusedAtOnceAndChangeNothing)
{
    // The starting state is linear, with values no refused range shares in full, so a range that
    // was taken over in part before being refused would show in one of the checks below. Size 500
    // puts the panel on step 5.
    ASSERT_EQ(mPanelRCPtr->SetSizeRange(Range(64, 1000, 100)), QS_S_OK);
    ASSERT_EQ(mPanelRCPtr->SetBufferSize(500), QS_S_OK);
    const uint32_t shownStep = mPanelRCPtr->GetCurrentStep();
    struct Case {
        const char* name;
        Variant range;
    };
    // The range 0 to -1 by 1 means 0 to 4294967295, which is 4294967296 steps, one more than 32
    // bits can count. The second case is also refused because of the unsigned reading: its minimum
    // of -1 is 4294967295 and so lies above 256.
    const Case cases[] = {
        {"minimum above maximum", Range(512, 256, -1)},
        {"minimum above maximum, unsigned", Range(-1, 256, -1)},
        {"negative granularity other than -1", Range(32, 1024, -2)},
        {"doubling from 0 never reaches the maximum", Range(0, 1024, -1)},
        {"increment 0 never reaches the maximum", Range(64, 1000, 0)},
        {"more steps than a step index counts", Range(0, -1, 1)},
        {"two items", List({Int32(32), Int32(1024)})},
        {"four items", List({Int32(32), Int32(1024), Int32(-1), Int32(0)})},
        {"no array", Int32(1024)},
        {"empty", Variant()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(mPanelRCPtr->SetSizeRange(c.range), QS_E_INVALIDARG);
        EXPECT_TRUE(mPanelRCPtr->IsLinear());
        EXPECT_EQ(mPanelRCPtr->GetMinimum(), 64u);
        EXPECT_EQ(mPanelRCPtr->GetMaximum(), 1000u);
        EXPECT_EQ(mPanelRCPtr->GetIncrement(), 100);
        EXPECT_EQ(mPanelRCPtr->GetStepCount(), 11u);
        EXPECT_EQ(mPanelRCPtr->GetCurrentStep(), shownStep);
    }
}

TEST_F(BufferSizePanelModelTest, TheSameRangeAgainChangesNothing)
{
    ASSERT_EQ(mPanelRCPtr->SetSizeRange(Range(32, 1024, -1)), QS_S_OK);
    EXPECT_EQ(mPanelRCPtr->SetSizeRange(Range(32, 1024, -1)), QS_S_FALSE);
    ASSERT_EQ(mPanelRCPtr->SetSizeRange(Range(64, 1000, 100)), QS_S_OK);
    EXPECT_EQ(mPanelRCPtr->SetSizeRange(Range(64, 1000, 100)), QS_S_FALSE);
    // A range of one step is the same range whatever its granularity says.
    ASSERT_EQ(mPanelRCPtr->SetSizeRange(Range(256, 256, 64)), QS_S_OK);
    EXPECT_EQ(mPanelRCPtr->SetSizeRange(Range(256, 256, 64)), QS_S_FALSE);
    // The first range of one step had granularity 64. As the panel drops that value for a single
    // step, -1 describes the same model and is no change.
    EXPECT_EQ(mPanelRCPtr->SetSizeRange(Range(256, 256, -1)), QS_S_FALSE);
}

TEST_F(BufferSizePanelModelTest, ANewRangeKeepsTheShownSizeWhereItCan)
{
    struct Case {
        const char* name;
        Variant range;
        uint32_t shown;
    };
    ASSERT_EQ(mPanelRCPtr->SetSizeRange(Range(64, 1024, -1)), QS_S_OK);
    ASSERT_EQ(mPanelRCPtr->SetBufferSize(256), QS_S_OK);
    // The cases form a chain, each starting from the size the one before left: 256 stays as 64 + 3
    // * 64, becomes 264 as 64 + 2 * 100, falls to the last step 128, and then rises to the first
    // step 512.
    const Case cases[] = {
        {"linear steps through the size", Range(64, 1024, 64), 256},
        {"linear steps past it: the next one up", Range(64, 1024, 100), 264},
        {"a maximum below it: the last step", Range(32, 128, -1), 128},
        {"a minimum above it: the first step", Range(512, 2048, -1), 512},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(mPanelRCPtr->SetSizeRange(c.range), QS_S_OK);
        EXPECT_EQ(ShownSize(), c.shown);
    }
    EXPECT_TRUE(mListenerRCPtr->sizes.empty()) << "a range from the device is no pick";
}

TEST_F(BufferSizePanelModelTest, SizesFromTheDeviceShowTheNextStepUpAndSendNothing)
{
    ASSERT_EQ(mPanelRCPtr->SetSizeRange(Range(64, 1000, 100)), QS_S_OK);
    struct Case {
        const char* name;
        int32_t size;
        Result result;
        uint32_t step;
    };
    // The order matters, because QS_S_FALSE means that the step did not change. Size 500 moves the
    // panel to step 5, so 564, the size of that very step, is no change although the number
    // differs. The -1 at the end is 4294967295 and goes to the last step, a change only because
    // the case before it left the panel on step 0.
    const Case cases[] = {
        {"between two steps", 500, QS_S_OK, 5},
        {"the same size again", 500, QS_S_FALSE, 5},
        {"the size of the step shown", 564, QS_S_FALSE, 5},
        {"on a step", 164, QS_S_OK, 1},
        {"above the maximum", 5000, QS_S_OK, 10},
        {"below the minimum", 1, QS_S_OK, 0},
        {"negative, read unsigned", -1, QS_S_OK, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(mPanelRCPtr->SetBufferSize(c.size), c.result);
        EXPECT_EQ(mPanelRCPtr->GetCurrentStep(), c.step);
    }
    EXPECT_TRUE(mListenerRCPtr->sizes.empty());
}

TEST_F(BufferSizePanelModelTest, AStepPastTheLastShowsTheLast)
{
    ASSERT_EQ(mPanelRCPtr->SetSizeRange(Range(64, 1000, 100)), QS_S_OK);
    // The range has 11 steps, so 10 is the last valid index. The panel limits the index itself
    // instead of refusing it, and callers need no check of their own.
    mPanelRCPtr->SetStep(40);
    EXPECT_EQ(mPanelRCPtr->GetCurrentStep(), 10u);
    EXPECT_EQ(ShownSize(), 1000u);
}

} // namespace BufferSizePanelTests
