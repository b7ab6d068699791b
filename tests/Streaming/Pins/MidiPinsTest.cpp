// The MIDI filters the port table describes, what their synthesizer nodes answer,
// and MIDI through the pins: render frames go to the mixer at their time, its echo
// comes back into the frames waiting on a capture pin.
#include <gtest/gtest.h>

#include <array>
#include <map>

#include "Streaming/Midi/MidiPortState.h"
#include "Streaming/Midi/MidiPortTable.h"
#include "Streaming/Utilities/TimeUtilities.h"
#include "Streaming/Pins/MidiPin.h"
#include "Streaming/Product/DeviceModel.h"
#include "tests/Streaming/Pins/PinBench.h"

namespace Streaming::PinTest {
namespace MidiPinsTests {

// Walks the factories the device publishes at the moment of the call and keeps those whose
// descriptor carries the MIDI reference GUID. A list taken before BuildMidiFilters therefore lacks
// the filters built later, while one taken after it holds the new ones beside the mixer's own.
std::vector<MidiFilterFactory*> MidiFactories(PinBench& bench)
{
    std::vector<MidiFilterFactory*> found;
    for (Ks::FilterFactory* factory : bench.Factories(kMidiFilterReference))
        found.push_back(MidiFilterFactory::FromFactory(factory));
    return found;
}

// A property request aimed at one topology node: the ordinary identifier with the topology flag
// added, and the node number right behind it. The identifier has to be made at the full
// node-property size, since the node number is written past its own end.
std::vector<uint8_t> NodeRequest(uint32_t id, uint32_t flags, uint32_t node)
{
    std::vector<uint8_t> bytes =
        DriverTest::Identifier(kPropSetSynth, id, flags | Ks::PropertyTypeTopology, Ks::kNodePropertySize);
    Ks::WriteU32(bytes.data() + Ks::IdentifierSize, node);
    return bytes;
}

TEST(MidiFilters, TheMixersPortPairIsOneFilterWithTheFullTopology)
{
    PinBench bench;
    ASSERT_EQ(bench.startStatus, Kernel::StatusSuccess);
    const std::vector<MidiFilterFactory*> factories = MidiFactories(bench);
    ASSERT_EQ(factories.size(), 1u);
    const MidiFilterFactory* factory = factories[0];
    EXPECT_EQ(factory->Kind(), kMidiBoth);
    EXPECT_EQ(std::string(factory->KsFactory()->ReferenceString()), "VOSKKOLDIVANT");
    const Ks::FilterDescriptor* descriptor = factory->KsFactory()->Descriptor();
    ASSERT_EQ(descriptor->categories.size(), 3u);
    EXPECT_EQ(*descriptor->categories[2], kCategoryRender);

    // What the descriptor must say about one pin. A null name means the pin must have none, and
    // zero instances means it cannot be opened, which also fixes the flags expected below.
    struct PinRow {
        uint32_t dataFlow;
        uint32_t communication;
        const Kernel::Guid* name;
        size_t ranges;
        uint32_t instances;
    };
    // The order is part of the contract, because a pin's place here is the id a connect request
    // names: the through-pin tests open 0 for plain MIDI out, 1 for DirectMusic out and 4 for
    // capture. Pins 2 and 3 are the inner ends of the two paths and take no connection.
    const PinRow rows[] = {
        {Ks::kDataFlowIn, Ks::kCommunicationSink, &kPinNameMidi, 1, 4},
        {Ks::kDataFlowIn, Ks::kCommunicationSink, &kPinNameDirectMusicOut, 1, 4},
        {Ks::kDataFlowOut, Ks::kCommunicationNone, nullptr, 1, 0},
        {Ks::kDataFlowIn, Ks::kCommunicationNone, nullptr, 1, 0},
        {Ks::kDataFlowOut, Ks::kCommunicationSink, &kPinNameDirectMusicIn, 2, 4},
    };
    ASSERT_EQ(descriptor->pins.size(), std::size(rows));
    for (size_t i = 0; i < std::size(rows); ++i) {
        SCOPED_TRACE(i);
        const Ks::PinDescriptor& pin = descriptor->pins[i];
        EXPECT_EQ(pin.dataFlow, rows[i].dataFlow);
        EXPECT_EQ(pin.communication, rows[i].communication);
        // Both sides must agree on having a name before either pointer is followed; a mismatch
        // ends the test here instead of reading through null.
        ASSERT_EQ(pin.name != nullptr, rows[i].name != nullptr);
        if (rows[i].name != nullptr) {
            EXPECT_EQ(*pin.name, *rows[i].name);
        }
        EXPECT_EQ(pin.dataRanges.size(), rows[i].ranges);
        EXPECT_EQ(pin.instancesPossible, rows[i].instances);
        // Only the pins a client can open carry flags. The two with zero instances must have none
        // at all.
        EXPECT_EQ(pin.flags, rows[i].instances != 0 ? 0x00010001u : 0u);
    }
    // Data ranges are raw bytes, so each field is read at its offset. The channel mask of 0xFFFF
    // has one bit for each of the 16 MIDI channels.
    const uint8_t* midi = descriptor->pins[0].dataRanges[0];
    EXPECT_EQ(Ks::RangeSize(midi), kMusicRangeSize);
    EXPECT_EQ(Ks::ReadGuid(midi + Ks::kDataFormatSubOffset), kSubtypeMidi);
    EXPECT_EQ(Ks::ReadGuid(midi + kMusicRangeTechnology), kMusicTechnologyPort);
    EXPECT_EQ(Ks::ReadU32(midi + kMusicRangeChannelMask), 0xFFFFu);
    EXPECT_EQ(Ks::ReadGuid(descriptor->pins[2].dataRanges[0] + Ks::kDataFormatSubOffset), kSubtypeMidiBus);
    EXPECT_EQ(descriptor->pins[0].framing->frameMax, 8192u);
    EXPECT_EQ(descriptor->pins[4].framing->frameMax, 4096u);

    ASSERT_EQ(descriptor->nodes.size(), 2u);
    EXPECT_EQ(*descriptor->nodes[1].type, kNodeSynthesizer);
    // F stands for the filter itself, so its "node pin" is a filter pin number. Read as from-node,
    // pin, to-node, pin: plain MIDI goes straight from filter pin 0 to 2, DirectMusic goes from
    // pin 1 through node 0 to 2, and input goes from pin 3 through node 1 to 4.
    constexpr uint32_t F = Ks::kFilterNode;
    const std::vector<std::array<uint32_t, 4>> expected = {
        {F, 0, F, 2}, {F, 1, 0, 1}, {0, 0, F, 2}, {F, 3, 1, 1}, {1, 0, F, 4}};
    ASSERT_EQ(descriptor->connections.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        const Ks::TopologyConnection& c = descriptor->connections[i];
        EXPECT_EQ((std::array<uint32_t, 4>{c.fromNode, c.fromNodePin, c.toNode, c.toNodePin}), expected[i]);
    }
}

// Replaces the port table and rebuilds, then checks which filter each port led to. Deck A stands
// in both lists with id 3 and becomes one two-way filter; Deck B is only an output and the
// loopback only an input, so each gets a one-way filter.
TEST(MidiFilters, KindsFollowThePortTable)
{
    PinBench bench;
    // The table takes pointers to these arrays, not their contents. Static storage keeps them
    // valid for as long as the device may look at them.
    static const char16_t* const kOutputNames[] = {u"Deck A", u"Deck B", u"Special"};
    static const int32_t kOutputIds[] = {3, 4, -2};
    static const char16_t* const kInputNames[] = {u"Deck A", u"Deck A Loopback"};
    static const int32_t kInputIds[] = {3, 1000};
    // Starting from the empty table gives every field not set below a defined value.
    MidiPortTable table = NoMidiPortTable();
    table.productIndex = 0;
    table.outputPortCount = 3;
    table.outputPortNames = kOutputNames;
    table.outputPortIds = kOutputIds;
    table.inputPortCount = 2;
    table.inputPortNames = kInputNames;
    table.inputPortIds = kInputIds;
    // The table has to be in place before the build, which gets no table passed to it.
    ASSERT_TRUE(Succeeded(bench.Context()->Product()->SetMidiPortTable(table)));
    bench.Context()->BuildMidiFilters();

    // Keyed by reference string so that the checks don't depend on the order in which the
    // factories were made. Two filters with the same reference would fall together and make the
    // count come out short.
    std::map<std::string, const MidiFilterFactory*> built;
    for (const MidiFilterFactory* factory : MidiFactories(bench))
        built[factory->KsFactory()->ReferenceString()] = factory;
    ASSERT_EQ(built.size(), 4u) << "the mixer's own and three new; the port with a negative id has none";
    EXPECT_EQ(built["DECKA"]->Kind(), kMidiBoth);
    EXPECT_EQ(built["DECKA"]->InputIndex(), 0);
    EXPECT_EQ(built["DECKA"]->OutputIndex(), 0);
    EXPECT_EQ(built["DECKBO"]->Kind(), kMidiOutputOnly);
    // An output-only filter keeps the three pins of the output path and an input-only one the two
    // of the input path, which together are the five of the full filter.
    EXPECT_EQ(built["DECKBO"]->KsFactory()->Descriptor()->pins.size(), 3u);
    EXPECT_EQ(built["DECKALOOPBACKI"]->Kind(), kMidiInputOnly);
    EXPECT_EQ(built["DECKALOOPBACKI"]->InputIndex(), 1);
    EXPECT_EQ(built["DECKALOOPBACKI"]->KsFactory()->Descriptor()->pins.size(), 2u);
}

TEST(MidiFilters, ReferenceStringsMarkTheDirectionOfSingleSidedFilters)
{
    struct Case {
        MidiFilterKind kind;
        const char16_t* name;
        const char* reference;
    };
    const Case cases[] = {
        {kMidiBoth, u"Deck A", "DECKA"},
        {kMidiInputOnly, u"Deck A", "DECKAI"},
        {kMidiOutputOnly, u"Deck A", "DECKAO"},
        {kMidiBoth, u"mixer\u00A0one", "MIXER_ONE"},
        // Only the first 26 characters of a name count.
        {kMidiOutputOnly, u"ABCDEFGHIJKLMNOPQRSTUVWXYZ0123", "ABCDEFGHIJKLMNOPQRSTUVWXYZO"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reference);
        // The buffer must hold 26 name characters, the direction letter and the terminator. The
        // last case needs all 28: its name has 30 characters, the final four are cut, and the O
        // still follows the Z.
        char reference[kMidiReferenceChars];
        MakeMidiReferenceString(c.kind, c.name, reference);
        EXPECT_EQ(std::string(reference), c.reference);
    }
}

TEST(MidiFilters, SynthesizerNodesAnswerThePortProperties)
{
    PinBench bench;
    DriverTest::Handle& filter = bench.OpenFilter(bench.Factory("VOSKKOLDIVANT", kCategoryAudio));
    ASSERT_EQ(filter.createStatus, Kernel::StatusSuccess);

    // Node 0 sits on the output path and node 1 on the input path. They differ in GUID and name,
    // while the numbers checked between those are the same for both.
    for (uint32_t node : {0u, 1u}) {
        SCOPED_TRACE(node);
        const Reply caps = filter.Send(Ks::IoctlProperty, NodeRequest(kSynthCaps, Ks::PropertyTypeGet, node),
                                       std::vector<uint8_t>(kSynthCapsSize));
        ASSERT_EQ(caps.status, Kernel::StatusSuccess);
        EXPECT_EQ(Ks::ReadGuid(caps.data.data()), node == 0 ? kSynthOutGuid : kSynthInGuid);
        EXPECT_EQ(caps.U32(16), 2u);
        EXPECT_EQ(caps.U32(24), 1u);
        EXPECT_EQ(caps.U32(28), 0xFFFFFFFFu);
        // The name is UTF-16 inside the reply and is read up to its terminating zero, so the
        // trailing space is part of what must match.
        EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(caps.data.data() + 40)),
                  node == 0 ? u"MIDI Out " : u"MIDI In ");
    }
    // The filter has two nodes, so 2 is the first number past the end and must be refused even
    // though the property itself exists.
    EXPECT_EQ(filter.Send(Ks::IoctlProperty, NodeRequest(kSynthCaps, Ks::PropertyTypeGet, 2),
                          std::vector<uint8_t>(kSynthCapsSize))
                  .status,
              Ks::StatusNotFound);

