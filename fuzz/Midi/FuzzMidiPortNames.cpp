// The MIDI port naming over arbitrary device names: the offered names, the name a
// request matches and the device a port name opens. Every offered name must open a
// device when every device can be read; a numbered duplicate must split back into its
// device's name and its number; a matched name must contain the request; an opened
// device must be a readable one whose name ends with the base name or the whole port
// name. The names are built to their exact length, so a read past one shows.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "QSFramework/Midi/MidiPortNames.h"
#include "QSFramework/Utilities/Storage/StringUnits.h"
#include "fuzz/FuzzBytes.h"

namespace {

using FuzzSupport::Check;
using QS::WString;

// The characters the naming rule looks at, and a few whose lower case is not plain.
constexpr char16_t kUnits[] = {u'X', u'x', u'A', u'b', u' ', u' ', u'(', u')', u'0', u'1', u'2', u'9',
                               u'-', u'\u0130', u'\u00C4', static_cast<char16_t>(0xD800), u'\u212A'};

WString ReadName(FuzzSupport::Bytes& in)
{
    const size_t length = in.Byte() % 12;
    std::u16string units;
    for (size_t i = 0; i < length; ++i) {
        const uint8_t choice = in.Byte();
        // Mostly the interesting units; now and then any non-null unit.
        units.push_back(choice < 0xF0 ? in.Pick(kUnits) : static_cast<char16_t>(0x20 + in.Byte()));
    }
    return WString(units.c_str());
}

bool EndsWithLower(const WString& name, const WString& tail)
{
    return name.ToLower().EndsWith(tail.ToLower());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzSupport::Bytes in(data, size);
    const size_t count = in.Byte() % 8;
    QS::MidiPortNames names;
    std::vector<std::optional<WString>> devices;
    bool allReadable = true;
    for (size_t i = 0; i < count; ++i) {
        const WString name = ReadName(in);
        names.Add(name);
        const bool unreadable = (in.Byte() & 0xE0) == 0xE0;
        allReadable = allReadable && !unreadable;
        devices.push_back(unreadable ? std::nullopt : std::optional<WString>(name));
    }

    // Stage 1: one offered name per device; a duplicate's number splits off again.
    const QS::MidiPortNames offered = QS::MakeUniquePortNames(names);
    Check(offered.GetCount() == names.GetCount());
    for (uint32_t i = 0; i < offered.GetCount(); ++i) {
        int32_t copies = 0;
        for (uint32_t j = 0; j < names.GetCount(); ++j)
            copies += names[j] == names[i] ? 1 : 0;
        if (copies < 2)
            continue;
        // Some device of that name is offered as this name with a number from 1.
        bool found = false;
        for (uint32_t k = 0; k < offered.GetCount() && !found; ++k) {
            WString base;
            int32_t index = -1;
            QS::SplitPortName(offered[k], base, index);
            const std::string number = std::to_string(index + 1);
            found = base == names[i] && index >= 0 && index < copies
                    && QS::ToU16String(offered[k]) == QS::ToU16String(names[i]) + u" (" + std::u16string(number.begin(), number.end()) + u")";
        }
        Check(found);
    }

    // Stage 2: a request, either an offered name or a name of its own.
    const WString requested = (in.Byte() & 1) != 0 && offered.GetCount() != 0
                                  ? offered[in.Byte() % offered.GetCount()]
                                  : ReadName(in);
    int32_t index = -2;
    const int32_t matches = QS::MatchPortName(offered, requested, index);
    Check(matches >= 0 && matches <= static_cast<int32_t>(offered.GetCount()));
    Check((matches == 0) == (index == -1));
    Check(index >= -1 && index < static_cast<int32_t>(offered.GetCount()));
    if (index >= 0)
        Check(offered[static_cast<uint32_t>(index)].ToLower().Find(requested.ToLower()) >= 0);

    // Stage 3: the device a port name opens.
    const auto checkOpened = [&](const WString& portName) {
        const int32_t device = QS::SelectPortDevice(portName, devices);
        Check(device >= -1 && device < static_cast<int32_t>(devices.size()));
        if (device < 0)
            return device;
        Check(devices[static_cast<size_t>(device)].has_value());
        WString base;
        int32_t number = -1;
        QS::SplitPortName(portName, base, number);
        const WString& name = *devices[static_cast<size_t>(device)];
        Check(EndsWithLower(name, base) || EndsWithLower(name, portName));
        return device;
    };
    checkOpened(requested);
    for (uint32_t i = 0; i < offered.GetCount(); ++i) {
        const int32_t device = checkOpened(offered[i]);
        Check(!allReadable || device >= 0);
    }
    return 0;
}
