#pragma once
// What the direct-set tests stand on: the driver bench with the mixer started, memory
// the test hands the driver as a requestor's region, and control handles that send
// requests the way the host does: with events, memory and, for requests the driver
// may keep, a completion the test can wait for.
#include <atomic>
#include <cstring>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "Platform/Kernel/KernelStreaming/KsRequestQueue.h"
#include "Platform/Kernel/RequestorMemory.h"
#include "Platform/Kernel/Time.h"
#include "Streaming/ControlFilter/DirectSets.h"
#include "Streaming/Device/UsbAudioDevice.h"
#include "Streaming/Product/DeviceModel.h"
#include "tests/Streaming/Driver/DriverBench.h"

namespace Streaming::DirectTest {

using namespace DriverTest;

struct RegionStorage {
    explicit RegionStorage(uint32_t length) : storage(length, 0) {}
    std::vector<uint8_t> storage;
};

// Test memory that the driver knows by `address`; it reports its own end.
class TestRegion final : private RegionStorage, public Kernel::RequestorMemory {
public:
    static TestRegion* Create(uint32_t address, uint32_t length, std::atomic<bool>* destroyed = nullptr)
    {
        return new TestRegion(address, length, destroyed);
    }

private:
    TestRegion(uint32_t address, uint32_t length, std::atomic<bool>* destroyed)
        : RegionStorage(length), RequestorMemory(address, length, storage.data()), mDestroyed(destroyed)
    {
    }
    ~TestRegion() override
    {
        if (mDestroyed != nullptr)
            mDestroyed->store(true);
    }
    std::atomic<bool>* mDestroyed;
};

// The test's own reference on a region; it knows whether the driver still holds one.
class Region {
public:
    Region(uint32_t address, uint32_t length) : mRegion(TestRegion::Create(address, length, &mDestroyed)) {}
    ~Region() { Drop(); }
    Region(const Region&) = delete;
    Region& operator=(const Region&) = delete;

    uint32_t Address(uint32_t offset = 0) const { return mRegion->Address() + offset; }
    uint8_t* Bytes(uint32_t offset = 0) const { return mRegion->Bytes() + offset; }
    Kernel::RequestorMemory* Object() const { return mRegion; }
    // Lets go of the test's reference; true when nothing else held the region.
    bool Drop()
    {
        if (mRegion != nullptr) {
            mRegion->Dereference();
            mRegion = nullptr;
        }
        return mDestroyed.load();
    }

private:
    std::atomic<bool> mDestroyed{false};
    Kernel::RequestorMemory* mRegion;
};

// A request the driver may keep: it owns its buffers until the driver answers.
struct PendingRequest {
    Ks::Request request;
    std::vector<uint8_t> input;
    std::vector<uint8_t> output;
    std::vector<Kernel::RequestorHandle> handles;
    std::vector<Kernel::RequestorMemory*> memory;
    Kernel::NtStatus dispatched = 0;
    std::atomic<bool> completed{false};
    Kernel::NtStatus status = 0;
    uint32_t information = 0;

    static void OnComplete(Ks::Request* request, Kernel::NtStatus status, uint32_t information)
    {
        auto* self = static_cast<PendingRequest*>(request->completionContext);
        self->status = status;
        self->information = information;
        self->completed.store(true);
    }
    uint32_t U32(size_t offset) const { return Ks::ReadU32(output.data() + offset); }
};

// An open control handle.
class DirectHandle {
public:
    explicit DirectHandle(Ks::FilterFactory* factory)
    {
        Ks::Request create;
        createStatus = factory->CreateFilter(&mFile, &create);
    }
    ~DirectHandle() { Close(); }
    DirectHandle(const DirectHandle&) = delete;
    DirectHandle& operator=(const DirectHandle&) = delete;

    void Close() { Ks::CloseFilter(&mFile); }