    // One port-parameter request: which fields the caller marks as valid, the channel groups it
    // asks for, and the status and valid mask that must come back.
    struct Case {
        uint32_t valid;
        uint32_t groups;
        Kernel::NtStatus status;
        uint32_t validAfter;
    };
    // Bit 1 marks the channel groups. Asking for 4 when the port has 1 gives "not all assigned",
    // and the reply says 1. Asking for 1 succeeds. The 7 in the last case is not marked valid, so
    // it does no harm and is still answered with 1. Bit 0 is cleared from the mask in each reply
    // that had it.
    for (const Case c : {Case{0x2, 4, Ks::StatusNotAllAssigned, 0x2}, Case{0x3, 1, Kernel::StatusSuccess, 0x2},
                         Case{0x1, 7, Kernel::StatusSuccess, 0}}) {
        SCOPED_TRACE(c.valid);
        std::vector<uint8_t> input = NodeRequest(kSynthPortParameters, Ks::PropertyTypeGet, 0);
        std::vector<uint8_t> params(kSynthPortParametersSize, 0);
        Ks::WriteU32(params.data(), c.valid);
        Ks::WriteU32(params.data() + 4, 32);
        Ks::WriteU32(params.data() + 8, c.groups);
        // The wanted parameters travel in the input, behind the node request; the output buffer
        // starts as zeros, so what is read from the reply was written by the driver.
        input.insert(input.end(), params.begin(), params.end());
        const Reply reply = filter.Send(Ks::IoctlProperty, input, std::vector<uint8_t>(kSynthPortParametersSize));
        EXPECT_EQ(reply.status, c.status);
        EXPECT_EQ(reply.U32(0), c.validAfter);
        EXPECT_EQ(reply.U32(4), 32u);
        EXPECT_EQ(reply.U32(8), 1u);
    }

