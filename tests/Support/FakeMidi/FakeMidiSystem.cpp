#include "tests/Support/FakeMidi/FakeMidiSystem.h"

namespace TestSupport {

struct FakeMidiSystem::State {};

FakeMidiSystem::FakeMidiSystem() : mState(std::make_shared<State>()) {}
FakeMidiSystem::~FakeMidiSystem() = default;
size_t FakeMidiSystem::AddInput(const std::u16string&) { return 0; }
size_t FakeMidiSystem::AddOutput(const std::u16string&) { return 0; }
void FakeMidiSystem::RemoveInput(size_t) {}
void FakeMidiSystem::RemoveOutput(size_t) {}
void FakeMidiSystem::RestoreInput(size_t) {}
void FakeMidiSystem::RestoreOutput(size_t) {}
void FakeMidiSystem::FailOpenInput(size_t, uint32_t) {}
void FakeMidiSystem::FailOpenOutput(size_t, uint32_t) {}
void FakeMidiSystem::FailInputName(size_t, bool) {}
void FakeMidiSystem::FailOutputName(size_t, bool) {}
void FakeMidiSystem::FailInputPresence(size_t, bool) {}
void FakeMidiSystem::FailOutputPresence(size_t, bool) {}
void FakeMidiSystem::HoldLongMessages(size_t, bool) {}
void FakeMidiSystem::FailSends(size_t, uint32_t) {}
void FakeMidiSystem::PlayShort(size_t, uint32_t, uint32_t) {}
void FakeMidiSystem::PlaySysEx(size_t, const std::vector<uint8_t>&, bool) {}
void FakeMidiSystem::PlayBufferError(size_t, const std::vector<uint8_t>&) {}
bool FakeMidiSystem::WaitIdle(int) { return true; }
std::vector<FakeMidiSystem::Sent> FakeMidiSystem::SentTo(size_t) const { return {}; }
size_t FakeMidiSystem::HeldLongMessages(size_t) const { return 0; }
void FakeMidiSystem::FinishHeldLongMessages(size_t) {}
size_t FakeMidiSystem::QueuedBuffers(size_t) const { return 0; }
uint64_t FakeMidiSystem::LostSysExBytes(size_t) const { return 0; }
size_t FakeMidiSystem::OpenInputs(size_t) const { return 0; }
size_t FakeMidiSystem::OpenOutputs(size_t) const { return 0; }
uint64_t FakeMidiSystem::Callbacks() const { return 0; }
uint32_t FakeMidiSystem::InputCount() { return 0; }
uint32_t FakeMidiSystem::GetInputName(uint32_t, std::u16string&) { return Platform::kMidiBadDeviceId; }
uint32_t FakeMidiSystem::OpenInput(uint32_t, Platform::MidiInputCallback, void*, std::unique_ptr<Platform::MidiInput>&)
{
    return Platform::kMidiBadDeviceId;
}
uint32_t FakeMidiSystem::OutputCount() { return 0; }
uint32_t FakeMidiSystem::GetOutputName(uint32_t, std::u16string&) { return Platform::kMidiBadDeviceId; }
uint32_t FakeMidiSystem::OpenOutput(uint32_t, Platform::MidiOutputCallback, void*, std::unique_ptr<Platform::MidiOutput>&)
{
    return Platform::kMidiBadDeviceId;
}

} // namespace TestSupport
