// The fake system the MIDI tests stand on: it must deliver what a test plays in order
// and on its own thread, fill buffers as a device would, and fail the way it is told.
#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tests/Support/FakeMidi/FakeMidiSystem.h"

namespace FakeMidiSystemTests {

using namespace Platform;
using TestSupport::FakeMidiSystem;

// For LongData and LongError, param1 holds the address of the MidiBuffer. For Data it is the
// packed short message, and param2 is the time it was played with.
struct InputEvent {
    MidiInputEvent event;
    uintptr_t param1;
    uintptr_t param2;
    std::vector<uint8_t> bytes; // a buffer's recorded bytes when it came back
};

// What an open input's callback saw, and on which thread.
struct InputRecorder {
    // Runs on the fake system's thread. The instance pointer is the recorder given to OpenInput,
    // so a recorder must outlive the input opened with it.
    static void Callback(void* instance, MidiInputEvent event, uintptr_t param1, uintptr_t param2)
    {
        auto* self = static_cast<InputRecorder*>(instance);
        InputEvent seen{event, param1, param2, {}};
        // The bytes are copied while the callback still has the buffer, since its storage may be
        // changed or freed before the test looks at the event.
        if (event == MidiInputEvent::LongData || event == MidiInputEvent::LongError) {
            const auto* buffer = reinterpret_cast<const MidiBuffer*>(param1);
            seen.bytes.assign(buffer->data, buffer->data + buffer->bytesRecorded);
        }
        // Both lists grow under one lock, so the thread at an index is the one that delivered the
        // event at that index.
        std::lock_guard<std::mutex> lock(self->mutex);
        self->threads.push_back(std::this_thread::get_id());
        self->events.push_back(std::move(seen));
    }

    // Returns a copy, so a test can walk it without the lock while callbacks keep adding events.
    std::vector<InputEvent> Events()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return events;
    }
    // Takes no lock of its own: Events() locks the mutex, which is not recursive, and the loop
    // then runs over that copy.
    std::vector<InputEvent> Of(MidiInputEvent kind)
    {
        std::vector<InputEvent> of;
        for (const InputEvent& event : Events())
            if (event.event == kind)
                of.push_back(event);
        return of;
    }

    std::mutex mutex;
    std::vector<InputEvent> events;
    std::vector<std::thread::id> threads;
};

// Keeps only the buffer's address, not its bytes. What was sent is checked through the fake
// system's SentTo instead.
struct OutputRecorder {
    static void Callback(void* instance, MidiOutputEvent event, MidiBuffer* buffer)
    {
        auto* self = static_cast<OutputRecorder*>(instance);
        std::lock_guard<std::mutex> lock(self->mutex);
        self->events.emplace_back(event, buffer);
    }
    size_t DoneCount()
    {
        std::lock_guard<std::mutex> lock(mutex);
        size_t count = 0;
        for (const auto& [event, buffer] : events)
            count += event == MidiOutputEvent::Done ? 1 : 0;
        return count;
    }

    std::mutex mutex;
    std::vector<std::pair<MidiOutputEvent, MidiBuffer*>> events;
};

// A prepared buffer of its own storage.
struct Buffer {
    // Points the header at the storage and sets its length; Prepare is left to the test. A copy's
    // header would still point at the first object's storage, and assigning to storage may move
    // it, so data must be set again afterwards.
    explicit Buffer(uint32_t length) : storage(length)
    {
        header.data = storage.data();
        header.length = length;
    }
    std::vector<uint8_t> storage;
    MidiBuffer header;
};

class FakeMidiSystemTest : public ::testing::Test {
protected:
    // Takes a position in the current device list, not the handle AddInput returns. It uses EXPECT
    // because gtest's ASSERT macros need a function returning void, so a failed open comes back as
    // null.
    std::unique_ptr<MidiInput> OpenStartedInput(uint32_t index)
    {
        std::unique_ptr<MidiInput> input;
        EXPECT_EQ(midi->OpenInput(index, &InputRecorder::Callback, &recorder, input), kMidiOk);
        if (input) {
            EXPECT_EQ(input->Start(), kMidiOk);
        }
        return input;
    }

    std::shared_ptr<FakeMidiSystem> midi = std::make_shared<FakeMidiSystem>();
    InputRecorder recorder;
};