    EXPECT_EQ(filter.Send(Ks::IoctlProperty, NodeRequest(kSynthChannelGroups, Ks::PropertyTypeGet, 1),
                          std::vector<uint8_t>(4))
                  .U32(),
              1u);
    // The manual clock moves only when the bench steps, and nothing steps between here and the
    // replies. That allows exact comparison: the latency clock runs 40,000 units of 100 ns, or 4
    // ms, ahead, and the master clock reads the same instant as this.
    const uint64_t before = Now100ns();
    const Reply latency = filter.Send(Ks::IoctlProperty, NodeRequest(kSynthLatencyClock, Ks::PropertyTypeGet, 0),
                                      std::vector<uint8_t>(8));
    EXPECT_EQ(latency.U32(0) | uint64_t(latency.U32(4)) << 32, before + 40'000) << "on the stopped clock";
    // The clock is asked of the filter as a whole, so this request has neither the topology flag
    // nor a node number.
    const Reply clock = filter.Send(
        Ks::IoctlProperty, DriverTest::Identifier(kPropSetSynthClock, kSynthMasterClock, Ks::PropertyTypeGet, 32),
        std::vector<uint8_t>(8));
    EXPECT_EQ(clock.U32(0) | uint64_t(clock.U32(4)) << 32, before);
}

// Calls the intersection handler directly. A zero-length buffer asks for the size, a short one is
// an error, and one of 64 bytes gets the format; the needed size is reported in all three cases.
TEST(MidiFilters, TheIntersectionCopiesTheCallersFormat)
{
    // The handler is given a range, not a format, so the block is grown to range size and its
    // leading size field is changed to match.
    std::vector<uint8_t> caller = MusicFormat(kSubtypeMidi);
    caller.resize(kMusicRangeSize);
    Ks::WriteU32(caller.data(), kMusicRangeSize);
    struct Case {
        const char* name;
        uint32_t buffer;
        Kernel::NtStatus status;
    };
    for (const Case c : {Case{"no buffer", 0, Kernel::StatusBufferOverflow},
                         Case{"32 bytes", 32, Kernel::StatusBufferTooSmall},
                         Case{"room for a format", 64, Kernel::StatusSuccess}}) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> data(64, 0);
        uint32_t size = 0;
        EXPECT_EQ(MidiPin_IntersectFormat(nullptr, nullptr, nullptr, caller.data(), nullptr, c.buffer, data.data(), &size),
                  c.status);
        EXPECT_EQ(size, 64u);
        if (c.status == Kernel::StatusSuccess) {
            // All 64 bytes must match, the leading size field included, so the copy still carries
            // the size of the range it came from.
            EXPECT_TRUE(std::equal(data.begin(), data.end(), caller.begin()));
        }
    }
    // The buffer is large enough here, so only the format's audio type can be the reason for the
    // refusal.
    std::vector<uint8_t> audio = AudioFormat(2, 48000, 16);
    uint32_t size = 0;
    std::vector<uint8_t> data(64);
    EXPECT_EQ(MidiPin_IntersectFormat(nullptr, nullptr, nullptr, audio.data(), nullptr, 64, data.data(), &size),
              Kernel::StatusInvalidParameter);
}

