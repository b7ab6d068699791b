#pragma once
// A control handle's direct MIDI ports: raw access, without the MIDI filters, to the
// ports of the product's table that carry a negative id (port n of a direction is the
// n-th such port in table order). The handle opens ports by index, writes byte
// buffers that stay locked until the hub has sent them (the driver inverts a buffer's
// first byte when it is done with it, and sets the handle's event for buffers it
// held), and reads received messages at once or through a READ that stays pending
// until data arrives, the port closes or the READ is cancelled.
//
// When the port table changes under open ports, they are all closed and the table
// copied again, so the program opens them anew. The change is reported while the port
// state holds its client list, where no client may be removed: the closing runs in a
// work item.
//
// Threading: property requests at PASSIVE_LEVEL under the control mutex, which the
// deferred closing takes too. The sink operations come from the hub and the port
// state at up to DISPATCH_LEVEL; they touch only the ports, slots, pending reads and
// the event, under the client's spin lock, which is never held while calling into the
// port state.
#include <atomic>
#include <cstdint>

#include "Platform/Kernel/KernelStreaming/KsAutomation.h"
#include "Platform/Kernel/KernelStreaming/KsRequestQueue.h"
#include "Platform/Kernel/Mdl.h"
#include "Platform/Kernel/Mutex.h"
#include "Platform/Kernel/SpinLock.h"
#include "Platform/Kernel/WorkItem.h"
#include "Streaming/Midi/MidiClientSink.h"
#include "Streaming/Midi/MidiClients.h"
#include "Streaming/Midi/MidiPortTable.h"

namespace Streaming {

class DeviceContext;

class DirectMidiClient final : public MidiClientSink {
public:
    static constexpr uint32_t kPorts = 32;
    static constexpr uint32_t kWriteSlots = 16;

    explicit DirectMidiClient(DeviceContext* device);
    // Closes every port and lets go of the event.
    ~DirectMidiClient();
    DirectMidiClient(const DirectMidiClient&) = delete;
    DirectMidiClient& operator=(const DirectMidiClient&) = delete;

    // The direct ports of a direction, at most kPorts.
    uint32_t PortCount(bool output);
    Kernel::NtStatus SetEvent(const Kernel::Ks::Request* request, uint32_t handle);
    void ClearEvent();
    Kernel::NtStatus Open(bool output, uint32_t index);
    // A port that is not open, or an index of kPorts or more, is left alone.
    void Close(bool output, uint32_t index);
    void CloseAll();
    uint32_t OpenMask(bool output);
    // Open input ports whose ring holds a message.
    uint32_t PendingInputsMask();
    // Writes the 16-byte result to `result` now, or keeps the request (StatusPending)
    // and writes it to the request's output when data arrives.
    Kernel::NtStatus Read(Kernel::Ks::Request* request, uint32_t index, uint32_t address, uint32_t length,
                          uint8_t* result);
    Kernel::NtStatus Write(const Kernel::Ks::Request* request, uint32_t index, uint32_t address, uint32_t length);
    // The 132-byte description of direct port `index` of the product's current table.
    Kernel::NtStatus DescribePort(bool output, uint32_t index, uint8_t* data);

    // --- MidiClientSink --------------------------------------------------------------------
    int32_t OnImmediateMessage(MidiInputClient*, uint64_t, const uint8_t*, uint32_t, bool) override { return 1; }
    void OnDataAvailable(MidiInputClient* client) override;
    void OnBufferReleased(MidiOutputClient* client, const uint8_t* buffer) override;
    void OnPortTableChanged(MidiClient* client, int32_t tableId) override;

private:
    // The buffer of a port's pending READ; it names its port for the cancel hook.
    struct ReadBuffer {
        DirectMidiClient* owner = nullptr;
        uint32_t index = 0;
        Kernel::Mdl* mdl = nullptr;
        uint32_t length = 0;
    };
    struct WriteSlot {
        Kernel::Mdl* mdl = nullptr;
        uint8_t* address = nullptr;
    };

    MidiPortState* Ports() const;
    bool Ready() const;
    // Copies the port state's table when none was taken yet. Control mutex held.
    void TakeTableIfNone();
    // The table index of direct port `index`, or -1. Control mutex held.
    int32_t TableIndexOf(bool output, uint32_t index);
    void CloseInput(uint32_t index);
    void CloseOutput(uint32_t index);
    // Takes the port's pending READ and answers it, with what `client` holds when
    // given, else with no data.
    void CompleteRead(uint32_t index, MidiInputClient* client);
    static void CancelRead(void* context, Kernel::Ks::Request* request);
    // After a table change: every port closes and the table is copied again.
    void ReopenAgainstNewTable();

    // The deferred closing after a table change. It lives apart from the client, so a
    // work item still queued when the handle closes finds the client gone and does
    // nothing; the client detaches under the watch's mutex, which the work holds while
    // it closes ports.
    struct TableWatch {
        std::atomic<int32_t> references;
        Kernel::Mutex mutex;
        Kernel::SpinLock lock;
        bool queued;
        DirectMidiClient* client;
        Kernel::WorkItem* item;

        static TableWatch* Create(DirectMidiClient* client);
        void Release();
        static void Run(void* context);
    };

    DeviceContext* const mDevice;
    Kernel::Mutex mControl;
    Kernel::SpinLock mLock;
    MidiInputClient* mInputClients[kPorts] = {};
    MidiOutputClient* mOutputClients[kPorts] = {};
    Kernel::Ks::RequestQueue mPendingReads[kPorts];
    ReadBuffer mReadBuffers[kPorts];
    WriteSlot mWriteSlots[kPorts][kWriteSlots];
    uint32_t mEventHandle = 0;
    Kernel::ReferencedEvent* mEvent = nullptr;
    MidiPortTable mPortTable = NoMidiPortTable();

    TableWatch* const mTableWatch;
};

} // namespace Streaming
