// The ALSA sequencer backend: its conversions between sequencer events and MIDI bytes
// (which need no sequencer), its silence on a machine without one, and, where the
// machine has one, a round trip through a port of the test's own.
#include <gtest/gtest.h>

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdio>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "Platform/Midi.h"
#include "Platform/Posix/Midi/AlsaMidi.h"
#include "Platform/Posix/Midi/AlsaMidiCoding.h"
#include "tests/Support/Deadlines.h"

namespace AlsaMidiTests {

using namespace Platform;
using Platform::Posix::AlsaMidiCoding;

// What the tables compare of an event: its type and the fields its type uses.
struct EventFields {
    // The default marks a row that expects no event: refused messages in the tables carry an empty
    // EventFields, which is not compared.
    snd_seq_event_type_t type = SND_SEQ_EVENT_NONE;
    int channel = 0;
    int note = 0;     // note and key-pressure events; controller number for controllers
    int velocity = 0; // note and key-pressure events
    int value = 0;    // controllers, program, pressure, bend, song position and select, quarter frame
    // A copy of the bytes, since a sequencer event holds just a pointer and a length.
    std::vector<uint8_t> sysEx;
};

// Compares the fields a type does not use as well, so both sides must leave those at zero. The
// builders below and FieldsOf do so.
bool operator==(const EventFields& a, const EventFields& b)
{
    return a.type == b.type && a.channel == b.channel && a.note == b.note && a.velocity == b.velocity &&
           a.value == b.value && a.sysEx == b.sysEx;
}

void PrintTo(const EventFields& e, std::ostream* out)
{
    *out << "{type " << int(e.type) << " ch " << e.channel << " note/param " << e.note << " vel " << e.velocity
         << " value " << e.value << " sysex " << e.sysEx.size() << " bytes}";
}

EventFields Note(snd_seq_event_type_t type, int channel, int note, int velocity)
{
    return {type, channel, note, velocity, 0, {}};
}
// The controller number goes into the note field and the velocity stays 0.
// Control(SND_SEQ_EVENT_CONTROLLER, 15, 8, 0x40) is controller 8 on channel 15 with value 0x40.
EventFields Control(snd_seq_event_type_t type, int channel, int param, int value)
{
    return {type, channel, param, 0, value, {}};
}
EventFields Plain(snd_seq_event_type_t type) { return {type, 0, 0, 0, 0, {}}; }
EventFields SysExEvent(std::vector<uint8_t> bytes) { return {SND_SEQ_EVENT_SYSEX, 0, 0, 0, 0, std::move(bytes)}; }

// The event's data is a union, and this decides which member is used: data.note for these three
// types, data.ext or data.control for others. FieldsOf and EventOf both ask here, so that they
// read and write the same member.
bool IsNote(snd_seq_event_type_t type)
{
    return type == SND_SEQ_EVENT_NOTEON || type == SND_SEQ_EVENT_NOTEOFF || type == SND_SEQ_EVENT_KEYPRESS;
}

// Reads the union member that belongs to the type and leaves the rest at zero. A type in none of
// the branches, such as a clock or an announcement, yields its type alone, which is what Plain
// builds.
EventFields FieldsOf(const snd_seq_event_t& event)
{
    EventFields fields;
    fields.type = event.type;
    if (IsNote(event.type)) {
        fields.channel = event.data.note.channel;
        fields.note = event.data.note.note;
        fields.velocity = event.data.note.velocity;
    } else if (event.type == SND_SEQ_EVENT_SYSEX) {
        const auto* bytes = static_cast<const uint8_t*>(event.data.ext.ptr);
        // The bytes are copied now because the pointer leads to storage outside the event, which
        // may change once the event has been handled.
        fields.sysEx.assign(bytes, bytes + event.data.ext.len);
    } else if (event.type == SND_SEQ_EVENT_CONTROLLER || event.type == SND_SEQ_EVENT_CONTROL14 ||
               event.type == SND_SEQ_EVENT_PGMCHANGE || event.type == SND_SEQ_EVENT_CHANPRESS ||
               event.type == SND_SEQ_EVENT_PITCHBEND || event.type == SND_SEQ_EVENT_SONGPOS ||
               event.type == SND_SEQ_EVENT_SONGSEL || event.type == SND_SEQ_EVENT_QFRAME) {
        fields.channel = event.data.control.channel;
        // For types without a parameter this must come out as 0: the program change row expects
        // param 0, so an encoder that left something there would fail the comparison.
        fields.note = static_cast<int>(event.data.control.param);
        fields.value = event.data.control.value;
    }
    return fields;
}

// The event a table describes, built field by field; `sysExStore` keeps a
// system-exclusive event's bytes.
snd_seq_event_t EventOf(const EventFields& fields, std::vector<uint8_t>& sysExStore)
{
    snd_seq_event_t event;
    // The local event starts with indeterminate contents. Clearing it zeroes the address, flag and
    // data fields that are not set below.
    snd_seq_ev_clear(&event);
    event.type = fields.type;
    if (IsNote(fields.type)) {
        event.data.note.channel = static_cast<unsigned char>(fields.channel);
        event.data.note.note = static_cast<unsigned char>(fields.note);
        event.data.note.velocity = static_cast<unsigned char>(fields.velocity);
    } else if (fields.type == SND_SEQ_EVENT_SYSEX) {
        // The event will point into sysExStore, so the store must outlive the event and stay
        // unchanged while the event is in use. Filling the same store for a second event ends the
        // use of the first.
        sysExStore = fields.sysEx;
        // Tells the sequencer that the data lies outside the event, at ext.ptr with ext.len bytes.
        // The flags were cleared above, so the assignment loses nothing.
        event.flags = SND_SEQ_EVENT_LENGTH_VARIABLE;
        event.data.ext.len = static_cast<unsigned int>(sysExStore.size());
        event.data.ext.ptr = sysExStore.data();
    } else {
        // Types without data come here too. Their fields are zero, so this writes zeros over a
        // cleared event.
        event.data.control.channel = static_cast<unsigned char>(fields.channel);
        event.data.control.param = static_cast<unsigned int>(fields.note);
        event.data.control.value = fields.value;
    }
    return event;
}

// Builds a message of the given length, F0 and F7 included, so length must be at least 2. The
// bytes between count up from first and are masked to seven bits, so that none can pass for a
// status byte. With first 0x11, index 1 holds 0x12, index 110 holds 0x7F and index 111 starts
// again at 0x00.
std::vector<uint8_t> SysExOf(size_t length, uint8_t first)
{
    std::vector<uint8_t> bytes(length);
    bytes.front() = 0xF0;
    for (size_t i = 1; i + 1 < length; ++i)
        bytes[i] = static_cast<uint8_t>((first + i) & 0x7F);
    bytes.back() = 0xF7;
    return bytes;
}

// Copies count bytes beginning at from. Nothing is clamped, so from + count must not exceed the
// size: Piece(kLong600, 512, 88) ends exactly at 600.
std::vector<uint8_t> Piece(const std::vector<uint8_t>& bytes, size_t from, size_t count)
{
    return {bytes.begin() + static_cast<std::ptrdiff_t>(from), bytes.begin() + static_cast<std::ptrdiff_t>(from + count)};
}

// --- short messages to events ---------------------------------------------------------

struct ShortCase {
    const char* name;
    // Packed with the status in the lowest byte and the data bytes above it: 0x7F4090 is 90 40 7F
    // on the wire.
    uint32_t message;
    bool encodes;
    EventFields event;
};

// Two data bytes join as first + second * 128. Song position 0x2010F2 has 0x10 and 0x20, which
// gives 0x1010. Pitch bend is centred by taking away 8192: 00 40 gives 0, 7F 7F gives 8191 and 00
// 00 gives -8192.
const ShortCase kShortCases[] = {
    {"note on", 0x7F4090, true, Note(SND_SEQ_EVENT_NOTEON, 0, 0x40, 0x7F)},
    {"note on with velocity 0 stays a note on", 0x003C91, true, Note(SND_SEQ_EVENT_NOTEON, 1, 60, 0)},
    {"note off", 0x104083, true, Note(SND_SEQ_EVENT_NOTEOFF, 3, 0x40, 0x10)},
    {"key pressure", 0x2040A1, true, Note(SND_SEQ_EVENT_KEYPRESS, 1, 0x40, 0x20)},
    {"control change, crossfader", 0x4008BF, true, Control(SND_SEQ_EVENT_CONTROLLER, 15, 8, 0x40)},
    {"program change ignores a third byte", 0x772AC5, true, Control(SND_SEQ_EVENT_PGMCHANGE, 5, 0, 0x2A)},
    {"channel pressure", 0x33D2, true, Control(SND_SEQ_EVENT_CHANPRESS, 2, 0, 0x33)},
    {"pitch bend centre", 0x4000E3, true, Control(SND_SEQ_EVENT_PITCHBEND, 3, 0, 0)},
    {"pitch bend top", 0x7F7FE3, true, Control(SND_SEQ_EVENT_PITCHBEND, 3, 0, 8191)},
    {"pitch bend bottom", 0x0000E3, true, Control(SND_SEQ_EVENT_PITCHBEND, 3, 0, -8192)},
    {"song position, least significant first", 0x2010F2, true, Control(SND_SEQ_EVENT_SONGPOS, 0, 0, 0x1010)},
    {"song select", 0x05F3, true, Control(SND_SEQ_EVENT_SONGSEL, 0, 0, 5)},
    {"quarter frame", 0x23F1, true, Control(SND_SEQ_EVENT_QFRAME, 0, 0, 0x23)},
    {"tune request", 0xF6, true, Plain(SND_SEQ_EVENT_TUNE_REQUEST)},
    {"clock", 0xF8, true, Plain(SND_SEQ_EVENT_CLOCK)},
    {"start", 0xFA, true, Plain(SND_SEQ_EVENT_START)},
    {"continue", 0xFB, true, Plain(SND_SEQ_EVENT_CONTINUE)},
    {"stop", 0xFC, true, Plain(SND_SEQ_EVENT_STOP)},
    {"active sensing", 0xFE, true, Plain(SND_SEQ_EVENT_SENSING)},
    {"reset", 0xFF, true, Plain(SND_SEQ_EVENT_RESET)},
    {"a data byte for status", 0x7F4040, false, {}},
    {"a status byte for data", 0x7F8090, false, {}},
    {"system-exclusive start", 0x0102F0, false, {}},
    {"system-exclusive end", 0xF7, false, {}},
    {"undefined status", 0xF4, false, {}},
};

TEST(AlsaMidiCoding, EncodesShortMessagesAsEvents)
{
    // One coder serves the whole table, so whatever a row leaves behind in it can show in the rows
    // that follow.
    AlsaMidiCoding coding;
    for (const ShortCase& c : kShortCases) {
        SCOPED_TRACE(c.name);
        snd_seq_event_t event;
        // A wrong answer stops the test here, before the fields of an event that may not have been
        // filled are read.
        ASSERT_EQ(coding.EncodeShort(c.message, event), c.encodes);
        if (c.encodes) {
            EXPECT_EQ(FieldsOf(event), c.event);
        }
    }
}

TEST(AlsaMidiCoding, ARefusedShortMessageLeavesNothingBehindForTheNext)
{
    AlsaMidiCoding coding;
    snd_seq_event_t event;
    // A note on whose data bytes are status bytes: a coder that kept the half message
    // would finish it with the next message's bytes.
    EXPECT_FALSE(coding.EncodeShort(0x909090, event));
    ASSERT_TRUE(coding.EncodeShort(0x2AC5, event));
    EXPECT_EQ(FieldsOf(event), Control(SND_SEQ_EVENT_PGMCHANGE, 5, 0, 0x2A));
}

// --- long messages to events ------------------------------------------------------------

struct LongCase {
    const char* name;
    // Each inner vector is one send. The coder is kept from one send to the next within a case, so
    // a message may begin in one and end in another.
    std::vector<std::vector<uint8_t>> sends; // the long messages, in order
    std::vector<EventFields> events;         // every event they make, in order
};

const std::vector<uint8_t> kRequest = {0xF0, 0x00, 0x00, 0x17, 0x00, 0x25, 0x0E, 0x00, 0x01, 0x00, 0xF7};
// Longer than two pieces of 256, so that splitting it gives two full pieces and a short one: 256 +
// 256 + 88 = 600.
const std::vector<uint8_t> kLong600 = SysExOf(600, 0x11);

// In the running status row, 41 00 has no status of its own and takes over the 90 before it,
// giving a second note on with velocity 0. In the clock row, F8 comes out first and is missing
// from the message that follows, F0 01 02 F7.
std::vector<LongCase> LongCases()
{
    return {
        {"one request", {kRequest}, {SysExEvent(kRequest)}},
        {"600 bytes in pieces of at most 256",
         {kLong600},
         {SysExEvent(Piece(kLong600, 0, 256)), SysExEvent(Piece(kLong600, 256, 256)),
          SysExEvent(Piece(kLong600, 512, 88))}},
        {"a message over two sends goes out with its end",
         {{0xF0, 0x01, 0x02}, {0x03, 0xF7}},
         {SysExEvent({0xF0, 0x01, 0x02, 0x03, 0xF7})}},
        {"a clock inside goes out at once, the message after",
         {{0xF0, 0x01, 0xF8, 0x02, 0xF7}},
         {Plain(SND_SEQ_EVENT_CLOCK), SysExEvent({0xF0, 0x01, 0x02, 0xF7})}},
        {"short messages in a long one, running status expanded",
         {{0x90, 0x40, 0x7F, 0x41, 0x00, 0xC5, 0x2A}},
         {Note(SND_SEQ_EVENT_NOTEON, 0, 0x40, 0x7F), Note(SND_SEQ_EVENT_NOTEON, 0, 0x41, 0),
          Control(SND_SEQ_EVENT_PGMCHANGE, 5, 0, 0x2A)}},
        {"two messages in one send",
         {{0xF0, 0x01, 0xF7, 0xF0, 0x02, 0xF7}},
         {SysExEvent({0xF0, 0x01, 0xF7}), SysExEvent({0xF0, 0x02, 0xF7})}},
    };
}

TEST(AlsaMidiCoding, EncodesLongMessagesAsEvents)
{
    for (const LongCase& c : LongCases()) {
        SCOPED_TRACE(c.name);
        AlsaMidiCoding coding;
        std::vector<EventFields> events;
        for (const std::vector<uint8_t>& send : c.sends) {
            std::span<const uint8_t> bytes(send);
            while (!bytes.empty()) {
                snd_seq_event_t event;
                size_t used = 0;
                // One call takes bytes from the front and completes at most one event, reporting
                // in used how far it got. The loop therefore calls again with the remainder until
                // the send is used up.
                const bool complete = coding.EncodeLong(bytes, used, event);
                // A call that took nothing would keep this loop running without end, and subspan
                // below requires that used does not exceed the size.
                ASSERT_GT(used, 0u);
                ASSERT_LE(used, bytes.size());
                bytes = bytes.subspan(used);
                if (complete) {
                    events.push_back(FieldsOf(event));
                } else {
                    // Without a complete event the coder must have taken all that was offered. For
                    // the message over two sends, the first three bytes give no event, and the
                    // second send then yields all five.
                    EXPECT_TRUE(bytes.empty()) << "only the end of a send leaves a message unfinished";
                }
            }
        }
        EXPECT_EQ(events, c.events);
    }
}

TEST(AlsaMidiCoding, AResetForgetsAnUnfinishedLongMessage)
{
    AlsaMidiCoding coding;
    snd_seq_event_t event;
    size_t used = 0;
    const std::vector<uint8_t> start = {0xF0, 0x01, 0x02};
    EXPECT_FALSE(coding.EncodeLong(start, used, event));
    // Without this the coder would still hold F0 01 02 when the next message arrives. The event
    // below must consist of its own three bytes and nothing earlier.
    coding.ResetLong();
    const std::vector<uint8_t> next = {0xF0, 0x05, 0xF7};
    ASSERT_TRUE(coding.EncodeLong(next, used, event));
    EXPECT_EQ(FieldsOf(event), SysExEvent({0xF0, 0x05, 0xF7}));
}

// --- events to what the input delivers -----------------------------------------------------

struct Delivered {
    std::vector<uint32_t> shortMessages;
    std::vector<uint8_t> sysEx;
    // Short messages and system-exclusive bytes are compared as two separate sequences, so the
    // order between the two kinds is not checked.
    bool operator==(const Delivered&) const = default;
};

void PrintTo(const Delivered& d, std::ostream* out)
{
    *out << "{short";
    // The hex setting sticks to the stream, so it is undone after each message and the byte count
    // that follows prints in decimal.
    for (uint32_t message : d.shortMessages)
        *out << ' ' << std::hex << message << std::dec;
    *out << "; sysex " << d.sysEx.size() << " bytes}";
}

struct DecodeCase {
    const char* name;
    std::vector<EventFields> events;
    std::vector<uint32_t> shortMessages;
    std::vector<uint8_t> sysEx; // every event's system-exclusive bytes, in order
};

// The 14-bit controller row splits 0x1234 into two seven-bit halves: 0x1234 / 128 is 0x24 and the
// remainder is 0x34. The upper half goes to controller 7 and the lower one to controller 7 + 32 =
// 0x27, hence B0 07 24 and B0 27 34. The second long part has 344 bytes, so decoding is also tried
// on a piece larger than those the encoder makes.
std::vector<DecodeCase> DecodeCases()
{
    const std::vector<uint8_t> longPart1 = Piece(kLong600, 0, 256);
    const std::vector<uint8_t> longPart2 = Piece(kLong600, 256, 344);
    return {
        {"note on", {Note(SND_SEQ_EVENT_NOTEON, 0, 0x40, 0x7F)}, {0x7F4090}, {}},
        {"note off", {Note(SND_SEQ_EVENT_NOTEOFF, 3, 0x40, 0x10)}, {0x104083}, {}},
        {"the same status twice keeps it on both",
         {Note(SND_SEQ_EVENT_NOTEON, 0, 0x40, 0x7F), Note(SND_SEQ_EVENT_NOTEON, 0, 0x41, 0x00)},
         {0x7F4090, 0x004190},
         {}},
        {"key pressure", {Note(SND_SEQ_EVENT_KEYPRESS, 1, 0x40, 0x20)}, {0x2040A1}, {}},
        {"crossfader", {Control(SND_SEQ_EVENT_CONTROLLER, 15, 8, 0x40)}, {0x4008BF}, {}},
        {"program change", {Control(SND_SEQ_EVENT_PGMCHANGE, 5, 0, 0x2A)}, {0x2AC5}, {}},
        {"channel pressure", {Control(SND_SEQ_EVENT_CHANPRESS, 2, 0, 0x33)}, {0x33D2}, {}},
        {"pitch bend", {Control(SND_SEQ_EVENT_PITCHBEND, 3, 0, -8192), Control(SND_SEQ_EVENT_PITCHBEND, 3, 0, 8191)},
         {0x0000E3, 0x7F7FE3},
         {}},
        {"song position", {Control(SND_SEQ_EVENT_SONGPOS, 0, 0, 0x1010)}, {0x2010F2}, {}},
        {"real time", {Plain(SND_SEQ_EVENT_CLOCK), Plain(SND_SEQ_EVENT_START), Plain(SND_SEQ_EVENT_STOP)}, {0xF8, 0xFA, 0xFC}, {}},
        {"a 14-bit controller as its two controllers",
         {Control(SND_SEQ_EVENT_CONTROL14, 0, 7, 0x1234)},
         {0x2407B0, 0x3427B0},
         {}},
        {"system-exclusive in pieces, a clock between them",
         {SysExEvent(longPart1), Plain(SND_SEQ_EVENT_CLOCK), SysExEvent(longPart2)},
         {0xF8},
         kLong600},
        {"announcements carry no MIDI", {Plain(SND_SEQ_EVENT_PORT_SUBSCRIBED), Plain(SND_SEQ_EVENT_CLIENT_START)}, {}, {}},
    };
}

TEST(AlsaMidiCoding, DecodesEventsToWhatTheInputDelivers)
{
    for (const DecodeCase& c : DecodeCases()) {
        SCOPED_TRACE(c.name);
        // A new coder for each case but the same one for all its events. That is what lets the
        // repeated status row show that the second note still comes with its own 90.
        AlsaMidiCoding coding;
        Delivered delivered;
        for (const EventFields& fields : c.events) {
            // Declared inside the loop and before the event, so that it holds the event's bytes
            // until they have been decoded and copied.
            std::vector<uint8_t> store;
            const snd_seq_event_t event = EventOf(fields, store);
            std::span<const uint8_t> bytes;
            // An event that carries no MIDI, such as a subscription announcement, adds nothing and
            // is no error.
            if (!coding.Decode(event, bytes))
                continue;
            if (event.type == SND_SEQ_EVENT_SYSEX) {
                // The pieces are joined, so the comparison is of the whole byte sequence and not
                // of where it was cut.
                delivered.sysEx.insert(delivered.sysEx.end(), bytes.begin(), bytes.end());
                continue;
            }
            uint32_t message = 0;
            // A return of 0 means that no complete message stands at the front and ends the loop.
            // The six bytes of the 14-bit controller take two turns of three; anything left after
            // the last turn fails the check below.
            while (const size_t used = AlsaMidiCoding::NextShortMessage(bytes, message)) {
                delivered.shortMessages.push_back(message);
                bytes = bytes.subspan(used);
            }
            EXPECT_TRUE(bytes.empty()) << "bytes left over";
        }
        EXPECT_EQ(delivered, (Delivered{c.shortMessages, c.sysEx}));
    }
}

TEST(AlsaMidiCoding, CutsOnlyCompleteShortMessages)
{
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        size_t used;
        uint32_t message;
    };
    const Case cases[] = {
        {"note on", {0x90, 0x40, 0x7F, 0x99}, 3, 0x7F4090},
        {"program change", {0xC5, 0x2A}, 2, 0x2AC5},
        {"clock", {0xF8, 0x90}, 1, 0xF8},
        {"too short", {0x90, 0x40}, 0, 0},
        {"data byte first", {0x40, 0x7F}, 0, 0},
        {"status byte as data", {0x90, 0x40, 0xF8}, 0, 0},
        {"system-exclusive", {0xF0, 0x01, 0xF7}, 0, 0},
        {"nothing", {}, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A value that no row expects, so the rows that expect 0 show that the function sets the
        // message even when it finds none.
        uint32_t message = 0xDEAD;
        EXPECT_EQ(AlsaMidiCoding::NextShortMessage(c.bytes, message), c.used);
        EXPECT_EQ(message, c.message);
    }
}

// --- the system -----------------------------------------------------------------------

bool MachineHasSequencer() { return access("/dev/snd/seq", F_OK) == 0; }

// What the process writes to stderr while `run` runs.
template <typename Run>
std::string CaptureStderr(Run run)
{
    // Text already buffered would otherwise be written to the capture file and counted as output
    // of run.
    std::fflush(stderr);
    FILE* capture = std::tmpfile();
    // This text is not empty, so a test that expects silence fails instead of passing without
    // having run anything.
    if (capture == nullptr)
        return "(no temporary file)";
    const int saved = dup(STDERR_FILENO);
    // Redirects the descriptor itself and not just the stream, so that output from libraries and
    // direct writes is caught too. It holds for the whole process until the saved descriptor is
    // put back.
    dup2(fileno(capture), STDERR_FILENO);
    run();
    // Must come before the descriptor is restored, or text still in the buffer would go to the
    // real stderr and be missed.
    std::fflush(stderr);
    dup2(saved, STDERR_FILENO);
    close(saved);
    std::string text;
    // The duplicated descriptor shares its file position with capture, which now stands after the
    // last byte written.
    std::rewind(capture);
    for (int c = std::fgetc(capture); c != EOF; c = std::fgetc(capture))
        text += static_cast<char>(c);
    std::fclose(capture);
    return text;
}

TEST(AlsaMidiSystem, SaysNothingAndWithoutASequencerListsNothing)
{
    // The results start as kMidiOk, which is not the value expected below, so a call that was
    // skipped would show.
    uint32_t inputs = 0, outputs = 0, openInput = kMidiOk, openOutput = kMidiOk;
    std::u16string name;
    uint32_t nameResult = kMidiOk;
    const std::string said = CaptureStderr([&] {
        // Created and destroyed inside the capture, so messages from opening and closing the
        // sequencer count as well.
        std::unique_ptr<MidiSystem> system = Posix::MakeAlsaMidiSystem();
        inputs = system->InputCount();
        outputs = system->OutputCount();
        // The count is the first index past the last device, so it must be refused whether or not
        // the machine has devices.
        nameResult = system->GetInputName(inputs, name);
        std::unique_ptr<MidiInput> input;
        openInput = system->OpenInput(inputs, nullptr, nullptr, input);
        std::unique_ptr<MidiOutput> output;
        openOutput = system->OpenOutput(outputs, nullptr, nullptr, output);
    });
    EXPECT_EQ(said, "");
    EXPECT_EQ(nameResult, kMidiBadDeviceId);
    EXPECT_EQ(openInput, kMidiBadDeviceId);
    EXPECT_EQ(openOutput, kMidiBadDeviceId);
    if (!MachineHasSequencer()) {
        EXPECT_EQ(inputs, 0u);
        EXPECT_EQ(outputs, 0u);
    }
}

// What a device's callbacks brought, for the test to wait on.
struct Heard {
    // Guards the vectors below, which the callbacks fill while the test may be waiting or reading.
    std::mutex lock;
    std::condition_variable changed;
    std::vector<MidiInputEvent> inputEvents;
    std::vector<uint32_t> shortMessages;
    std::vector<std::vector<uint8_t>> buffers; // the bytes of each buffer given back
    std::vector<MidiOutputEvent> outputEvents;