// A MIDI filter with the mixer echoing what it gets.
class MidiThroughPins : public ::testing::Test {
protected:
    // A fatal failure in here keeps the test body from running, so the tests can use the filter
    // without checking it again.
    void SetUp() override
    {
        ASSERT_EQ(bench.startStatus, Kernel::StatusSuccess);
        bench.bus.Device().SetMidiEcho(true);
        filter = bench.OpenFilter(bench.Factory("VOSKKOLDIVANT", kCategoryAudio)).Filter();
        ASSERT_NE(filter, nullptr);
    }

    // Connects a pin and sets it running. The expectations are non-fatal because a function that
    // returns a value cannot use ASSERT. The bench holds each pin by pointer, so the reference
    // stays good when more pins are opened.
    TestPin& Open(uint32_t pinId, const Kernel::Guid& format)
    {
        Kernel::NtStatus status;
        TestPin& pin = bench.OpenPin(filter, Connect(pinId, MusicFormat(format)), &status);
        EXPECT_EQ(status, Kernel::StatusSuccess);
        EXPECT_EQ(pin.SetState(Ks::KsState::Run), Kernel::StatusSuccess);
        return pin;
    }

    // Steps until the pin has `count` completions; the steps it took, or -1.
    int StepUntil(TestPin& pin, size_t count, int limit = 100)
    {
        // Counts before stepping, so a pin that already has enough completions gives 0. A step is
        // 1 ms on the clock, which lets callers treat the answer as milliseconds.
        for (int step = 0; step <= limit; ++step) {
            if (pin.Completions().size() >= count)
                return step;
            bench.Step();
        }
        return -1;
    }

