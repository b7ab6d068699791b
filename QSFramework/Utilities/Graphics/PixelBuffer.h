#pragma once
// Rows of pixels in memory: the 32-bit ARGB words of generated bitmaps and the 8-bit
// coverage of glyphs. IPixelBuffer is what the renderers read (size, row stride in
// bytes, the address of one pixel); LPixelBuffer owns its rows.
//
//   RCPtr<LPixelBuffer<uint32_t>> pixels(new LPixelBuffer<uint32_t>(3, 2)); // stride 16
//   *pixels->GetPixelPointer(2, 1) = 0xFF00FF00;
//
// A pixel address outside the rows (a negative x or y, or past the storage) is null,
// never a pointer computed from an overflowed offset.
//
// Threading: no lock; the owner serialises access.
#include <cstdint>
#include <cstring>
#include <limits>
#include <type_traits>

#include "QSFramework/ObjectBase/RefCountedObject.h"
#include "QSFramework/Utilities/Storage/Buffer.h"

namespace QS {

template <class T>
class IPixelBuffer {
public:
    virtual int32_t GetWidth() const = 0;
    virtual int32_t GetHeight() const = 0;
    // Bytes from one row to the next.
    virtual int32_t GetStride() const = 0;
    virtual const T* GetPixelPointer(int32_t x, int32_t y) const
    {
        return const_cast<IPixelBuffer*>(this)->GetPixelPointer(x, y);
    }
    // The pixel in column x of row y; null outside the pixels.
    virtual T* GetPixelPointer(int32_t x, int32_t y) = 0;

protected:
    ~IPixelBuffer() = default;
};

template <class T>
class LPixelBuffer : public IPixelBuffer<T>, public virtual LRefCountedObject {
    static_assert(std::is_same_v<T, uint32_t> || std::is_same_v<T, uint8_t>, "ARGB words or 8-bit coverage");

public:
    // Rows `stride` bytes apart. Without a source the rows are zero (transparent black,
    // or no coverage), and a stride of 0 becomes the row's bytes rounded up to a
    // multiple of 16. With a source the stride must be given, and stride × height bytes
    // are copied from it. Negative sizes are refused with Invalid Argument, storage
    // beyond 32-bit sizes with Bad Alloc.
    LPixelBuffer(int32_t width, int32_t height, int32_t stride = 0, const void* source = nullptr)
        : LPixelBuffer(width, height, stride, source, source == nullptr)
    {
    }
    // Rows as the heap gives them, the stride as without a source: for a caller that
    // writes every byte of every row, padding included, before anything reads them, so
    // that the rows are not cleared first for nothing.
    struct Uncleared {};
    LPixelBuffer(int32_t width, int32_t height, Uncleared) : LPixelBuffer(width, height, 0, nullptr, false) {}

    int32_t GetWidth() const override { return mWidth; }
    int32_t GetHeight() const override { return mHeight; }
    int32_t GetStride() const override { return mStride; }

    using IPixelBuffer<T>::GetPixelPointer;
    T* GetPixelPointer(int32_t x, int32_t y) override
    {
        if (x < 0 || y < 0)
            return nullptr;
        // Both products fit in 64 bits for any 32-bit x, y and stride.
        const int64_t offset = static_cast<int64_t>(y) * mStride + static_cast<int64_t>(x) * static_cast<int64_t>(sizeof(T));
        if (offset + static_cast<int64_t>(sizeof(T)) > static_cast<int64_t>(mStorage->GetSize()))
            return nullptr;
        return reinterpret_cast<T*>(static_cast<char*>(mStorage->GetData()) + offset);
    }

private:
    LPixelBuffer(int32_t width, int32_t height, int32_t stride, const void* source, bool clear)
        : mWidth(width), mHeight(height), mStride(stride)
    {
        if (width < 0 || height < 0 || stride < 0 || (source != nullptr && stride == 0))
            QS_THROW(InvalidArgument, "Bad Pixel Buffer Size");
        if (stride == 0) {
            const int64_t rounded = (static_cast<int64_t>(width) * static_cast<int64_t>(sizeof(T)) + 15) & ~int64_t{15};
            if (rounded > std::numeric_limits<int32_t>::max())
                QS_THROW(BadAlloc, "");
            mStride = static_cast<int32_t>(rounded);
        }
        const int64_t bytes = static_cast<int64_t>(mStride) * height;
        if (bytes > std::numeric_limits<uint32_t>::max())
            QS_THROW(BadAlloc, "");
        mStorage = LByteBlockT::Create(static_cast<uint32_t>(bytes), static_cast<uint32_t>(bytes), clear);
        if (source != nullptr && bytes != 0)
            std::memcpy(mStorage->GetData(), source, static_cast<size_t>(bytes));
    }

    int32_t mWidth;
    int32_t mHeight;
    int32_t mStride;
    RCPtr<LByteBlockT> mStorage;
};

} // namespace QS