TEST_F(FakeMidiSystemTest, DeliversShortMessagesInOrderOnItsOwnThreadWhileStarted)
{
    const size_t device = midi->AddInput(u"In");
    std::unique_ptr<MidiInput> input;
    ASSERT_EQ(midi->OpenInput(0, &InputRecorder::Callback, &recorder, input), kMidiOk);
    midi->PlayShort(device, 0x7F4090, 5); // before Start: dropped
    // Waiting here settles the early message while the input is still stopped; without it, Start
    // could come first and let the message through.
    ASSERT_TRUE(midi->WaitIdle());
    ASSERT_EQ(input->Start(), kMidiOk);
    // The counter goes into the third byte, so each message differs: i = 1 gives 0x12AC5 at time
    // 3. It ends at 99, below 0x80, and so stays a valid MIDI data byte.
    for (uint32_t i = 0; i < 100; ++i)
        midi->PlayShort(device, 0x2AC5 + (i << 16), i * 3);
    ASSERT_TRUE(midi->WaitIdle());
    // Closing delivers the Close event before it returns, so the events can be read next without
    // another wait.
    input.reset();

    const std::vector<InputEvent> events = recorder.Events();
    // Open, the 100 messages and Close make 102; the message played before Start is not among
    // them.
    ASSERT_EQ(events.size(), 102u);
    EXPECT_EQ(events.front().event, MidiInputEvent::Open);
    EXPECT_EQ(events.back().event, MidiInputEvent::Close);
    for (uint32_t i = 0; i < 100; ++i) {
        EXPECT_EQ(events[i + 1].event, MidiInputEvent::Data);
        EXPECT_EQ(events[i + 1].param1, 0x2AC5u + (i << 16));
        EXPECT_EQ(events[i + 1].param2, i * 3);
    }
    // Holds for the Open and Close events too, although the test's own thread asked for those.
    for (std::thread::id thread : recorder.threads)
        EXPECT_NE(thread, std::this_thread::get_id());
    EXPECT_EQ(midi->Callbacks(), 102u);
    EXPECT_EQ(midi->OpenInputs(device), 0u);
}

TEST_F(FakeMidiSystemTest, FillsQueuedBuffersAsADeviceWould)
{
    struct Chunk {
        std::vector<uint8_t> bytes;
        // When true, a partly filled buffer goes back at the end of the chunk; when false, it
        // stays in hand and the next chunk continues in it.
        bool returnAtEnd;
    };
    struct Case {
        const char* name;
        uint32_t buffers;
        uint32_t length;
        std::vector<Chunk> chunks;
        std::vector<std::vector<uint8_t>> back; // buffers given back, in order
        size_t stillQueued;
        uint64_t lost;
    };
    // In the second case, six bytes meet buffers of four: F0 1 2 3 goes back, while 4 and 5 sit in
    // the second buffer, which still counts as queued. With a single buffer of two, the five-byte
    // message keeps F0 1 and loses three bytes.
    const Case kCases[] = {
        {"an F7 sends its buffer back", 2, 8, {{{0xF0, 0x01, 0x02, 0xF7}, false}}, {{0xF0, 0x01, 0x02, 0xF7}}, 1, 0},
        {"a full buffer goes back, the rest waits in the next",
         2, 4, {{{0xF0, 1, 2, 3, 4, 5}, false}}, {{0xF0, 1, 2, 3}}, 1, 0},
        {"a chunk's end returns the buffer in hand", 2, 8, {{{0xF0, 1, 2}, true}}, {{0xF0, 1, 2}}, 1, 0},
        {"chunks fill one buffer across their boundary", 1, 8,
         {{{0xF0, 1}, false}, {{2, 0xF7}, false}}, {{0xF0, 1, 2, 0xF7}}, 0, 0},
        {"bytes finding no buffer are lost", 1, 2, {{{0xF0, 1, 2, 3, 0xF7}, false}}, {{0xF0, 1}}, 0, 3},
        {"an F7 and a full buffer at once go back once", 1, 2, {{{0xF0, 0xF7}, true}}, {{0xF0, 0xF7}}, 0, 0},
        {"no buffers at all", 0, 8, {{{0xF0, 0xF7}, false}}, {}, 0, 2},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        // A new system and recorder for each case, so that lost bytes, queued buffers and events
        // count from zero.
        midi = std::make_shared<FakeMidiSystem>();
        InputRecorder local;
        const size_t device = midi->AddInput(u"In");
        std::vector<std::unique_ptr<Buffer>> buffers; // outlives the device that may hold them
        std::unique_ptr<MidiInput> input;
        ASSERT_EQ(midi->OpenInput(0, &InputRecorder::Callback, &local, input), kMidiOk);
        ASSERT_EQ(input->Start(), kMidiOk);
        for (uint32_t i = 0; i < c.buffers; ++i) {
            // Each Buffer is allocated on its own, so its header keeps its address when the vector
            // grows; the device and param1 both refer to that address.
            buffers.push_back(std::make_unique<Buffer>(c.length));
            ASSERT_EQ(input->Prepare(buffers.back()->header), kMidiOk);
            ASSERT_EQ(input->AddBuffer(buffers.back()->header), kMidiOk);
        }
        for (const Chunk& chunk : c.chunks)
            midi->PlaySysEx(device, chunk.bytes, chunk.returnAtEnd);
        ASSERT_TRUE(midi->WaitIdle());

        const std::vector<InputEvent> back = local.Of(MidiInputEvent::LongData);
        ASSERT_EQ(back.size(), c.back.size());
        for (size_t i = 0; i < back.size(); ++i) {
            EXPECT_EQ(back[i].bytes, c.back[i]);
            const auto* header = reinterpret_cast<const MidiBuffer*>(back[i].param1);
            // Comparing both flags at once demands that Done is set and that Queued has been
            // cleared.
            EXPECT_EQ(header->flags & (kMidiBufferDone | kMidiBufferQueued), kMidiBufferDone);
        }
        EXPECT_EQ(midi->QueuedBuffers(device), c.stillQueued);
        EXPECT_EQ(midi->LostSysExBytes(device), c.lost);
        // Takes back the buffers still queued before they are freed. The events this causes do not
        // disturb the checks above, which worked on a copy.
        EXPECT_EQ(input->Reset(), kMidiOk);
    }
}

