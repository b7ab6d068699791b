// The reader of serialised values, fed arbitrary bytes. Whatever parses must re-serialise
// to bytes that parse to the same value, and every walk over the parsed value (item
// counts, items, the cursor, order, conversions) must stay inside its bytes.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "QSFramework/Utilities/Storage/Variant.h"
#include "QSFramework/Utilities/Storage/VariantArrayCursor.h"

namespace {

void Check(bool condition)
{
    if (!condition)
        std::abort();
}

std::vector<uint8_t> Bytes(const QS::Variant& value)
{
    std::vector<uint8_t> out;
    Check(value.Serialize(out) == QS::QS_S_OK);
    return out;
}

// Reads every item at every level, as the parameter lists and the text forms do.
void Walk(const QS::Variant& value, uint32_t depth)
{
    Check(depth <= QS::Variant::kMaxArrayDepth + 1);
    (void)value.ToInt64();
    (void)value.ToUInt32();
    (void)value.ToDouble();
    (void)value.ToBool();
    const uint32_t count = value.GetArrayCount();
    QS::Variant item;
    QS::Variant previous;
    // The cursor reads in place exactly the items GetArrayItem copies out.
    QS::VariantArrayCursor cursor(value);
    QS::VariantArrayCursor::Item inPlace;
    QS::Variant cursorItem;
    for (uint32_t i = 0; i < count; ++i) {
        Check(value.GetArrayItem(i, item) == 0);
        Check(cursor.Next(inPlace));
        inPlace.Read(cursorItem);
        Check(Bytes(cursorItem) == Bytes(item) && inPlace.ToInt32() == item.ToInt32());
        Check(!(item.Less(item)));
        (void)item.Less(previous);
        (void)previous.Less(item);
        Walk(item, depth + 1);
        previous = item;
    }
    Check(value.GetArrayItem(count, item) == -1);
    Check(!cursor.Next(inPlace));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    QS::Variant value;
    if (QS::Variant::Deserialize(value, data, size) != QS::QS_S_OK)
        return 0;
    Check(value.GetType() != QS::VariantType::ExternalBlock && value.GetType() != QS::VariantType::ExternalConstBlock);

    std::vector<uint8_t> wire;
    Check(value.Serialize(wire) == QS::QS_S_OK);
    Check(wire.size() == value.GetSerializedSize() && wire.size() <= size);
    QS::Variant again;
    Check(again.SetFromBuffer(wire) == QS::QS_S_OK);
    Check(again.GetType() == value.GetType());
    // Byte identity rather than Equals, which a NaN never satisfies.
    std::vector<uint8_t> rewritten;
    Check(again.Serialize(rewritten) == QS::QS_S_OK && rewritten == wire);
    Check(!again.Less(value) && !value.Less(again));

    // The writer refuses exactly what the reader would: one more array around the value
    // is built when its bytes would read back, and then it is those bytes.
    std::vector<uint8_t> wrapped = {0, 0, 0, 0, 1, 0, 0, 0, 16, 0, 0, 0};
    const size_t wrappedTotal = wire.size() + QS::Variant::kHeaderSize;
    for (size_t i = 0; i < 4; ++i)
        wrapped[i] = static_cast<uint8_t>(wrappedTotal >> (8 * i));
    wrapped.insert(wrapped.end(), wire.begin(), wire.end());
    QS::Variant readBack;
    const bool readerTakes = readBack.SetFromBuffer(wrapped) == QS::QS_S_OK;
    QS::Variant built;
    const bool writerTakes = built.SetArray(&value, 1) == QS::VariantType::Array;
    Check(readerTakes == writerTakes);
    std::vector<uint8_t> builtWire;
    Check(!writerTakes || (built.Serialize(builtWire) == QS::QS_S_OK && builtWire == wrapped));

    QS::Array<QS::Variant> items;
    Check(value.GetArray(items) == (value.GetType() == QS::VariantType::Array || value.IsEmpty() ? QS::QS_S_OK
                                                                                                 : QS::QS_E_INVALIDARG));
    Check(items.GetCount() == value.GetArrayCount());

    Walk(value, 1);
    return 0;
}