    // Builds one plain-MIDI frame: an 8-byte header with the delta time in milliseconds and the
    // byte count, then the message. A three-byte note makes 11 bytes, and no padding is added.
    static std::vector<uint8_t> PlainFrame(uint32_t deltaMs, std::vector<uint8_t> bytes)
    {
        std::vector<uint8_t> frame(kMusicFormatHeader, 0);
        Ks::WriteU32(frame.data(), deltaMs);
        Ks::WriteU32(frame.data() + 4, uint32_t(bytes.size()));
        frame.insert(frame.end(), bytes.begin(), bytes.end());
        return frame;
    }

    // What the mixer's MIDI IN would hand the driver on input port 0, one USB-MIDI
    // packet at a time, with no bus or echo in between.
    void FromMixer(std::initializer_list<std::array<uint8_t, 4>> packets)
    {
        MidiPortState* ports = bench.Context()->MidiPorts();
        MidiPortTable table;
        // DeliverInput wants the product index of the current table, so it is read back from the
        // port state instead of assumed.
        ports->CopyPortTable(table);
        for (const std::array<uint8_t, 4>& packet : packets)
            ASSERT_EQ(ports->DeliverInput(table.productIndex, Now100ns(), 0, packet.data()), kResultOk);
        // Processing is deferred, so one step is needed before the capture pin's completions can
        // show what was delivered.
        bench.Step();
    }

    // Takes the message out of a captured frame, without the header and the unused tail. The frame
    // must have been filled: one given back empty has a dataUsed of 0, which lies before the
    // header's end.
    static std::vector<uint8_t> PlainMessage(TestPin& pin, const Completed& done)
    {
        const std::vector<uint8_t>& frame = pin.FrameBytes(done.index);
        return std::vector<uint8_t>(frame.begin() + kMusicFormatHeader, frame.begin() + done.header.dataUsed);
    }

    PinBench bench;
    // Owned by the handle that the bench keeps; it is valid until the bench closes its filters and
    // must not be freed here.
    Ks::Filter* filter = nullptr;
};