TEST_F(FakeMidiSystemTest, GivesBuffersBackInErrorAndOnReset)
{
    const size_t device = midi->AddInput(u"In");
    Buffer first(8), second(8), third(8);
    std::unique_ptr<MidiInput> input = OpenStartedInput(0);
    for (Buffer* buffer : {&first, &second, &third}) {
        ASSERT_EQ(input->Prepare(buffer->header), kMidiOk);
        ASSERT_EQ(input->AddBuffer(buffer->header), kMidiOk);
    }
    // With no F7 and room left, the first buffer stays in hand. The error then adds 0x22 to it and
    // returns it with all three bytes, leaving the second and third untouched.
    midi->PlaySysEx(device, {0xF0, 0x11});
    midi->PlayBufferError(device, {0x22});
    ASSERT_TRUE(midi->WaitIdle());
    const std::vector<InputEvent> errors = recorder.Of(MidiInputEvent::LongError);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].param1, reinterpret_cast<uintptr_t>(&first.header));
    EXPECT_EQ(errors[0].bytes, (std::vector<uint8_t>{0xF0, 0x11, 0x22}));

    // Reset hands back the rest, empty ones too, before it returns, and stops input.
    EXPECT_EQ(input->Reset(), kMidiOk);
    const std::vector<InputEvent> back = recorder.Of(MidiInputEvent::LongData);
    ASSERT_EQ(back.size(), 2u);
    EXPECT_EQ(back[0].param1, reinterpret_cast<uintptr_t>(&second.header));
    EXPECT_TRUE(back[0].bytes.empty());
    EXPECT_EQ(back[1].param1, reinterpret_cast<uintptr_t>(&third.header));
    EXPECT_EQ(midi->QueuedBuffers(device), 0u);
    // Succeeds only because Reset has given the buffer back; one the device still holds is refused
    // with kMidiStillPlaying, as the held output message shows.
    EXPECT_EQ(input->Unprepare(third.header), kMidiOk);

    midi->PlayShort(device, 0xF8, 1);
    ASSERT_TRUE(midi->WaitIdle());
    EXPECT_TRUE(recorder.Of(MidiInputEvent::Data).empty());
}

