#pragma once
// Parameters are addressed by a signed 32-bit id and an optional sub-address value. The
// three list types that carry them between the panel, the client library and the
// server are array values whose items are small arrays (records), so a whole list is
// one flat serialised byte run that crosses the library boundary and the pipes as it is:
//
//   ParamValues    records [value, id (Int32), sub-address]   what changed, what to set
//   ParamRanges    records [first id (Int32), count (Int32)]   what to watch in bulk
//   ParamDescriptors  records [id (Int32), sub-address]        what to fetch one by one
//
//   ParamValues changes;
//   changes.SetSingle(ParamDescriptor(firstID + 2), bufferSize);
//   ParamValuesCursor records(changes);
//   for (int32_t r; (r = records.Next(value, id, subAddress)) != kParamMissing;)
//       if (r == 0) ...
//
// A receiver that only looks at most records takes views (VariantArrayCursor::Item) in
// place of values, and reads into a Variant the ones it keeps.
//
// Writers size a list in one pass and write its records straight into its bytes; the
// cursors read every record in one pass, where it lies. GetAt reads one record, walking
// from the front, for callers that want only that one.
//
// Writers store ids and counts as Int32; readers take any integer code by the ToInt32
// rule. Results are plain numbers: 0, -4 for a missing list, a value that is not a list
// or an index out of range, -7 for a record of the wrong shape.
//
// Threading: none inside; one thread uses a list at a time.
#include <cstdint>

#include "QSFramework/Utilities/Storage/StringT.h"
#include "QSFramework/Utilities/Storage/Variant.h"
#include "QSFramework/Utilities/Storage/VariantArrayCursor.h"

namespace QS {

inline constexpr int32_t kParamMissing = -4;
inline constexpr int32_t kParamBadRecord = -7;

struct ParamDescriptor {
    ParamDescriptor() = default;
    explicit ParamDescriptor(int32_t id) : mID(id) {}
    ParamDescriptor(int32_t id, const Variant& subAddress) : mID(id), mSubAddress(subAddress) {}

    int32_t mID = -1;
    Variant mSubAddress; // empty for a plain parameter
};

struct ParamValue {
    ParamValue() = default;
    ParamValue(const ParamDescriptor& descriptor, const Variant& value) : mDescriptor(descriptor), mValue(value) {}

    ParamDescriptor mDescriptor;
    Variant mValue;
};

struct ParamRange {
    int32_t mFirstID = -1;
    int32_t mCount = 0;
};

// The id in decimal, read as unsigned 32-bit: 12 gives "12", -1 gives "4294967295".
WString ParamDescriptorToString(const ParamDescriptor& descriptor);

class ParamValues : public Variant {
public:
    ParamValues(); // no records: an array of size 0

    // Replaces the list by the one record [value, id, sub-address]; returns 0.
    int32_t SetSingle(const ParamDescriptor& descriptor, const Variant& value);
    // Replaces the list by one record per value, in order; -4, list unchanged, for no
    // values.
    int32_t Set(const ParamValue* values, uint32_t count);
    // Record n into the outputs (value emptied and id -1 first).
    int32_t GetAt(uint32_t n, Variant& outValue, int32_t& outID, Variant& outSubAddress) const;

    // One record [value, Int32 id, sub-address].
    static VariantType MakeRecord(int32_t id, const Variant& subAddress, const Variant& value, Variant& outRecord);
};

class ParamRanges : public Variant {
public:
    ParamRanges();

    // -4, list unchanged, for no ranges.
    int32_t Set(const ParamRange* ranges, uint32_t count);
    // -4 also makes the range {-1, 0}; -7 leaves it as it was.
    int32_t GetAt(uint32_t n, ParamRange& outRange) const;
};

class ParamDescriptors : public Variant {
public:
    // Expanding outside ranges stops here: more ids than this are refused.
    static constexpr uint32_t kMaxExpandedIDs = 65536;

    ParamDescriptors();

    // -4, list unchanged, for no descriptors.
    int32_t Set(const ParamDescriptor* descriptors, uint32_t count);
    // One record [id, empty sub-address] per id of every range, ranges in list order and
    // ids ascending; a range that cannot be read counts nothing. Refused with -4, list
    // unchanged, when a count is negative, a range runs past the largest id, or the ids
    // number more than kMaxExpandedIDs.
    int32_t SetFromRanges(const ParamRanges& ranges);
    // Record n into the outputs (sub-address emptied and id -1 first).
    int32_t GetAt(uint32_t n, int32_t& outID, Variant& outSubAddress) const;
};

// Forward cursors over the records of a list, read in place; each Next fills its outputs
// as the list's GetAt fills them for that record and answers 0, or -7 for a record of the
// wrong shape (which is passed over), or -4 once the records are done. The list must stay
// unchanged, and be none of the outputs, while its cursor is used.
class ParamValuesCursor {
public:
    explicit ParamValuesCursor(const Variant& list) : mRecords(list) {}
    int32_t Next(Variant& outValue, int32_t& outID, Variant& outSubAddress);
    // The same, but the value and sub-address are views into the list, read (Read) only
    // by a caller that keeps them: no copy and no allocation per record. Past the last
    // record, or for a record of the wrong shape, they view the empty value.
    int32_t Next(VariantArrayCursor::Item& outValue, int32_t& outID, VariantArrayCursor::Item& outSubAddress);

private:
    VariantArrayCursor mRecords;
};

inline int32_t ParamValuesCursor::Next(VariantArrayCursor::Item& outValue, int32_t& outID,
                                       VariantArrayCursor::Item& outSubAddress)
{
    VariantArrayCursor::Item record;
    if (!mRecords.Next(record)) {
        outValue = outSubAddress = VariantArrayCursor::Item();
        outID = -1;
        return kParamMissing;
    }
    // Not an array: no items, so the record is of the wrong shape.
    VariantArrayCursor fields = record.Items();
    VariantArrayCursor::Item id;
    VariantArrayCursor::Item extra;
    if (fields.Next(outValue) && fields.Next(id) && fields.Next(outSubAddress) && !fields.Next(extra)) {
        outID = id.ToInt32();
        return 0;
    }
    outValue = outSubAddress = VariantArrayCursor::Item();
    outID = -1;
    return kParamBadRecord;
}

class ParamRangesCursor {
public:
    explicit ParamRangesCursor(const Variant& list) : mRecords(list) {}
    int32_t Next(ParamRange& outRange);

private:
    VariantArrayCursor mRecords;
};

class ParamDescriptorsCursor {
public:
    explicit ParamDescriptorsCursor(const Variant& list) : mRecords(list) {}
    int32_t Next(int32_t& outID, Variant& outSubAddress);

private:
    VariantArrayCursor mRecords;
};

} // namespace QS