    // The meaning of param1 depends on the event: a packed short message for Data, a pointer to a
    // MidiBuffer for LongData. The other events are just recorded.
    static void OnInput(void* instance, MidiInputEvent event, uintptr_t param1, uintptr_t)
    {
        auto* heard = static_cast<Heard*>(instance);
        std::lock_guard<std::mutex> guard(heard->lock);
        heard->inputEvents.push_back(event);
        if (event == MidiInputEvent::Data)
            heard->shortMessages.push_back(static_cast<uint32_t>(param1));
        if (event == MidiInputEvent::LongData) {
            const auto* buffer = reinterpret_cast<const MidiBuffer*>(param1);
            // Copied at once because the test queues the same buffer again later. With
            // bytesRecorded at 0 this still adds an entry, an empty one, which the check after
            // Reset relies on.
            heard->buffers.emplace_back(buffer->data, buffer->data + buffer->bytesRecorded);
        }
        heard->changed.notify_all();
    }
    static void OnOutput(void* instance, MidiOutputEvent event, MidiBuffer*)
    {
        auto* heard = static_cast<Heard*>(instance);
        std::lock_guard<std::mutex> guard(heard->lock);
        heard->outputEvents.push_back(event);
        heard->changed.notify_all();
    }

    template <typename Condition>
    bool WaitFor(Condition condition)
    {
        // The condition runs with the lock held, so it may read the vectors but must not take the
        // lock itself. The result is false if it still does not hold at the deadline.
        std::unique_lock<std::mutex> guard(lock);
        return changed.wait_for(guard, std::chrono::milliseconds(TestSupport::DeadlineMs(5000)),
                                [&] { return condition(); });
    }
};

// A client of the test's own with one duplex port that other clients may subscribe to,
// as a synthesizer or a keyboard would offer.
class TestClient {
public:
    TestClient()
    {
        // Opened non-blocking so that Receive can find the queue empty and keep to its deadline.
        // If opening fails, mPort stays -1 and Ready reports false.
        if (snd_seq_open(&mSeq, "default", SND_SEQ_OPEN_DUPLEX, SND_SEQ_NONBLOCK) < 0) {
            mSeq = nullptr;
            return;
        }
        snd_seq_set_client_name(mSeq, "midi test");
        // The process id keeps test runs that go on at the same time from finding each other's
        // port.
        mName = "test port " + std::to_string(getpid());
        // The read capabilities let others subscribe to what this port sends, the write
        // capabilities let them send to it. The test needs both, as it looks the port up among the
        // inputs and among the outputs.
        mPort = snd_seq_create_simple_port(mSeq, mName.c_str(),
                                           SND_SEQ_PORT_CAP_READ | SND_SEQ_PORT_CAP_SUBS_READ |
                                               SND_SEQ_PORT_CAP_WRITE | SND_SEQ_PORT_CAP_SUBS_WRITE,
                                           SND_SEQ_PORT_TYPE_MIDI_GENERIC | SND_SEQ_PORT_TYPE_APPLICATION);
    }
    ~TestClient()
    {
        if (mSeq != nullptr)
            snd_seq_close(mSeq);
    }
    // A copy would close the same sequencer handle a second time.
    TestClient(const TestClient&) = delete;
    TestClient& operator=(const TestClient&) = delete;

