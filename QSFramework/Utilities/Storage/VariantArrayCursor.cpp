/*
 * Points the cursor at the payload's bounds; for non-arrays, empty arrays and malformed payloads
 * both pointers stay null, so Next ends at once.
 */
#include "QSFramework/Utilities/Storage/VariantArrayCursor.h"

namespace QS {

VariantArrayCursor::VariantArrayCursor(const Variant& array)
{
    if (array.GetType() != VariantType::Array || array.GetSize() == 0)
        return;
    const uint8_t* payload = array.GetBlockAddress();
    if (array.mCheckedArray || Variant::IsReadableArrayPayload(payload, array.GetSize(), 1)) {
        mNext = payload;
        mEnd = payload + array.GetSize();
    }
}

} // namespace QS
