#pragma once
// The current value of every parameter of one module tree, one entry per relative id.
// A parameter addressed with a sub-address keeps a list of parameter records instead of
// a plain value, one record per sub-address, sorted by id (unsigned) and sub-address;
// a sub-address that is an array is a path into lists nested inside records.
//
//   cache.Store(ParamDescriptor(2), bufferSize, true);   // 0 changed, 1 equal, -1 refused
//   cache.Lookup(ParamDescriptor(2), value);
//
// Two operations are persistence hooks that do nothing here; a store that keeps the
// values somewhere derives from the cache and overrides them. A changed value stands
// whatever StorePersistedValue answers: what the store could not write is the store's
// to keep, report and write later.
//
// Threading: each call is atomic under the cache's own light lock, which is not
// re-entrant; nothing but StorePersistedValue is called while it is held.
#include <cstdint>
#include <vector>

#include "DeviceControl/GeneratedCode/Engine/Inc/ParamValues.h"
#include "QSFramework/ObjectBase/RefCountedObject.h"
#include "QSFramework/System/LightLock.h"

class LParamCache : public virtual QS::LRefCountedObject {
public:
    explicit LParamCache(uint32_t count);

    // 0 stored, 1 unchanged (nothing stored), -1 refused. A changed entry is handed to
    // StorePersistedValue when `persist` is set.
    virtual int32_t Store(const QS::ParamDescriptor& key, const QS::Variant& value, bool persist);
    // 0 found, 1 no record at a sub-address (value empty), -1 refused.
    virtual int32_t Lookup(const QS::ParamDescriptor& key, QS::Variant& outValue);
    virtual void LoadPersistedValues(int32_t version);
    virtual int32_t StorePersistedValue(int32_t relativeID, const QS::Variant& value);

    uint32_t GetCount() const { return mCount; }

    // Whether a value is a list of [value, Int32 id, sub-address] records (or empty).
    static bool IsParamValuesList(const QS::Variant& entry);

private:
    const uint32_t mCount;
    std::vector<QS::Variant> mEntries;
    QS::LightLock mLock;
};