TEST_F(MidiThroughPins, PlainMidiGoesOutAtItsTimeAndComesBackOneMessageAFrame)
{
    TestPin& capture = Open(4, kSubtypeMidi);
    TestPin& render = Open(0, kSubtypeMidi);
    // One frame for each of the three messages sent below. They are queued before anything is
    // rendered, so every echo finds a frame waiting.
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(capture.Submit(std::vector<uint8_t>(64), 0), Kernel::StatusSuccess);

    // Once the MIDI transfers run, a message for now takes the echo's round trip ...
    std::vector<uint8_t> warmUp = PlainFrame(0, {0xB0, 0x07, 0x64});
    // This message only gets the transfers going. Its step count is ignored, since it may include
    // their start and would spoil the comparison below.
    ASSERT_EQ(render.Submit(warmUp, uint32_t(warmUp.size())), Kernel::StatusSuccess);
    ASSERT_GE(StepUntil(capture, 1), 0);
    std::vector<uint8_t> now = PlainFrame(0, {0xB0, 0x0A, 0x40});
    ASSERT_EQ(render.Submit(now, uint32_t(now.size())), Kernel::StatusSuccess);
    const int immediate = StepUntil(capture, 2);
    ASSERT_GE(immediate, 0);
    // ... and one 20 ms ahead 20 ms more, less the lead with which the hub sends
    // (2 ms, and a millisecond of the clock's step).
    std::vector<uint8_t> later = PlainFrame(20, {0x90, 0x3C, 0x7F});
    ASSERT_EQ(render.Submit(later, uint32_t(later.size())), Kernel::StatusSuccess);
    const int delayed = StepUntil(capture, 3);
    ASSERT_GE(delayed, 0);
    // If the immediate message took 5 steps, for example, the delayed one must take between 22 and
    // 25.
    EXPECT_GE(delayed, immediate + 20 - 3);
    EXPECT_LE(delayed, immediate + 20);

    const std::vector<Completed> done = capture.Completions();
    for (uint32_t i = 0; i < 3; ++i) {
        const std::vector<uint8_t>& frame = capture.FrameBytes(done[i].index);
        // 8 bytes of header and 3 of message. A frame holding two messages would be longer, so
        // this also proves that they were not packed together.
        EXPECT_EQ(done[i].header.dataUsed, 11u);
        EXPECT_EQ(Ks::ReadU32(frame.data() + 4), 3u);
    }
    const std::vector<uint8_t>& last = capture.FrameBytes(done[2].index);
    EXPECT_EQ(std::vector<uint8_t>(last.begin() + 8, last.begin() + 11), (std::vector<uint8_t>{0x90, 0x3C, 0x7F}));
    // The render frames come back once the hub has sent them.
    EXPECT_GE(StepUntil(render, 3), 0);
}

TEST_F(MidiThroughPins, DirectMusicEventsGoOneByOneAndComeBackAsEvents)
{
    TestPin& capture = Open(4, kSubtypeDirectMusic);
    TestPin& render = Open(1, kSubtypeDirectMusic);
    for (int i = 0; i < 2; ++i)
        ASSERT_EQ(capture.Submit(std::vector<uint8_t>(64), 0), Kernel::StatusSuccess);
    // Two events of three bytes in one frame; the second starts 24 bytes after the first.
    std::vector<uint8_t> frame(48, 0);
    // A note-on and its note-off, different enough to show that the events come back in the order
    // they were sent.
    const uint8_t events[2][3] = {{0x90, 0x40, 0x50}, {0x80, 0x40, 0x00}};
    for (uint32_t e = 0; e < 2; ++e) {
        // An event is a 20-byte header and its data, padded to a multiple of 8: 23 bytes become
        // 24. The data therefore lies at 20 to 22 and at 44 to 46, and the rest of each header
        // stays zero.
        Ks::WriteU32(frame.data() + 24 * e, 3);
        std::copy(events[e], events[e] + 3, frame.begin() + 24 * e + kDirectMusicEventHeader);
    }
    // The events carry no offset of their own, so the frame's presentation time makes both due
    // now.
    ASSERT_EQ(render.Submit(frame, 48, int64_t(Now100ns())), Kernel::StatusSuccess);
    ASSERT_GE(StepUntil(capture, 2), 0);
    const std::vector<Completed> done = capture.Completions();
    for (uint32_t e = 0; e < 2; ++e) {
        SCOPED_TRACE(e);
        const std::vector<uint8_t>& bytes = capture.FrameBytes(done[e].index);
        EXPECT_EQ(done[e].header.dataUsed, DirectMusicEventSize(3));
        EXPECT_EQ(Ks::ReadU32(bytes.data()), 3u);
        EXPECT_EQ(Ks::ReadU32(bytes.data() + 16), 0u) << "a whole short message";
        EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 20, bytes.begin() + 23), std::vector<uint8_t>(events[e], events[e] + 3));
        // Captured events must say when they arrived, so the time in the stream header has to be
        // marked as valid.
        EXPECT_NE(done[e].header.optionsFlags & Ks::kStreamTimeValid, 0u);
    }
    EXPECT_GE(StepUntil(render, 1), 0);
}

