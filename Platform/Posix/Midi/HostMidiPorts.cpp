/*
 * Turns the interfaces published for the audio category into a sorted list of MIDI ports, and
 * builds the raw little-endian requests with which a port's pins are connected and their state
 * read or set. A listing takes the identity of each interface's socket, and opens and questions
 * the filter behind it when the path is new or the identity has changed. The answers, including
 * that a filter has no MIDI, stay in mKnown from one listing to the next, guarded by mLock. The
 * identity copied into a port lets a device opened later from it notice that the interface has
 * been replaced.
 */
#include "Platform/Posix/Midi/HostMidiPorts.h"

#include <algorithm>
#include <cctype>
#include <sys/stat.h>

#include "Platform/DeviceInterfaces.h"
#include "Platform/DeviceIo.h"
#include "Platform/Posix/LittleEndian.h"
#include "Platform/Registry.h"

namespace Platform::Posix {

namespace {

// The layouts below are the kernel-streaming records as a filter reads them:
// little-endian words, GUIDs as {u32, u16, u16, 8 bytes}.
struct Guid {
    uint32_t data1;
    uint16_t data2;
    uint16_t data3;
    uint8_t data4[8];
};

constexpr InterfaceClass kAudioCategory{0x6994AD04, 0x93EF, 0x11D0, {0xA3, 0xCC, 0x00, 0xA0, 0xC9, 0x22, 0x31, 0x96}};
constexpr Guid kPinSet{0x8C134960, 0x51AD, 0x11CF, {0x87, 0x8A, 0x94, 0xF8, 0x01, 0xC1, 0x00, 0x00}};
constexpr Guid kConnectionSet{0x1D58C920, 0xAC9B, 0x11CF, {0xA5, 0xD6, 0x28, 0xDB, 0x04, 0xC1, 0x00, 0x00}};
constexpr Guid kMediumSetStandard{0x4747B320, 0x62CE, 0x11CF, {0xA5, 0xD6, 0x28, 0xDB, 0x04, 0xC1, 0x00, 0x00}};
constexpr Guid kInterfaceSetStandard{0x1A8766A0, 0x62CE, 0x11CF, {0xA5, 0xD6, 0x28, 0xDB, 0x04, 0xC1, 0x00, 0x00}};
constexpr Guid kFormatMusic{0xE725D360, 0x62CC, 0x11CF, {0xA5, 0xD6, 0x28, 0xDB, 0x04, 0xC1, 0x00, 0x00}};
constexpr Guid kSubtypeMidi{0x1D262760, 0xE957, 0x11CF, {0xA5, 0xD6, 0x28, 0xDB, 0x04, 0xC1, 0x00, 0x00}};
constexpr Guid kSpecifierNone{0x0F6417D6, 0xC318, 0x11D0, {0xA4, 0x3F, 0x00, 0xA0, 0xC9, 0x22, 0x31, 0x96}};

constexpr uint32_t kGet = 0x1;
constexpr uint32_t kSet = 0x2;
constexpr uint32_t kPinCount = 1;
constexpr uint32_t kPinDataFlow = 2;
constexpr uint32_t kPinDataRanges = 3;
constexpr uint32_t kConnectionState = 0;
constexpr uint32_t kDataFlowIn = 1;  // the pin takes data: a render pin
constexpr uint32_t kDataFlowOut = 2; // the pin gives data: a capture pin

constexpr size_t kIdentifierSize = 24;
// The 24-byte identifier, the pin number at offset 24, and four bytes left zero.
constexpr size_t kPinPropertySize = 32;
constexpr size_t kDataFormatSize = 64;
constexpr size_t kPinConnectSize = 64;
constexpr size_t kPinConnectPinIdOffset = 60;
// More pins or a longer range list than a MIDI filter has marks a filter of
// another kind.
constexpr uint32_t kMostPins = 16;
constexpr size_t kLargestRangeList = 4096;

// Fills 16 bytes at p. The first three fields are written byte by byte in little-endian order
// whatever the host's own order, so 0x8C134960 becomes 60 49 13 8C; the last eight bytes keep
// their order.
void WriteGuid(uint8_t* p, const Guid& guid)
{
    WriteU32(p, guid.data1);
    p[4] = uint8_t(guid.data2);
    p[5] = uint8_t(guid.data2 >> 8);
    p[6] = uint8_t(guid.data3);
    p[7] = uint8_t(guid.data3 >> 8);
    std::copy(guid.data4, guid.data4 + 8, p + 8);
}

// Compares in the written form, so neither host byte order nor alignment of p matters. Sixteen
// bytes must be readable at p.
bool IsGuid(const uint8_t* p, const Guid& guid)
{
    uint8_t bytes[16];
    WriteGuid(bytes, guid);
    return std::equal(bytes, bytes + 16, p);
}

// Fills exactly kIdentifierSize bytes: the set in 0 to 15, the id at 16, the flags at 20.
void WriteIdentifier(uint8_t* p, const Guid& set, uint32_t id, uint32_t flags)
{
    WriteGuid(p, set);
    WriteU32(p + 16, id);
    WriteU32(p + 20, flags);
}

std::optional<uint32_t> PinCount(DeviceHandle& filter)
{
    uint8_t request[kIdentifierSize];
    WriteIdentifier(request, kPinSet, kPinCount, kGet);
    uint8_t data[4] = {};
    if (!filter.Control(kKsPropertyCode, request, data).Succeeded())
        return std::nullopt;
    return ReadU32(data);
}

// Reads a one-word property of a single pin. None means the request failed, which callers can tell
// apart from a word of zero.
std::optional<uint32_t> PinWord(DeviceHandle& filter, uint32_t property, uint32_t pin)
{
    uint8_t request[kPinPropertySize] = {};
    WriteIdentifier(request, kPinSet, property, kGet);
    WriteU32(request + kIdentifierSize, pin);
    uint8_t data[4] = {};
    if (!filter.Control(kKsPropertyCode, request, data).Succeeded())
        return std::nullopt;
    return ReadU32(data);
}

// Whether one of the pin's data ranges is music in the plain-MIDI subformat. The list
// is {size, count} and then the ranges, each on eight bytes, each opening with its size.
bool TakesPlainMidi(DeviceHandle& filter, uint32_t pin)
{
    uint8_t request[kPinPropertySize] = {};
    WriteIdentifier(request, kPinSet, kPinDataRanges, kGet);
    WriteU32(request + kIdentifierSize, pin);
    std::vector<uint8_t> list(kLargestRangeList);
    const DeviceIoResult result = filter.Control(kKsPropertyCode, request, list);
    if (!result.Succeeded() || result.information < 8)
        return false;
    // The list's own size word is not relied on alone: reading stops at the smallest of that, the
    // bytes returned and the buffer's length.
    const size_t size = std::min<size_t>({ReadU32(list.data()), result.information, list.size()});
    const uint32_t count = ReadU32(list.data() + 4);
    size_t at = 8;
    // A range is looked at when its full 64-byte head lies inside the list, which covers both
    // GUIDs compared below.
    for (uint32_t i = 0; i < count && at + kDataFormatSize <= size; ++i) {
        const uint32_t rangeSize = ReadU32(list.data() + at);
        if (rangeSize < kDataFormatSize)
            return false;
        if (IsGuid(list.data() + at + 16, kFormatMusic) && IsGuid(list.data() + at + 32, kSubtypeMidi))
            return true;
        // Steps to the next multiple of eight: a range of 84 bytes at offset 8 ends at 92, so the
        // next one starts at 96.
        at = (at + rangeSize + 7) & ~size_t(7);
    }
    return false;
}

// The published entry is "<device instance>#<reference>"; the reference has no '#'.
std::string InstanceOf(const std::string& entry)
{
    // The last '#' splits the entry, since the instance may hold some itself: "a#b#c" gives "a#b"
    // here and "c" in ReferenceOf.
    const size_t hash = entry.rfind('#');
    return hash == std::string::npos ? entry : entry.substr(0, hash);
}

std::string ReferenceOf(const std::string& entry)
{
    const size_t hash = entry.rfind('#');
    return hash == std::string::npos ? std::string() : entry.substr(hash + 1);
}

// Without a slash rfind gives npos, and adding 1 wraps to 0, so the whole path is the entry.
std::string EntryOf(const std::string& path) { return path.substr(path.rfind('/') + 1); }

// Runs of digits compare by their value, so the device on port 10 follows the one on
// port 9.
bool NaturalLess(const std::string& a, const std::string& b)
{
    size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        if (std::isdigit(uint8_t(a[i])) && std::isdigit(uint8_t(b[j]))) {
            size_t endA = i, endB = j;
            while (endA < a.size() && std::isdigit(uint8_t(a[endA])))
                ++endA;
            while (endB < b.size() && std::isdigit(uint8_t(b[endB])))
                ++endB;
            std::string_view numberA(a.data() + i, endA - i), numberB(b.data() + j, endB - j);
            // Leading zeros go so that length can stand for magnitude below; one digit is kept, so
            // "00" becomes "0".
            while (numberA.size() > 1 && numberA.front() == '0')
                numberA.remove_prefix(1);
            while (numberB.size() > 1 && numberB.front() == '0')
                numberB.remove_prefix(1);
            // With zeros gone the longer run is the larger number: "9" comes before "10" on length
            // alone. Equal lengths compare as text. Nothing is converted to an integer, so a long
            // run of digits cannot overflow.
            if (numberA.size() != numberB.size())
                return numberA.size() < numberB.size();
            if (numberA != numberB)
                return numberA < numberB;
            i = endA;
            j = endB;
            continue;
        }
        if (a[i] != b[j])
            return uint8_t(a[i]) < uint8_t(b[j]);
        ++i;
        ++j;
    }
    // One string ran out with everything before it equal; the one with less left sorts first.
    return a.size() - i < b.size() - j;
}

// The name the driver wrote for the filter under its interface's key.
std::optional<std::u16string> FriendlyName(const std::string& entry)
{
    std::u16string path = u"System\\CurrentControlSet\\Control\\DeviceClasses\\";
    // The cast through uint8_t keeps a byte above 0x7F from being sign-extended: 0xE9 becomes
    // 0x00E9, not 0xFFE9, where char is signed.
    for (char c : InterfaceClassText(kAudioCategory))
        path += char16_t(uint8_t(c));
    path += u'\\';
    for (char c : entry)
        path += char16_t(uint8_t(c));
    path += u"\\Device Parameters";
    RegistryKey key;
    if (RegistryKey::Open(RegistryRoot::LocalMachine, path, RegistryAccess::Read, key) != RegistryStatus::Ok)
        return std::nullopt;
    RegistryValue value;
    std::u16string name;
    if (key.GetValue(u"FriendlyName", value) != RegistryStatus::Ok || value.ReadText(name) != RegistryStatus::Ok)
        return std::nullopt;
    return name;
}

// What the filter at `path` offers, or none when it could not be asked (it may be
// going, or not yet ready): it is asked again on the next listing.
std::optional<HostMidiPort> Probe(const std::string& path)
{
    DeviceHandle filter;
    if (filter.Open(path) != kDeviceIoSuccess)
        return std::nullopt;
    const std::optional<uint32_t> pins = PinCount(filter);
    if (!pins)
        return std::nullopt;
    HostMidiPort port;
    port.path = path;
    // Pins 0 to 15 at most are asked. The first plain-MIDI pin in each direction is taken; a pin
    // whose direction cannot be read matches neither case and is passed over.
    for (uint32_t pin = 0; pin < std::min(*pins, kMostPins); ++pin) {
        if (!TakesPlainMidi(filter, pin))
            continue;
        const std::optional<uint32_t> flow = PinWord(filter, kPinDataFlow, pin);
        if (flow == kDataFlowOut && !port.capturePin)
            port.capturePin = pin;
        else if (flow == kDataFlowIn && !port.renderPin)
            port.renderPin = pin;
    }
    // A port with neither pin is still an answer, unlike none: List remembers it as a filter
    // without MIDI. Name and identity are left for List to fill in.
    return port;
}

} // namespace

