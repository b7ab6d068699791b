/*
 * Translates two status values between the ids clients use and the ids the device uses. Neither is
 * a writable setting, so the base offers a client's write to the device but answers QS_E_FAIL and
 * leaves the cache alone, while a device report goes through the second translation into the
 * cache. A position in the id table is also the parameter's offset from mFirstParamID, which ties
 * both directions together.
 */
#include "Pardune/Middleware/CommonMiddleware/AudioStatus.h"

#include <algorithm>

#include "Pardune/Middleware/CommonMiddleware/DeviceValueBytes.h"
#include "Pardune/Middleware/CommonMiddleware/ServerParamIds.h"
#include "QSFramework/ObjectBase/Result.h"

namespace QS {
inline namespace ServerBuild {

namespace {
constexpr int32_t kStatusDeviceIds[] = {ServerParamIds::kStreaming, ServerParamIds::kStatusFlag};
} // namespace

// Two parameters starting nine past the root's first id, with no initial read from the device.
LAudioStatus::LAudioStatus() : LMiddlewareModuleT<IAudioStatus>(2, 9, false) {}

void LAudioStatus::DefaultAt(uint32_t, Variant& outValue)
{
    outValue.SetBool(false);
}

int32_t LAudioStatus::TranslateModuleParamValueToDeviceParamValue(const ParamDescriptor& moduleDescriptor,
                                                                  const Variant& moduleValue,
                                                                  ParamDescriptor& outDeviceDescriptor,
                                                                  Variant& outDeviceValue)
{
    CheckOwnID(moduleDescriptor.mID);
    outDeviceDescriptor = ParamDescriptor(kStatusDeviceIds[IndexOf(moduleDescriptor.mID)]);
    outDeviceValue = moduleValue;
    return QS_S_OK;
}

int32_t LAudioStatus::TranslateDeviceParamValueToModuleParamValue(const ParamDescriptor& deviceDescriptor,
                                                                  const Variant& deviceValue,
                                                                  ParamDescriptor& outModuleDescriptor,
                                                                  Variant& outModuleValue)
{
    const auto* at = std::find(std::begin(kStatusDeviceIds), std::end(kStatusDeviceIds), deviceDescriptor.mID);
    const std::vector<uint8_t> bytes = DeviceValueBytes::Of(deviceValue);
    // Exactly four bytes are accepted: 01 00 00 00 for the second table entry gives Int32 1 at
    // mFirstParamID + 1.
    if (at == std::end(kStatusDeviceIds) || bytes.size() != 4)
        return -1;
    outModuleDescriptor = ParamDescriptor(mFirstParamID + static_cast<int32_t>(at - std::begin(kStatusDeviceIds)));
    outModuleValue.SetInt32(static_cast<int32_t>(DeviceValueBytes::U32At(bytes, 0)));
    return QS_S_OK;
}

} // namespace ServerBuild
} // namespace QS
