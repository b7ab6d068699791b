#pragma once
// What the fuzz targets share: reading the input as a stream of choices, and failing
// loudly when an invariant breaks.
//
//   FuzzSupport::Bytes in(data, size);
//   const WChar* name = in.Pick(kNames);   // past the end every read is 0
#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace FuzzSupport {

// Ends the run so the fuzzer keeps the input.
inline void Check(bool condition)
{
    if (!condition)
        std::abort();
}

// Reads the input front to back; past its end every read is 0.
class Bytes {
public:
    Bytes(const uint8_t* data, size_t size) : mData(data), mSize(size) {}
    bool AtEnd() const { return mPos >= mSize; }
    uint8_t Byte() { return mPos < mSize ? mData[mPos++] : 0; }
    template <class T, size_t N>
    const T& Pick(const T (&table)[N])
    {
        return table[Byte() % N];
    }

private:
    const uint8_t* mData;
    size_t mSize;
    size_t mPos = 0;
};

} // namespace FuzzSupport
