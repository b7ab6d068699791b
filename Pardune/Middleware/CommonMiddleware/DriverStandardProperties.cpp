/*
 * Converts seven driver settings and lists between typed values for clients and packed
 * little-endian bytes for the device, and refuses a client's clock source that is not in the
 * cached list. The base drives it: client writes go through the first translation, device reports
 * through the second, and the one-time refresh uses both, first to ask for a value and then to
 * store the answer. The Index values, kPropertyDeviceIds and the offsets from mFirstParamID share
 * one order and have to change together.
 */
#include "Pardune/Middleware/CommonMiddleware/DriverStandardProperties.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "Pardune/Middleware/CommonMiddleware/DeviceValueBytes.h"
#include "Pardune/Middleware/CommonMiddleware/ServerParamIds.h"
#include "QSFramework/ObjectBase/Result.h"

namespace QS {
inline namespace ServerBuild {

namespace {

using namespace ServerParamIds;

enum Index : uint32_t {
    kBufferSizeIndex = 0,
    kBufferSizeRangeIndex = 1,
    kSampleRateIndex = 2,
    kSampleRateListIndex = 3,
    kClockSourceIndex = 4,
    kClockSourceListIndex = 5,
    kClockStatusIndex = 6,
};

// Module id mFirstParamID + 2 maps to kSampleRate, and a report for kSampleRate is found at
// position 2 again.
constexpr int32_t kPropertyDeviceIds[] = {kBufferSize, kBufferSizeRange, kSampleRate, kSampleRateList,
                                          kClockSource, kClockSourceList, kClockStatus};

Variant Int32Value(int32_t number)
{
    Variant value;
    value.SetInt32(number);
    return value;
}

Variant DoubleValue(double number)
{
    Variant value;
    value.SetDouble(number);
    return value;
}

Variant ListOf(const std::vector<Variant>& items)
{
    Variant value;
    value.SetArray(items.data(), items.size());
    return value;
}

// Toward zero, and defined for every double: the device's index entries are small.
int32_t TruncateToInt32(double number)
{
    // NaN is tested first because every ordered comparison with it is false, so it would reach the
    // cast, which is undefined for values that do not fit. 2.9 gives 2, -2.9 gives -2 and 3e9
    // gives 2147483647.
    if (std::isnan(number))
        return 0;
    if (number <= static_cast<double>(std::numeric_limits<int32_t>::min()))
        return std::numeric_limits<int32_t>::min();
    if (number >= static_cast<double>(std::numeric_limits<int32_t>::max()))
        return std::numeric_limits<int32_t>::max();
    return static_cast<int32_t>(number);
}

int32_t ItemAsInt32(const Variant& list, uint32_t n)
{
    Variant item;
    (void)list.GetArrayItem(n, item); // a missing item reads 0
    return item.ToInt32();
}

} // namespace

// Seven parameters from the root's first id + 2, refreshed once, on the first read or connect that
// finds the device open.
LDriverStandardProperties::LDriverStandardProperties() : LMiddlewareModuleT<IDriverStandardProperties>(7, 2, true) {}

// The base caches a client's write to these three even with the device away, and sends them out on
// connect; a client's write to the other four ends in QS_E_FAIL.
bool LDriverStandardProperties::IsWritableSetting(uint32_t index) const
{
    return index == kBufferSizeIndex || index == kSampleRateIndex || index == kClockSourceIndex;
}

// Reading the list through GetParamValueLocal can trigger the one-time refresh, so the index is
// judged by the device's list when the device is open. With the one-pair default list 0 passes,
// while 1 and -1 fail; an empty list refuses every index.
bool LDriverStandardProperties::IsListedClockSource(const Variant& value)
{
    Variant list;
    GetParamValueLocal(ParamDescriptor(mFirstParamID + static_cast<int32_t>(kClockSourceListIndex)), list);
    const int32_t index = value.ToInt32();
    return list.GetType() == VariantType::Array && index >= 0 && static_cast<uint32_t>(index) < list.GetArrayCount();
}

// Device reports skip the clock source check. The refresh needs this, because it applies the
// source (index 4) before the source list (index 5) and would otherwise test it against the old
// list.
int32_t LDriverStandardProperties::SetParamValueLocal(const ParamDescriptor& descriptor, const Variant& value,
                                                      bool fromDevice)
{
    // The driver takes an index past its list without a word and keeps its source, so
    // such a value would be cached, announced and stored as if selected. It is refused
    // here as the driver refuses a buffer size or rate it does not have, with the
    // device away too: the list is known either way.
    if (!fromDevice && OwnsParamID(descriptor.mID) && IndexOf(descriptor.mID) == kClockSourceIndex &&
        !IsListedClockSource(value))
        return QS_E_FAIL;
    return LMiddlewareModuleT<IDriverStandardProperties>::SetParamValueLocal(descriptor, value, fromDevice);
}

// Each list default has the shape that the translation to the device demands. RefreshOnce
// translates the cached value to learn the device id and skips the parameter if that fails, so a
// rate list default of two items would keep the refresh from asking for the real list.
void LDriverStandardProperties::DefaultAt(uint32_t index, Variant& outValue)
{
    switch (index) {
    case kBufferSizeIndex: outValue.SetInt32(256); break;
    case kBufferSizeRangeIndex: outValue = ListOf({Int32Value(16), Int32Value(2048), Int32Value(16)}); break;
    case kSampleRateIndex: outValue.SetDouble(44100.0); break;
    case kSampleRateListIndex: {
        Variant running;
        running.SetBool(false);
        outValue = ListOf({Int32Value(0), running, DoubleValue(44100.0)});
        break;
    }
    case kClockSourceIndex: outValue.SetInt32(0); break;
    case kClockSourceListIndex: outValue = ListOf({ListOf({Int32Value(0), Int32Value(0x73706466)})}); break;
    default: outValue.SetBool(true); break; // clock status
    }
}

int32_t LDriverStandardProperties::TranslateModuleParamValueToDeviceParamValue(const ParamDescriptor& moduleDescriptor,
                                                                               const Variant& moduleValue,
                                                                               ParamDescriptor& outDeviceDescriptor,
                                                                               Variant& outDeviceValue)
{
    CheckOwnID(moduleDescriptor.mID);
    const uint32_t index = IndexOf(moduleDescriptor.mID);
    // A value that is not an array counts as empty, so the three list cases refuse it. The outputs
    // are assigned after the switch, and a refusal leaves them untouched.
    const uint32_t count = moduleValue.GetType() == VariantType::Array ? moduleValue.GetArrayCount() : 0;
    std::vector<uint8_t> bytes;
    switch (index) {
    case kBufferSizeRangeIndex:
        if (count != 3)
            return QS_E_FAIL;
        for (uint32_t i = 0; i < 3; ++i)
            DeviceValueBytes::PutU32(bytes, static_cast<uint32_t>(ItemAsInt32(moduleValue, i)));
        break;
    case kSampleRateIndex: DeviceValueBytes::PutDouble(bytes, moduleValue.ToDouble()); break;
    case kSampleRateListIndex:
        if (count <= 2)
            return QS_E_FAIL;
        // Every entry travels as a double, the two leading index entries included, so the
        // three-item default becomes 24 bytes.
        for (uint32_t i = 0; i < count; ++i) {
            Variant item;
            (void)moduleValue.GetArrayItem(i, item);
            DeviceValueBytes::PutDouble(bytes, item.ToDouble());
        }
        break;
    case kClockSourceListIndex:
        if (count < 1)
            return QS_E_FAIL;
        for (uint32_t i = 0; i < count; ++i) {
            Variant pair;
            (void)moduleValue.GetArrayItem(i, pair);
            // A pair takes 16 bytes: two zero words, then its items at offsets 8 and 12, where the
            // reverse translation reads them.
            DeviceValueBytes::PutU32(bytes, 0);
            DeviceValueBytes::PutU32(bytes, 0);
            DeviceValueBytes::PutU32(bytes, static_cast<uint32_t>(ItemAsInt32(pair, 0)));
            DeviceValueBytes::PutU32(bytes, static_cast<uint32_t>(ItemAsInt32(pair, 1)));
        }
        break;
    default: // buffer size, clock source, clock status
        DeviceValueBytes::PutU32(bytes, static_cast<uint32_t>(moduleValue.ToInt32()));
        break;
    }
    outDeviceDescriptor = ParamDescriptor(kPropertyDeviceIds[index]);
    DeviceValueBytes::ToBlock(bytes, outDeviceValue);
    return QS_S_OK;
}

int32_t LDriverStandardProperties::TranslateDeviceParamValueToModuleParamValue(const ParamDescriptor& deviceDescriptor,
                                                                               const Variant& deviceValue,
                                                                               ParamDescriptor& outModuleDescriptor,
                                                                               Variant& outModuleValue)
{
    const auto* at = std::find(std::begin(kPropertyDeviceIds), std::end(kPropertyDeviceIds), deviceDescriptor.mID);
    if (at == std::end(kPropertyDeviceIds))
        return -1;
    const uint32_t index = static_cast<uint32_t>(at - std::begin(kPropertyDeviceIds));
    const std::vector<uint8_t> bytes = DeviceValueBytes::Of(deviceValue);
    Variant value;
    switch (index) {
    case kBufferSizeRangeIndex:
        // The size is a minimum: longer data is accepted and its tail ignored.
        if (bytes.size() < 12)
            return -1;
        value = ListOf({Int32Value(static_cast<int32_t>(DeviceValueBytes::U32At(bytes, 0))),
                        Int32Value(static_cast<int32_t>(DeviceValueBytes::U32At(bytes, 4))),
                        Int32Value(static_cast<int32_t>(DeviceValueBytes::U32At(bytes, 8)))});
        break;
    case kSampleRateIndex:
        if (bytes.size() < 8)
            return -1;
        value.SetDouble(DeviceValueBytes::DoubleAt(bytes, 0));
        break;
    case kSampleRateListIndex: {
        // A trailing partial double is dropped: 30 bytes give n = 3, which is two index entries
        // and one rate.
        const size_t n = bytes.size() / 8;
        if (n < 3) // the two index entries and at least one rate
            return -1;
        std::vector<Variant> items(n);
        items[0].SetInt32(TruncateToInt32(DeviceValueBytes::DoubleAt(bytes, 0)));
        items[1].SetInt32(TruncateToInt32(DeviceValueBytes::DoubleAt(bytes, 8)));
        for (size_t i = 2; i < n; ++i)
            items[i].SetDouble(DeviceValueBytes::DoubleAt(bytes, 8 * i));
        value = ListOf(items);
        break;
    }
    case kClockSourceListIndex: {
        std::vector<Variant> pairs;
        // Takes whole 16-byte records, so 40 bytes give two pairs, and fewer than 16 give an empty
        // list that still counts as success.
        for (size_t offset = 0; offset + 16 <= bytes.size(); offset += 16)
            pairs.push_back(ListOf({Int32Value(static_cast<int32_t>(DeviceValueBytes::U32At(bytes, offset + 8))),
                                    Int32Value(static_cast<int32_t>(DeviceValueBytes::U32At(bytes, offset + 12)))}));
        value = ListOf(pairs);
        break;
    }
    default: // buffer size, clock source, clock status
        if (bytes.size() < 4)
            return -1;
        value.SetInt32(static_cast<int32_t>(DeviceValueBytes::U32At(bytes, 0)));
        break;
    }
    outModuleDescriptor = ParamDescriptor(mFirstParamID + static_cast<int32_t>(index));
    outModuleValue = value;
    return QS_S_OK;
}

} // namespace ServerBuild
} // namespace QS
