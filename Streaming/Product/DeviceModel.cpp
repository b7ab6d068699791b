/*
 * Answers the driver's questions about the product and its USB device, and carries out its changes
 * of format, clock, mixer and MIDI ports. DeviceModel forwards to the object GetUsbDevice returns,
 * to its engine and to its MIDI hub; ProductDevice supplies what depends on the model. A start
 * runs from ProductDevice::Start, which picks the product by USB id and installs its format and
 * port table, into DeviceModel::Start, which starts the USB device and settles clock and rate.
 * While an external clock is in use a timer polls it, and changes go to the event sink. mLock
 * covers format and port table changes; clock source and status are atomics.
 */
#include "Streaming/Product/DeviceModel.h"

#include <algorithm>
#include <cstring>

#include "Platform/Kernel/KernelRegistry.h"
#include "Platform/Kernel/String.h"
#include "Platform/Kernel/Time.h"
#include "Streaming/Product/MediaCategories.h"

namespace Streaming {

using Kernel::NtStatus;

namespace {
constexpr uint32_t kStatusTimerPeriodMs = 750;
constexpr HResult kResultNotImplemented = int32_t(0x80004001);
// The first id tried for a loopback port; GetMidiPortTable counts on from it while the id is
// taken.
constexpr uint32_t kLoopbackIdBase = 1000;
// With the nine characters of " Loopback" a loopback port name is at most 27 characters, well
// inside the 64 its buffer is used with.
constexpr size_t kLoopbackNameKeep = 18;
} // namespace

DeviceModel::DeviceModel(ProductDeviceOwner* owner, const char16_t* registryPath)
    : mOwner(owner), mStatusTimer(owner, kStatusTimerPeriodMs, &DeviceModel::OnStatusTimer, this)
{
    if (registryPath != nullptr)
        Kernel::StringCopy(mRegistryPath, 256, registryPath);
    // The loopback ports are offered when the service key holds the setting at all,
    // whatever its value.
    Kernel::RegistryKeyHandle service;
    if (mRegistryPath[0] != 0 && Kernel::IsSuccess(Kernel::RegistryKeyHandle::Open(mRegistryPath, service))) {
        uint32_t size = 0;
        uint8_t probe[4];
        // A length of zero asks only whether the value exists: an empty value answers success, one
        // with data answers one of the two buffer statuses, and any other status leaves loopback
        // off.
        const NtStatus status = service.QueryValue(u"EnableMIDILoopback", nullptr, probe, 0, &size);
        mMidiLoopback = Kernel::IsSuccess(status) || status == Kernel::StatusBufferTooSmall ||
                        status == Kernel::StatusBufferOverflow;
    }
}

DeviceModel::~DeviceModel() { mStatusTimer.Stop(); }

NtStatus DeviceModel::PrepareHardware(const void*)
{
    GetUsbDevice().PrepareHardware();
    return Kernel::StatusSuccess;
}

// Expects the format to be installed already, since the choice of clock and rate below depends on
// the current one. A second call on a started device changes nothing and succeeds; a failed USB
// start is returned before the sink hears of anything.
NtStatus DeviceModel::Start()
{
    if (IsStarted())
        return Kernel::StatusSuccess;
    UsbAudioDevice& usb = GetUsbDevice();
    const NtStatus status = usb.Start(GetUsbProductSettings());
    if (!Kernel::IsSuccess(status))
        return status;
    InstallRateOverride();
    FormatInfo format;
    GetCurrentFormat(format);
    // A format without client channels in either direction has no audio to clock, so source and
    // rate are left alone.
    if (format.inputClientChannelCount > 0 || format.outputClientChannelCount > 0) {
        int32_t formatSet = -1;
        const uint32_t rateIndex = GetCurrentRate(formatSet);
        // ProductDevice accepts source 0 only as a change. Going from -1 to 0 therefore succeeds
        // and reports the clock to the sink, while a value left at 0 by an earlier start would be
        // refused.
        mClockSource.store(-1);
        if (Kernel::IsSuccess(SelectClockSource(0))) {
            usb.SelectRate(formatSet, rateIndex);
        } else {
            // The source could not be selected yet: apply the rate with the internal
            // clock assumed, then try the selection once more.
            mClockSource.store(0);
            if (Kernel::IsSuccess(usb.SelectRate(formatSet, rateIndex))) {
                // The retry has to look like a change again, for the same reason as above; if it
                // is refused too, 0 is put back so that the internal clock stays the current
                // source.
                mClockSource.store(-1);
                if (!Kernel::IsSuccess(SelectClockSource(0)))
                    mClockSource.store(0);
            }
        }
    }
    // The sink is called before mStarted is set, so a handler that looks at the flag during the
    // first start still finds it false.
    if (DeviceEventSink* sink = EventSink())
        sink->OnDeviceStarted();
    mStarted.store(true, std::memory_order_release);
    return status;
}

void DeviceModel::Stop(uint32_t reason)
{
    GetUsbDevice().Stop(reason);
    mStatusTimer.Stop();
    mStarted.store(false, std::memory_order_release);
}

void DeviceModel::GetChannelCounts(uint32_t& playback, uint32_t& capture)
{
    playback = 14;
    capture = 12;
}

void DeviceModel::GetMidiPortCounts(uint32_t& outputs, uint32_t& inputs)
{
    outputs = 1;
    // The extra input is the loopback port that GetMidiPortTable appends; the two must agree on
    // when it exists.
    inputs = mMidiLoopback ? 2 : 1;
}

void DeviceModel::GetCurrentFormat(FormatInfo& format) { GetUsbDevice().GetEngine().GetFormat(format); }

void DeviceModel::GetCurrentMidiPortTable(MidiPortTable& table) { GetUsbDevice().GetMidiHub().GetPortTable(table); }

HResult DeviceModel::GetFormatInfo(int32_t formatSet, FormatInfo& format)
{
    // The cast lets one comparison refuse negative numbers too: -1 becomes 4294967295. The caller
    // still gets a filled record, that of the audio format, along with the error.
    if (uint32_t(formatSet) >= 2) {
        FillFormatInfo(kFormatSetAudio, format);
        return kResultInvalidArg;
    }
    FillFormatInfo(formatSet, format);
    return kResultOk;
}

// Builds a product's table on first use and copies it out afterwards. The copy holds pointers into
// the cache and the product list, so its names and ids are valid only as long as this object
// lives.
HResult DeviceModel::GetMidiPortTable(uint32_t productIndex, MidiPortTable& table)
{
    if (productIndex >= kProductCount)
        return kResultFail;
    CachedPortTable& cache = mPortTables[productIndex];
    if (!cache.built) {
        const ProductEntry& product = kProducts[productIndex];
        // One id serves both directions and only the first input slot is filled from the product,
        // so kProducts may list at most one input and one output port per product.
        static const int32_t kPortIds[1] = {1};
        MidiPortTable& built = cache.table;
        built = NoMidiPortTable();
        built.productIndex = int32_t(productIndex);
        cache.inputNames[0] = product.midiPortName;
        cache.inputIds[0] = kPortIds[0];
        built.inputPortCount = product.midiInputPorts;
        built.inputPortNames = cache.inputNames;
        built.inputPortIds = cache.inputIds;
        built.outputPortCount = product.midiOutputPorts;
        built.outputPortNames = &kProducts[productIndex].midiPortName;
        built.outputPortIds = kPortIds;
        if (mMidiLoopback && built.outputPortCount > 0) {
            // Each output port gets an input port that hears what is written to it.
            built.loopback.rowCount = built.outputPortCount;
            built.loopback.columnCount = built.inputPortCount + built.outputPortCount;
            const char16_t* source = built.outputPortNames[0];
            const size_t keep = std::min(Kernel::StringLength(source, 64), kLoopbackNameKeep);
            std::copy(source, source + keep, cache.loopbackName);
            cache.loopbackName[keep] = 0;
            Kernel::StringCat(cache.loopbackName, 64, u" Loopback");
            // A loopback id takes the sign of the output port's id and moves away from zero until
            // no port has it. With output id 1 the first candidate, 1000, is free and is used.
            int32_t id = built.outputPortIds[0] < 0 ? -int32_t(kLoopbackIdBase) : int32_t(kLoopbackIdBase);
            auto used = [&](int32_t candidate) {
                for (uint32_t i = 0; i < built.outputPortCount; ++i)
                    if (built.outputPortIds[i] == candidate)
                        return true;
                for (uint32_t i = 0; i < built.inputPortCount; ++i)
                    if (cache.inputIds[i] == candidate)
                        return true;
                return false;
            };
            while (used(id))
                id += built.outputPortIds[0] < 0 ? -1 : 1;
            // The new port goes behind the product's own inputs. With one input and one output the
            // matrix has one row and two columns, column is 1, and row 0 gets the mask 2. The
            // input count may only grow after this, as it gives the column.
            const uint32_t column = built.inputPortCount;
            cache.inputNames[column] = cache.loopbackName;
            cache.inputIds[column] = id;
            built.loopback.rows[0] |= 1u << column;
            ++built.inputPortCount;
        }
        cache.built = true;
    }
    table = cache.table;
    return kResultOk;
}

uint64_t DeviceModel::GetInterruptTime() { return Kernel::QueryInterruptTime(); }

uint32_t DeviceModel::GetVendorId() { return GetUsbDevice().GetVendorId(); }
uint32_t DeviceModel::GetProductId() { return GetUsbDevice().GetProductId(); }
// The product entry is looked up from the USB product id at each call, so these getters do not
// depend on ProductDevice::Start having chosen an index.
const char16_t* DeviceModel::GetProductName() { return kProducts[ProductIndexForId(GetProductId())].name; }
const char* DeviceModel::GetProductNameA() { return kProducts[ProductIndexForId(GetProductId())].narrowName; }
uint32_t DeviceModel::GetProductValue() { return kProducts[ProductIndexForId(GetProductId())].productValue; }
uint32_t DeviceModel::GetProductValue2() { return 0; }

HResult DeviceModel::GetLatencies(uint32_t rate, uint32_t extra, uint32_t& input, uint32_t& output)
{
    // This sets both values, so it must come before the additions. A device input latency of 100
    // frames, a product latency of 20 and an extra of 5 give 125.
    GetUsbDevice().GetLatencies(rate, input, output);
    const uint32_t product = ProductLatencyFrames(rate);
    input += product + extra;
    output += product + extra;
    return kResultOk;
}

uint32_t DeviceModel::GetCallbackDelay() { return GetUsbDevice().GetCallbackDelay(); }
void DeviceModel::SetCallbackDelay(uint32_t frames) { GetUsbDevice().SetCallbackDelay(frames); }

HResult DeviceModel::GetClockSourceList(ClockSourceList& list)
{
    // There is one source and the list never changes, hence the constant stamp; current is -1
    // while no source is selected.
    list = {0, 1, mClockSource.load()};
    return kResultOk;
}

NtStatus DeviceModel::GetClockSourceEntry(uint32_t index, uint8_t entry[16])
{
    if (index != 0)
        return Kernel::StatusUnsuccessful;
    std::memset(entry, 0, 16);
    return Kernel::StatusSuccess;
}

int32_t DeviceModel::GetClockSourceInfo(ClockSourceInfo& info)
{
    info = {};
    info.kind = 1;
    info.selected = mClockSource.load() == 0 ? 1 : 0;
    // The copy stops one byte short of the field, and the record was zeroed above, so the name is
    // terminated.
    std::strncpy(info.name, "Internal", sizeof info.name - 1);
    return mClockSource.load();
}

NtStatus DeviceModel::SelectClockSource(int32_t index)
{
    // The base can only confirm the source already in use; ProductDevice overrides this with a
    // selection that changes it.
    return index == mClockSource.load() ? Kernel::StatusSuccess : Kernel::StatusUnsuccessful;
}

void DeviceModel::UpdateStatusTimer()
{
    // The status is only polled while an external clock drives the device.
    if (IsExternalClock())
        mStatusTimer.Start(0);
    else
        mStatusTimer.Stop();
}

void DeviceModel::OnStatusTimer(void* context)
{
    // The clock may have become internal between the timer being set and this call, so that is
    // looked at again before polling.
    auto* self = static_cast<DeviceModel*>(context);
    if (self->IsExternalClock())
        self->PollClockStatus();
}

// Compares the external clock with the engine's rate, reports what changed, and lets the engine
// follow between streams. Returns 0 when there is no valid clock, 1 when its nearest listed rate
// is the engine's, and 2 when it is another.
int32_t DeviceModel::PollClockStatus()
{
    if (!IsExternalClock()) {
        // An internal clock counts as locked, and nothing is asked of the device.
        mClockStatus.store(1);
        return 1;
    }
    // One poll runs at a time; a caller that meets another gets the last known status instead of
    // waiting. Every path below must reach the store that clears mPollBusy, or later polls would
    // do nothing.
    if (mPollBusy.exchange(1) != 0)
        return mClockStatus.load();

    UsbAudioDevice& usb = GetUsbDevice();
    int32_t formatSet = -1;
    uint32_t rateIndex = 0;
    const uint32_t engineRate = usb.GetEngine().GetRateState(formatSet, rateIndex);
    bool valid = false;
    uint32_t raw = 0;
    // A device that cannot report its clock is judged by the rate measured on the running stream,
    // or by the engine's own rate when idle, which always compares as matching if that rate is
    // listed.
    if (!Kernel::IsSuccess(usb.GetDeviceClock(valid, raw))) {
        if (usb.IsStreaming())
            usb.GetMeasuredRate(raw);
        else
            raw = engineRate;
        valid = true;
    }
    uint32_t nearest = 0;
    const uint32_t nearestIndex = FindNearestRate(raw, formatSet, nearest);
    const int32_t status = !valid ? 0 : nearest == engineRate ? 1 : 2;
    const bool streaming = usb.IsStreaming();
    // A rate change seen during streaming is reported but not applied. Forgetting the nearest rate
    // when streaming ends makes this poll see a change again: at 44100 with a clock near 48000,
    // the switch withheld until now takes place below.
    if (mLastStreaming && !streaming)
        mLastNearestRate = 0;
    mLastStreaming = streaming;

    DeviceEventSink* sink = EventSink();
    // Status and listed rate are as before, so only a drift of the raw rate is left to report,
    // such as 48000 becoming 48003. Without a valid clock the nearest rate is not compared.
    if (status == mClockStatus.load() && (!valid || nearest == mLastNearestRate)) {
        if (raw != mLastReportedRate && sink != nullptr)
            sink->OnFormatChanged();
    } else {
        mClockStatus.store(status);
        ClockSourceList list;
        GetClockSourceList(list);
        if (sink != nullptr)
            sink->OnClockStatus(list, status, nearest);
        // The engine is switched only while idle and only for a rate not seen at the last poll, so
        // a switch that did not take is not repeated every period.
        if (valid && nearest != mLastNearestRate && nearest != engineRate && !streaming)
            usb.GetEngine().SwitchRate(formatSet, nearestIndex);
    }
    mLastReportedRate = raw;
    mLastNearestRate = nearest;
    mPollBusy.store(0);
    return mClockStatus.load();
}

uint32_t DeviceModel::GetDeviceRate() { return GetUsbDevice().GetDeviceRate(); }

uint32_t DeviceModel::GetCurrentRate(int32_t& formatSet)
{
    uint32_t rateIndex = 0;
    GetUsbDevice().GetEngine().GetRateState(formatSet, rateIndex);
    return rateIndex;
}

bool DeviceModel::IsRateSupported(uint32_t rate)
{
    StreamEngine& engine = GetUsbDevice().GetEngine();
    // While a client is active or an external clock sets the pace the rate cannot be chosen
    // freely, so only the current one counts as supported.
    if (engine.IsClientActive() || IsExternalClock()) {
        int32_t formatSet = -1;
        uint32_t rateIndex = 0;
        return engine.GetRateState(formatSet, rateIndex) == rate;
    }
    FormatInfo format;
    GetCurrentFormat(format);
    for (uint32_t i = 0; i < format.rateCount; ++i)
        if (format.rates[i] == rate)
            return true;
    return false;
}

// Returns the index of the listed rate closest to the one asked for, and that rate in nearest. The
// list must be in ascending order. An empty list gives index 0 with nearest 0, so callers must
// look at nearest to tell it from a match on the first entry.
uint32_t DeviceModel::FindNearestRate(uint32_t rate, int32_t& formatSet, uint32_t& nearest)
{
    FormatInfo format;
    GetCurrentFormat(format);
    formatSet = format.formatSet;
    nearest = 0;
    if (format.rateCount == 0 || format.rates == nullptr)
        return 0;
    uint32_t index = 0;
    const uint32_t last = format.rateCount - 1;
    if (rate <= format.rates[0]) {
        index = 0;
    } else if (rate >= format.rates[last]) {
        index = last;
    } else {
        // The first entry not below the rate closes the interval. With 44100 and 48000 listed,
        // 46050 is 1950 from both and takes 44100, while 46051 takes 48000.
        for (uint32_t i = 1; i <= last; ++i) {
            if (format.rates[i] < rate)
                continue;
            // Between two listed rates the upper one wins only when strictly closer.
            index = format.rates[i] == rate || format.rates[i] - rate < rate - format.rates[i - 1] ? i : i - 1;
            break;
        }
    }
    nearest = format.rates[index];
    return index;
}

void DeviceModel::GetFirmwareVersion(uint32_t& major, uint32_t& minor, uint32_t& patch, uint32_t& build)
{
    GetUsbDevice().GetFirmwareVersion(true, major, minor, patch, build);
}

NtStatus DeviceModel::SetAudioStatus(uint32_t) { return Kernel::StatusUnsuccessful; }

bool DeviceModel::GetUsbStateFlag() { return GetUsbDevice().Transport().IsHighSpeed(); }

NtStatus DeviceModel::SetTimedSwitch(bool cycle, uint16_t value) { return GetUsbDevice().SwitchMode(cycle, value, 0, false); }

HResult DeviceModel::GetReserved1(uint32_t& value)
{
    value = 0;
    return kResultNotImplemented;
}

HResult DeviceModel::GetReserved2(uint8_t* bytes)
{
    std::memset(bytes, 0, 1024);
    return kResultOk;
}

// Reads the block's position and size from the first 16 bytes of the request and accepts it only
// if both image and engine can hold it. The two matrix calls rely on this for the size of their
// row buffers.
NtStatus DeviceModel::CheckMixBlock(const uint8_t* request, uint32_t& firstRow, uint32_t& rows, uint32_t& firstColumn,
                                    uint32_t& columns)
{
    firstRow = Kernel::Usb::ReadLe32(request);
    rows = Kernel::Usb::ReadLe32(request + 4);
    firstColumn = Kernel::Usb::ReadLe32(request + 8);
    columns = Kernel::Usb::ReadLe32(request + 12);
    // The block must lie inside the image (counted wide, so no sum wraps) ...
    if (uint64_t(firstRow) + rows > kMixBlockDimension || uint64_t(firstColumn) + columns > kMixBlockDimension)
        return Kernel::StatusUnsuccessful;
    // ... and inside the engine's matrix, checked before anything changes.
    StreamEngine& engine = GetUsbDevice().GetEngine();
    // The gains read here are thrown away; only whether each row can be read matters. A block
    // without rows or columns passes without asking the engine.
    Gain probe[kMixBlockDimension];
    for (uint32_t i = 0; i < rows; ++i)
        if (columns > 0 && !Succeeded(engine.GetMatrixRow(firstRow + i, firstColumn, columns, probe)))
            return Kernel::StatusUnsuccessful;
    return Kernel::StatusSuccess;
}

// Copies a block of the engine's matrix into the request. The buffer must hold the header and the
// image as far as the block reaches, since only the block's position is checked, not the buffer's
// length.
NtStatus DeviceModel::GetMixMatrix(uint8_t* request)
{
    uint32_t firstRow, rows, firstColumn, columns;
    if (!Kernel::IsSuccess(CheckMixBlock(request, firstRow, rows, firstColumn, columns)))
        return Kernel::StatusUnsuccessful;
    StreamEngine& engine = GetUsbDevice().GetEngine();
    NtStatus status = Kernel::StatusSuccess;
    Gain gains[kMixBlockDimension];
    for (uint32_t i = 0; i < rows && columns > 0; ++i) {
        const uint32_t row = firstRow + i;
        if (!Succeeded(engine.GetMatrixRow(row, firstColumn, columns, gains))) {
            status = Kernel::StatusUnsuccessful;
            // A row that fails keeps what the request held; the remaining rows are still copied
            // and the failure is returned at the end.
            continue;
        }
        // Cells lie at their place in the whole image, not packed from the block's corner: row 2,
        // column 3 is at kMixRequestHeader + 2 * kMixBlockDimension * 8 + 24.
        uint8_t* cell = request + kMixRequestHeader + size_t(row) * kMixBlockDimension * 8 + size_t(firstColumn) * 8;
        for (uint32_t c = 0; c < columns; ++c, cell += 8) {
            // A gain is stored as two little-endian halves, low one first: 0x100000002 is written
            // as 2, then 1. SetMixMatrix joins them the same way.
            Kernel::Usb::WriteLe32(cell, uint32_t(uint64_t(gains[c])));
            Kernel::Usb::WriteLe32(cell + 4, uint32_t(uint64_t(gains[c]) >> 32));
        }
    }
    return status;
}

NtStatus DeviceModel::SetMixMatrix(const uint8_t* request)
{
    uint32_t firstRow, rows, firstColumn, columns;
    if (!Kernel::IsSuccess(CheckMixBlock(request, firstRow, rows, firstColumn, columns)))
        return Kernel::StatusUnsuccessful;
    StreamEngine& engine = GetUsbDevice().GetEngine();
    NtStatus status = Kernel::StatusSuccess;
    Gain gains[kMixBlockDimension];
    for (uint32_t i = 0; i < rows && columns > 0; ++i) {
        const uint32_t row = firstRow + i;
        const uint8_t* cell =
            request + kMixRequestHeader + size_t(row) * kMixBlockDimension * 8 + size_t(firstColumn) * 8;
        for (uint32_t c = 0; c < columns; ++c, cell += 8)
            gains[c] = Gain(uint64_t(Kernel::Usb::ReadLe32(cell)) | uint64_t(Kernel::Usb::ReadLe32(cell + 4)) << 32);
        // A refused row does not end the loop, and rows already set are not undone, so a failure
        // can leave part of the block applied.
        if (!Succeeded(engine.SetMatrixRow(row, firstColumn, columns, gains)))
            status = Kernel::StatusUnsuccessful;
    }
    return status;
}

HResult DeviceModel::ReadInputPeaks(uint32_t* peaks, uint32_t& count)
{
    return GetUsbDevice().GetEngine().ReadInputPeaks(peaks, count);
}

HResult DeviceModel::ReadOutputPeaks(uint32_t* peaks, uint32_t& count)
{
    return GetUsbDevice().GetEngine().ReadOutputPeaks(peaks, count);
}

uint8_t DeviceModel::GetEngineFlag() { return GetUsbDevice().GetEngine().GetEngineFlag(); }

NtStatus DeviceModel::SetEngineFlag(bool on)
{
    return Succeeded(GetUsbDevice().GetEngine().SetEngineFlag(on ? 1 : 0)) ? Kernel::StatusSuccess
                                                                          : Kernel::StatusUnsuccessful;
}

void DeviceModel::GetRateOverride(uint32_t& count, const uint32_t*& rates) const
{
    // The caller gets a pointer to the member array, not a copy, and may use it only while this
    // object lives.
    count = mRateOverrideCount;
    rates = mRateOverride;
}

void DeviceModel::InstallRateOverride()
{
    mRateOverride[0] = 48000;
    mRateOverrideCount = 1;
}

// Installs a format in the engine and tells the sink. Formats are compared by their set number
// alone, so a record with the current number is taken as unchanged and answered with kResultFalse,
// even if other fields differ.
HResult DeviceModel::SetFormat(const FormatInfo& format, int32_t rateIndex)
{
    if (format.rateCount >= 2)
        return kResultInvalidArg;
    HResult result = kResultOk;
    {
        Kernel::MutexGuard guard(mLock);
        if (format.formatSet == mCurrentFormatSet.load())
            return kResultFalse;
        mPreviousFormatSet.store(mCurrentFormatSet.load());
        mCurrentFormatSet.store(format.formatSet);
        StreamEngine& engine = GetUsbDevice().GetEngine();
        result = engine.SetFormat(format, rateIndex);
        if (result == kRingLayoutFailed) {
            // The engine cannot carry the format: it runs an empty one instead.
            FormatInfo empty = format;
            // The empty format needs a number other than the refused one, or a later attempt at
            // the same format would be taken as unchanged. Set 0 becomes 2147483647 and set 1
            // wraps to the lowest negative number.
            empty.formatSet = int32_t(uint32_t(format.formatSet) + 0x7FFFFFFFu);
            mCurrentFormatSet.store(empty.formatSet);
            empty.outputChannelCount = empty.outputClientChannelCount = empty.outputPinCount = empty.outputBlockCount = 0;
            empty.inputChannelCount = empty.inputClientChannelCount = empty.inputPinCount = empty.inputBlockCount = 0;
            engine.SetFormat(empty, -1);
            return result;
        }
    }
    // The sink is called after the guard's scope has ended, so its handler does not run with mLock
    // held. The fallback to an empty format returns earlier and is not announced.
    if (Succeeded(result))
        if (DeviceEventSink* sink = EventSink())
            sink->OnFormatChanged();
    return result;
}

HResult DeviceModel::SetMidiPortTable(const MidiPortTable& table)
{
    Kernel::MutexGuard guard(mLock);
    mCurrentMidiProduct.store(table.productIndex);
    return GetUsbDevice().GetMidiHub().SetPortTable(table);
}

// --- ProductDevice -------------------------------------------------------------------------------

ProductDevice::ProductDevice(ProductDeviceOwner* owner, const char16_t* registryPath)
    : DeviceModel(owner, registryPath), mUsbDevice(*this, owner, 0)
{
    WritePinCategoryNames();
}

ProductDevice::~ProductDevice() = default;

void ProductDevice::WritePinCategoryNames()
{
    for (const PinCategory& category : kPinCategories)
        WriteMediaCategoryName(category.guid, category.name, false);
}

// Chooses the product entry and format set from the USB product id; an unknown id ends the start
// before anything is installed. Only the mixer has audio, the two LCD units run the set without
// it.
NtStatus ProductDevice::Start()
{
    int32_t formatSet = kFormatSetAudio;
    switch (mUsbDevice.GetProductId()) {
    case kProductIdMixer:
        mProductIndex = 0;
        mHasAudio = true;
        break;
    case kProductIdLcdLeft:
        mProductIndex = 1;
        formatSet = kFormatSetNoAudio;
        break;
    case kProductIdLcdRight:
        mProductIndex = 2;
        formatSet = kFormatSetNoAudio;
        break;
    default:
        return int32_t(kResultFail);
    }
    FormatInfo format;
    GetFormatInfo(formatSet, format);
    MidiPortTable table;
    GetMidiPortTable(mProductIndex, table);
    // Format and port table must be in place before DeviceModel::Start, which reads the current
    // format to decide whether a clock and rate are needed. On a repeated start the same format is
    // recognised and left alone.
    SetFormat(format, -1);
    SetMidiPortTable(table);
    // Interface 1 carries the MIDI endpoints.
    static const uint32_t kMidiOverrides[8] = {0, 1, 0, 0, 0, 0, 0, 0};
    mUsbDevice.SetMidiInterfaceOverrides(kMidiOverrides);
    return DeviceModel::Start();
}

NtStatus ProductDevice::SelectClockSource(int32_t index)
{
    NtStatus status = Kernel::StatusUnsuccessful;
    // Only a move to source 0 from another value succeeds; choosing 0 again is answered with
    // failure, which is why DeviceModel::Start resets the source to -1 first.
    if (index == 0 && index != mClockSource.load()) {
        mClockSource.store(0);
        if (DeviceEventSink* sink = EventSink()) {
            ClockSourceList list;
            GetClockSourceList(list);
            sink->OnClockStatus(list, mClockStatus.load(), mUsbDevice.GetDeviceRate());
        }
        status = Kernel::StatusSuccess;
    }
    // This runs for a refused index too, so the timer is brought in line with the clock in use at
    // every call.
    UpdateStatusTimer();
    return status;
}

} // namespace Streaming