// A system-exclusive message stays first in the ring until its 0xF7 has been read,
// so a pass that has read all of it so far leaves a ring that is not empty and has
// nothing to read. What arrives next must still bring a pass to the waiting frames.
TEST_F(MidiThroughPins, SysExArrivingAfterAPassReadItAllStillFillsTheWaitingFrames)
{
    TestPin& capture = Open(4, kSubtypeMidi);
    // In USB-MIDI the low half of the first byte tells what the packet holds: 4 is three bytes of
    // a system-exclusive message that goes on, 7 its last three, 9 a note-on. No frame is waiting
    // yet, so these six bytes have to be kept until one is.
    FromMixer({{0x04, 0xF0, 0x01, 0x02}, {0x04, 0x03, 0x04, 0x05}});
    ASSERT_EQ(capture.Submit(std::vector<uint8_t>(64), 0), Kernel::StatusSuccess);
    bench.Step();
    ASSERT_EQ(capture.Completions().size(), 1u);
    // The unfinished message is handed over as far as it has come, without waiting for its 0xF7.
    EXPECT_EQ(PlainMessage(capture, capture.Completions()[0]),
              (std::vector<uint8_t>{0xF0, 0x01, 0x02, 0x03, 0x04, 0x05}));

    // One frame for the rest of the message and one for the note after it. The second must still
    // be waiting when the first completes.
    for (int i = 0; i < 2; ++i)
        ASSERT_EQ(capture.Submit(std::vector<uint8_t>(64), 0), Kernel::StatusSuccess);
    FromMixer({{0x07, 0x06, 0x07, 0xF7}});
    ASSERT_EQ(capture.Completions().size(), 2u) << "the end of the message never reached a frame";
    EXPECT_EQ(PlainMessage(capture, capture.Completions()[1]), (std::vector<uint8_t>{0x06, 0x07, 0xF7}));
    // An ordinary message afterwards shows that the finished one has left the ring and no longer
    // holds up what follows.
    FromMixer({{0x09, 0x90, 0x3C, 0x7F}});
    ASSERT_EQ(capture.Completions().size(), 3u);
    EXPECT_EQ(PlainMessage(capture, capture.Completions()[2]), (std::vector<uint8_t>{0x90, 0x3C, 0x7F}));
}

TEST_F(MidiThroughPins, StoppingGivesTheWaitingFramesBackEmpty)
{
    TestPin& capture = Open(4, kSubtypeMidi);
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(capture.Submit(std::vector<uint8_t>(64), 0), Kernel::StatusSuccess);
    // Without input, the running pin must keep its frames and not complete them empty.
    bench.Step(5);
    EXPECT_TRUE(capture.Completions().empty());
    ASSERT_EQ(capture.SetState(Ks::KsState::Stop), Kernel::StatusSuccess);
    // Read without another step, so the frames must be back by the time the stop returns.
    const std::vector<Completed> done = capture.Completions();
    ASSERT_EQ(done.size(), 3u);
    for (const Completed& c : done)
        EXPECT_EQ(c.header.dataUsed, 0u);
    // A frame shorter than a plain-MIDI header and a message waits for one that fits.
    TestPin& again = Open(4, kSubtypeMidi);
    TestPin& render = Open(0, kSubtypeMidi);
    // Eight bytes hold the header and nothing else. The frame must stay queued, neither completed
    // empty nor given a cut-off message.
    ASSERT_EQ(again.Submit(std::vector<uint8_t>(8), 0), Kernel::StatusSuccess);
    std::vector<uint8_t> note = PlainFrame(0, {0x90, 0x3C, 0x7F});
    ASSERT_EQ(render.Submit(note, uint32_t(note.size())), Kernel::StatusSuccess);
    bench.Step(10);
    EXPECT_TRUE(again.Completions().empty());
}

} // namespace MidiPinsTests
} // namespace Streaming::PinTest
