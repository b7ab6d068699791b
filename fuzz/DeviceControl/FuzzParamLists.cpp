// Parameter lists as they arrive in pipe messages: any bytes that parse as a value are
// read as each of the three list types, and ranges from the peer are expanded. Every
// record read must answer 0, -4 or -7, an index past the records -4, and an expansion
// must stay within its bound. The cursors must read exactly what GetAt reads, and the
// records read must write back into a list that reads the same.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "DeviceControl/GeneratedCode/Engine/Inc/ParamValues.h"

namespace {

void Check(bool condition)
{
    if (!condition)
        std::abort();
}

bool IsListResult(int32_t result) { return result == 0 || result == QS::kParamMissing || result == QS::kParamBadRecord; }

// The same value bit for bit: Equals would call a NaN unequal to itself.
bool Same(const QS::Variant& a, const QS::Variant& b)
{
    std::vector<uint8_t> aBytes, bBytes;
    return a.Serialize(aBytes) == QS::QS_S_OK && b.Serialize(bBytes) == QS::QS_S_OK && aBytes == bBytes;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    QS::ParamValues values;
    if (values.SetFromBuffer(data, size) != QS::QS_S_OK)
        return 0;
    QS::ParamRanges ranges;
    ranges.Assign(values);
    QS::ParamDescriptors descriptors;
    descriptors.Assign(values);

    const uint32_t count = values.GetArrayCount();
    QS::Variant value, cursorValue;
    QS::Variant subAddress, cursorSubAddress;
    int32_t id = 0, cursorID = 0;
    QS::ParamRange range, cursorRange;
    QS::ParamValuesCursor valuesCursor(values);
    QS::ParamRangesCursor rangesCursor(values);
    QS::ParamDescriptorsCursor descriptorsCursor(values);
    std::vector<QS::ParamValue> records;
    for (uint32_t n = 0; n <= count; ++n) {
        const int32_t valueResult = values.GetAt(n, value, id, subAddress);
        Check(IsListResult(valueResult));
        if (valueResult != 0)
            Check(id == -1 && value.IsEmpty());
        Check(valuesCursor.Next(cursorValue, cursorID, cursorSubAddress) == valueResult);
        Check(cursorID == id && Same(cursorValue, value));
        if (valueResult == 0) {
            Check(Same(cursorSubAddress, subAddress));
            records.emplace_back(QS::ParamDescriptor(id, subAddress), value);
        }
        const int32_t rangeResult = ranges.GetAt(n, range);
        Check(IsListResult(rangeResult));
        Check(rangesCursor.Next(cursorRange) == rangeResult);
        if (rangeResult == 0)
            Check(cursorRange.mFirstID == range.mFirstID && cursorRange.mCount == range.mCount);
        const int32_t descriptorResult = descriptors.GetAt(n, id, subAddress);
        Check(IsListResult(descriptorResult));
        Check(descriptorsCursor.Next(cursorID, cursorSubAddress) == descriptorResult);
        Check(cursorID == id && Same(cursorSubAddress, subAddress));
    }

    if (!records.empty()) {
        QS::ParamValues rewritten;
        Check(rewritten.Set(records.data(), static_cast<uint32_t>(records.size())) == 0);
        QS::ParamValuesCursor reread(rewritten);
        for (const QS::ParamValue& record : records) {
            Check(reread.Next(value, id, subAddress) == 0);
            Check(id == record.mDescriptor.mID && Same(value, record.mValue) && Same(subAddress, record.mDescriptor.mSubAddress));
        }
        Check(reread.Next(value, id, subAddress) == QS::kParamMissing);
    }
    Check(values.GetAt(count, value, id, subAddress) == QS::kParamMissing && id == -1 && value.IsEmpty());

    QS::ParamDescriptors expanded;
    if (expanded.SetFromRanges(ranges) == 0)
        Check(expanded.GetArrayCount() <= QS::ParamDescriptors::kMaxExpandedIDs);
    else
        Check(expanded.GetArrayCount() == 0);
    return 0;
}
