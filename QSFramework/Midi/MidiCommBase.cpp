#include "QSFramework/Midi/MidiCommBase.h"

namespace QS {

LMidiCommBase::LMidiCommBase() = default;

LMidiCommBase::~LMidiCommBase() = default;

Result LMidiCommBase::QueryDouble(double& value)
{
    value = 0.0;
    return QS_E_NOTIMPL;
}

Result LMidiCommBase::SetCaptureNotificationCenter(RCPtr<LNotificationCenter>&, const RCPtr<LNotificationCenter>&)
{
    return QS_E_NOTIMPL;
}

Result LMidiCommBase::GetCaptureNotificationCenter(RCPtr<LNotificationCenter>&) { return QS_E_NOTIMPL; }

Result LMidiCommBase::SetStatusNotificationCenter(RCPtr<LNotificationCenter>&, const RCPtr<LNotificationCenter>&)
{
    return QS_E_NOTIMPL;
}

Result LMidiCommBase::GetStatusNotificationCenter(RCPtr<LNotificationCenter>&) { return QS_E_NOTIMPL; }

Result LMidiCommBase::GetFilter(MidiFilterRCPtr&, const LNotificationReceiver*) { return QS_E_NOTIMPL; }

Result LMidiCommBase::SetFilter(const LNotificationReceiver*, const LIMidiFilter*) { return QS_E_NOTIMPL; }

void LMidiCommBase::OnDataCaptured(const MidiCaptureDataRCPtr&) {}

int32_t LMidiCommBase::DoWork(RefCountedObjectRCPtr*) { return 0; }

void LMidiCommBase::DistributeCapturedData(const MidiCaptureDataRCPtr&) {}

void LMidiCommBase::PostToStatusCenter(const WChar*, const RefCountedObjectRCPtr&) {}

int32_t LMidiCommBase::FindFilterIndex(const LNotificationReceiver*) const { return -1; }

void LMidiCommBase::RunDelivery() {}

} // namespace QS
