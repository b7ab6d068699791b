// Parameter lists as they arrive in pipe messages: any bytes that parse as a value are
// read as each of the three list types, and ranges from the peer are expanded. Every
// record read must answer 0, -4 or -7, an index past the records -4, and an expansion
// must stay within its bound.
#include <cstdint>
#include <cstdlib>

#include "DeviceControl/GeneratedCode/Engine/Inc/ParamValues.h"

namespace {

void Check(bool condition)
{
    if (!condition)
        std::abort();
}

bool IsListResult(int32_t result) { return result == 0 || result == QS::kParamMissing || result == QS::kParamBadRecord; }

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
    QS::Variant value;
    QS::Variant subAddress;
    int32_t id = 0;
    QS::ParamRange range;
    for (uint32_t n = 0; n <= count; ++n) {
        const int32_t valueResult = values.GetAt(n, value, id, subAddress);
        Check(IsListResult(valueResult));
        if (valueResult != 0)
            Check(id == -1 && value.IsEmpty());
        Check(IsListResult(ranges.GetAt(n, range)));
        Check(IsListResult(descriptors.GetAt(n, id, subAddress)));
    }
    Check(values.GetAt(count, value, id, subAddress) == QS::kParamMissing && id == -1 && value.IsEmpty());

    QS::ParamDescriptors expanded;
    if (expanded.SetFromRanges(ranges) == 0)
        Check(expanded.GetArrayCount() <= QS::ParamDescriptors::kMaxExpandedIDs);
    else
        Check(expanded.GetArrayCount() == 0);
    return 0;
}
