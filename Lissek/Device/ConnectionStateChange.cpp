/*
 * Parses each change message for a lone connection-state record, which Pass translates when it
 * names this client and drops otherwise, while ordinary changes go through only once such a record
 * has opened the gate.
 */
#include "Lissek/Device/ConnectionStateChange.h"

#include "DeviceControl/GeneratedCode/Engine/Inc/DeviceCommunication.h"
#include "QSFramework/Utilities/Storage/LittleEndian.h"

namespace QS {

ConnectionStateChange ReadConnectionStateChange(const ParamValues& changes)
{
    ConnectionStateChange change;
    Variant record;
    Variant id;
    if (changes.GetArrayCount() != 1 || changes.GetArrayItem(0, record) != 0 ||
        record.GetType() != VariantType::Array || record.GetArrayCount() != 3 || record.GetArrayItem(1, id) != 0 ||
        id.ToInt32() != kParamConnectionState)
        return change;
    // Set before the value is examined, so a record with an unreadable value still counts as
    // connection state and Pass drops it instead of forwarding it as an ordinary change.
    change.isConnectionState = true;
    Variant value;
    record.GetArrayItem(0, value);
    if (value.GetType() == VariantType::Array) {
        // A missing item reads as an empty value: handle 0, state 0.
        Variant item;
        value.GetArrayItem(0, item);
        change.handle = item.ToInt64();
        value.GetArrayItem(1, item);
        change.state = item.ToBool() ? 1 : 0;
        change.names = true;
        return change;
    }
    size_t size = 0;
    const uint8_t* bytes = value.GetConstData(size);
    if (bytes == nullptr || size < 12)
        return change;
    change.handle = static_cast<int64_t>(LoadLE(bytes, 8));
    change.state = static_cast<int32_t>(LoadLE32(bytes + 8));
    change.names = true;
    return change;
}

const ParamValues* ClientChangeGate::Pass(const ParamValues& changes, ParamValues& scratch)
{
    const ConnectionStateChange connection = ReadConnectionStateChange(changes);
    if (!connection.isConnectionState)
        return mOpen.load() ? &changes : nullptr;
    if (!connection.names || connection.handle != mClientHandle.load())
        return nullptr;
    // State 0 opens the gate too. With own handle 7, [7, true] yields a -2 record holding 1 in
    // scratch, which must outlive the use of the returned pointer.
    mOpen.store(true);
    Variant state;
    state.SetInt32(connection.state);
    scratch.SetSingle(ParamDescriptor(kParamDeviceAvailable), state);
    return &scratch;
}

} // namespace QS
