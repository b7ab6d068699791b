/*
 * Packs lists of parameter values, id ranges and descriptors into one Variant, an array whose
 * items are small fixed-width arrays, and reads them back. The order of the items inside a record
 * is the contract between the Set methods and the readers. A reader takes a record by index with
 * GetAt or walks the list once with a cursor. Both ways report the same codes, so a malformed
 * record can be skipped without losing those after it.
 */
#include "DeviceControl/GeneratedCode/Engine/Inc/ParamValues.h"

#include <array>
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

// The items of the cursor's next record: 0, -7 for a record that is not an array of
// exactly `Width` items, -4 past the last record.
template <size_t Width>
int32_t NextRecord(VariantArrayCursor& records, std::array<VariantArrayCursor::Item, Width>& items)
{
    VariantArrayCursor::Item record;
    if (!records.Next(record))
        return kParamMissing;
    VariantArrayCursor fields = record.Items();
    size_t read = 0;
    // Too few items end this loop early, and too many yield an extra one below. For a width of 2,
    // a record of three items gives read = 2 and then an extra, so it is refused. The outer cursor
    // has already moved on, so the next call gets the following record.
    while (read < Width && fields.Next(items[read]))
        ++read;
    VariantArrayCursor::Item extra;
    if (record.GetType() != VariantType::Array || read != Width || fields.Next(extra))
        return kParamBadRecord;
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
    // This order is the layout that GetAt and the cursor read back: value first, id second,
    // sub-address third.
    const Variant* items[] = {&value, &idValue, &subAddress};
    return outRecord.SetArrayFromPointers(items, 3);
}

int32_t ParamValues::SetSingle(const ParamDescriptor& descriptor, const Variant& value)
{
    // The record is built from addresses, so the id needs a named Variant that lives until the
    // list is written.
    const Variant id = Int32Value(descriptor.mID);
    SetArrayOfRecords<3>(1, [&](size_t) { return std::array<const Variant*, 3>{&value, &id, &descriptor.mSubAddress}; });
    return 0;
}

int32_t ParamValues::Set(const ParamValue* values, uint32_t count)
{
    // A refused call leaves the previous list in place.
    if (values == nullptr || count == 0)
        return kParamMissing;
    SetArrayOfRecords<3>(count, [&](size_t i) {
        return std::array<RecordItem, 3>{&values[i].mValue, RecordItem::Int32(values[i].mDescriptor.mID),
                                         &values[i].mDescriptor.mSubAddress};
    });
    return 0;
}

int32_t ParamValues::GetAt(uint32_t n, Variant& outValue, int32_t& outID, Variant& outSubAddress) const
{
    // Reset before the look-up, so a failed call leaves an empty value and -1. outSubAddress is
    // written only on success.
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
    if (ranges == nullptr || count == 0)
        return kParamMissing;
    SetArrayOfRecords<2>(count, [&](size_t i) {
        return std::array<RecordItem, 2>{RecordItem::Int32(ranges[i].mFirstID), RecordItem::Int32(ranges[i].mCount)};
    });
    return 0;
}

int32_t ParamRanges::GetAt(uint32_t n, ParamRange& outRange) const
{
    Variant record;
    const int32_t result = ReadRecord(*this, n, 2, record);
    // Only the missing case resets outRange; a record of the wrong shape leaves the caller's range
    // as it was.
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
    if (descriptors == nullptr || count == 0)
        return kParamMissing;
    SetArrayOfRecords<2>(count, [&](size_t i) {
        return std::array<RecordItem, 2>{RecordItem::Int32(descriptors[i].mID), &descriptors[i].mSubAddress};
    });
    return 0;
}

// Turns each range into one descriptor per id. Checking ends before writing begins, so a refusal
// keeps the previous list. Malformed records and empty ranges are passed over, but a negative
// count refuses the whole input.
int32_t ParamDescriptors::SetFromRanges(const ParamRanges& ranges)
{
    // The ranges may come from another process: check them all before building.
    ParamRangesCursor records(ranges);
    std::vector<ParamRange> readable;
    uint64_t total = 0;
    ParamRange range;
    for (int32_t result; (result = records.Next(range)) != kParamMissing;) {
        if (result != 0)
            continue;
        if (range.mCount < 0)
            return kParamMissing;
        if (range.mCount == 0)
            continue;
        // Computed in 64 bits so that the last id cannot wrap: first id 2147483647 with count 1
        // ends at 2147483647 and passes, with count 2 it ends at 2147483648 and is refused.
        const int64_t last = static_cast<int64_t>(range.mFirstID) + range.mCount - 1;
        total += static_cast<uint32_t>(range.mCount);
        if (last > std::numeric_limits<int32_t>::max() || total > kMaxExpandedIDs)
            return kParamMissing;
        readable.push_back(range);
    }

    // Ids in list order: the range that holds the i-th one moves on as i does, from the
    // first again for each of the writer's passes.
    size_t at = 0;
    int32_t k = 0;
    SetArrayOfRecords<2>(static_cast<size_t>(total), [&](size_t i) {
        if (i == 0)
            at = 0, k = 0;
        // For ranges {10, 2} and {20, 1}, i = 0 and 1 give 10 and 11 and leave k at 2; i = 2 then
        // steps to the second range and gives 20. This needs calls in ascending order, and `at`
        // stays in bounds because the total is the sum of the counts.
        while (k == readable[at].mCount) {
            ++at;
            k = 0;
        }
        return std::array<RecordItem, 2>{RecordItem::Int32(readable[at].mFirstID + k++), RecordItem()};
    });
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

// ---------------------------------------------------------------------------------------

int32_t ParamValuesCursor::Next(Variant& outValue, int32_t& outID, Variant& outSubAddress)
{
    std::array<VariantArrayCursor::Item, 3> items;
    const int32_t result = NextRecord(mRecords, items);
    // Reset for a bad record as well as at the end, so the caller must look at the code: -7 means
    // go on, -4 means stop.
    if (result != 0) {
        outValue.Clear();
        outID = -1;
        return result;
    }
    items[0].Read(outValue);
    outID = items[1].ToInt32();
    items[2].Read(outSubAddress);
    return 0;
}

int32_t ParamRangesCursor::Next(ParamRange& outRange)
{
    std::array<VariantArrayCursor::Item, 2> items;
    const int32_t result = NextRecord(mRecords, items);
    if (result == kParamMissing)
        outRange = ParamRange{-1, 0};
    if (result != 0)
        return result;
    outRange.mFirstID = items[0].ToInt32();
    outRange.mCount = items[1].ToInt32();
    return 0;
}

// Unlike the value cursor, a failed step here clears the sub-address too, so nothing of an earlier
// record stays behind.
int32_t ParamDescriptorsCursor::Next(int32_t& outID, Variant& outSubAddress)
{
    std::array<VariantArrayCursor::Item, 2> items;
    const int32_t result = NextRecord(mRecords, items);
    if (result != 0) {
        outSubAddress.Clear();
        outID = -1;
        return result;
    }
    outID = items[0].ToInt32();
    items[1].Read(outSubAddress);
    return 0;
}

} // namespace QS