TEST_F(FakeMidiSystemTest, RemovedDevicesLeaveTheListsAndGoDeadWhileOpen)
{
    // These handles stay with their devices for the whole test, while the index that OpenInput and
    // GetInputName take is a position in the current list. B is at index 1 until A is removed,
    // then at 0.
    const size_t a = midi->AddInput(u"A");
    const size_t b = midi->AddInput(u"B");
    const size_t out = midi->AddOutput(u"B");
    std::unique_ptr<MidiInput> input = OpenStartedInput(1);
    OutputRecorder outputs;
    std::unique_ptr<MidiOutput> output;
    ASSERT_EQ(midi->OpenOutput(0, &OutputRecorder::Callback, &outputs, output), kMidiOk);

    midi->RemoveInput(a);
    std::u16string name;
    ASSERT_EQ(midi->InputCount(), 1u);
    ASSERT_EQ(midi->GetInputName(0, name), kMidiOk);
    EXPECT_EQ(name, u"B");
    EXPECT_EQ(midi->GetInputName(1, name), kMidiBadDeviceId);

    midi->RemoveInput(b);
    midi->RemoveOutput(out);
    EXPECT_EQ(midi->InputCount(), 0u);
    EXPECT_EQ(midi->OutputCount(), 0u);
    EXPECT_EQ(input->GetName(name), kMidiNoDevice);
    EXPECT_EQ(output->GetName(name), kMidiNoDevice);
    EXPECT_EQ(output->SendShort(0x90), kMidiNoDevice);
    midi->PlayShort(b, 0x90, 0);
    ASSERT_TRUE(midi->WaitIdle());
    EXPECT_TRUE(recorder.Of(MidiInputEvent::Data).empty());

    // Plugged back: listed again, in the order added, but the open device stays dead.
    midi->RestoreInput(b);
    // Restored in the opposite order to show that A still takes index 0, and B index 1, by the
    // order they were added.
    midi->RestoreInput(a);
    ASSERT_EQ(midi->InputCount(), 2u);
    ASSERT_EQ(midi->GetInputName(0, name), kMidiOk);
    EXPECT_EQ(name, u"A");
    EXPECT_EQ(input->GetName(name), kMidiNoDevice);
    InputRecorder fresh;
    std::unique_ptr<MidiInput> again;
    ASSERT_EQ(midi->OpenInput(1, &InputRecorder::Callback, &fresh, again), kMidiOk);
    ASSERT_EQ(again->Start(), kMidiOk);
    midi->PlayShort(b, 0x90, 0);
    ASSERT_TRUE(midi->WaitIdle());
    EXPECT_EQ(fresh.Of(MidiInputEvent::Data).size(), 1u);
    EXPECT_TRUE(recorder.Of(MidiInputEvent::Data).empty());
    // The dead input still counts as open until it is closed, so it and the new one make two.
    EXPECT_EQ(midi->OpenInputs(b), 2u);
}