// None when nothing is at the path or it is not a socket; compared with a stored identity, none
// counts as different, so a vanished interface reads as changed.
std::optional<HostInterfaceIdentity> CurrentIdentity(const std::string& path)
{
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0 || !S_ISSOCK(status.st_mode))
        return std::nullopt;
    // A socket made anew at the same path can be given the old inode number, so the change time,
    // in nanoseconds, is part of the identity: 2 s and 5 ns make 2000000005.
    return HostInterfaceIdentity{uint64_t(status.st_dev), uint64_t(status.st_ino),
                                 int64_t(status.st_ctim.tv_sec) * 1'000'000'000 + status.st_ctim.tv_nsec};
}

std::vector<HostMidiPort> HostMidiPortList::List()
{
    std::vector<HostMidiPort> ports;
    // Held through the probing too, so a second caller waits and then finds the answers in mKnown.
    std::lock_guard guard(mLock);
    std::map<std::string, Known> known;
    for (const std::string& path : ListDeviceInterfaces(kAudioCategory)) {
        // Taken before the probe. Should the interface be replaced during it, the older identity
        // is what gets stored, and the next listing sees the difference and probes again.
        const std::optional<HostInterfaceIdentity> identity = CurrentIdentity(path);
        if (!identity)
            continue;
        auto cached = mKnown.find(path);
        if (cached == mKnown.end() || !(cached->second.identity == *identity)) {
            std::optional<HostMidiPort> probed = Probe(path);
            if (!probed)
                continue;
            Known entry;
            entry.identity = *identity;
            entry.midi = probed->capturePin || probed->renderPin;
            if (entry.midi) {
                const std::optional<std::u16string> name = FriendlyName(EntryOf(path));
                // A MIDI filter without a readable name is left out and not remembered, so the
                // next listing tries it again.
                if (!name)
                    continue;
                probed->name = *name;
            }
            entry.port = std::move(*probed);
            entry.port.identity = *identity;
            cached = mKnown.insert_or_assign(path, std::move(entry)).first;
        }
        // Carries the entry into the new map; what is not carried over is dropped when that map
        // replaces mKnown.
        known.insert(*cached);
        if (cached->second.midi)
            ports.push_back(cached->second.port);
    }
    // Interfaces no longer published are forgotten.
    mKnown = std::move(known);
    std::sort(ports.begin(), ports.end(), [](const HostMidiPort& a, const HostMidiPort& b) {
        const std::string entryA = EntryOf(a.path), entryB = EntryOf(b.path);
        const std::string instanceA = InstanceOf(entryA), instanceB = InstanceOf(entryB);
        // Digits count by value in the instance part; references under one instance compare as
        // plain strings.
        if (instanceA != instanceB)
            return NaturalLess(instanceA, instanceB);
        return ReferenceOf(entryA) < ReferenceOf(entryB);
    });
    return ports;
}

