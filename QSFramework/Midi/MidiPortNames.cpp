/*
 * Turns system MIDI device names into a list of distinct offered names, and resolves a port name
 * back to a device. Enumeration reads the raw names in device order and passes them through
 * MakeUniquePortNames, whose numbering SplitPortName undoes when SelectPortDevice looks for a
 * device. Positions in the offered list are not device indexes, because duplicates are grouped
 * together, so a device has to be found again by name. Nothing is kept between calls: each
 * enumeration asks for the current MIDI system afresh.
 */
#include "QSFramework/Midi/MidiPortNames.h"

#include <limits>
#include <string>

#include "Platform/Midi.h"

namespace QS {

namespace {

// A device's name as the lists show it: up to its first null unit.
WString ToPortName(const std::u16string& name) { return WString(name.c_str()); }

template <class Count, class Query>
Result EnumerateNames(MidiPortNames& names, Count count, Query query)
{
    names.RemoveAll();
    // Raw names gather here, since numbering needs the whole list: the first "X" only becomes "X
    // (1)" once a second one is known.
    MidiPortNames read;
    Result result = QS_S_OK;
    const uint32_t devices = count();
    for (uint32_t index = 0; index < devices; ++index) {
        std::u16string name;
        if (query(index, name) != Platform::kMidiOk) {
            // The break still leads to the numbering below, so the caller gets the names before
            // the failing device along with the error.
            result = QS_E_FAIL;
            break;
        }
        read.Add(ToPortName(name));
    }
    names = MakeUniquePortNames(read);
    return result;
}

// True when the first occurrence of `baseLower` in the device's name ends exactly at
// its end: a name the system prefixed ("2- X") still matches the bare name "X".
bool EndsWithBaseName(const WString& deviceName, const WString& baseLower)
{
    // Only the device name is lowered here; the caller must pass the base already in lower case.
    // For "2- X" and "x" the find gives 3, and 3 + 1 equals the length 4.
    const WString lower = deviceName.ToLower();
    const int32_t at = lower.Find(baseLower);
    return at >= 0 && at + baseLower.GetLength() == lower.GetLength();
}

// The device index `wanted` among the devices matching `baseLower`, in device order.
int32_t FindMatchingDevice(const WString& baseLower, int32_t wanted,
                           const std::vector<std::optional<WString>>& deviceNames)
{
    if (wanted < 0)
        return -1;
    int32_t seen = 0;
    for (size_t device = 0; device < deviceNames.size(); ++device) {
        // An unreadable device is not counted as a match but keeps its place, so the returned
        // index stays a true device index.
        if (!deviceNames[device].has_value() || !EndsWithBaseName(*deviceNames[device], baseLower))
            continue;
        if (seen == wanted)
            return static_cast<int32_t>(device);
        ++seen;
    }
    return -1;
}

} // namespace

Result EnumerateMidiInPortNames(MidiPortNames& names)
{
    std::shared_ptr<Platform::MidiSystem> system = Platform::CurrentMidiSystem();
    // Having no MIDI system counts as having no devices: an empty list and success.
    if (system == nullptr) {
        names.RemoveAll();
        return QS_S_OK;
    }
    return EnumerateNames(
        names, [&] { return system->InputCount(); },
        [&](uint32_t index, std::u16string& name) { return system->GetInputName(index, name); });
}

Result EnumerateMidiOutPortNames(MidiPortNames& names)
{
    std::shared_ptr<Platform::MidiSystem> system = Platform::CurrentMidiSystem();
    if (system == nullptr) {
        names.RemoveAll();
        return QS_S_OK;
    }
    return EnumerateNames(
        names, [&] { return system->OutputCount(); },
        [&](uint32_t index, std::u16string& name) { return system->GetOutputName(index, name); });
}

// Duplicates are written out together where the first one stood: A, B, A becomes A (1), A (2), B.
MidiPortNames MakeUniquePortNames(const MidiPortNames& names)
{
    MidiPortNames result;
    const uint32_t count = names.GetCount();
    // Names already written out with their duplicates.
    std::vector<bool> taken(count, false);
    for (uint32_t first = 0; first < count; ++first) {
        if (taken[first])
            continue;
        uint32_t copies = 1;
        for (uint32_t later = first + 1; later < count; ++later) {
            if (!taken[later] && names[later] == names[first]) {
                taken[later] = true;
                ++copies;
            }
        }
        if (copies == 1) {
            result.Add(names[first]);
            continue;
        }
        for (uint32_t number = 1; number <= copies; ++number)
            result.Add(names[first] + WString((" (" + std::to_string(number) + ")").c_str()));
    }
    return result;
}

int32_t MatchPortName(const MidiPortNames& names, const WString& requested, int32_t& index)
{
    index = -1;
    int32_t count = 0;
    const WString wanted = requested.ToLower();
    int32_t bestLength = 0;
    for (uint32_t i = 0; i < names.GetCount(); ++i) {
        const WString name = names[i].ToLower();
        if (name.Find(wanted) < 0)
            continue;
        // An exact match ends the search and reports 1 even if partial matches were counted before
        // it, so it is never ambiguous.
        if (name == wanted) {
            index = static_cast<int32_t>(i);
            return 1;
        }
        ++count;
        // The strict comparison lets the earliest of equally short names win.
        if (index < 0 || name.GetLength() < bestLength) {
            index = static_cast<int32_t>(i);
            bestLength = name.GetLength();
        }
    }
    return count;
}

void SplitPortName(const WString& portName, WString& baseName, int32_t& index)
{
    // Set first, so that each early return below leaves the whole name with index 0.
    baseName = portName;
    index = 0;
    // Only what MakeUniquePortNames appends counts as a suffix: " (", a number from 1
    // without leading zeros, ")". A device whose own name ends in "(3)" keeps it.
    const WChar* text = portName.GetString();
    const int32_t length = portName.GetLength();
    if (length < 4 || text[length - 1] != u')')
        return;
    int32_t digitsStart = length - 1;
    while (digitsStart > 0 && text[digitsStart - 1] >= u'0' && text[digitsStart - 1] <= u'9')
        --digitsStart;
    const int32_t digits = length - 1 - digitsStart;
    // The check on digitsStart comes before the two reads in front of the digits, keeping them
    // inside the text.
    if (digits == 0 || text[digitsStart] == u'0' || digitsStart < 2 || text[digitsStart - 1] != u'('
        || text[digitsStart - 2] != u' ')
        return;
    int64_t number = 0;
    for (int32_t i = digitsStart; i < length - 1; ++i) {
        number = number * 10 + (text[i] - u'0');
        // Tested after each digit, so the 64-bit number cannot overflow however long the digit run
        // is.
        if (number > std::numeric_limits<int32_t>::max())
            return;
    }
    // For "X (12)" digitsStart is 3, which gives the base "X" and index 11.
    baseName = portName.Mid(0, digitsStart - 2);
    index = static_cast<int32_t>(number) - 1;
}

int32_t SelectPortDevice(const WString& portName, const std::vector<std::optional<WString>>& deviceNames)
{
    WString baseName;
    int32_t index = 0;
    SplitPortName(portName, baseName, index);
    const int32_t device = FindMatchingDevice(baseName.ToLower(), index, deviceNames);
    // Equal lengths mean no suffix was split off, so a second search would only repeat the first.
    // With a sole device "Pad (3)", the search for a third "Pad" fails and the full name then
    // finds it.
    if (device >= 0 || baseName.GetLength() == portName.GetLength())
        return device;
    // A device whose own name ends in " (n)" is offered under that name unchanged.
    return FindMatchingDevice(portName.ToLower(), 0, deviceNames);
}

} // namespace QS