TEST_F(FakeMidiSystemTest, RecordsSendsAndFinishesLongMessagesUnlessHeld)
{
    const size_t device = midi->AddOutput(u"Out");
    OutputRecorder outputs;
    std::unique_ptr<MidiOutput> output;
    ASSERT_EQ(midi->OpenOutput(0, &OutputRecorder::Callback, &outputs, output), kMidiOk);
    Buffer message(3);
    message.storage = {0xF0, 0x7E, 0xF7};
    // Assigning the bytes may have moved the vector's storage, so the header is pointed at it
    // again.
    message.header.data = message.storage.data();
    ASSERT_EQ(output->Prepare(message.header), kMidiOk);

    EXPECT_EQ(output->SendShort(0x7F4090), kMidiOk);
    ASSERT_EQ(output->SendLong(message.header), kMidiOk);
    ASSERT_TRUE(midi->WaitIdle());
    EXPECT_EQ(outputs.DoneCount(), 1u);
    EXPECT_EQ(message.header.flags & (kMidiBufferDone | kMidiBufferQueued), kMidiBufferDone);

    // Held: unfinished, a second one refused, until given back.
    midi->HoldLongMessages(device, true);
    ASSERT_EQ(output->SendLong(message.header), kMidiOk);
    Buffer second(1);
    second.storage = {0xF8};
    second.header.data = second.storage.data();
    ASSERT_EQ(output->Prepare(second.header), kMidiOk);
    EXPECT_EQ(output->SendLong(second.header), kMidiNotReady);
    // Once the system is idle, an unchanged count proves the held message is unfinished and not
    // merely late.
    ASSERT_TRUE(midi->WaitIdle());
    EXPECT_EQ(outputs.DoneCount(), 1u);
    EXPECT_EQ(midi->HeldLongMessages(device), 1u);
    EXPECT_EQ(output->Unprepare(message.header), kMidiStillPlaying);
    EXPECT_EQ(midi->LongMessagesAltered(device), 0u);
    // The fake compares the bytes at the send with those at the return, so the altered count goes
    // from 0 to 1 only when the message is given back.
    message.storage[1] = 0x00; // changed under the device: seen when it gives it back
    midi->FinishHeldLongMessages(device);
    ASSERT_TRUE(midi->WaitIdle());
    EXPECT_EQ(outputs.DoneCount(), 2u);
    EXPECT_EQ(midi->HeldLongMessages(device), 0u);
    EXPECT_EQ(midi->LongMessagesAltered(device), 1u);
    // Put back so that the third long send carries the same bytes as the first two, as the loop
    // over the sent messages expects.
    message.storage[1] = 0x7E;

    // Closing gives a held one back before the close.
    ASSERT_EQ(output->SendLong(message.header), kMidiOk);
    output.reset();
    {
        // The events are read in place here, not through a copying method, so the test takes the
        // lock itself. The size check keeps size() - 2 from wrapping below zero.
        std::lock_guard<std::mutex> lock(outputs.mutex);
        ASSERT_GE(outputs.events.size(), 2u);
        EXPECT_EQ(outputs.events[outputs.events.size() - 2].first, MidiOutputEvent::Done);
        EXPECT_EQ(outputs.events.back().first, MidiOutputEvent::Close);
    }

    const std::vector<FakeMidiSystem::Sent> sent = midi->SentTo(device);
    // One short and three long messages; the send refused with kMidiNotReady is not recorded. The
    // second long one still shows 0x7E, so its bytes were taken at the send, before the storage
    // was changed.
    ASSERT_EQ(sent.size(), 4u);
    EXPECT_FALSE(sent[0].isLong);
    EXPECT_EQ(sent[0].shortMessage, 0x7F4090u);
    for (size_t i = 1; i < 4; ++i) {
        EXPECT_TRUE(sent[i].isLong);
        EXPECT_EQ(sent[i].bytes, (std::vector<uint8_t>{0xF0, 0x7E, 0xF7}));
    }
}

TEST_F(FakeMidiSystemTest, FailsOnDemand)
{
    const size_t in = midi->AddInput(u"In");
    const size_t out = midi->AddOutput(u"Out");
    // Declared before the output so that it is destroyed after it and can still receive the events
    // of the close.
    OutputRecorder outputs;
    std::unique_ptr<MidiInput> input;
    std::unique_ptr<MidiOutput> output;
    std::u16string name;

    midi->FailOpenInput(in, kMidiNoMemory);
    EXPECT_EQ(midi->OpenInput(0, &InputRecorder::Callback, &recorder, input), kMidiNoMemory);
    EXPECT_EQ(input, nullptr);
    // A failure stays in force until it is set back to kMidiOk.
    midi->FailOpenInput(in, kMidiOk);
    EXPECT_EQ(midi->OpenInput(5, &InputRecorder::Callback, &recorder, input), kMidiBadDeviceId);

    midi->FailInputName(in, true);
    EXPECT_NE(midi->GetInputName(0, name), kMidiOk);
    midi->FailInputName(in, false);
    midi->FailOutputName(out, true);
    // This failure is left on, and the output still opens below: a name that cannot be read does
    // not stop the device from being opened.
    EXPECT_NE(midi->GetOutputName(0, name), kMidiOk);

    input = OpenStartedInput(0);
    ASSERT_NE(input, nullptr);
    // Unlike RemoveInput, this leaves the device in the list, and the port already open answers
    // again once the failure is lifted.
    midi->FailInputPresence(in, true);
    EXPECT_EQ(input->GetName(name), kMidiNoDevice);
    EXPECT_EQ(midi->InputCount(), 1u);
    midi->FailInputPresence(in, false);
    EXPECT_EQ(input->GetName(name), kMidiOk);

    ASSERT_EQ(midi->OpenOutput(0, &OutputRecorder::Callback, &outputs, output), kMidiOk);
    midi->FailOutputPresence(out, true);
    EXPECT_EQ(output->GetName(name), kMidiNoDevice);
    midi->FailSends(out, kMidiNotReady);
    // The presence failure is still on, yet the send returns the code set for sends. A failed send
    // leaves nothing in SentTo.
    EXPECT_EQ(output->SendShort(0xF8), kMidiNotReady);
    EXPECT_TRUE(midi->SentTo(out).empty());
}

} // namespace FakeMidiSystemTests
