/*
 * Converts the two version texts between module and device parameters. The position in
 * kVersionDeviceIds ties both numberings together, and text from the device is cut to a bounded
 * string on its way up.
 */
#include "Pardune/Middleware/CommonMiddleware/Versions.h"

#include <algorithm>
#include <string>

#include "Pardune/Middleware/CommonMiddleware/DeviceValueBytes.h"
#include "Pardune/Middleware/CommonMiddleware/ServerParamIds.h"
#include "QSFramework/ObjectBase/Exception.h"
#include "QSFramework/ObjectBase/Result.h"

namespace QS {
inline namespace ServerBuild {

namespace {
// The order must follow the module parameters: index 0 pairs with -255, index 1 with -254.
constexpr int32_t kVersionDeviceIds[] = {ServerParamIds::kDriverVersion, ServerParamIds::kFirmwareVersion};
constexpr size_t kMaxTextBytes = 64;
} // namespace

LVersions::LVersions() : LMiddlewareModuleT<IVersions>(2, 0, true) {}

void LVersions::DefaultAt(uint32_t, Variant& outValue)
{
    // The default is empty, so the first text from the device differs from it in type and counts
    // as a change in the root's cache.
    outValue.Clear();
}

int32_t LVersions::TranslateModuleParamValueToDeviceParamValue(const ParamDescriptor& moduleDescriptor,
                                                               const Variant& moduleValue,
                                                               ParamDescriptor& outDeviceDescriptor, Variant& outDeviceValue)
{
    // Checked before the id is used as an index into the two-entry table.
    CheckOwnID(moduleDescriptor.mID);
    outDeviceDescriptor = ParamDescriptor(kVersionDeviceIds[IndexOf(moduleDescriptor.mID)]);
    outDeviceValue = moduleValue;
    return QS_S_OK;
}

int32_t LVersions::TranslateDeviceParamValueToModuleParamValue(const ParamDescriptor& deviceDescriptor,
                                                               const Variant& deviceValue,
                                                               ParamDescriptor& outModuleDescriptor, Variant& outModuleValue)
{
    const auto* at = std::find(std::begin(kVersionDeviceIds), std::end(kVersionDeviceIds), deviceDescriptor.mID);
    const std::vector<uint8_t> bytes = DeviceValueBytes::Of(deviceValue);
    // Neither output has been touched at this point, so a refused value leaves them as they were.
    if (at == std::end(kVersionDeviceIds) || bytes.size() > kMaxTextBytes)
        return -1;
    // Up to the terminator, and never more than 63 characters.
    const size_t length = std::min<size_t>(std::find(bytes.begin(), bytes.end(), 0) - bytes.begin(), kMaxTextBytes - 1);
    // Bytes after the first zero are dropped: '1', '2', 0, '9' gives "12". A full 64 bytes without
    // a zero give 63 characters.
    const std::string text(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(length));
    // With first id 100, device id -254 is found at position 1 and becomes 101.
    outModuleDescriptor = ParamDescriptor(mFirstParamID + static_cast<int32_t>(at - std::begin(kVersionDeviceIds)));
    outModuleValue.SetString(text.c_str());
    return QS_S_OK;
}

} // namespace ServerBuild
} // namespace QS