    // Sends a request the driver may keep; the result says whether it completed.
    std::unique_ptr<PendingRequest> Begin(uint32_t code, std::vector<uint8_t> input, std::vector<uint8_t> output,
                                          std::vector<Kernel::RequestorHandle> handles = {},
                                          std::vector<Kernel::RequestorMemory*> memory = {})
    {
        auto pending = std::make_unique<PendingRequest>();
        pending->input = std::move(input);
        pending->output = std::move(output);
        pending->handles = std::move(handles);
        pending->memory = std::move(memory);
        Ks::Request& request = pending->request;
        request.ioControlCode = code;
        request.input = pending->input.data();
        request.inputLength = uint32_t(pending->input.size());
        request.output = pending->output.data();
        request.outputLength = uint32_t(pending->output.size());
        request.handles = pending->handles;
        request.memory = pending->memory;
        request.completion = &PendingRequest::OnComplete;
        request.completionContext = pending.get();
        pending->dispatched = Ks::DispatchRequest(&mFile, &request);
        if (pending->dispatched != Kernel::StatusPending) {
            pending->status = pending->dispatched;
            pending->information = uint32_t(request.ioStatus.information);
            pending->completed.store(true);
        }
        return pending;
    }

    // A request answered at once.
    Reply Send(uint32_t code, std::vector<uint8_t> input, std::vector<uint8_t> output,
               std::vector<Kernel::RequestorHandle> handles = {}, std::vector<Kernel::RequestorMemory*> memory = {})
    {
        Ks::Request request;
        request.ioControlCode = code;
        request.input = input.data();
        request.inputLength = uint32_t(input.size());
        request.output = output.data();
        request.outputLength = uint32_t(output.size());
        request.handles = handles;
        request.memory = memory;
        Reply reply;
        reply.status = Ks::DispatchRequest(&mFile, &request);
        reply.information = uint32_t(request.ioStatus.information);
        reply.data = std::move(output);
        return reply;
    }

    Reply Get(const Kernel::Guid& set, uint32_t id, uint32_t size)
    {
        return Send(Ks::IoctlProperty, Identifier(set, id, Ks::PropertyTypeGet), std::vector<uint8_t>(size, 0xCD));
    }
    Reply GetIndexed(const Kernel::Guid& set, uint32_t id, uint32_t index, uint32_t size)
    {
        auto input = Identifier(set, id, Ks::PropertyTypeGet, Ks::IndexedIdentifierSize);
        Ks::WriteU32(input.data() + Ks::IdentifierSize, index);
        return Send(Ks::IoctlProperty, input, std::vector<uint8_t>(size, 0xCD));
    }
    Reply Set(const Kernel::Guid& set, uint32_t id, std::vector<uint8_t> data,
              std::vector<Kernel::RequestorHandle> handles = {}, std::vector<Kernel::RequestorMemory*> memory = {})
    {
        return Send(Ks::IoctlProperty, Identifier(set, id, Ks::PropertyTypeSet), std::move(data), std::move(handles),
                    std::move(memory));
    }
    Reply SetU32(const Kernel::Guid& set, uint32_t id, uint32_t value) { return Set(set, id, U32Bytes({value})); }
    uint32_t GetU32(const Kernel::Guid& set, uint32_t id)
    {
        Reply reply = Get(set, id, 4);
        EXPECT_EQ(reply.status, 0) << "get " << id;
        return reply.U32();
    }

    Kernel::NtStatus createStatus = Kernel::StatusUnsuccessful;

private:
    Ks::FileObject mFile;
};

// The bench with the mixer started and its control factory published.
class StartedBench : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(bench.addStatus, 0);
        ASSERT_EQ(bench.device->Start(), 0);
        ASSERT_NE(bench.ControlFactory(), nullptr);
    }

    DirectHandle& Open()
    {
        handles.push_back(std::make_unique<DirectHandle>(bench.ControlFactory()));
        EXPECT_EQ(handles.back()->createStatus, 0);
        return *handles.back();
    }

    void TearDown() override
    {
        // Closing may wait for MIDI transfers to drain, which only the bus moves.
        EXPECT_TRUE(WhileStepping(bench.bus, [&] { handles.clear(); }));
        // A stream the handles left running stops while the bus moves.
        UsbAudioDevice& usb = bench.Context()->Product()->GetUsbDevice();
        if (usb.IsStreaming()) {
            EXPECT_TRUE(WhileStepping(bench.bus, [&] { usb.ControlStream(UsbAudioDevice::kStreamStop, true); }));
        }
    }

    // The device's stream outlives every stop asked for within its first 100 ms of the
    // standing clock, so a stop never waits for transfers that only the test's stepping moves.
    ManualClock clock;
    DriverBench bench;
    // Closed before the bench goes.
    std::vector<std::unique_ptr<DirectHandle>> handles;
};

} // namespace Streaming::DirectTest
