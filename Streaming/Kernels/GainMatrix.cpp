/*
 * Stores routing gains row by row in one pool block and keeps two bit masks, one bit per row, that
 * tell whether the row is identity or silent. Each method that writes gains calls RefreshMasks for
 * the rows it touched, so the run queries answer from the masks alone without reading gains.
 * Nothing here locks, so callers must keep changes and reads apart.
 */
#include "Streaming/Kernels/GainMatrix.h"

#include <algorithm>

#include "Platform/Kernel/Memory.h"

namespace Streaming {

namespace {
constexpr uint32_t kMatrixTag = Kernel::MakeTag('X', 'i', 'G', 'm');
}

GainMatrix::~GainMatrix() { Release(); }

void GainMatrix::Release()
{
    // The tag is the one Resize allocates with.
    Kernel::FreePool(mGains, kMatrixTag);
    mGains = nullptr;
    // With zero rows and columns, the range checks refuse any later access to an entry.
    mRows = mColumns = mIdentityRows = mSilentRows = 0;
}

bool GainMatrix::Resize(uint32_t rows, uint32_t columns)
{
    // The old gains go first, so they are lost even when the new size is refused.
    Release();
    if (rows > kMaxRows)
        return false;
    if (rows == 0 || columns == 0)
        return true;
    mGains = static_cast<Gain*>(Kernel::AllocateZeroed(size_t(rows) * columns * sizeof(Gain), kMatrixTag));
    if (mGains == nullptr)
        return false;
    mRows = rows;
    mColumns = columns;
    for (uint32_t r = 0; r < rows; ++r) {
        // The memory comes zeroed, so only the diagonal needs writing. With 4 rows and 2 columns,
        // rows 0 and 1 become identity and rows 2 and 3 silent.
        if (r < columns)
            mGains[size_t(r) * columns + r] = kUnityGain;
        RefreshMasks(r);
    }
    return true;
}

void GainMatrix::RefreshMasks(uint32_t row)
{
    const Gain* gains = Row(row);
    // A row without a column of its own can never be identity.
    bool identity = row < mColumns;
    bool silent = true;
    for (uint32_t c = 0; c < mColumns; ++c) {
        identity = identity && gains[c] == (c == row ? kUnityGain : 0);
        silent = silent && gains[c] == 0;
    }
    // Resize allows at most 32 rows, which keeps this shift in range.
    const uint32_t bit = 1u << row;
    mIdentityRows = identity ? mIdentityRows | bit : mIdentityRows & ~bit;
    mSilentRows = silent ? mSilentRows | bit : mSilentRows & ~bit;
}

HResult GainMatrix::SetGain(uint32_t row, uint32_t column, Gain gain)
{
    if (row >= mRows || column >= mColumns)
        return kResultFail;
    mGains[size_t(row) * mColumns + column] = gain;
    RefreshMasks(row);
    return kResultOk;
}

HResult GainMatrix::SetRow(uint32_t row, uint32_t firstColumn, uint32_t count, const Gain* gains)
{
    if (row >= mRows || !RangeFits(firstColumn, count, mColumns))
        return kResultFail;
    std::copy(gains, gains + count, mGains + size_t(row) * mColumns + firstColumn);
    RefreshMasks(row);
    return kResultOk;
}

HResult GainMatrix::GetRow(uint32_t row, uint32_t firstColumn, uint32_t count, Gain* gains) const
{
    if (row >= mRows || !RangeFits(firstColumn, count, mColumns))
        return kResultFail;
    std::copy(Row(row) + firstColumn, Row(row) + firstColumn + count, gains);
    return kResultOk;
}

bool GainMatrix::Fill(uint32_t firstRow, uint32_t rowCount, uint32_t firstColumn, uint32_t columnCount,
                      Pattern pattern, Gain gain)
{
    // Both ranges are checked before the first write, so a refused call changes nothing.
    if (!RangeFits(firstRow, rowCount, mRows) || !RangeFits(firstColumn, columnCount, mColumns))
        return false;
    for (uint32_t r = 0; r < rowCount; ++r) {
        Gain* row = mGains + size_t(firstRow + r) * mColumns + firstColumn;
        for (uint32_t c = 0; c < columnCount; ++c) {
            bool holds = false;
            switch (pattern) {
            case Pattern::Everywhere: holds = true; break;
            // Counted from the corner of the range: starting at row 4, column 2, the gain lands on
            // (4,2), (5,3) and so on.
            case Pattern::Diagonal: holds = r == c; break;
            case Pattern::SameParity: holds = (r & 1) == (c & 1); break;
            case Pattern::OtherParity: holds = (r & 1) != (c & 1); break;
            }
            row[c] = holds ? gain : 0;
        }
        RefreshMasks(firstRow + r);
    }
    return true;
}

uint32_t GainMatrix::RowMask(uint32_t firstRow, uint32_t count)
{
    // A shift by 32 is undefined, hence the separate case. First row 2 with count 3 gives 0b11100.
    const uint32_t span = count >= 32 ? ~0u : (1u << count) - 1;
    return firstRow >= 32 ? 0 : span << firstRow;
}

// True only if all rows of the run have their bit set; an empty run within the matrix is true as
// well.
bool GainMatrix::IsIdentityRun(uint32_t firstRow, uint32_t count) const
{
    if (!RangeFits(firstRow, count, mRows))
        return false;
    const uint32_t mask = RowMask(firstRow, count);
    return (mIdentityRows & mask) == mask;
}

bool GainMatrix::IsSilentRun(uint32_t firstRow, uint32_t count) const
{
    if (!RangeFits(firstRow, count, mRows))
        return false;
    const uint32_t mask = RowMask(firstRow, count);
    return (mSilentRows & mask) == mask;
}

} // namespace Streaming
