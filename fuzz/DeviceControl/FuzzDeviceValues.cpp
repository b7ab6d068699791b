// Change lists as the device side delivers them to the engine's module tree: any bytes
// that parse as a value are handed to the root as received values. Whatever the tree
// reports for one of its own ids must be what its cache holds at that moment, and
// anything else is reported without a sub-address; no more reports than records.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "DeviceControl/GeneratedCode/Engine/Inc/RootModule.h"

namespace {

void Check(bool condition)
{
    if (!condition)
        std::abort();
}

struct Observer {
    QS::RCPtr<LParamCache> cacheRCPtr;
    uint32_t reports = 0;
};

int32_t OnChanges(void* context, const QS::Array<QS::ParamValue>* changes, int32_t)
{
    Observer& observer = *static_cast<Observer*>(context);
    for (uint32_t i = 0; i < changes->GetCount(); ++i) {
        const QS::ParamValue& change = (*changes)[i];
        ++observer.reports;
        if (change.mDescriptor.mID < 0 || change.mDescriptor.mID >= kTreeParamCount) {
            Check(change.mDescriptor.mSubAddress.IsEmpty());
            continue;
        }
        QS::Variant cached;
        Check(observer.cacheRCPtr->Lookup(change.mDescriptor, cached) == 0);
        // Byte for byte: a NaN is never Equals, not even to itself.
        std::vector<uint8_t> cachedBytes;
        std::vector<uint8_t> reportedBytes;
        Check(cached.Serialize(cachedBytes) == QS::QS_S_OK && change.mValue.Serialize(reportedBytes) == QS::QS_S_OK);
        Check(cachedBytes == reportedBytes);
    }
    return 0;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    QS::ParamValues values;
    if (values.SetFromBuffer(data, size) != QS::QS_S_OK)
        return 0;
    Observer observer;
    observer.cacheRCPtr = new LParamCache(kTreeParamCount);
    QS::RCPtr<QS::LRootModule> rootRCPtr = QS::LRootModule::Create(false);
    // No device link: received values never leave the tree anyway.
    rootRCPtr->Initialize(&OnChanges, &observer, observer.cacheRCPtr, nullptr, 0);
    rootRCPtr->ReceiveParamValues(values);
    Check(observer.reports <= values.GetArrayCount());
    return 0;
}
