#pragma once
// The routing gain matrix: one row per input channel of a mix (at most 32), one column
// per output channel, each entry a 32.32 gain. Two row masks let the mix skip the
// matrix: an identity row (1.0 on its own column, 0 elsewhere) is a plain mix and a
// silent row (all 0) contributes nothing. Memory comes from the non-paged pool.
#include <cstddef>
#include <cstdint>

#include "Streaming/Kernels/Result.h"
#include "Streaming/Kernels/SampleFormat.h"

namespace Streaming {

class GainMatrix {
public:
    static constexpr uint32_t kMaxRows = 32;

    GainMatrix() = default;
    ~GainMatrix();
    GainMatrix(const GainMatrix&) = delete;
    GainMatrix& operator=(const GainMatrix&) = delete;

    // New rows are identity rows where the column exists, else silent. 0 rows or
    // columns leave it empty (true); more than 32 rows or an allocation failure leave
    // it empty and answer false.
    bool Resize(uint32_t rows, uint32_t columns);

    // Indices outside the matrix are refused (kResultFail) and change nothing.
    HResult SetGain(uint32_t row, uint32_t column, Gain gain);
    HResult SetRow(uint32_t row, uint32_t firstColumn, uint32_t count, const Gain* gains);
    HResult GetRow(uint32_t row, uint32_t firstColumn, uint32_t count, Gain* gains) const;

    enum class Pattern : uint32_t { Everywhere = 0, Diagonal = 1, SameParity = 2, OtherParity = 3 };
    // Sets the gain where the pattern holds (relative row and column) and 0 elsewhere
    // in the range; false when the range exceeds the matrix.
    bool Fill(uint32_t firstRow, uint32_t rowCount, uint32_t firstColumn, uint32_t columnCount, Pattern pattern,
              Gain gain);

    bool IsIdentityRun(uint32_t firstRow, uint32_t count) const;
    bool IsSilentRun(uint32_t firstRow, uint32_t count) const;

    uint32_t Rows() const { return mRows; }
    uint32_t Columns() const { return mColumns; }
    Gain At(uint32_t row, uint32_t column) const { return mGains[size_t(row) * mColumns + column]; }
    const Gain* Row(uint32_t row) const { return mGains + size_t(row) * mColumns; }

private:
    void Release();
    void RefreshMasks(uint32_t row);
    static bool RangeFits(uint32_t first, uint32_t count, uint32_t limit) { return first <= limit && count <= limit - first; }
    static uint32_t RowMask(uint32_t firstRow, uint32_t count);

    Gain* mGains = nullptr;
    uint32_t mColumns = 0;
    uint32_t mRows = 0;
    uint32_t mIdentityRows = 0;
    uint32_t mSilentRows = 0;
};

} // namespace Streaming
