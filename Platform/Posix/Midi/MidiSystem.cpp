// The machine's MIDI devices: the driver host's, then the ALSA sequencer's, one index
// range after the other.
#include <atomic>
#include <mutex>
#include <vector>

#include "Platform/Midi.h"
#include "Platform/Posix/Midi/AlsaMidi.h"
#include "Platform/Posix/Midi/HostMidi.h"

namespace Platform {

namespace {

// Joins the backends into one device list. A call on a device walks mBackends to find the one its
// index falls in and passes the call on with the index made local to it; inputs and outputs are
// numbered apart.
class MachineMidiSystem final : public MidiSystem {
public:
    MachineMidiSystem()
    {
        // The order here fixes the numbering: swapping the two lines would change which device an
        // index means.
        mBackends.push_back(Posix::MakeHostMidiSystem());
        mBackends.push_back(Posix::MakeAlsaMidiSystem());
    }

    uint32_t InputCount() override
    {
        uint32_t count = 0;
        for (const auto& backend : mBackends)
            count += backend->InputCount();
        return count;
    }
    uint32_t GetInputName(uint32_t index, std::u16string& name) override
    {
        // FindInput changes this method's own copy of the index, so the next line passes on the
        // backend's index.
        MidiSystem* backend = FindInput(index);
        return backend != nullptr ? backend->GetInputName(index, name) : kMidiBadDeviceId;
    }
    uint32_t OpenInput(uint32_t index, MidiInputCallback callback, void* instance,
                       std::unique_ptr<MidiInput>& input) override
    {
        MidiSystem* backend = FindInput(index);
        return backend != nullptr ? backend->OpenInput(index, callback, instance, input) : kMidiBadDeviceId;
    }

    uint32_t OutputCount() override
    {
        uint32_t count = 0;
        for (const auto& backend : mBackends)
            count += backend->OutputCount();
        return count;
    }
    uint32_t GetOutputName(uint32_t index, std::u16string& name) override
    {
        MidiSystem* backend = FindOutput(index);
        return backend != nullptr ? backend->GetOutputName(index, name) : kMidiBadDeviceId;
    }
    uint32_t OpenOutput(uint32_t index, MidiOutputCallback callback, void* instance,
                        std::unique_ptr<MidiOutput>& output) override
    {
        MidiSystem* backend = FindOutput(index);
        return backend != nullptr ? backend->OpenOutput(index, callback, instance, output) : kMidiBadDeviceId;
    }

private:
    // The backend whose range holds `index`, which becomes the index within it.
    MidiSystem* FindInput(uint32_t& index)
    {
        // With backends of 2 and 3 inputs, index 3 fails the first test, becomes 1 and lands in
        // the second backend; index 5 becomes 3, then 0, and finds none. The counts are asked anew
        // on each call, so an index is good only while they stay the same.
        for (const auto& backend : mBackends) {
            const uint32_t count = backend->InputCount();
            if (index < count)
                return backend.get();
            index -= count;
        }
        return nullptr;
    }
    MidiSystem* FindOutput(uint32_t& index)
    {
        for (const auto& backend : mBackends) {
            const uint32_t count = backend->OutputCount();
            if (index < count)
                return backend.get();
            index -= count;
        }
        return nullptr;
    }

    std::vector<std::unique_ptr<MidiSystem>> mBackends;
};

std::mutex gInstalledLock;
// Null while no system is installed, and then the machine's own is used. Guarded by
// gInstalledLock.
std::shared_ptr<MidiSystem> gInstalled;

std::shared_ptr<MidiSystem> MachineSystem()
{
    // Built on the first call, and once only even when several threads arrive together.
    static const std::shared_ptr<MidiSystem> machine = std::make_shared<MachineMidiSystem>();
    return machine;
}

} // namespace

std::shared_ptr<MidiSystem> CurrentMidiSystem()
{
    {
        // The lock is gone before the machine's system may have to be built. The shared_ptr handed
        // out keeps its system alive even if another is installed meanwhile.
        std::lock_guard<std::mutex> guard(gInstalledLock);
        if (gInstalled)
            return gInstalled;
    }
    return MachineSystem();
}

std::shared_ptr<MidiSystem> InstallMidiSystem(std::shared_ptr<MidiSystem> system)
{
    std::lock_guard<std::mutex> guard(gInstalledLock);
    // Handing the old system back lets the caller restore it later, and keeps it from being
    // destroyed under the lock.
    std::shared_ptr<MidiSystem> previous = std::move(gInstalled);
    gInstalled = std::move(system);
    return previous;
}

} // namespace Platform
