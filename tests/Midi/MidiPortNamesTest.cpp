// How a port name selects a MIDI device: the names offered for the devices, the
// offered name a request matches, and the device a port name opens.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "QSFramework/Midi/MidiPortNames.h"
#include "tests/Support/FakeMidi/FakeMidiSystem.h"

namespace MidiPortNamesTests {

using namespace QS;
using TestSupport::FakeMidiSystem;
using TestSupport::ScopedMidiSystem;

// Keeps the texts in the order given and numbers nothing itself, so a test can hand over raw
// device names or names already numbered.
MidiPortNames Names(const std::vector<const char*>& texts)
{
    MidiPortNames names;
    for (const char* text : texts)
        names.Add(WString(text));
    return names;
}

std::vector<std::string> Texts(const MidiPortNames& names)
{
    std::vector<std::string> texts;
    for (uint32_t i = 0; i < names.GetCount(); ++i)
        texts.push_back(names[i].ToUtf8().GetString());
    return texts;
}

// An empty optional stands for a device whose name could not be read. It keeps its place in the
// list, so the devices after it keep their indexes.
std::vector<std::optional<WString>> Devices(const std::vector<std::optional<const char*>>& texts)
{
    std::vector<std::optional<WString>> devices;
    for (const auto& text : texts)
        devices.push_back(text ? std::optional<WString>(WString(*text)) : std::nullopt);
    return devices;
}

struct UniqueCase {
    std::vector<const char*> devices;
    std::vector<std::string> offered;
};

TEST(MidiPortNames, DuplicatesAreNumberedInGroupsAtTheirFirstPlace)
{
    // A name's group stands where the name first appeared: for B, A, B, A, B the three B come
    // first, then the two A, and the order between the copies is lost. A name found once gets no
    // number, not even the empty one.
    const UniqueCase cases[] = {
        {{}, {}},
        {{"A"}, {"A"}},
        {{"A", "B", "A"}, {"A (1)", "A (2)", "B"}},
        {{"A", "a"}, {"A", "a"}}, // letter case tells names apart here
        {{"B", "A", "B", "A", "B"}, {"B (1)", "B (2)", "B (3)", "A (1)", "A (2)"}},
        {{"", "X", ""}, {" (1)", " (2)", "X"}},
        {{""}, {""}},
    };
    for (const UniqueCase& c : cases)
        EXPECT_EQ(Texts(MakeUniquePortNames(Names(c.devices))), c.offered) << ::testing::PrintToString(c.offered);
}

TEST(MidiPortNames, EnumerationListsTheSystemsDevicesAndKeepsWhatItReadBeforeAFailure)
{
    auto midi = std::make_shared<FakeMidiSystem>();
    ScopedMidiSystem installed(midi);
    midi->AddInput(u"A");
    midi->AddInput(u"B");
    // The index is kept to make this name fail later. It lies between the two "A", so the failure
    // cuts off the second.
    const size_t broken = midi->AddInput(u"C");
    midi->AddInput(u"A");
    midi->AddOutput(u"Out");
    midi->AddOutput(u"");
    midi->AddOutput(u"Out");

    // The stale entry shows that enumerating replaces what the list held instead of adding to it.
    MidiPortNames names = Names({"stale"});
    EXPECT_EQ(EnumerateMidiInPortNames(names), QS_S_OK);
    EXPECT_EQ(Texts(names), (std::vector<std::string>{"A (1)", "A (2)", "B", "C"}));
    EXPECT_EQ(EnumerateMidiOutPortNames(names), QS_S_OK);
    EXPECT_EQ(Texts(names), (std::vector<std::string>{"Out (1)", "Out (2)", ""}));

    // The later "A" is not read, so the first one is no duplicate.
    midi->FailInputName(broken, true);
    EXPECT_EQ(EnumerateMidiInPortNames(names), QS_E_FAIL);
    EXPECT_EQ(Texts(names), (std::vector<std::string>{"A", "B"}));
}

// The count says how many names matched, so a caller can tell a clear choice (1) from an ambiguous
// one (more). The index is -1 when nothing matched.
struct MatchCase {
    const char* what;
    std::vector<const char*> offered;
    const char* requested;
    int32_t count;
    int32_t index;
};

TEST(MidiPortNames, ARequestMatchesAnExactNameElseTheShortestThatContainsIt)
{
    // "koldivant" is contained in all three names, of 23, 18 and 18 characters, so the count is 3
    // and the first of the two shortest, index 1, is chosen. An exact match gives a count of 1
    // even when longer names contain the request too.
    const MatchCase cases[] = {
        {"exact wins over containing names", {"Vosk KOLDIVANT LCD Left", "Vosk KOLDIVANT", "2- Vosk KOLDIVANT"},
         "Vosk KOLDIVANT", 1, 1},
        {"exact ignoring case", {"xx", "X"}, "x", 1, 1},
        {"shortest containing", {"Vosk KOLDIVANT LCD Left", "Vosk KOLDIVANT (1)", "Vosk KOLDIVANT (2)"}, "koldivant", 3,
         1},
        {"first of equal length", {"abX", "Xab", "aXb"}, "X", 3, 0},
        {"nothing", {"A", "B"}, "C", 0, -1},
        {"no names", {}, "C", 0, -1},
        {"longer than every name", {"A"}, "AA", 0, -1},
    };
    for (const MatchCase& c : cases) {
        // 99 is no result any case expects, so a call that leaves the index untouched fails, also
        // where nothing matches.
        int32_t index = 99;
        EXPECT_EQ(MatchPortName(Names(c.offered), WString(c.requested), index), c.count) << c.what;
        EXPECT_EQ(index, c.index) << c.what;
    }
}

// The index counts from 0, so it is the suffix's number less one. A name without a valid suffix
// stays whole as the base name and gets index 0.
struct SplitCase {
    const char* portName;
    const char* baseName;
    int32_t index;
};

TEST(MidiPortNames, OnlyTheNumberingSuffixIsSplitOff)
{
    // 2147483647 is the largest int32_t and still splits off, giving index 2147483646; 99999999999
    // does not fit, so that name stays whole. Only the last suffix goes: "X (3) (2)" keeps its
    // "(3)".
    const SplitCase cases[] = {
        {"XY (12)", "XY", 11},
        {"X (1)", "X", 0},
        {" (2)", "", 1},
        {"X", "X", 0},
        {"", "", 0},
        {"AB(3)", "AB(3)", 0},     // no blank before the parenthesis
        {"X(12)", "X(12)", 0},
        {"X (0)", "X (0)", 0},     // the numbering starts at 1
        {"X (01)", "X (01)", 0},   // and writes no leading zeros
        {"X ()", "X ()", 0},
        {"X (1a)", "X (1a)", 0},
        {"X (1", "X (1", 0},
        {"X (99999999999)", "X (99999999999)", 0},
        {"X (2147483647)", "X", 2147483646},
        {"X (3) (2)", "X (3)", 1},
    };
    for (const SplitCase& c : cases) {
        WString base;
        int32_t index = 99;
        SplitPortName(WString(c.portName), base, index);
        EXPECT_EQ(std::string(base.ToUtf8().GetString()), c.baseName) << c.portName;
        EXPECT_EQ(index, c.index) << c.portName;
    }
}

// The device is a place in the full list, unreadable entries counted, or -1 when the port name
// opens none.
struct SelectCase {
    const char* what;
    std::vector<std::optional<const char*>> devices;
    const char* portName;
    int32_t device;
};

TEST(MidiPortNames, APortNameOpensTheNthDeviceEndingWithItsBaseName)
{
    // "X (2)" splits into base "X" and index 1. Over X, Y, X the first match is device 0, Y does
    // not count, and the second match is device 2. A lone "Synth (2)" does not end with the base
    // "Synth", so the split finds nothing and the whole name is tried, which gives device 0.
    const SelectCase cases[] = {
        {"a prefixed name listed first", {"2- X", "X"}, "X", 0},
        {"letter case", {"vosk koldivant"}, "Vosk KOLDIVANT", 0},
        {"the second of two", {"X", "Y", "X"}, "X (2)", 2},
        {"the second, prefixed", {"X", "3- x"}, "X (2)", 1},
        {"index 0 opens nothing", {"X", "X"}, "X (0)", -1},
        {"past the last", {"X", "X"}, "X (3)", -1},
        {"contains but does not end", {"X Left"}, "X", -1},
        // The first occurrence decides: it must end where the name ends.
        {"first occurrence not at the end", {"X X"}, "X", -1},
        {"unreadable devices are skipped", {std::nullopt, "X", std::nullopt, "X"}, "X (2)", 3},
        {"a device's own parenthesised number", {"Synth (2)"}, "Synth (2)", 0},
        {"the split wins when it names a device", {"Synth (2)", "Synth", "Synth"}, "Synth (2)", 2},
        {"no blank: the whole name", {"AB(3)", "A", "A", "A"}, "AB(3)", 0},
        {"empty base matches empty names only", {"X", "", ""}, " (2)", 2},
        {"no devices", {}, "X", -1},
    };
    for (const SelectCase& c : cases)
        EXPECT_EQ(SelectPortDevice(WString(c.portName), Devices(c.devices)), c.device) << c.what;
}

} // namespace MidiPortNamesTests
