#include "QSFramework/Midi/MidiPortNames.h"

namespace QS {

Result EnumerateMidiInPortNames(MidiPortNames&) { return QS_E_NOTIMPL; }

Result EnumerateMidiOutPortNames(MidiPortNames&) { return QS_E_NOTIMPL; }

MidiPortNames MakeUniquePortNames(const MidiPortNames& names) { return names; }

int32_t MatchPortName(const MidiPortNames&, const WString&, int32_t& index)
{
    index = -1;
    return 0;
}

void SplitPortName(const WString& portName, WString& baseName, int32_t& index)
{
    baseName = portName;
    index = 0;
}

int32_t SelectPortDevice(const WString&, const std::vector<std::optional<WString>>&) { return -1; }

} // namespace QS
