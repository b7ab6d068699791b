#include "QSFramework/Utilities/Storage/VariantArrayCursor.h"

#include "QSFramework/Utilities/Storage/LittleEndian.h"

namespace QS {

VariantArrayCursor::VariantArrayCursor(const Variant& array)
{
    if (array.GetType() != VariantType::Array || array.GetSize() == 0)
        return;
    const uint8_t* payload = array.GetBlockAddress();
    if (Variant::IsReadableArrayPayload(payload, array.GetSize(), 1)) {
        mNext = payload;
        mEnd = payload + array.GetSize();
    }
}

bool VariantArrayCursor::Next(Item& out)
{
    if (mNext == mEnd)
        return false;
    // The payload was checked whole: every item chains to its end.
    const uint32_t total = LoadLE32(mNext);
    out.mType = Variant::CheckedItemType(mNext);
    out.mPayload = mNext + Variant::kHeaderSize;
    out.mLength = total - Variant::kHeaderSize;
    mNext += total;
    return true;
}

VariantArrayCursor VariantArrayCursor::Item::Items() const
{
    if (mType != VariantType::Array)
        return VariantArrayCursor(nullptr, 0);
    return VariantArrayCursor(mPayload, mLength);
}

} // namespace QS
