/*
 * Exercises a matrix of gains, addressed by row and column, through its writes, its queries over
 * runs of rows and its resizing. A successful resize sets default gains; later writes must keep
 * the identity and silent answers in step with the stored values. Requests outside the matrix are
 * refused without changing it, and a failed resize leaves it empty.
 */
#include <gtest/gtest.h>

#include "Platform/Kernel/Memory.h"
#include "Streaming/Kernels/GainMatrix.h"

namespace Streaming {
namespace GainMatrixTests {

// Rows 0 to 13 have a diagonal column and rows 14 to 25 do not. Run arguments are first row and
// count, so (0, 15) fails by reaching silent row 14, and (13, 2) by starting on an identity row.
// An empty run counts as identity.
TEST(GainMatrix, NewRowsAreIdentityWhereTheColumnExistsElseSilent)
{
    GainMatrix matrix;
    ASSERT_TRUE(matrix.Resize(26, 14));
    for (uint32_t r = 0; r < 26; ++r)
        for (uint32_t c = 0; c < 14; ++c)
            EXPECT_EQ(matrix.At(r, c), r == c ? kUnityGain : 0) << r << "," << c;
    EXPECT_TRUE(matrix.IsIdentityRun(0, 14));
    EXPECT_FALSE(matrix.IsIdentityRun(0, 15));
    EXPECT_TRUE(matrix.IsSilentRun(14, 12));
    EXPECT_FALSE(matrix.IsSilentRun(13, 2));
    EXPECT_FALSE(matrix.IsSilentRun(20, 7));  // past the last row
    EXPECT_TRUE(matrix.IsIdentityRun(3, 0));
}

TEST(GainMatrix, WritesRefreshTheRowMasks)
{
    GainMatrix matrix;
    ASSERT_TRUE(matrix.Resize(4, 4));
    // Row 1 now holds 1.0 and 0.5, so it is neither identity nor silent.
    ASSERT_EQ(matrix.SetGain(1, 2, kUnityGain / 2), kResultOk);
    EXPECT_FALSE(matrix.IsIdentityRun(1, 1));
    EXPECT_FALSE(matrix.IsSilentRun(1, 1));
    const Gain zeros[4] = {};
    ASSERT_EQ(matrix.SetRow(1, 0, 4, zeros), kResultOk);
    EXPECT_TRUE(matrix.IsSilentRun(1, 1));
    // Written from column 1, this turns the zeroed row into 0, 1, 0, 0, which is identity again.
    const Gain identity[2] = {kUnityGain, 0};
    ASSERT_EQ(matrix.SetRow(1, 1, 2, identity), kResultOk);
    EXPECT_TRUE(matrix.IsIdentityRun(0, 4));
    Gain read[3] = {};
    ASSERT_EQ(matrix.GetRow(1, 1, 3, read), kResultOk);
    EXPECT_EQ(read[0], kUnityGain);
    EXPECT_EQ(read[1], 0);
}

TEST(GainMatrix, RefusesIndicesOutsideIt)
{
    GainMatrix matrix;
    ASSERT_TRUE(matrix.Resize(2, 3));
    const Gain gains[4] = {1, 2, 3, 4};
    Gain read[4] = {};
    EXPECT_EQ(matrix.SetGain(2, 0, 1), kResultFail);
    EXPECT_EQ(matrix.SetGain(0, 3, 1), kResultFail);
    EXPECT_EQ(matrix.SetRow(0, 1, 3, gains), kResultFail);
    // In 32 bits 0xFFFFFFFF + 2 wraps to 1, so a plain check of the sum would let this through.
    EXPECT_EQ(matrix.SetRow(0, 0xFFFFFFFF, 2, gains), kResultFail);
    EXPECT_EQ(matrix.GetRow(2, 0, 1, read), kResultFail);
    // Rows 1 and 2 are asked for, but the last row is 1.
    EXPECT_FALSE(matrix.Fill(1, 2, 0, 1, GainMatrix::Pattern::Everywhere, 1));
    EXPECT_TRUE(matrix.IsIdentityRun(0, 2));  // nothing changed
}

TEST(GainMatrix, FillPatterns)
{
    const Gain g = kUnityGain / 4;
    const struct {
        GainMatrix::Pattern pattern;
        bool holds[3][3];
    } cases[] = {
        {GainMatrix::Pattern::Everywhere, {{1, 1, 1}, {1, 1, 1}, {1, 1, 1}}},
        {GainMatrix::Pattern::Diagonal, {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}},
        {GainMatrix::Pattern::SameParity, {{1, 0, 1}, {0, 1, 0}, {1, 0, 1}}},
        {GainMatrix::Pattern::OtherParity, {{0, 1, 0}, {1, 0, 1}, {0, 1, 0}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.pattern));
        GainMatrix matrix;
        ASSERT_TRUE(matrix.Resize(5, 5));
        // Covers rows 1 to 3 and columns 2 to 4. Patterns count from the corner of the range, not
        // of the matrix: SameParity sets (1, 2).
        ASSERT_TRUE(matrix.Fill(1, 3, 2, 3, c.pattern, g));
        // Cells the pattern skips are cleared, not kept: with Diagonal, (2, 2) drops from its
        // default 1.0 to 0.
        for (uint32_t r = 0; r < 3; ++r)
            for (uint32_t col = 0; col < 3; ++col)
                EXPECT_EQ(matrix.At(1 + r, 2 + col), c.holds[r][col] ? g : 0);
        EXPECT_EQ(matrix.At(1, 1), kUnityGain);  // outside the range: untouched
        EXPECT_EQ(matrix.At(1, 0), 0);
    }
}

TEST(GainMatrix, ResizeLimitsAndFailures)
{
    const uint32_t tag = Kernel::MakeTag('X', 'i', 'G', 'm');
    // Taken before the inner scope, so the final check sees whether the destructor returned the
    // memory.
    const size_t before = Kernel::PoolBytesInUse(tag);
    {
        GainMatrix matrix;
        EXPECT_FALSE(matrix.Resize(33, 4));
        EXPECT_EQ(matrix.Rows(), 0u);
        EXPECT_TRUE(matrix.Resize(0, 4));
        EXPECT_TRUE(matrix.Resize(4, 0));
        EXPECT_EQ(matrix.Rows(), 0u);
        // 32 rows are accepted where 33 were refused.
        ASSERT_TRUE(matrix.Resize(32, 2));
        EXPECT_TRUE(matrix.IsSilentRun(2, 30));
        // The failure is used up by the next Resize, so the one at the end of the scope succeeds.
        Kernel::FailNextAllocations(1);
        EXPECT_FALSE(matrix.Resize(3, 3));
        EXPECT_EQ(matrix.Rows(), 0u);
        EXPECT_EQ(matrix.SetGain(0, 0, 1), kResultFail);
        ASSERT_TRUE(matrix.Resize(3, 3));
    }
    EXPECT_EQ(Kernel::PoolBytesInUse(tag), before);
}

} // namespace GainMatrixTests
} // namespace Streaming
