/*
 * Keeps the last known value of each parameter ID in memory, under one lock. An entry is either a
 * plain value or, for sub-addressed parameters, a list of records whose values may be further
 * lists, one level for each element of the sub-address. Lookup walks down these levels; Store
 * walks down, changes the deepest list and writes the changed lists back up to the entry. The list
 * helpers work on a fully read copy of the records and report 0 for done, 1 for absent or
 * unchanged and a negative value for a malformed list.
 */
#include "DeviceControl/GeneratedCode/Engine/Inc/ParamCache.h"

#include "QSFramework/ObjectBase/Result.h"
#include "QSFramework/Utilities/Storage/LittleEndian.h"

namespace {

bool SameValue(const QS::Variant& a, const QS::Variant& b)
{
    // The types must match too, so that a value of another type counts as a change whatever Equals
    // says of the pair.
    return a.GetType() == b.GetType() && a.Equals(b);
}

// Whether an array holds an item serialised as borrowed bytes: read back, such an item
// is an owned copy, so only its header still tells what it was.
bool HoldsBorrowedItem(const QS::Variant& array)
{
    size_t size = 0;
    const uint8_t* bytes = array.GetConstData(size);
    // Walks the serialised items by their own sizes: the total size is at the start of each header
    // and the type 8 bytes in. The condition lets a header be read only if it lies wholly inside
    // the data.
    for (size_t offset = 0; bytes != nullptr && offset + QS::Variant::kHeaderSize <= size;) {
        const uint32_t total = QS::LoadLE32(bytes + offset);
        const uint32_t type = QS::LoadLE32(bytes + offset + 8);
        if (type == static_cast<uint32_t>(QS::VariantType::ExternalBlock) ||
            type == static_cast<uint32_t>(QS::VariantType::ExternalConstBlock))
            return true;
        // A size below the header's cannot be a real item, and a size of 0 would keep the loop on
        // the same spot for good.
        if (total < QS::Variant::kHeaderSize)
            return false;
        offset += total;
    }
    return false;
}

// The path of a sub-address: an array's items, or the value itself. Borrowed blocks and
// empty elements are refused, and so is an element that is not equal to itself (a NaN):
// no record could ever be found by it again, so every store would add one more.
bool BuildPath(const QS::Variant& subAddress, QS::Array<QS::Variant>& path)
{
    path.RemoveAll();
    if (subAddress.GetType() == QS::VariantType::Array) {
        if (HoldsBorrowedItem(subAddress) || QS::Failed(subAddress.GetArray(path)))
            return false;
    } else {
        path.Add(subAddress);
    }
    // The callers take the element at count - 1, which would wrap around for an empty path.
    if (path.GetCount() == 0)
        return false;
    for (uint32_t i = 0; i < path.GetCount(); ++i) {
        const QS::VariantType type = path[i].GetType();
        if (type == QS::VariantType::Empty || type == QS::VariantType::ExternalBlock ||
            type == QS::VariantType::ExternalConstBlock || !path[i].Equals(path[i]))
            return false;
    }
    return true;
}

// Every record of a list; a malformed one gives its negative error.
int32_t ReadRecords(const QS::Variant& list, std::vector<QS::ParamValue>& records)
{
    records.clear();
    QS::ParamValuesCursor values(list);
    for (;;) {
        QS::ParamValue record;
        const int32_t result = values.Next(record.mValue, record.mDescriptor.mID, record.mDescriptor.mSubAddress);
        if (result == QS::kParamMissing)
            return 0;
        if (result != 0)
            return result;
        records.push_back(std::move(record));
    }
}

void WriteRecords(const std::vector<QS::ParamValue>& records, QS::Variant& list)
{
    QS::ParamValues rebuilt;
    if (!records.empty())
        rebuilt.Set(records.data(), static_cast<uint32_t>(records.size()));
    list = rebuilt;
}

bool RecordMatches(const QS::ParamValue& record, int32_t id, const QS::Variant& element)
{
    return record.mDescriptor.mID == id && SameValue(record.mDescriptor.mSubAddress, element);
}

// 0 and the record's value, 1 and empty when absent, negative for a malformed list.
int32_t FindValue(const QS::Variant& list, int32_t id, const QS::Variant& element, QS::Variant& outValue)
{
    outValue.Clear();
    std::vector<QS::ParamValue> records;
    const int32_t result = ReadRecords(list, records);
    if (result != 0)
        return result;
    for (const QS::ParamValue& record : records)
        if (RecordMatches(record, id, element)) {
            outValue = record.mValue;
            return 0;
        }
    return 1;
}

bool RecordBefore(const QS::ParamValue& record, int32_t id, const QS::Variant& element)
{
    // IDs are ordered as unsigned numbers, so negative ones come after all others: -1 compares as
    // 4294967295. Records with equal IDs are ordered by their sub-address.
    const uint32_t recordID = static_cast<uint32_t>(record.mDescriptor.mID);
    if (recordID != static_cast<uint32_t>(id))
        return recordID < static_cast<uint32_t>(id);
    return record.mDescriptor.mSubAddress.Less(element);
}

int32_t SetValue(QS::Variant& list, int32_t id, const QS::Variant& element, const QS::Variant& value)
{
    std::vector<QS::ParamValue> records;
    const int32_t result = ReadRecords(list, records);
    if (result != 0)
        return result;
    size_t matching = records.size();
    size_t insertAt = records.size();
    // Looks for a match and for the sorted place in one pass. With elements 2 and 5 stored, a new
    // 3 gets insertAt 1, giving 2, 3, 5. The scan goes on after a place is found, so a match
    // further along in an unordered list is replaced and not added again.
    for (size_t i = 0; i < records.size(); ++i) {
        if (RecordMatches(records[i], id, element)) {
            // An equal value ends here with 1, before the list is rebuilt.
            if (SameValue(records[i].mValue, value))
                return 1;
            matching = i;
        } else if (matching == records.size() && insertAt == records.size() && !RecordBefore(records[i], id, element)) {
            insertAt = i;
        }
    }
    if (matching != records.size())
        records[matching].mValue = value;
    else
        records.insert(records.begin() + static_cast<std::ptrdiff_t>(insertAt),
                       QS::ParamValue(QS::ParamDescriptor(id, element), value));
    WriteRecords(records, list);
    return 0;
}

int32_t RemoveValue(QS::Variant& list, int32_t id, const QS::Variant& element)
{
    std::vector<QS::ParamValue> records;
    const int32_t result = ReadRecords(list, records);
    if (result != 0)
        return result;
    // The index is unsigned, so it is tested before it is decremented; the body sees size - 1 down
    // to 0, and an empty list skips the loop.
    for (size_t i = records.size(); i-- > 0;)
        if (RecordMatches(records[i], id, element)) {
            records.erase(records.begin() + static_cast<std::ptrdiff_t>(i));
            WriteRecords(records, list);
            return 0;
        }
    return 1;
}

} // namespace

