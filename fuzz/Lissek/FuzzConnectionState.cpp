// A change message's payload as the client library's notification reader takes it off
// the pipe: decoded into a value list, then judged by the connection rule. Whatever
// comes, a message is a connection-state change only when it is one record for -4,
// and the device-available record built from it reads back as what was judged.
#include <cstdint>
#include <cstdlib>

#include "DeviceControl/GeneratedCode/Engine/Inc/ParamValues.h"
#include "Lissek/Device/ConnectionStateChange.h"

namespace {

void Require(bool condition)
{
    if (!condition)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    QS::ParamValues changes;
    if (QS::Variant::Deserialize(changes, data, size) != QS::QS_S_OK)
        return 0;
    const QS::ConnectionStateChange change = QS::ReadConnectionStateChange(changes);
    Require(!change.names || change.isConnectionState);
    if (!change.isConnectionState)
        return 0;

    QS::Variant value;
    QS::Variant subAddress;
    int32_t id = 0;
    Require(changes.GetArrayCount() == 1 && changes.GetAt(0, value, id, subAddress) == 0 && id == -4);
    if (value.GetType() == QS::VariantType::Array)
        Require(change.names && (change.state == 0 || change.state == 1));

    QS::Variant state;
    state.SetInt32(change.state);
    QS::ParamValues available;
    available.SetSingle(QS::ParamDescriptor(-2), state);
    Require(available.GetArrayCount() == 1 && available.GetAt(0, value, id, subAddress) == 0);
    Require(id == -2 && value.GetType() == QS::VariantType::Int32 && value.ToInt32() == change.state &&
            subAddress.IsEmpty());
    return 0;
}
