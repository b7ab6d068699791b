#include "DeviceControl/GeneratedCode/Engine/Inc/ParamValues.h"

#include <limits>
#include <vector>

namespace QS {

namespace {

Variant Int32Value(int32_t value)
{
    Variant out;
    out.SetInt32(value);
    return out;
}

// Record n of a list as an array of exactly `items` items: 0, -4 or -7.
int32_t ReadRecord(const Variant& list, uint32_t n, uint32_t items, Variant& record)
{
    // GetArrayItem refuses an n that is not below the count, without a walk of its own
    // over the whole list.
    if (list.GetType() != VariantType::Array || list.GetSize() <= 4 || list.GetArrayItem(n, record) != 0)
        return kParamMissing;
    if (record.GetType() != VariantType::Array || record.GetArrayCount() != items)
        return kParamBadRecord;
    return 0;
}

VariantType MakeDescriptorRecord(int32_t id, const Variant& subAddress, Variant& outRecord)
{
    const Variant idValue = Int32Value(id);
    const Variant* items[] = {&idValue, &subAddress};
    return outRecord.SetArrayFromPointers(items, 2);
}

// Replaces the list by one record per source element: -4, list unchanged, for none.
template <class Element, class MakeRecordOf>
int32_t SetRecords(Variant& list, const Element* elements, uint32_t count, MakeRecordOf makeRecord)
{
    if (elements == nullptr || count == 0)
        return kParamMissing;
    std::vector<Variant> records(count);
    for (uint32_t i = 0; i < count; ++i)
        makeRecord(elements[i], records[i]);
    list.SetArray(records.data(), count);
    return 0;
}

} // namespace

WString ParamDescriptorToString(const ParamDescriptor& descriptor)
{
    return WString::Format(QSW("%u"), static_cast<unsigned>(static_cast<uint32_t>(descriptor.mID)));
}

// ---------------------------------------------------------------------------------------

ParamValues::ParamValues() { SetArray(nullptr, 0); }

VariantType ParamValues::MakeRecord(int32_t id, const Variant& subAddress, const Variant& value, Variant& outRecord)
{
    const Variant idValue = Int32Value(id);
    const Variant* items[] = {&value, &idValue, &subAddress};
    return outRecord.SetArrayFromPointers(items, 3);
}

int32_t ParamValues::SetSingle(const ParamDescriptor& descriptor, const Variant& value)
{
    Variant record;
    MakeRecord(descriptor.mID, descriptor.mSubAddress, value, record);
    SetArray(&record, 1);
    return 0;
}

int32_t ParamValues::Set(const ParamValue* values, uint32_t count)
{
    return SetRecords(*this, values, count, [](const ParamValue& value, Variant& record) {
        MakeRecord(value.mDescriptor.mID, value.mDescriptor.mSubAddress, value.mValue, record);
    });
}

int32_t ParamValues::GetAt(uint32_t n, Variant& outValue, int32_t& outID, Variant& outSubAddress) const
{
    outValue.Clear();
    outID = -1;
    Variant record;
    const int32_t result = ReadRecord(*this, n, 3, record);
    if (result != 0)
        return result;
    Variant id;
    record.GetArrayItem(0, outValue);
    record.GetArrayItem(1, id);
    record.GetArrayItem(2, outSubAddress);
    outID = id.ToInt32();
    return 0;
}

// ---------------------------------------------------------------------------------------

ParamRanges::ParamRanges() { SetArray(nullptr, 0); }

int32_t ParamRanges::Set(const ParamRange* ranges, uint32_t count)
{
    return SetRecords(*this, ranges, count, [](const ParamRange& range, Variant& record) {
        const Variant first = Int32Value(range.mFirstID);
        const Variant number = Int32Value(range.mCount);
        const Variant* items[] = {&first, &number};
        record.SetArrayFromPointers(items, 2);
    });
}

int32_t ParamRanges::GetAt(uint32_t n, ParamRange& outRange) const
{
    Variant record;
    const int32_t result = ReadRecord(*this, n, 2, record);
    if (result == kParamMissing)
        outRange = ParamRange{-1, 0};
    if (result != 0)
        return result;
    Variant item;
    record.GetArrayItem(0, item);
    outRange.mFirstID = item.ToInt32();
    record.GetArrayItem(1, item);
    outRange.mCount = item.ToInt32();
    return 0;
}

// ---------------------------------------------------------------------------------------

ParamDescriptors::ParamDescriptors() { SetArray(nullptr, 0); }

int32_t ParamDescriptors::Set(const ParamDescriptor* descriptors, uint32_t count)
{
    return SetRecords(*this, descriptors, count, [](const ParamDescriptor& descriptor, Variant& record) {
        MakeDescriptorRecord(descriptor.mID, descriptor.mSubAddress, record);
    });
}

int32_t ParamDescriptors::SetFromRanges(const ParamRanges& ranges)
{
    // The ranges may come from another process: check them all before building.
    const uint32_t rangeCount = ranges.GetArrayCount();
    std::vector<ParamRange> readable;
    uint64_t total = 0;
    for (uint32_t i = 0; i < rangeCount; ++i) {
        ParamRange range;
        if (ranges.GetAt(i, range) != 0)
            continue;
        if (range.mCount < 0)
            return kParamMissing;
        if (range.mCount == 0)
            continue;
        const int64_t last = static_cast<int64_t>(range.mFirstID) + range.mCount - 1;
        total += static_cast<uint32_t>(range.mCount);
        if (last > std::numeric_limits<int32_t>::max() || total > kMaxExpandedIDs)
            return kParamMissing;
        readable.push_back(range);
    }

    std::vector<Variant> records(static_cast<size_t>(total));
    const Variant noSubAddress;
    size_t next = 0;
    for (const ParamRange& range : readable) {
        for (int32_t k = 0; k < range.mCount; ++k)
            MakeDescriptorRecord(range.mFirstID + k, noSubAddress, records[next++]);
    }
    SetArray(records.data(), records.size());
    return 0;
}

int32_t ParamDescriptors::GetAt(uint32_t n, int32_t& outID, Variant& outSubAddress) const
{
    outSubAddress.Clear();
    outID = -1;
    Variant record;
    const int32_t result = ReadRecord(*this, n, 2, record);
    if (result != 0)
        return result;
    Variant id;
    record.GetArrayItem(0, id);
    record.GetArrayItem(1, outSubAddress);
    outID = id.ToInt32();
    return 0;
}

} // namespace QS
