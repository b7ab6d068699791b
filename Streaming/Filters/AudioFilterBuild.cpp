// The device context's audio filters: which filters the current format describes,
// and the queries the pins and format rules make of the device.
#include <algorithm>
#include <initializer_list>
#include <string_view>

#include "Platform/Kernel/Irql.h"
#include "Platform/Kernel/KernelStreaming/KsDevice.h"
#include "Platform/Kernel/Memory.h"
#include "Streaming/ControlFilter/ControlFilterContext.h"
#include "Streaming/ControlFilter/ControlSets.h"
#include "Streaming/Driver/DeviceContext.h"
#include "Streaming/Filters/AudioFilterContext.h"
#include "Streaming/Filters/AudioFilterFactory.h"
#include "Streaming/Filters/AudioFormats.h"
#include "Streaming/Pins/AudioPin.h"
#include "Streaming/Product/DeviceModel.h"
#include "Streaming/Product/ProductTables.h"

namespace Streaming {

using Kernel::NtStatus;
namespace Ks = Kernel::Ks;

namespace {

constexpr char16_t kBrand[] = u"Vosk";
constexpr uint32_t kChannelKindSpdif = 0x73706466; // "spdf"
constexpr uint32_t kChannelKindSpdifOut = 0x7370646F; // "spdo"
// Serves as both the lowest and the highest rate when the product supplies no rate list.
constexpr uint32_t kDefaultRate = 44100;

using Name = char16_t[kAudioFilterNameChars];

// Joins the pieces with blanks. False when the result is longer than a name may be;
// the name then holds as much as fits.
bool JoinName(Name& name, std::initializer_list<std::u16string_view> pieces)
{
    // At most kAudioFilterNameChars - 1 characters are written over these zeros, so even a cut
    // name stays terminated.
    std::fill(std::begin(name), std::end(name), char16_t(0));
    size_t length = 0;
    bool fits = true;
    bool first = true;
    auto put = [&](char16_t c) {
        if (length < kAudioFilterNameChars - 1)
            name[length] = c;
        else
            fits = false;
        // Counts characters that were not stored too, so once the name is full nothing further is
        // written.
        ++length;
    };
    for (std::u16string_view piece : pieces) {
        if (!first)
            put(u' ');
        first = false;
        for (char16_t c : piece)
            put(c);
    }
    return fits;
}

// "first-last", one-based.
std::u16string_view ChannelRange(uint32_t first, uint32_t last, char16_t (&text)[24])
{
    size_t at = 0;
    auto number = [&](uint32_t value) {
        // Ten digits hold any 32-bit value. They come out lowest first and are copied back in
        // reverse: 12 is collected as 2, 1. Two such numbers and the dash need at most 21 of the
        // 24 characters, and the view's length makes a terminator unnecessary.
        char16_t digits[10];
        size_t count = 0;
        do {
            digits[count++] = char16_t(u'0' + value % 10);
            value /= 10;
        } while (value != 0);
        while (count > 0)
            text[at++] = digits[--count];
    };
    number(first);
    text[at++] = u'-';
    number(last);
    return {text, at};
}

enum class ChannelKind { Line, Spdif, Other };

// The channel must lie within the type table; without a table every channel is Other.
ChannelKind KindOf(const uint32_t* types, uint32_t channel)
{
    if (types == nullptr)
        return ChannelKind::Other;
    if (types[channel] == kChannelKindLine)
        return ChannelKind::Line;
    if (types[channel] == kChannelKindSpdif || types[channel] == kChannelKindSpdifOut)
        return ChannelKind::Spdif;
    return ChannelKind::Other;
}

// The media category that names a generic pair: by its place among the direction's
// line pairs, in two-digit form when the direction has more than ten channels.
const Guid* PairCategory(uint32_t linePair, bool twoDigits)
{
    static constexpr const char16_t* kShort[] = {u"Line 1/2",  u"Line 3/4",   u"Line 5/6",   u"Line 7/8",
                                                 u"Line 9/10", u"Line 11/12", u"Line 13/14", u"Line 15/16"};
    static constexpr const char16_t* kLong[] = {u"Line 01/02", u"Line 03/04", u"Line 05/06", u"Line 07/08",
                                                u"Line 09/10", u"Line 11/12", u"Line 13/14", u"Line 15/16"};
    // Pairs beyond the eighth share the last category, which keeps the index inside both tables.
    const uint32_t index = std::min<uint32_t>(linePair, 7);
    return DeviceContext::DefaultMediaCategory(twoDigits ? kLong[index] : kShort[index]);
}

// One direction's part of the format, so that render and capture share a loop. The pointers are
// borrowed from the format and must not outlive it. A pinCount of 0 means that the format names no
// pins and the channels are split into generic pairs.
struct Direction {
    bool capture;
    uint32_t channelCount;
    const uint32_t* types;
    uint32_t pinCount;
    const uint32_t* pinChannelCounts;
    const char16_t* const* pinNames;
    const Guid* const* pinNameGuids;
};

} // namespace

// Brings the filter factories in line with the clock's current format. Existing factories are
// first switched off, apart from S/PDIF render ones when leading blocks are kept; then each pin or
// channel pair gets a filter, and a direction with more than two channels gets a multichannel
// filter as well. Switching off comes first because CreateOrUpdateAudioFilter reuses only disabled
// factories.
void DeviceContext::BuildAudioFilters()
{
    if (Kernel::CurrentIrql() > Kernel::PassiveLevel) {
        // Factories are made at PASSIVE_LEVEL: the build goes to a work item.
        if (!AcquireRemoveLock())
            return;
        // Raised before the work item is queued, since the item may run at once and lower the flag
        // itself.
        mRebuildPending.store(true);
        auto* record = static_cast<WorkRecord*>(Kernel::AllocateZeroed(sizeof(WorkRecord), kDeviceWorkTag));
        Kernel::WorkItem* item = record != nullptr ? Kernel::AllocateWorkItem() : nullptr;
        if (item == nullptr) {
            // Undoes the steps so far: without a work item nobody else would release the remove
            // lock or lower the flag.
            Kernel::FreePool(record, kDeviceWorkTag);
            ReleaseRemoveLock();
            mRebuildPending.store(false);
            return;
        }
        *record = {item, this, nullptr};
        // From here the record, the work item and the remove lock belong to OnRebuildWork, which
        // gives all three back.
        Kernel::QueueWorkItem(item, &DeviceContext::OnRebuildWork, record);
        return;
    }
    if (mClock == nullptr || mProduct == nullptr)
        return;

    const FormatInfo format = mClock->GetFormat();
    if (format.leadingOutputBlocks < format.outputBlockCount) {
        // The leading blocks stay as they are: only the S/PDIF render filters move
        // behind them, every other audio filter goes off.
        uint32_t spdifFirst = 0;
        // Leading blocks of 8 and 2 channels give 10, the zero-based index of the first channel
        // behind them.
        for (uint32_t b = 0; b < format.leadingOutputBlocks; ++b)
            spdifFirst += format.outputBlocks[b].channels;
        mDevice->Acquire();
        for (Ks::FilterFactory* factory = mDevice->NextFactory(nullptr); factory != nullptr;
             factory = mDevice->NextFactory(factory)) {
            AudioFilterFactory* audio = AudioFilterFactory::FromFactory(factory);
            if (audio == nullptr)
                continue;
            if (audio->Settings().kind != kAudioKindSpdif || audio->Settings().capture) {
                audio->SetEnabled(false);
                continue;
            }
            if (audio->Settings().firstChannel == spdifFirst)
                continue;
            audio->SetFirstChannel(spdifFirst);
            // Moving the factory is not enough: filters already open from it have render pins with
            // their own channel offset, which must follow. Only pins with id 1 are moved.
            ForEachAudioFilter([&](Ks::Filter* filter) {
                if (filter->GetParentFactory() != factory)
                    return;
                if (AudioFilterContext* context = AudioFilterContext::FromFilter(filter))
                    context->ForEachRenderPin([&](AudioPin* pin) {
                        if (pin->KsPin()->Id() == 1)
                            pin->SetChannelOffset(spdifFirst);
                    });
            });
        }
        mDevice->Release();
    } else {
        DisableAudioFilters();
    }

    uint32_t productOutputs = 0, productInputs = 0;
    mProduct->GetChannelCounts(productOutputs, productInputs);
    uint32_t rateCount = 0;
    const uint32_t* rates = nullptr;
    mProduct->GetRateOverride(rateCount, rates);
    // The first and last entries are taken as the limits, so the product's rate list must be in
    // ascending order.
    const uint32_t minRate = rateCount > 0 ? rates[0] : kDefaultRate;
    const uint32_t maxRate = rateCount > 0 ? rates[rateCount - 1] : kDefaultRate;
    const std::u16string_view product = mProduct->GetProductName();

    const Direction directions[2] = {
        {false, format.outputChannelCount, format.outputChannelTypes, format.outputPinCount,
         format.outputPinChannelCounts, format.outputPinNames, format.outputPinNameGuids},
        {true, format.inputChannelCount, format.inputChannelTypes, format.inputPinCount,
         format.inputPinChannelCounts, format.inputPinNames, format.inputPinNameGuids},
    };
    for (const Direction& direction : directions) {
        const bool capture = direction.capture;
        AudioFilterSettings settings{};
        settings.ntddiVersion = GetNtddiVersion();
        settings.kind = kAudioKindNone;
        settings.capture = capture ? 1 : 0;
        settings.minRate = minRate;
        settings.maxRate = maxRate;
        settings.enable = 1;
        const bool explicitPins = direction.pinCount != 0;
        const bool twoDigits = direction.channelCount > 10;
        uint32_t position = 0;
        uint32_t linePairs = 0;
        // Ends when the channels are covered or, with explicit pins, when the pin list runs out,
        // whichever comes first.
        for (uint32_t pin = 0; position < direction.channelCount && (!explicitPins || pin < direction.pinCount);
             ++pin) {
            settings.firstChannel = position;
            // The first channel alone decides the kind of the whole pin.
            const ChannelKind kind = KindOf(direction.types, position);
            if (kind == ChannelKind::Line)
                settings.kind = kAudioKindLine;
            else if (kind == ChannelKind::Spdif)
                settings.kind = kAudioKindSpdif;
            settings.spdif = !capture && kind == ChannelKind::Spdif ? 1 : 0;
            const Guid* category = nullptr;
            if (explicitPins) {
                settings.channelCount = direction.pinChannelCounts[pin];
                const std::u16string_view pinName = direction.pinNames[pin];
                // The brand is the first thing given up when the name is too long. The second
                // result is not checked, so a very long name is simply cut.
                if (!JoinName(settings.name, {kBrand, product, pinName}))
                    JoinName(settings.name, {product, pinName});
                category = direction.pinNameGuids[pin];
            } else {
                char16_t numbers[24];
                // Positions count from zero and names from one: position 2 gives "3-4".
                const std::u16string_view range = ChannelRange(position + 1, position + 2, numbers);
                settings.channelCount = 2;
                if (!JoinName(settings.name, {kBrand, product, u"Stereo", capture ? u"In" : u"Out", range}) &&
                    !JoinName(settings.name, {kBrand, product, capture ? u"In" : u"Out", range}))
                    JoinName(settings.name, {product, capture ? u"In" : u"Out", range});
                category = kind == ChannelKind::Spdif ? DefaultMediaCategory(u"S/PDIF") : PairCategory(linePairs, twoDigits);
                if (kind == ChannelKind::Line)
                    ++linePairs;
            }
            // An all-zero GUID stands for a pin without a category name.
            settings.pinName = category != nullptr ? ToKernelGuid(*category) : Kernel::Guid{};
            // A stereo render filter is primary only if neither the format nor the product has
            // more than two outputs; otherwise that role is left to the multichannel filter.
            settings.primary = !capture && pin == 0 && direction.channelCount <= 2 && productOutputs <= 2 ? 1 : 0;
            CreateOrUpdateAudioFilter(settings);
            // A pin that reports no channels still moves the position by two, so the loop always
            // advances.
            position += settings.channelCount != 0 ? settings.channelCount : 2;
        }

        if (direction.channelCount > 2) {
            // Starts from the last pin's settings to inherit the version, direction, rates and
            // enable flag; the fields that describe a single pin are replaced below.
            AudioFilterSettings multi = settings;
            multi.firstChannel = 0;
            multi.channelCount = direction.channelCount;
            multi.kind = kAudioKindNone;
            multi.spdif = 0;
            for (uint32_t channel = 1; channel < direction.channelCount; ++channel) {
                const ChannelKind kind = KindOf(direction.types, channel);
                if (kind == ChannelKind::Line) {
                    // A kind survives only while the channels agree. Line followed by S/PDIF gives
                    // mixed, and mixed stays, since it matches neither test again.
                    multi.kind = multi.kind == kAudioKindNone || multi.kind == kAudioKindLine ? kAudioKindLine
                                                                                               : kAudioKindMixed;
                } else if (kind == ChannelKind::Spdif) {
                    multi.kind = multi.kind == kAudioKindNone || multi.kind == kAudioKindSpdif ? kAudioKindSpdif
                                                                                                : kAudioKindMixed;
                    multi.spdif = capture ? 0 : 1;
                }
            }
            const std::u16string_view direction16 = capture ? u"In" : u"Out";
            // Shortens "Multichannel" to "Multi" before giving up the brand.
            if (!JoinName(multi.name, {kBrand, product, u"Multichannel", direction16}) &&
                !JoinName(multi.name, {kBrand, product, u"Multi", direction16}))
                JoinName(multi.name, {product, u"Multi", direction16});
            multi.primary = capture ? 0 : 1;
            const Guid* category = DefaultMediaCategory(u"Multichannel");
            multi.pinName = category != nullptr ? ToKernelGuid(*category) : Kernel::Guid{};
            CreateOrUpdateAudioFilter(multi);
        }
    }

    mRebuildPending.store(false);
    // Sent after the flag is lowered, so a listener that queries the device in response does not
    // find this rebuild still pending.
    GenerateEvents(kDeviceControlSet, kDeviceControlChanged);
}

// Second half of a build requested above PASSIVE_LEVEL. The device may have stopped since the item
// was queued, in which case only the flag is lowered. The remove lock taken by the requester keeps
// the context alive until it is released here; after that only the record may be touched, not the
// context.
void DeviceContext::OnRebuildWork(void* context)
{
    auto* record = static_cast<WorkRecord*>(context);
    DeviceContext* self = record->context;
    if (self->IsStarted())
        self->BuildAudioFilters();
    else
        self->mRebuildPending.store(false);
    self->ReleaseRemoveLock();
    Kernel::FreeWorkItem(record->item);
    Kernel::FreePool(record, kDeviceWorkTag);
}

// Prefers a disabled factory that matches the settings over a new one, so repeated format changes
// need not add factories. The device stays acquired from the search to the creation, and each way
// out must release it.
NtStatus DeviceContext::CreateOrUpdateAudioFilter(const AudioFilterSettings& settings)
{
    mDevice->Acquire();
    for (Ks::FilterFactory* factory = mDevice->NextFactory(nullptr); factory != nullptr;
         factory = mDevice->NextFactory(factory)) {
        AudioFilterFactory* audio = AudioFilterFactory::FromFactory(factory);
        if (audio != nullptr && !audio->IsEnabled() && audio->Matches(settings)) {
            audio->Reuse(settings);
            mDevice->Release();
            return Kernel::StatusSuccess;
        }
    }
    NtStatus status = Kernel::StatusSuccess;
    // Settings without channels create nothing and still count as success.
    if (settings.channelCount > 0 && !Succeeded(AudioFilterFactory::Create(this, settings)))
        status = Kernel::StatusUnsuccessful;
    mDevice->Release();
    return status;
}

// The factories stay in the device's list, where a later build can find and reuse them.
void DeviceContext::DisableAudioFilters()
{
    mDevice->Acquire();
    for (Ks::FilterFactory* factory = mDevice->NextFactory(nullptr); factory != nullptr;
         factory = mDevice->NextFactory(factory))
        if (AudioFilterFactory* audio = AudioFilterFactory::FromFactory(factory))
            audio->SetEnabled(false);
    mDevice->Release();
}

bool DeviceContext::AnyAudioPinRunning()
{
    bool running = false;
    ForEachAudioFilter([&](Ks::Filter* filter) {
        // The callback cannot end the walk, so once a running pin is found the remaining filters
        // are visited but no longer asked.
        if (AudioFilterContext* context = AudioFilterContext::FromFilter(filter))
            running = running || context->AnyPinRunning();
    });
    return running;
}

// Looks at the direct buffers of the control filters, which AnyAudioPinRunning does not cover.
bool DeviceContext::AnyDirectClientStreaming()
{
    bool streaming = false;
    ForEachControlFilter([&](Ks::Filter* filter) {
        if (ControlFilterContext* context = ControlFilterContext::FromFilter(filter))
            streaming = streaming || context->DirectBuffers().IsStreaming();
    });
    return streaming;
}

void DeviceContext::NotifyPinRunStateChange(bool running, Ks::Pin* pin)
{
    // Other rates only come and go where the format offers more than one.
    if (mClock == nullptr || mClock->GetFormat().rateCount <= 1)
        return;
    // Notifies only when the clock is already in the state the pin reports. A pin that stops while
    // the clock still runs for another stream therefore causes no notification.
    if (running == mClock->IsRunning())
        NotifyPinCapsChange(pin != nullptr ? pin->GetParentFilter() : nullptr);
}

} // namespace Streaming
