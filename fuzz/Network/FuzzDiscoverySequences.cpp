// Any sequence of browse and resolve answers on the scripted engine, with floods of
// announcements and the user's calls between them. After every step, once the engine
// has delivered it: pending and listed devices together stay within the cap, no
// service is both pending and listed or listed twice, every pending device has its
// resolve running, and every listed device's product GUID is in the filter.
//
// Each service answers its resolves with a port of its own, so a listed identifier
// tells which service it came from; names that differ only in case are one service.
#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "fuzz/FuzzBytes.h"
#include "Lissek/Network/NetworkDiscoveryClient.h"
#include "tests/Support/Deadlines.h"
#include "tests/Support/Network/FakeDnsSdEngine.h"

namespace {

using FuzzSupport::Check;
using QS::DeviceIdentifier;
using QS::LNetworkDiscoveryClient;
using Platform::DnsSdResolveAnswer;
using TestSupport::FakeDnsSdEngine;

constexpr size_t kMaxSteps = 64;
constexpr uint32_t kFloodSize = 32;
constexpr uint16_t kFirstPort = 1000;
const char* const kFilterGuid = "00112233445566778899AABBCCDDEEFF";
const char* const kOtherFilterGuid = "A0A1A2A3A4A5A6A7A8A9AAABACADAEAF";

struct Service {
    const char* label;
    uint16_t id;
};
const Service kServices[] = {
    {"Mixer A", 0}, {"MIXER a", 0}, {"Mixer B", 1}, {"Mixer.C", 2}, {"Other", 3},
};

std::string Lower(std::string text)
{
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

void PutEntry(std::vector<uint8_t>& txt, const std::string& entry)
{
    txt.push_back(static_cast<uint8_t>(entry.size()));
    txt.insert(txt.end(), entry.begin(), entry.end());
}

class Run {
public:
    explicit Run(FakeDnsSdEngine& fake) : mFake(fake)
    {
        for (const Service& service : kServices)
            Learn(service.label, service.id);
    }

    // The label of choice `pick`: a fixed service or one of the floods so far.
    std::string Label(uint8_t pick, uint16_t& id) const
    {
        const size_t count = std::size(kServices) + mFlooded;
        const size_t at = pick % count;
        if (at < std::size(kServices)) {
            id = kServices[at].id;
            return kServices[at].label;
        }
        id = static_cast<uint16_t>(100 + at - std::size(kServices));
        return FloodLabel(id);
    }

    void Flood()
    {
        for (uint32_t i = 0; i < kFloodSize; ++i) {
            const auto id = static_cast<uint16_t>(100 + mFlooded++);
            Learn(FloodLabel(id), id);
            mFake.Announce(FloodLabel(id), 1 + i % 2);
        }
    }

    static DnsSdResolveAnswer Answer(uint8_t kind, uint16_t id, const std::string& label)
    {
        DnsSdResolveAnswer answer;
        answer.family = DnsSdResolveAnswer::Family::kIPv4;
        answer.ipv4Address = 0x7F000001;
        answer.port = static_cast<uint16_t>(kFirstPort + id);
        std::string productGuid = kFilterGuid;
        switch (kind % 6) {
        case 0: break;
        case 1: productGuid = Lower(kOtherFilterGuid); break; // matches as the identifier writes it
        case 2: productGuid = "FFEEDDCCBBAA99887766554433221100"; break;
        case 3: answer.family = DnsSdResolveAnswer::Family::kIPv6; break;
        case 4: answer.port = 0; break;           // not yet complete
        case 5: answer.family = DnsSdResolveAnswer::Family::kNone; break;
        }
        // The instance GUID keeps the identity of every service apart.
        char instanceGuid[33];
        std::snprintf(instanceGuid, sizeof instanceGuid, "%032X", static_cast<unsigned>(id) + 1);
        PutEntry(answer.txt, "device-name=" + label);
        PutEntry(answer.txt, "device-product-guid=" + productGuid);
        PutEntry(answer.txt, std::string("device-instance-guid=") + instanceGuid);
        return answer;
    }

    void CheckInvariants(LNetworkDiscoveryClient& client) const
    {
        const size_t pending = client.GetPendingCount();
        const size_t resolved = client.GetResolvedCount();
        Check(pending + resolved <= LNetworkDiscoveryClient::kMaxDevices);

        std::vector<DeviceIdentifier> devices;
        client.GetDevices(devices);
        Check(devices.size() == resolved);
        std::set<int32_t> listed;
        for (const DeviceIdentifier& device : devices) {
            const QS::WString guid = device.GetProductGuidText();
            Check(guid == QS::WString(kFilterGuid) || guid == QS::WString(kOtherFilterGuid));
            Check(listed.insert(device.networkPort - kFirstPort).second);
        }

        const std::vector<std::string> running = mFake.RunningResolves();
        Check(running.size() == pending);
        std::set<int32_t> resolving;
        for (const std::string& name : running) {
            const auto found = mIds.find(Lower(name));
            Check(found != mIds.end());
            Check(resolving.insert(found->second).second);
            Check(listed.count(found->second) == 0);
        }
    }

private:
    static std::string FloodLabel(uint16_t id) { return "Flood " + std::to_string(id); }

    void Learn(const std::string& label, uint16_t id) { mIds[Lower(FakeDnsSdEngine::InstanceName(label))] = id; }

    FakeDnsSdEngine& mFake;
    std::map<std::string, int32_t> mIds; // lower-case instance name to service
    size_t mFlooded = 0;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const uint32_t waitMs = static_cast<uint32_t>(TestSupport::DeadlineMs(10000));
    FuzzSupport::Bytes in(data, size);

    auto engine = std::make_unique<FakeDnsSdEngine>();
    FakeDnsSdEngine& fake = *engine;
    QS::StringArrayT<QS::WChar, char> filter;
    filter.Add(QS::WString(kFilterGuid));
    filter.Add(QS::WString(kOtherFilterGuid));
    QS::RCPtr<LNetworkDiscoveryClient> clientRCPtr;
    LNetworkDiscoveryClient::Start(clientRCPtr, filter, std::move(engine));
    Check(clientRCPtr != nullptr);
    LNetworkDiscoveryClient& client = *clientRCPtr;

    Run run(fake);
    for (size_t step = 0; step < kMaxSteps && !in.AtEnd(); ++step) {
        const uint8_t op = in.Byte();
        uint16_t id = 0;
        const std::string label = run.Label(in.Byte(), id);
        switch (op % 10) {
        case 0:
        case 1: fake.Announce(label, 1 + op / 10 % 2); break;
        case 2: fake.Withdraw(label, 1 + op / 10 % 2); break;
        case 3:
        case 4: fake.AnswerResolve(label, Run::Answer(op / 10, id, label)); break;
        case 5: fake.Announce(label, 1, 33); break; // not a PTR answer
        case 6: run.Flood(); break;
        case 7:
        case 8: {
            std::vector<DeviceIdentifier> devices;
            client.GetDevices(devices);
            if (devices.empty())
                break;
            DeviceIdentifier chosen = devices[in.Byte() % devices.size()];
            if (op % 10 == 7) {
                const size_t pending = client.GetPendingCount();
                client.ResolveAgain(chosen);
                Check(client.GetResolvedCount() == devices.size() - 1 && client.GetPendingCount() == pending + 1);
            } else {
                chosen.name = QS::WString("renamed");
                Check(client.UpdateDevice(chosen));
            }
            break;
        }
        case 9: Check(client.Restart() != 0); break; // the browse runs already
        }
        Check(fake.WaitIdle(waitMs));
        run.CheckInvariants(client);
    }
    return 0;
}
