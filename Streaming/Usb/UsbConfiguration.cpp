// Configuration of the device: descriptors, configuration and interface selection,
// the pipe table and the buffers parked across alternate-setting changes.
#include <algorithm>
#include <cstring>
#include <new>

#include "Platform/Kernel/Irql.h"
#include "Streaming/Usb/UsbTransport.h"

namespace Streaming {

using namespace Kernel::Usb;
using Kernel::NtStatus;

namespace {
// Reads a USB device's descriptors, puts the device into one configuration and keeps a table of
// the open pipes with their transfer buffers. Configure drives the sequence: bus query,
// descriptors, configuration, product settings, then alternate settings, each step using state
// left by the ones before. Changing an alternate setting retires the interface's pipes and builds
// new ones, parking audio buffers in mSaved so that the same setting can take them back. The pipe
// table is worked on under mPipeListLock, and the methods that take the lock must not be called
// with it held. Release undoes the setup.
constexpr uint32_t kDescriptorRetries = 10;
constexpr uint16_t kEnglish = 0x0409;
} // namespace

// Frees memory only and sends nothing to the device; deconfiguring is the job of Release.
UsbTransport::~UsbTransport()
{
    FreeDescriptors();
    ReleasePipes();
}

// Must run before Configure, because StackSize and QueryBusInterface go through mOwner. The values
// set here are those of a device that is not high speed; QueryBusInterface changes them once the
// bus reports otherwise.
void UsbTransport::Initialize(DeviceOwner* owner)
{
    mOwner = owner;
    mRate = 1;
    mMeasuredRate = 1;
    mCallbackDelay.store(0);
    mHighSpeed = false;
    mBufferMultiplier = 2;
    mMaxPacketsPerTransfer = 2;
    // Stays true for a high-speed device, since SetProductSettings returns there before it works
    // out a value.
    mEndpointRateControl = true;
}

uint8_t UsbTransport::StackSize() const { return uint8_t(mOwner->LowerDevice()->StackSize() + 1); }

DescriptorContext UsbTransport::ParserContext() const
{
    DescriptorContext context{};
    // Offset 2 of the device descriptor holds the USB release in BCD: 0x0110 counts as full speed,
    // 0x0200 does not. With no device descriptor loaded the flag is false.
    context.fullSpeed = mDeviceDescriptor != nullptr && ReadLe16(mDeviceDescriptor + 2) < 0x0200;
    context.midiOverridesValid = mMidiOverridesValid;
    std::copy(std::begin(mMidiOverrides), std::end(mMidiOverrides), context.midiOverrides);
    return context;
}

// Returns null when the index is outside the table or its slot is empty, as after FreeDescriptors,
// so callers have to check. The pointer belongs to mConfigurations.
const uint8_t* UsbTransport::CurrentConfiguration() const
{
    return mSelectedConfiguration < kMaxConfigurations ? mConfigurations[mSelectedConfiguration] : nullptr;
}

// Hands the free parser the current configuration and a fresh context, so MIDI overrides count
// only for formats parsed after they were set.
NtStatus UsbTransport::ParseEndpointFormat(const uint8_t* interfaceDescriptor, uint32_t ordinal, EndpointFormat& format)
{
    return Streaming::ParseEndpointFormat(CurrentConfiguration(), interfaceDescriptor, ordinal, ParserContext(), format);
}

NtStatus UsbTransport::Configure(const UsbProductSettings& settings)
{
    KERNEL_ASSERT_IRQL_IS(Kernel::PassiveLevel);
    // Goes first because mHighSpeed decides the packets per frame, the rate control flag and
    // whether clock entities are parsed. Its result is not checked: without the bus interface,
    // setup goes on with the speed already stored.
    QueryBusInterface();
    NtStatus status = ReadDescriptors();
    if (!Kernel::IsSuccess(status))
        return status;

    uint32_t available = mDeviceDescriptor[17];
    // The setting counts from 1 and the index from 0. Any number out of range picks the last
    // configuration: with 3 available, a setting of 2 gives index 1, while 0 or 7 gives index 2.
    if (settings.configurationNumber >= 1 && settings.configurationNumber <= available)
        mSelectedConfiguration = settings.configurationNumber - 1;
    else
        mSelectedConfiguration = available > 0 ? available - 1 : 0;
    // The device may report more configurations than were read. If it claims 3 but only 2 were
    // stored, index 2 drops to 1.
    mSelectedConfiguration = std::min(mSelectedConfiguration, mConfigurationCount - 1);

    status = SelectConfiguration();
    if (!Kernel::IsSuccess(status))
        return status;
    mExplicitFeedback = settings.explicitFeedback != 0;
    mIgnoreFeedbackErrors = settings.ignoreFeedbackErrors != 0;
    // Has to follow the choice of configuration, whose descriptors it searches, and come before
    // SelectAlternates, which reads the stored mSettings.
    SetProductSettings(settings);
    // Each interface in use is first put on setting 0 and then on its product setting, so the
    // audio pipes are built from a known state.
    SelectAlternates(false);
    SelectAlternates(true);

    // Cleared first so that a clock found by an earlier Configure does not survive when this one
    // parses none.
    mClock = {};
    if (mHighSpeed && CurrentConfiguration() != nullptr)
        mClock = ParseClockEntities(CurrentConfiguration());
    return status;
}

// Asks the lower driver for the USB bus interface with a PnP request and waits for the answer, so
// it needs an IRQL at which waiting is allowed.
NtStatus UsbTransport::QueryBusInterface()
{
    Kernel::Irp* irp = Kernel::AllocateIrp(StackSize());
    if (irp == nullptr)
        return Kernel::StatusInsufficientResources;
    Kernel::Event done;
    Kernel::InterfaceQuery query{&BusInterfaceUsbdiGuid, sizeof(BusInterfaceV1), BusInterfaceVersion1, &mBus};
    // PnP requests must start out as not supported: a driver that does not know the query passes
    // it on untouched, and this value then comes back as the result.
    irp->ioStatus.status = Kernel::StatusNotSupported;
    irp->next.majorFunction = Kernel::MajorFunction::Pnp;
    irp->next.minorFunction = Kernel::PnpQueryInterface;
    irp->next.argument1 = &query;
    Kernel::SetCompletionRoutine(irp, &SignalEventOnCompletion, &done, true, true, true);
    // The event and the query live on this stack and the status is read from the IRP, so a pending
    // request must finish before the function goes on.
    if (CallLowerDriver(mOwner->LowerDevice(), irp, true) == Kernel::StatusPending)
        done.Wait();
    NtStatus status = irp->ioStatus.status;
    Kernel::FreeIrp(irp);
    // Success alone is not enough, since the speed callback may be absent. In either failure mBus
    // is cleared so that no half-filled interface is kept, and the speed fields stay as they were.
    if (Kernel::IsSuccess(status) && mBus.isDeviceHighSpeed != nullptr) {
        mHighSpeed = mBus.isDeviceHighSpeed(mBus.busContext);
        mMaxPacketsPerTransfer = mHighSpeed ? 16 : 2;
        mBufferMultiplier = 2;
    } else {
        mBus = {};
    }
    return status;
}

// Fetches one descriptor into a new buffer, which the caller owns and frees with kDescriptorTag.
// On failure *buffer is null.
NtStatus UsbTransport::GetDescriptor(uint32_t recipient, uint8_t type, uint8_t index, uint16_t languageId,
                                     uint32_t retries, uint32_t length, uint8_t** buffer)
{
    *buffer = nullptr;
    static constexpr uint16_t kFunctions[] = {UrbGetDescriptorFromDeviceFunction, UrbGetDescriptorFromInterfaceFunction,
                                              UrbGetDescriptorFromEndpointFunction};
    // The recipient indexes kFunctions: 0 is the device, 1 an interface, 2 an endpoint.
    if (recipient > 2 || length == 0)
        return Kernel::StatusInvalidParameter;
    auto* data = static_cast<uint8_t*>(Kernel::AllocateZeroed(length, kDescriptorTag));
    auto* urb = static_cast<UrbControlDescriptorRequest*>(Kernel::AllocateZeroed(sizeof(UrbControlDescriptorRequest), kUrbTag));
    // One of the two allocations may have worked, so both are given back.
    if (data == nullptr || urb == nullptr) {
        Kernel::FreePool(data, kDescriptorTag);
        Kernel::FreePool(urb, kUrbTag);
        return Kernel::StatusInsufficientResources;
    }
    NtStatus status = Kernel::StatusUnsuccessful;
    // The first try is not counted as a retry: 10 retries allow up to 11 requests. The status of
    // the last try is the one returned.
    for (uint32_t attempt = 0; attempt <= retries; ++attempt) {
        // Buffer and request are rebuilt on each try, because the previous one may have left
        // partial data and a changed transferBufferLength.
        std::memset(data, 0, length);
        *urb = {};
        urb->hdr = {uint16_t(sizeof(UrbControlDescriptorRequest)), kFunctions[recipient], 0};
        urb->transferBufferLength = length;
        urb->transferBuffer = data;
        urb->index = index;
        urb->descriptorType = type;
        urb->languageId = languageId;
        status = SubmitUrbSync(&urb->hdr);
        if (!Kernel::IsSuccess(status))
            continue;
        // Strings may come back at any length; everything else must be whole.
        if (type == StringDescriptorType || (urb->transferBufferLength == length && length >= 2 && data[1] == type))
            break;
        // Recorded as a failure so that, if this was the last try, the short or mistyped
        // descriptor is freed and not handed out.
        status = Kernel::StatusDeviceDataError;
    }
    Kernel::FreePool(urb, kUrbTag);
    if (!Kernel::IsSuccess(status)) {
        Kernel::FreePool(data, kDescriptorTag);
        return status;
    }
    *buffer = data;
    return status;
}

// Reads a string in two steps: 4 bytes to learn its length from byte 0, then the whole descriptor.
// The result is null-terminated and owned by the caller; it is null only when the final allocation
// fails.
NtStatus UsbTransport::ReadString(uint8_t index, char16_t** text)
{
    *text = nullptr;
    uint32_t chars = 0;
    uint8_t* full = nullptr;
    uint8_t* head = nullptr;
    if (index != 0 && Kernel::IsSuccess(GetDescriptor(0, StringDescriptorType, index, kEnglish, kDescriptorRetries, 4, &head))) {
        uint8_t length = head[0];
        Kernel::FreePool(head, kDescriptorTag);
        // The smaller of the two reported lengths is used, so the copy stays inside the buffer. A
        // length of 12 gives (12 - 2) / 2 = 5 characters; an odd trailing byte is dropped, and a
        // length below 2 counts as 2, giving none.
        if (length >= 2 && Kernel::IsSuccess(GetDescriptor(0, StringDescriptorType, index, kEnglish, kDescriptorRetries,
                                                           length, &full)))
            chars = uint32_t(std::max(std::min<uint8_t>(full[0], length), uint8_t(2)) - 2) / 2;
    }
    // A string that cannot be read becomes an empty one.
    auto* out = static_cast<char16_t*>(Kernel::AllocateZeroed(std::max<size_t>(4, (chars + 1) * sizeof(char16_t)), kDescriptorTag));
    if (out != nullptr)
        for (uint32_t i = 0; i < chars; ++i)
            out[i] = char16_t(ReadLe16(full + 2 + 2 * i));
    Kernel::FreePool(full, kDescriptorTag);
    *text = out;
    return out != nullptr ? Kernel::StatusSuccess : Kernel::StatusInsufficientResources;
}

NtStatus UsbTransport::ReadDescriptors()
{
    if (mDeviceDescriptor != nullptr)
        return Kernel::StatusSuccess;
    NtStatus status = GetDescriptor(0, DeviceDescriptorType, 0, 0, kDescriptorRetries, DeviceDescriptorLength, &mDeviceDescriptor);
    if (!Kernel::IsSuccess(status))
        return status;
    // Offsets 14 and 15 hold the string indexes of manufacturer and product. The results are
    // ignored because a device without readable strings can still be used.
    ReadString(mDeviceDescriptor[14], &mManufacturer);
    ReadString(mDeviceDescriptor[15], &mProduct);

    uint32_t wanted = std::min<uint32_t>(mDeviceDescriptor[17], kMaxConfigurations);
    for (uint32_t i = 0; i < wanted; ++i) {
        uint8_t* head = nullptr;
        // Only the fixed header is read here, to get the total length at offset 2; the second
        // request then asks for the complete set.
        status = GetDescriptor(0, ConfigurationDescriptorType, uint8_t(i), 0, kDescriptorRetries,
                               ConfigurationDescriptorLength, &head);
        if (!Kernel::IsSuccess(status))
            break;
        uint32_t total = ReadLe16(head + 2);
        Kernel::FreePool(head, kDescriptorTag);
        if (total < ConfigurationDescriptorLength)
            return Kernel::StatusDeviceDataError;
        uint8_t* set = nullptr;
        status = GetDescriptor(0, ConfigurationDescriptorType, uint8_t(i), 0, kDescriptorRetries, total, &set);
        // A failed read ends the loop but keeps the configurations already stored, so the table
        // has no gaps.
        if (!Kernel::IsSuccess(status))
            break;
        // The length is taken again from the full set, as the two reads may differ. It must not
        // exceed total, the size of the allocation, or a walk would leave the buffer.
        uint32_t own = ReadLe16(set + 2);
        if (own > total) {
            Kernel::FreePool(set, kDescriptorTag);
            break;
        }
        // Every walk of the set trusts the descriptors' lengths: a set in which one
        // is shorter than 2 bytes or runs past the end is refused outright.
        if (!IsUsableConfiguration(set, own)) {
            Kernel::FreePool(set, kDescriptorTag);
            return Kernel::StatusDeviceDataError;
        }
        mConfigurations[mConfigurationCount++] = set;
    }
    // One stored configuration is enough for success. With none, the last error is returned, or a
    // data error if the requests themselves succeeded.
    return mConfigurationCount > 0 ? Kernel::StatusSuccess
                                   : (Kernel::IsSuccess(status) ? Kernel::StatusDeviceDataError : status);
}

// Builds a pipe without buffers and outside the table; the caller stores it in mPipes or gives it
// to FreePipeContext. Returns null when memory runs out.
UsbPipe* UsbTransport::NewPipe(const PipeInformation& info, uint32_t interfaceNumber, uint8_t alternate,
                               const EndpointFormat& format)
{
    void* memory = Kernel::AllocateZeroed(sizeof(UsbPipe), kPipeTag);
    if (memory == nullptr)
        return nullptr;
    auto* pipe = new (memory) UsbPipe{};
    pipe->info = info;
    pipe->interfaceNumber = interfaceNumber;
    pipe->alternateSetting = alternate;
    pipe->format = format;
    pipe->transport = this;
    return pipe;
}

void UsbTransport::FreePipeContext(UsbPipe* pipe)
{
    // The object was built by placement new in pool memory, so its destructor has to be called by
    // hand before the pool is freed.
    pipe->~UsbPipe();
    Kernel::FreePool(pipe, kPipeTag);
}

// Selects the current configuration with every interface on setting 0, then replaces the pipe
// table with what the USB stack granted. These pipes get no transfer buffers; SelectInterface
// provides those.
NtStatus UsbTransport::SelectConfiguration()
{
    const uint8_t* config = CurrentConfiguration();
    if (config == nullptr)
        return Kernel::StatusUnsuccessful;
    uint32_t interfaces = config[4];
    // The extra zeroed entry stays null behind the interfaces found and marks the end of the list.
    auto* list = static_cast<InterfaceListEntry*>(Kernel::AllocateZeroed((interfaces + 1) * sizeof(InterfaceListEntry), kInterfaceListTag));
    if (list == nullptr)
        return Kernel::StatusInsufficientResources;
    uint32_t found = 0;
    // Interface numbers need not be consecutive, so the possible numbers are tried until as many
    // are found as offset 4 of the configuration promises. With interfaces 0 and 3, the loop stops
    // after trying 3.
    for (int number = 0; number <= 256 && found < interfaces; ++number) {
        const uint8_t* d = ParseConfigurationDescriptor(config, config, number, 0, -1, -1, -1);
        if (d != nullptr)
            list[found++].interfaceDescriptor = d;
    }
    if (found < interfaces) {
        Kernel::FreePool(list, kInterfaceListTag);
        return Kernel::StatusInsufficientResources;
    }
    UrbSelectConfiguration* urb = CreateConfigurationRequest(config, list);
    Kernel::FreePool(list, kInterfaceListTag);
    if (urb == nullptr)
        return Kernel::StatusInsufficientResources;
    NtStatus status = SubmitUrbSync(&urb->hdr);
    if (Kernel::IsSuccess(status)) {
        mConfigurationHandle = urb->configurationHandle;
        // ReleasePipes takes mPipeListLock itself, so it must run before the guard below; the lock
        // cannot be taken twice.
        ReleasePipes();
        Kernel::InStackQueuedLock guard(mPipeListLock);
        auto* info = urb->FirstInterface();
        for (uint32_t i = 0; i < urb->interfaceCount; ++i) {
            const uint8_t* d = ParseConfigurationDescriptor(config, config, info->interfaceNumber, 0, -1, -1, -1);
            // The smaller count wins, so neither the descriptor's endpoints nor the pipes in the
            // reply are read past their end.
            uint32_t endpoints = d == nullptr ? 0 : std::min<uint32_t>(d[4], info->numberOfPipes);
            for (uint32_t j = 0; j < endpoints && mPipeCount < kMaxPipes; ++j) {
                EndpointFormat format;
                ParseEndpointFormat(d, j, format);
                UsbPipe* pipe = NewPipe(info->Pipes()[j], info->interfaceNumber, 0, format);
                if (pipe == nullptr) {
                    status = Kernel::StatusInsufficientResources;
                    break;
                }
                mPipes[mPipeCount++] = pipe;
            }
            // Entries vary in size with their number of pipes, so the next one is found through
            // the length of this one.
            info = reinterpret_cast<InterfaceInformation*>(reinterpret_cast<uint8_t*>(info) + info->length);
        }
    }
    FreeConfigurationRequest(urb);
    return status;
}

// At high speed an interval of n means one packet every 2^(n-1) microframes, with 8 microframes in
// a frame: intervals 1, 2 and 3 give 8, 4 and 2 packets. Other cases count as 1.
// ReclaimPipeBuffers sizes buffers by this, so it has to run first.
void UsbTransport::SetPacketsPerFrame(UsbPipe* pipe)
{
    if (!pipe->format.audioData)
        return;
    uint32_t packets = 1;
    if (mHighSpeed && pipe->info.interval >= 1 && pipe->info.interval <= 3)
        packets = 8u >> (pipe->info.interval - 1);
    pipe->format.packetsPerFrame = packets;
}

// Frees one parked entry and closes the gap, so every later index drops by one; loops over mSaved
// must allow for that.
void UsbTransport::FreeSavedBuffers(uint32_t index)
{
    for (uint8_t*& buffer : mSaved[index].buffers) {
        Kernel::FreePool(buffer, kDataTag);
        buffer = nullptr;
    }
    std::copy(mSaved + index + 1, mSaved + mSavedCount, mSaved + index);
    // After the shift the old last entry repeats the pointers of the one before it. Clearing it
    // leaves each buffer with one owner.
    mSaved[--mSavedCount] = {};
}

// Gives the pipe its transfer buffers, either those parked for the same interface, setting and
// endpoint address or new ones. SelectInterface calls it with mPipeListLock held.
NtStatus UsbTransport::ReclaimPipeBuffers(UsbPipe* pipe)
{
    for (uint32_t i = 0; i < mSavedCount;) {
        SavedPipeBuffers& saved = mSaved[i];
        if (saved.interfaceNumber != pipe->interfaceNumber) {
            ++i;
            continue;
        }
        if (saved.alternateSetting != pipe->alternateSetting) {
            // The interface moved to another setting: its parked buffers are stale.
            uint32_t number = pipe->interfaceNumber;
            // The index moves on only when nothing was freed, because freeing pulls the next entry
            // into the same place.
            for (uint32_t k = 0; k < mSavedCount;)
                if (mSaved[k].interfaceNumber == number)
                    FreeSavedBuffers(k);
                else
                    ++k;
            break;
        }
        if (saved.endpointAddress == pipe->info.endpointAddress) {
            pipe->bufferBytesPerFrame = saved.bufferBytesPerFrame;
            std::copy(std::begin(saved.buffers), std::end(saved.buffers), pipe->buffers);
            // The pipe owns these buffers now. Without nulling them here, FreeSavedBuffers would
            // free them under the pipe.
            std::fill(std::begin(saved.buffers), std::end(saved.buffers), nullptr);
            FreeSavedBuffers(i);
            return Kernel::StatusSuccess;
        }
        ++i;
    }
    // For example, 200 bytes at 8 packets per frame make 1600 bytes, and a multiplier of 2 gives
    // 3200 bytes for each slot.
    pipe->bufferBytesPerFrame = uint32_t(pipe->info.maximumPacketSize) * pipe->format.packetsPerFrame;
    for (uint32_t s = 0; s < kTransferSlots; ++s) {
        pipe->buffers[s] = static_cast<uint8_t*>(Kernel::AllocateZeroed(size_t(pipe->bufferBytesPerFrame) * mBufferMultiplier, kDataTag));
        if (pipe->buffers[s] == nullptr) {
            // All slots or none: RetirePipe looks only at buffers[0] to tell whether a pipe has
            // buffers.
            for (uint8_t*& buffer : pipe->buffers) {
                Kernel::FreePool(buffer, kDataTag);
                buffer = nullptr;
            }
            return Kernel::StatusInsufficientResources;
        }
    }
    return Kernel::StatusSuccess;
}

// Destroys a pipe, parking its buffers when keep is set and there is room, and freeing them
// otherwise. It does not touch mPipes, so the caller must drop the entry.
void UsbTransport::RetirePipe(UsbPipe* pipe, bool keep)
{
    if (!pipe->format.feedback) {
        if (keep && mSavedCount < kMaxSavedBuffers && pipe->buffers[0] != nullptr) {
            SavedPipeBuffers& saved = mSaved[mSavedCount++];
            saved.interfaceNumber = pipe->interfaceNumber;
            saved.alternateSetting = pipe->alternateSetting;
            saved.endpointAddress = pipe->info.endpointAddress;
            saved.bufferBytesPerFrame = pipe->bufferBytesPerFrame;
            std::copy(std::begin(pipe->buffers), std::end(pipe->buffers), saved.buffers);
        } else {
            for (uint8_t* buffer : pipe->buffers)
                Kernel::FreePool(buffer, kDataTag);
        }
    }
    FreePipeContext(pipe);
}

// Switches one interface to another setting and rebuilds its pipes. Setting 0 only retires the old
// pipes, which leaves their buffers parked for a later return.
NtStatus UsbTransport::SelectInterface(uint32_t interfaceNumber, uint8_t alternateSetting)
{
    const uint8_t* config = CurrentConfiguration();
    const uint8_t* d = config == nullptr ? nullptr
                                         : ParseConfigurationDescriptor(config, config, int(interfaceNumber),
                                                                        alternateSetting, -1, -1, -1);
    if (d == nullptr)
        return Kernel::StatusInvalidParameter;
    uint32_t endpoints = d[4];
    size_t size = UrbSelectInterface::SizeFor(endpoints);
    auto* urb = static_cast<UrbSelectInterface*>(Kernel::AllocateZeroed(size, kUrbTag));
    if (urb == nullptr)
        return Kernel::StatusInsufficientResources;
    urb->hdr = {uint16_t(std::min<size_t>(size, 0xFFFF)), UrbSelectInterfaceFunction, 0};
    urb->configurationHandle = mConfigurationHandle;
    InterfaceInformation* info = urb->Interface();
    info->length = uint16_t(InterfaceInformation::SizeFor(endpoints));
    info->interfaceNumber = uint8_t(interfaceNumber);
    info->alternateSetting = alternateSetting;
    info->numberOfPipes = endpoints;
    for (uint32_t j = 0; j < endpoints; ++j)
        info->Pipes()[j].maximumTransferSize = 0xFFFFFFFF;
    // Sent before the lock is taken, because the call waits for completion and waiting is not
    // allowed while a spin lock is held.
    NtStatus status = SubmitUrbSync(&urb->hdr);

    Kernel::InStackQueuedLock guard(mPipeListLock);
    // Compacts the table in place, keeping its order. With pipes of interfaces 1, 2, 1, 2 and
    // interface 1 changing, the two of interface 2 move to slots 0 and 1, and slots 2 and 3 are
    // nulled. This happens even if the request failed.
    uint32_t kept = 0;
    for (uint32_t i = 0; i < mPipeCount; ++i) {
        if (mPipes[i]->interfaceNumber == interfaceNumber)
            RetirePipe(mPipes[i], true);
        else
            mPipes[kept++] = mPipes[i];
    }
    std::fill(mPipes + kept, mPipes + mPipeCount, nullptr);
    mPipeCount = kept;

    if (Kernel::IsSuccess(status) && alternateSetting != 0) {
        uint32_t granted = std::min(endpoints, info->numberOfPipes);
        for (uint32_t j = 0; j < granted && mPipeCount < kMaxPipes; ++j) {
            EndpointFormat format;
            ParseEndpointFormat(d, j, format);
            // Endpoints that carry neither audio nor feedback get no entry in the table.
            if (!format.audioData && !format.feedback)
                continue;
            UsbPipe* pipe = NewPipe(info->Pipes()[j], interfaceNumber, alternateSetting, format);
            if (pipe == nullptr) {
                status = Kernel::StatusInsufficientResources;
                break;
            }
            SetPacketsPerFrame(pipe);
            if (format.audioData && format.channels != 0) {
                status = ReclaimPipeBuffers(pipe);
                if (!Kernel::IsSuccess(status)) {
                    // The pipe is not in the table yet, so nothing else would free it.
                    FreePipeContext(pipe);
                    break;
                }
            }
            mPipes[mPipeCount++] = pipe;
        }
    }
    Kernel::FreePool(urb, kUrbTag);
    return status;
}

// Index i is the interface number, and a product setting of 0 means the interface is left alone.
// The loop stops at the first failure.
NtStatus UsbTransport::SelectAlternates(bool on)
{
    NtStatus status = Kernel::StatusSuccess;
    for (uint32_t i = 0; i < 8; ++i) {
        if (mSettings.alternateSetting[i] == 0)
            continue;
        status = SelectInterface(i, on ? mSettings.alternateSetting[i] : 0);
        if (!Kernel::IsSuccess(status))
            break;
    }
    // Needed even after a failure, since the table may have changed and new pipes have no offsets
    // yet.
    AssignChannelOffsets();
    mAlternatesSelected = on;
    return status;
}

void UsbTransport::SetProductSettings(const UsbProductSettings& settings)
{
    mSettings = settings;
    const uint8_t* config = CurrentConfiguration();
    if (mHighSpeed || config == nullptr)
        return;
    // Below high speed, the rate counts as controllable through the endpoint if a chosen setting
    // has an audio endpoint with more than one rate and bit 0 of its class attributes set. A
    // setting that cannot be found also turns the flag on.
    mEndpointRateControl = false;
    for (uint32_t i = 0; i < 8; ++i) {
        if (settings.alternateSetting[i] == 0)
            continue;
        const uint8_t* d = ParseConfigurationDescriptor(config, config, int(i), settings.alternateSetting[i], -1, -1, -1);
        if (d == nullptr) {
            mEndpointRateControl = true;
            continue;
        }
        for (uint32_t j = 0; j < d[4]; ++j) {
            EndpointFormat format;
            if (Kernel::IsSuccess(ParseEndpointFormat(d, j, format)) && format.audioData && format.rateCount > 1 &&
                (format.classAttributes & 1) != 0)
                mEndpointRateControl = true;
        }
    }
}

void UsbTransport::SetMidiInterfaceOverrides(const uint32_t overrides[8])
{
    std::copy(overrides, overrides + 8, mMidiOverrides);
    mMidiOverridesValid = true;
}

// Numbers the channels of each direction separately, in table order: input pipes of 8 and 2
// channels get offsets 0 and 8, while the first output pipe starts again at 0.
void UsbTransport::AssignChannelOffsets()
{
    Kernel::InStackQueuedLock guard(mPipeListLock);
    uint32_t inChannels = 0, outChannels = 0;
    mInDataPipes = mOutDataPipes = 0;
    for (uint32_t i = 0; i < mPipeCount; ++i) {
        UsbPipe* pipe = mPipes[i];
        if (!pipe->format.audioData)
            continue;
        if (pipe->IsIn()) {
            pipe->channelOffset = inChannels;
            inChannels += pipe->format.channels;
            ++mInDataPipes;
        } else {
            pipe->channelOffset = outChannels;
            outChannels += pipe->format.channels;
            ++mOutDataPipes;
        }
    }
}

// Empties the table without parking anything and then frees what was parked earlier, so no buffer
// outlives the configuration.
void UsbTransport::ReleasePipes()
{
    Kernel::InStackQueuedLock guard(mPipeListLock);
    for (uint32_t i = 0; i < mPipeCount; ++i)
        RetirePipe(mPipes[i], false);
    std::fill(std::begin(mPipes), std::end(mPipes), nullptr);
    mPipeCount = 0;
    mAlternatesSelected = false;
    // Freeing from the end means no entries have to be shifted.
    while (mSavedCount > 0)
        FreeSavedBuffers(mSavedCount - 1);
}

void UsbTransport::FreeDescriptors()
{
    Kernel::FreePool(mManufacturer, kDescriptorTag);
    Kernel::FreePool(mProduct, kDescriptorTag);
    mManufacturer = mProduct = nullptr;
    for (uint8_t*& config : mConfigurations) {
        Kernel::FreePool(config, kDescriptorTag);
        config = nullptr;
    }
    mConfigurationCount = 0;
    Kernel::FreePool(mDeviceDescriptor, kDescriptorTag);
    // A null device descriptor is what makes the next ReadDescriptors fetch everything again.
    mDeviceDescriptor = nullptr;
}

void UsbTransport::Release()
{
    FreeDescriptors();
    // Deconfiguring ends whatever transfers a stop that timed out left on the bus, and
    // their completions still use the pipes: the pipes go after it. The request lives on
    // the stack so that no allocation failure can skip it.
    UrbSelectConfiguration urb{};
    urb.hdr = {uint16_t(sizeof(UrbSelectConfiguration)), UrbSelectConfigurationFunction, 0};
    // The zeroed request names no configuration descriptor, which tells the USB stack to leave the
    // device unconfigured. The result is ignored because teardown must go on either way.
    SubmitUrbSync(&urb.hdr);
    mConfigurationHandle = nullptr;
    ReleasePipes();
    mClock = {};
}

// Searches from the end, so the pipe added last wins. The lock covers only the search: the pointer
// is good until SelectInterface, SelectConfiguration or ReleasePipes retires the pipe.
UsbPipe* UsbTransport::FindFeedbackPipe()
{
    Kernel::InStackQueuedLock guard(mPipeListLock);
    for (uint32_t i = mPipeCount; i-- > 0;)
        if (mPipes[i]->format.feedback)
            return mPipes[i];
    return nullptr;
}

UsbPipe* UsbTransport::FindInDataPipe()
{
    Kernel::InStackQueuedLock guard(mPipeListLock);
    for (uint32_t i = mPipeCount; i-- > 0;)
        if (mPipes[i]->format.audioData && mPipes[i]->IsIn())
            return mPipes[i];
    return nullptr;
}

UsbPipe* UsbTransport::FindOutDataPipe()
{
    Kernel::InStackQueuedLock guard(mPipeListLock);
    for (uint32_t i = mPipeCount; i-- > 0;)
        if (mPipes[i]->format.audioData && !mPipes[i]->IsIn())
            return mPipes[i];
    return nullptr;
}

// Prefers an input pipe and falls back to output; null means there is no audio pipe. It takes no
// lock itself, because both searches do.
UsbPipe* UsbTransport::FindClockMasterPipe()
{
    UsbPipe* in = FindInDataPipe();
    return in != nullptr ? in : FindOutDataPipe();
}

uint32_t UsbTransport::PipeCount()
{
    Kernel::InStackQueuedLock guard(mPipeListLock);
    return mPipeCount;
}

// Walks the table one pipe per call, starting with a null pipe, and lets go of the lock between
// calls. Returning false ends the walk and leaves both arguments unchanged.
bool UsbTransport::NextPipe(UsbPipe*& pipe, uint32_t& index)
{
    Kernel::InStackQueuedLock guard(mPipeListLock);
    uint32_t next = 0;
    if (pipe != nullptr) {
        if (index < mPipeCount && mPipes[index] == pipe) {
            next = index + 1;
        } else {
            // The table may have been compacted since the last call, so the index is only a hint.
            // If the pipe moved from slot 3 to slot 1, the walk resumes at 2; if it is gone, the
            // walk ends. The old pointer is only compared, not followed.
            uint32_t at = 0;
            while (at < mPipeCount && mPipes[at] != pipe)
                ++at;
            if (at == mPipeCount)
                return false;
            next = at + 1;
        }
    }
    if (next >= mPipeCount)
        return false;
    pipe = mPipes[next];
    index = next;
    return true;
}

} // namespace Streaming
