#pragma once
// What the MIDI tests stand on: a device object and a product model that record
// what the hub asks of them, a client owner that records every callback, port
// tables of the mixer's shape, and helpers that drain a port's queue and read an
// input client's ring.
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "Streaming/Midi/MidiClientSink.h"
#include "Streaming/Midi/MidiHub.h"
#include "Streaming/Midi/MidiPortState.h"

namespace Streaming::MidiTest {

using Bytes = std::vector<uint8_t>;

inline const char16_t* const kPortNames[4] = {u"Vosk KOLDIVANT", u"Port B", u"Port C", u"Port D"};
inline const int32_t kPositiveIds[4] = {1, 2, 3, 4};

// `outputs` output and `inputs` input ports with ids 1, 2, ..., no pacing, no loopback.
inline MidiPortTable PortTable(int32_t id, uint32_t outputs = 1, uint32_t inputs = 1,
                               const int32_t* outputIds = kPositiveIds, const int32_t* inputIds = kPositiveIds)
{
    MidiPortTable table = NoMidiPortTable();
    table.productIndex = id;
    table.inputPortCount = inputs;
    table.inputPortNames = kPortNames;
    table.inputPortIds = inputIds;
    table.outputPortCount = outputs;
    table.outputPortNames = kPortNames;
    table.outputPortIds = outputIds;
    return table;
}

struct FakeDevice final : MidiHubOwner {
    bool midiActive = false;
    std::vector<uint32_t> activations; // every SetMidiActive value
    std::vector<int32_t> tables;
    std::function<void(const MidiPortTable&)> onTable;

    bool IsMidiActive() override { return midiActive; }
    void SetMidiActive(uint32_t value) override { activations.push_back(value); }
    void SetMidiPortTable(const MidiPortTable& table) override
    {
        tables.push_back(table.productIndex);
        if (onTable)
            onTable(table);
    }
};

struct FakeProduct final : MidiProductModel {
    FakeProduct(uint32_t o, uint32_t i) : outputs(o), inputs(i) {}
    uint32_t outputs;
    uint32_t inputs;
    void GetMidiPortCounts(uint32_t& o, uint32_t& i) override
    {
        o = outputs;
        i = inputs;
    }
    HResult GetMidiPortTable(uint32_t productIndex, MidiPortTable& table) override
    {
        table = PortTable(int32_t(productIndex), outputs, inputs);
        return kResultOk;
    }
};

struct Received {
    uint64_t time;
    Bytes bytes;
    bool complete;
    bool operator==(const Received&) const = default;
};

struct RecordingSink final : MidiClientSink {
    int32_t immediateAnswer = 1; // store in the ring
    std::vector<Received> immediate;
    int dataAvailable = 0;
    std::vector<const uint8_t*> released;
    std::vector<int32_t> tableChanges;

    int32_t OnImmediateMessage(MidiInputClient*, uint64_t time, const uint8_t* bytes, uint32_t length,
                               bool complete) override
    {
        immediate.push_back({time, Bytes(bytes, bytes + length), complete});
        return immediateAnswer;
    }
    void OnDataAvailable(MidiInputClient*) override { ++dataAvailable; }
    void OnBufferReleased(MidiOutputClient*, const uint8_t* buffer) override { released.push_back(buffer); }
    void OnPortTableChanged(MidiClient* client, int32_t tableId) override
    {
        tableChanges.push_back(tableId);
        client->SetTableId(tableId);
    }
};

// The hub of a device with `outputs` output and `inputs` input ports, its port
// state, and table 0 in force.
struct HubFixture {
    explicit HubFixture(uint32_t outputs = 1, uint32_t inputs = 1)
        : product(outputs, inputs), hub(&device, &product), state(hub)
    {
        hub.SetPortTable(PortTable(0, outputs, inputs));
    }

    FakeDevice device;
    FakeProduct product;
    MidiHub hub;
    MidiPortState state;
};

// Every packet of a port that is due by `due`, as {CIN, b1, b2, b3} each.
inline std::vector<Bytes> Drain(MidiHub& hub, uint32_t port, uint64_t due = UINT64_MAX / 2)
{
    std::vector<Bytes> packets;
    for (;;) {
        uint8_t packet[4];
        uint64_t wait = 0;
        if (hub.GetNextDue(due, port, packet, &wait) < 0 || packet[0] == 0xFF)
            return packets;
        packets.emplace_back(packet, packet + 4);
    }
}

// Everything an input client's ring holds, message by message.
inline std::vector<Received> ReadAll(MidiInputClient* client)
{
    std::vector<Received> all;
    for (;;) {
        uint8_t buffer[4096];
        Received r{};
        bool complete = false;
        HResult n = client->Read(&r.time, buffer, sizeof(buffer), &complete);
        if (n <= 0 && !client->HasReadable())
            return all;
        r.bytes.assign(buffer, buffer + (n > 0 ? n : 0));
        r.complete = complete;
        all.push_back(r);
    }
}

// "09 90 40 7F": bytes as a failure message shows them.
inline std::string Hex(const Bytes& bytes)
{
    std::string text;
    char digits[4];
    for (uint8_t b : bytes) {
        std::snprintf(digits, sizeof(digits), "%02X ", b);
        text += digits;
    }
    if (!text.empty())
        text.pop_back();
    return text;
}

} // namespace Streaming::MidiTest