// The GUIDs sit at the offsets TakesPlainMidi checks, with the specifier after them at 48. The
// words between the size and the first GUID stay zero.
std::vector<uint8_t> PlainMidiFormat()
{
    std::vector<uint8_t> format(kDataFormatSize, 0);
    WriteU32(format.data(), uint32_t(kDataFormatSize));
    WriteGuid(format.data() + 16, kFormatMusic);
    WriteGuid(format.data() + 32, kSubtypeMidi);
    WriteGuid(format.data() + 48, kSpecifierNone);
    return format;
}

std::vector<uint8_t> PlainMidiConnect(uint32_t pinId)
{
    std::vector<uint8_t> connect(kPinConnectSize, 0);
    WriteIdentifier(connect.data(), kMediumSetStandard, 0, 0);      // any instance
    WriteIdentifier(connect.data() + 24, kInterfaceSetStandard, 0, 0); // streaming
    WriteU32(connect.data() + kPinConnectPinIdOffset, pinId);
    const std::vector<uint8_t> format = PlainMidiFormat();
    // The format follows the connect record directly, making one request of 64 + 64 = 128 bytes.
    connect.insert(connect.end(), format.begin(), format.end());
    return connect;
}

// Carries no state itself: the caller passes the state word in the separate data buffer, filled
// for a set and receiving the answer for a get.
std::vector<uint8_t> PinStateRequest(bool set)
{
    std::vector<uint8_t> request(kIdentifierSize);
    WriteIdentifier(request.data(), kConnectionSet, kConnectionState, set ? kSet : kGet);
    return request;
}

} // namespace Platform::Posix
