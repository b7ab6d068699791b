#pragma once
// The pixels of a bitmap as an IPixelBuffer of ARGB words, in one of two forms:
// - buffer form: a generated image's own pixel buffer, which the image wraps;
// - lock form: a lock of a bitmap's view rectangle on the image behind it (its own or
//   its parent's), held until this object goes. The renderers upload textures from it.
//
//   RCPtr<LBitmapData> data = bitmap->GetBitmapData(); // the whole image, read-locked
//   upload(data->GetPixelPointer(0, 0), data->GetWidth(), data->GetHeight(), data->GetStride());
//
// An image takes one lock at a time: while a lock form lives, other locks of the same
// image (GetWriteable of a view of it, another GetBitmapData) fail.
//
// Threading: the user-interface thread only.
#include <cstdint>

#include "Platform/Imaging.h"
#include "QSFramework/ObjectBase/RefCountedObject.h"
#include "QSFramework/Utilities/Graphics/PixelBuffer.h"

namespace QS {

class LBitmap;

class LBitmapData : public IPixelBuffer<uint32_t>, public virtual LRefCountedObject {
public:
    // Buffer form.
    explicit LBitmapData(const RCPtr<LPixelBuffer<uint32_t>>& pixelBuffer);
    // Lock form. A failed lock leaves the data empty (width and height 0, no pixels).
    // Giving a pixel buffer as well is refused with Domain Error.
    LBitmapData(const ConstRCPtr<LBitmap>& bitmap, Platform::Imaging::LockMode mode,
                const RCPtr<LPixelBuffer<uint32_t>>& pixelBuffer = nullptr);
    ~LBitmapData() override;
    LBitmapData(const LBitmapData&) = delete;
    LBitmapData& operator=(const LBitmapData&) = delete;

    int32_t GetWidth() const override;
    int32_t GetHeight() const override;
    int32_t GetStride() const override;
    using IPixelBuffer<uint32_t>::GetPixelPointer;
    uint32_t* GetPixelPointer(int32_t x, int32_t y) override;

    bool IsLocked() const { return mLocked; }

private:
    ConstRCPtr<LBitmap> mBitmap;
    Platform::Imaging::LockedPixels mLock;
    bool mLocked = false;
    RCPtr<LPixelBuffer<uint32_t>> mPixelBuffer;
};

using BitmapDataRCPtr = RCPtr<LBitmapData>;

} // namespace QS
