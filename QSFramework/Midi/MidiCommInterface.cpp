/*
 * Clones filters through their own CreateCopy and lists port names, keeping a companion array at
 * the names' length.
 */
#include "QSFramework/Midi/MidiCommInterface.h"

#include "QSFramework/Midi/MidiPortNames.h"

namespace QS {

RCPtr<LIMidiFilter> LIMidiFilter::Clone() const
{
    ConstRCPtr<LRefCountedObject> copyRCPtr = CreateCopy();
    // A virtual base can be cast down only dynamically; a null copy, or one that is no filter,
    // gives null.
    return RCPtr<LIMidiFilter>(dynamic_cast<LIMidiFilter*>(const_cast<LRefCountedObject*>(copyRCPtr.Get())));
}

Result LMidiCommInterface::GetInputPortNames(MidiPortNames& names, Array<int32_t>& companion)
{
    const Result result = EnumerateMidiInPortNames(names);
    // Emptied first, so no caller's old values survive the resize.
    companion.RemoveAll();
    companion.SetCount(names.GetCount());
    return result;
}

Result LMidiCommInterface::GetOutputPortNames(MidiPortNames& names, Array<int32_t>& companion)
{
    const Result result = EnumerateMidiOutPortNames(names);
    companion.RemoveAll();
    // Done even when the enumeration failed, so the companion still matches a partial list.
    companion.SetCount(names.GetCount());
    return result;
}

} // namespace QS