LParamCache::LParamCache(uint32_t count) : mCount(count), mEntries(count) {}

bool LParamCache::IsParamValuesList(const QS::Variant& entry)
{
    // An empty entry counts as a list without records, so the first sub-addressed value can be
    // stored in it.
    if (entry.IsEmpty())
        return true;
    if (entry.GetType() != QS::VariantType::Array)
        return false;
    QS::Array<QS::Variant> records;
    if (QS::Failed(entry.GetArray(records)))
        return false;
    // Each record must be an array of three items with an Int32 ID at index 1; a single item of
    // another shape makes the whole entry a plain value.
    for (uint32_t i = 0; i < records.GetCount(); ++i) {
        QS::Variant id;
        if (records[i].GetType() != QS::VariantType::Array || records[i].GetArrayCount() != 3 ||
            records[i].GetArrayItem(1, id) != 0 || id.GetType() != QS::VariantType::Int32)
            return false;
    }
    return true;
}

int32_t LParamCache::Lookup(const QS::ParamDescriptor& key, QS::Variant& outValue)
{
    outValue.Clear();
    // The cast turns a negative ID into a huge number, so one comparison refuses both ends of the
    // range.
    if (static_cast<uint32_t>(key.mID) >= mCount)
        return -1;
    // Held until the return, because entry refers into the shared array and not to a copy.
    QS::LightLockGuard guard(mLock);
    const QS::Variant& entry = mEntries[static_cast<uint32_t>(key.mID)];
    if (key.mSubAddress.IsEmpty()) {
        outValue = entry;
        return 0;
    }
    QS::Array<QS::Variant> path;
    if (!IsParamValuesList(entry) || !BuildPath(key.mSubAddress, path))
        return -1;
    QS::Variant level = entry;
    for (uint32_t m = 0; m + 1 < path.GetCount(); ++m) {
        QS::Variant next;
        // An absent element is no error here: next stays empty, the levels below find nothing in
        // it, and the final answer is 1 with an empty value.
        if (FindValue(level, key.mID, path[m], next) < 0)
            return -1;
        level = next;
    }
    const int32_t result = FindValue(level, key.mID, path[path.GetCount() - 1], outValue);
    return result < 0 ? -1 : result;
}