    bool Ready() const { return mSeq != nullptr && mPort >= 0; }
    // Widens character by character, which is correct because the name consists of ASCII
    // characters.
    std::u16string Name() const { return std::u16string(mName.begin(), mName.end()); }

    // Takes away the port but keeps the client open, so that to the devices opened on it the port
    // vanishes while they are in use.
    void RemovePort()
    {
        snd_seq_delete_simple_port(mSeq, mPort);
        mPort = -1;
    }

    // To every port subscribed to ours.
    bool Send(snd_seq_event_t event)
    {
        // The event is a copy, so addressing it leaves the caller's alone. A system-exclusive
        // event still points at the caller's bytes, which must last until this returns.
        snd_seq_ev_set_source(&event, mPort);
        snd_seq_ev_set_subs(&event);
        snd_seq_ev_set_direct(&event);
        // Direct output goes past the library's output buffer, so no drain call is needed for the
        // event to leave.
        return snd_seq_event_output_direct(mSeq, &event) >= 0;
    }

    // The MIDI bytes that reach our port until `enough` says so or the deadline passes.
    template <typename Enough>
    std::vector<uint8_t> Receive(Enough enough)
    {
        std::vector<uint8_t> bytes;
        const int count = snd_seq_poll_descriptors_count(mSeq, POLLIN);
        std::vector<pollfd> fds(static_cast<size_t>(count));
        snd_seq_poll_descriptors(mSeq, fds.data(), static_cast<unsigned int>(count), POLLIN);
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(TestSupport::DeadlineMs(5000));
        while (!enough(bytes) && std::chrono::steady_clock::now() < deadline) {
            snd_seq_event_t* event = nullptr;
            // With nothing waiting, the non-blocking read returns a negative error and the loop
            // goes on to poll.
            if (snd_seq_event_input(mSeq, &event) >= 0 && event != nullptr) {
                std::span<const uint8_t> decoded;
                if (mCoding.Decode(*event, decoded))
                    bytes.insert(bytes.end(), decoded.begin(), decoded.end());
                // Reads on until nothing is left before polling. The library may fetch several
                // events at once, and poll would not report those it already holds.
                continue;
            }
            // Waits 50 ms at most, so the deadline is looked at again even when nothing arrives.
            poll(fds.data(), fds.size(), 50);
        }
        return bytes;
    }

private:
    snd_seq_t* mSeq = nullptr;
    int mPort = -1;
    std::string mName;
    AlsaMidiCoding mCoding;
};

// The index of the device named `name`, or the count when none is.
uint32_t FindDevice(MidiSystem& system, bool input, const std::u16string& name)
{
    const uint32_t count = input ? system.InputCount() : system.OutputCount();
    for (uint32_t i = 0; i < count; ++i) {
        std::u16string listed;
        const uint32_t result = input ? system.GetInputName(i, listed) : system.GetOutputName(i, listed);
        if (result == kMidiOk && listed == name)
            return i;
    }
    // Returning the count lets the caller detect a missing device by comparing the index with the
    // number of devices.
    return count;
}

TEST(AlsaMidiSystem, RoundTripThroughAPortOfTheTestsOwn)
{
    if (!MachineHasSequencer())
        GTEST_SKIP() << "this machine has no ALSA sequencer (/dev/snd/seq)";
    TestClient client;
    ASSERT_TRUE(client.Ready());
    std::unique_ptr<MidiSystem> system = Posix::MakeAlsaMidiSystem();

    const uint32_t outputIndex = FindDevice(*system, false, client.Name());
    ASSERT_LT(outputIndex, system->OutputCount()) << "the test's port is not listed for output";
    const uint32_t inputIndex = FindDevice(*system, true, client.Name());
    ASSERT_LT(inputIndex, system->InputCount()) << "the test's port is not listed for input";

    // Declared before the output and the input and so destroyed after them. Their callbacks write
    // here while they close, also when a failed assertion ends the test early.
    Heard heard;
    std::unique_ptr<MidiOutput> output;
    ASSERT_EQ(system->OpenOutput(outputIndex, &Heard::OnOutput, &heard, output), kMidiOk);
    std::unique_ptr<MidiInput> input;
    ASSERT_EQ(system->OpenInput(inputIndex, &Heard::OnInput, &heard, input), kMidiOk);
    std::u16string name;
    EXPECT_EQ(output->GetName(name), kMidiOk);
    EXPECT_EQ(name, client.Name());

    // Out: a short message, then a long one in pieces.
    ASSERT_EQ(output->SendShort(0x4008BF), kMidiOk);
    EXPECT_EQ(client.Receive([](const std::vector<uint8_t>& b) { return b.size() >= 3; }),
              (std::vector<uint8_t>{0xBF, 0x08, 0x40}));
    // A copy, since the buffer takes a pointer to bytes that are not const.
    std::vector<uint8_t> request = kLong600;
    MidiBuffer outBuffer{request.data(), static_cast<uint32_t>(request.size())};
    ASSERT_EQ(output->Prepare(outBuffer), kMidiOk);
    ASSERT_EQ(output->SendLong(outBuffer), kMidiOk);
    // The buffer is in use until Done arrives, so this wait has to come before Unprepare.
    EXPECT_TRUE(heard.WaitFor([&] {
        return std::count(heard.outputEvents.begin(), heard.outputEvents.end(), MidiOutputEvent::Done) == 1;
    }));
    // The bytes between F0 and F7 are all below 0x80, so a last byte of F7 can only be the end of
    // the message, however many pieces it came in.
    EXPECT_EQ(client.Receive([](const std::vector<uint8_t>& b) { return !b.empty() && b.back() == 0xF7; }), kLong600);
    EXPECT_EQ(output->Unprepare(outBuffer), kMidiOk);

    // In: a short message, then a long one into two buffers.
    std::vector<uint8_t> storage(2 * 512);
    MidiBuffer inBuffers[2] = {{storage.data(), 512}, {storage.data() + 512, 512}};
    // Both buffers are queued before Start, so there is room for a long message from the first
    // moment.
    for (MidiBuffer& buffer : inBuffers) {
        ASSERT_EQ(input->Prepare(buffer), kMidiOk);
        ASSERT_EQ(input->AddBuffer(buffer), kMidiOk);
    }
    ASSERT_EQ(input->Start(), kMidiOk);
    std::vector<uint8_t> store;
    ASSERT_TRUE(client.Send(EventOf(Note(SND_SEQ_EVENT_NOTEON, 0, 0x40, 0x7F), store)));
    EXPECT_TRUE(heard.WaitFor([&] { return !heard.shortMessages.empty(); }));
    // The cut at 300 differs on purpose from the buffer size: the first buffer takes 300 bytes and
    // 212 of the next event, the second takes the remaining 88. The store can be filled again for
    // the second event because the first has already been sent.
    ASSERT_TRUE(client.Send(EventOf(SysExEvent(Piece(kLong600, 0, 300)), store)));
    ASSERT_TRUE(client.Send(EventOf(SysExEvent(Piece(kLong600, 300, 300)), store)));
    EXPECT_TRUE(heard.WaitFor([&] { return heard.buffers.size() == 2; }));
    {
        std::lock_guard<std::mutex> guard(heard.lock);
        EXPECT_EQ(heard.shortMessages, (std::vector<uint32_t>{0x7F4090}));
        ASSERT_EQ(heard.buffers.size(), 2u);
        EXPECT_EQ(heard.buffers[0], Piece(kLong600, 0, 512));
        EXPECT_EQ(heard.buffers[1], Piece(kLong600, 512, 88));
    }
    // A reset gives back a queued buffer, empty, before it returns.
    ASSERT_EQ(input->AddBuffer(inBuffers[0]), kMidiOk);
    ASSERT_EQ(input->Reset(), kMidiOk);
    {
        std::lock_guard<std::mutex> guard(heard.lock);
        // Checked without waiting: if Reset returned before its callback had run, the third entry
        // would be missing here.
        ASSERT_EQ(heard.buffers.size(), 3u);
        EXPECT_TRUE(heard.buffers[2].empty());
    }

    // Gone: the name query and the sends fail.
    client.RemovePort();
    EXPECT_EQ(output->GetName(name), kMidiNoDevice);
    EXPECT_EQ(input->GetName(name), kMidiNoDevice);
    EXPECT_EQ(output->SendShort(0x4008BF), kMidiNoDevice);

    // Both are closed before the lock is taken below. Their Close callbacks take the same lock and
    // could not finish while the test held it.
    input.reset();
    output.reset();
    std::lock_guard<std::mutex> guard(heard.lock);
    EXPECT_EQ(heard.inputEvents.front(), MidiInputEvent::Open);
    EXPECT_EQ(heard.inputEvents.back(), MidiInputEvent::Close);
    EXPECT_EQ(heard.outputEvents.front(), MidiOutputEvent::Open);
    EXPECT_EQ(heard.outputEvents.back(), MidiOutputEvent::Close);
}

} // namespace AlsaMidiTests
