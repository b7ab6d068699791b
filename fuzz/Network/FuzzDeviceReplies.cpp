// The two replies a network device reads as a whole: the reply of a synchronous request
// and the identity reply, each fed any bytes. The reply check answers one of its
// documented classes, and a value it keeps is the reply's whole payload; the identity
// reply fills both outputs from an array of exactly two items or leaves them unchanged.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "fuzz/FuzzBytes.h"
#include "Lissek/Network/DeviceNetworkMessages.h"
#include "QSFramework/Utilities/Storage/LittleEndian.h"

namespace {

using FuzzSupport::Check;
using Bytes = std::vector<uint8_t>;

Bytes Serialised(const QS::Variant& value)
{
    Bytes out;
    Check(value.Serialize(out) == QS::QS_S_OK);
    return out;
}

void CheckReply(std::span<const uint8_t> reply)
{
    QS::Variant out;
    out.SetString("stale");
    const int32_t result = QS::CheckNetworkReply(reply, out);
    if (reply.size() < 12 || QS::LoadLE32(reply.data() + 4) != 0 || QS::LoadLE32(reply.data()) > reply.size()) {
        Check(result == QS::kNetworkReplyRefused && out.IsEmpty());
        return;
    }
    const uint32_t total = QS::LoadLE32(reply.data());
    if (total < 16) {
        Check(result == QS::QS_E_FAIL);
        return;
    }
    QS::Variant fresh;
    if (QS::Variant::Deserialize(fresh, reply.data() + 12, reply.size() - 12) != QS::QS_S_OK) {
        Check(result < 0 && result != QS::kNetworkReplyRefused);
        return;
    }
    Check(result == static_cast<int32_t>(total));
    // The kept value is the payload's first item, re-serialised as that item would be.
    const Bytes bytes = Serialised(out);
    Check(bytes == Serialised(fresh) && bytes.size() <= reply.size() - 12);
    // Scalars in the current format come back byte for byte.
    if (QS::LoadLE32(reply.data() + 16) == QS::Variant::kFormat && QS::LoadLE32(reply.data() + 20) <= 11)
        Check(Bytes(reply.begin() + 12, reply.begin() + 12 + bytes.size()) == bytes);
}

void CheckIdentity(std::span<const uint8_t> reply)
{
    QS::Variant identity;
    identity.SetString("old identity");
    QS::WString name(QSW("old name"));
    const int32_t result = QS::ReadNetworkIdentityReply(reply, identity, name);
    QS::Variant items;
    QS::Variant first;
    QS::Variant second;
    const bool twoItems = QS::Variant::Deserialize(items, reply.data(), reply.size()) == QS::QS_S_OK &&
                          items.GetArrayCount() == 2 && items.GetArrayItem(0, first) == 0 &&
                          items.GetArrayItem(1, second) == 0;
    if (!twoItems) {
        Check(result == QS::QS_E_FAIL && identity.GetType() == QS::VariantType::String &&
              std::string(identity.GetString()) == "old identity" && name == QS::WString(QSW("old name")));
        return;
    }
    Check(result == 0 && Serialised(identity) == Serialised(first));
    if (second.GetType() != QS::VariantType::String)
        Check(name.IsEmpty());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    // The first byte picks the reader, the rest is the reply.
    const std::span<const uint8_t> reply(data + 1, size - 1);
    if ((data[0] & 1) == 0)
        CheckReply(reply);
    else
        CheckIdentity(reply);
    return 0;
}