// Answers 0 when the entry changed, 1 when there was nothing to change and -1 for a refused key or
// a malformed list. Only a change is passed on for persisting.
int32_t LParamCache::Store(const QS::ParamDescriptor& key, const QS::Variant& value, bool persist)
{
    if (static_cast<uint32_t>(key.mID) >= mCount)
        return -1;
    QS::LightLockGuard guard(mLock);
    QS::Variant& entry = mEntries[static_cast<uint32_t>(key.mID)];
    if (key.mSubAddress.IsEmpty()) {
        if (SameValue(entry, value))
            return 1;
        entry = value;
        // The value in memory stands whatever the store answers: a store that cannot
        // write it keeps it unsaved, says so and writes it when it can.
        if (persist)
            (void)StorePersistedValue(key.mID, entry);
        return 0;
    }

    // A refused key changes nothing: the path is checked before a plain entry gives
    // way to a record list.
    QS::Array<QS::Variant> path;
    if (!BuildPath(key.mSubAddress, path))
        return -1;
    if (!IsParamValuesList(entry))
        entry.Clear();
    const uint32_t n = path.GetCount();
    // levels[0] is a copy of the entry and levels[m] the list found under path[m - 1], empty when
    // there is none yet. As these are copies, a malformed list met on the way down ends the store
    // before any new level reaches the entry.
    std::vector<QS::Variant> levels(n);
    levels[0] = entry;
    for (uint32_t m = 1; m < n; ++m)
        if (FindValue(levels[m - 1], key.mID, path[m - 1], levels[m]) < 0)
            return -1;

    // An empty value means removal, so a sub-address is never stored with an empty value.
    const int32_t result = value.IsEmpty() ? RemoveValue(levels[n - 1], key.mID, path[n - 1])
                                           : SetValue(levels[n - 1], key.mID, path[n - 1], value);
    if (result != 0)
        return result == 1 ? 1 : -1;
    // Puts each changed list back into the one above it. For the path 2, 7 the value was set under
    // 7 in levels[1], and k = 0 then stores levels[1] under 2 in levels[0]. A path of one element
    // skips the loop.
    for (uint32_t k = n - 1; k-- > 0;)
        if (SetValue(levels[k], key.mID, path[k], levels[k + 1]) < 0)
            return -1;
    entry = levels[0];
    if (persist)
        (void)StorePersistedValue(key.mID, entry); // stands whatever the store answers, as above
    return 0;
}

void LParamCache::LoadPersistedValues(int32_t) {}

// Writes nothing and says so with its result, which Store ignores; the value in memory is kept
// either way.
int32_t LParamCache::StorePersistedValue(int32_t, const QS::Variant&)
{
    return QS::QS_E_NOTIMPL;
}
