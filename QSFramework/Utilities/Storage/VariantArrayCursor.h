#pragma once
// A forward walk over the items of an array value, where they lie. The array's bytes
// are checked once, when the cursor is made; each item is then read in place, so
// reading every item of a list is one pass over it with no copy of the list and no
// item walk from the front. The array must stay unchanged, and be no output of the
// walk, while the cursor is used.
//
//   VariantArrayCursor items(list);
//   VariantArrayCursor::Item item;
//   while (items.Next(item))
//       sum += item.ToInt32();
//
// Threading: none inside; one thread uses a cursor at a time.
#include <cstddef>
#include <cstdint>

#include "QSFramework/Utilities/Storage/LittleEndian.h"
#include "QSFramework/Utilities/Storage/Variant.h"

namespace QS {

class VariantArrayCursor {
public:
    // One item of the walked array.
    class Item {
    public:
        VariantType GetType() const { return mType; }
        // The item's value by Variant's ToInt32 rule, without copying it.
        int32_t ToInt32() const
        {
            // Ids and counts are written as Int32: their four bytes are the value.
            if (mType == VariantType::Int32)
                return static_cast<int32_t>(LoadLE32(mPayload));
            return Variant::CheckedItemToInt32(mType, mPayload, mLength);
        }
        // The item into out, as GetArrayItem reads it: an external block comes back as an
        // owned copy, and out is empty when its memory could not be had.
        void Read(Variant& out) const { out.AssignCheckedItem(mType, mPayload, mLength); }
        // A cursor over this item's own items; none when it is not an array.
        VariantArrayCursor Items() const;

    private:
        friend class VariantArrayCursor;
        VariantType mType = VariantType::Empty;
        const uint8_t* mPayload = nullptr;
        size_t mLength = 0;
    };

    // No items for a value that is not an array, or whose bytes the reader would refuse
    // (which only a subclass that adopted them can hold).
    explicit VariantArrayCursor(const Variant& array);

    // The next item into out; false, out unchanged, past the last.
    bool Next(Item& out)
    {
        if (mNext == mEnd)
            return false;
        // The payload was checked whole: every item chains exactly to its end.
        const uint32_t total = LoadLE32(mNext);
        out.mType = Variant::CheckedItemType(mNext);
        out.mPayload = mNext + Variant::kHeaderSize;
        out.mLength = total - Variant::kHeaderSize;
        mNext += total;
        return true;
    }

private:
    // Over bytes already checked.
    VariantArrayCursor(const uint8_t* payload, size_t size) : mNext(payload), mEnd(payload + size) {}

    const uint8_t* mNext = nullptr;
    const uint8_t* mEnd = nullptr;
};

inline VariantArrayCursor VariantArrayCursor::Item::Items() const
{
    if (mType != VariantType::Array)
        return VariantArrayCursor(nullptr, 0);
    return VariantArrayCursor(mPayload, mLength);
}

} // namespace QS
