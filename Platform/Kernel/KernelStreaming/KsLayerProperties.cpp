/*
 * Answers the pin and topology properties that follow directly from a filter's descriptor, so that
 * a minidriver need not handle them. DispatchFilterProperty picks the table: a node's own for node
 * requests, otherwise the filter's and then the layer's. HandleProperty checks the sizes given in
 * the item tables before it calls a getter here. Getters of fixed size write straight into the
 * output, while lists are gathered in a ListAnswer and go out through AnswerVariable, which
 * settles how much the caller's buffer can take.
 */
#include "Platform/Kernel/KernelStreaming/KsLayerProperties.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "Platform/Kernel/KernelRegistry.h"
#include "Platform/Kernel/KernelStreaming/KsFilter.h"
#include "Platform/Kernel/KernelStreaming/KsPin.h"
#include "Platform/Kernel/KernelStreaming/KsTypes.h"

namespace Kernel::Ks {

NtStatus AnswerVariable(Request* request, uint8_t* data, std::span<const uint8_t> answer, bool listHead)
{
    const uint32_t total = uint32_t(answer.size());
    const uint32_t room = request->outputLength;
    // The full size is reported first, so an empty buffer learns what to allocate. For a 40-byte
    // answer, room 0 gives StatusBufferOverflow with 40, room 40 or more gets the copy, and room
    // 20 gives StatusBufferTooSmall, for which HandleProperty then clears the size.
    request->ioStatus.information = total;
    if (room == 0)
        return StatusBufferOverflow;
    if (room >= total) {
        std::memcpy(data, answer.data(), total);
        return StatusSuccess;
    }
    // A list may be read in part: 4 bytes take the total size, and a full header takes the item
    // count too. Information then tells what was copied, not the total.
    if (listHead && (room == 4 || room == kMultipleItemHeader)) {
        std::memcpy(data, answer.data(), room);
        request->ioStatus.information = room;
        return StatusSuccess;
    }
    return StatusBufferTooSmall;
}

namespace {

// A list answer: size and count, then the items, each starting on eight bytes.
class ListAnswer {
public:
    void Add(const uint8_t* item, uint32_t size)
    {
        mBytes.insert(mBytes.end(), item, item + size);
        // Pads to the next multiple of eight: a 20-byte item takes 24 bytes, a GUID its plain 16.
        // Padding after the last item counts in the total size.
        mBytes.resize((mBytes.size() + 7) & ~size_t(7), 0);
        ++mCount;
    }
    void AddGuid(const Guid& guid)
    {
        uint8_t bytes[16];
        WriteGuid(bytes, guid);
        Add(bytes, 16);
    }
    NtStatus Answer(Request* request, uint8_t* data)
    {
        // The header's space is reserved at construction and filled only now, when size and count
        // are final. An empty list is thus still a valid answer made of the header alone.
        WriteU32(mBytes.data(), uint32_t(mBytes.size()));
        WriteU32(mBytes.data() + 4, mCount);
        return AnswerVariable(request, data, mBytes, true);
    }

private:
    std::vector<uint8_t> mBytes = std::vector<uint8_t>(kMultipleItemHeader, 0);
    uint32_t mCount = 0;
};

const PinDescriptor* PinOf(Request* request, const uint8_t* property, NtStatus& status)
{
    const Filter* filter = GetFilterFromRequest(request);
    const std::span<const PinDescriptor> pins = filter->Descriptor()->pins;
    // The pin id follows the identifier. The kPinPropertySize minimum in kPinItems is what makes
    // this read valid, so a new getter that calls PinOf needs that minimum too.
    const uint32_t id = ReadU32(property + IdentifierSize);
    status = id < pins.size() ? StatusSuccess : StatusInvalidParameter;
    return id < pins.size() ? &pins[id] : nullptr;
}

// Allocation failures of the answers' buffers are the only exceptions here.
template <class Answer> NtStatus Guarded(Answer answer)
{
    // Neither HandleProperty nor the dispatchers catch exceptions, so a failed allocation has to
    // become a status here.
    try {
        return answer();
    } catch (const std::bad_alloc&) {
        return StatusInsufficientResources;
    }
}

NtStatus GetPinTypes(Request* request, const uint8_t*, uint8_t* data)
{
    // The 4 bytes are guaranteed by the item's minData, which HandleProperty has also reported as
    // the size.
    WriteU32(data, uint32_t(GetFilterFromRequest(request)->Descriptor()->pins.size()));
    return StatusSuccess;
}

// The member pointer selects the descriptor field at compile time, so one body serves data flow,
// communication and necessary instances.
template <uint32_t PinDescriptor::*Field> NtStatus GetPinWord(Request* request, const uint8_t* property, uint8_t* data)
{
    NtStatus status;
    const PinDescriptor* pin = PinOf(request, property, status);
    if (pin != nullptr)
        WriteU32(data, pin->*Field);
    return status;
}

NtStatus GetPinInstances(Request* request, const uint8_t* property, uint8_t* data)
{
    NtStatus status;
    const PinDescriptor* pin = PinOf(request, property, status);
    if (pin == nullptr)
        return status;
    Filter* filter = GetFilterFromRequest(request);
    // The filter's pin list may change as pins open and close, so it is counted under the control
    // mutex.
    filter->AcquireControl();
    const uint32_t current = filter->PinCount(ReadU32(property + IdentifierSize));
    filter->ReleaseControl();
    WriteU32(data, pin->instancesPossible);
    WriteU32(data + 4, current);
    return StatusSuccess;
}

NtStatus GetPinCategory(Request* request, const uint8_t* property, uint8_t* data)
{
    NtStatus status;
    const PinDescriptor* pin = PinOf(request, property, status);
    if (pin == nullptr)
        return status;
    if (pin->category == nullptr)
        return StatusNotFound;
    WriteGuid(data, *pin->category);
    return StatusSuccess;
}

// The display name registered for the pin's name GUID (or its category).
NtStatus GetPinName(Request* request, const uint8_t* property, uint8_t* data)
{
    NtStatus status;
    const PinDescriptor* pin = PinOf(request, property, status);
    if (pin == nullptr)
        return status;
    const Guid* key = pin->name != nullptr ? pin->name : pin->category;
    if (key == nullptr)
        return StatusNotFound;
    char16_t text[GuidTextSize];
    FormatGuid(*key, true, text);
    std::u16string path = u"\\Registry\\Machine\\System\\CurrentControlSet\\Control\\MediaCategories\\";
    path += text;
    RegistryKeyHandle category;
    if (!IsSuccess(RegistryKeyHandle::Open(path.c_str(), category)))
        return StatusNotFound;
    uint32_t size = 0;
    uint8_t probe[2];
    // Called with length zero to learn the size, so the two statuses for a short buffer are
    // expected here and not failures.
    status = category.QueryValue(u"Name", nullptr, probe, 0, &size);
    if (size == 0 || (!IsSuccess(status) && status != StatusBufferTooSmall && status != StatusBufferOverflow))
        return StatusNotFound;
    return Guarded([&] {
        std::vector<uint8_t> name(size + 2, 0);
        if (!IsSuccess(category.QueryValue(u"Name", nullptr, name.data(), size, &size)))
            return StatusNotFound;
        // Answered with exactly one terminating NUL.
        size_t units = size / 2;
        while (units > 0 && name[2 * (units - 1)] == 0 && name[2 * (units - 1) + 1] == 0)
            --units;
        // The result is at most size + 2 bytes, which the vector was given from the start.
        name.resize(2 * (units + 1));
        name[2 * units] = name[2 * units + 1] = 0;
        return AnswerVariable(request, data, name, false);
    });
}

NtStatus GetPinRanges(Request* request, const uint8_t* property, uint8_t* data)
{
    NtStatus status;
    const PinDescriptor* pin = PinOf(request, property, status);
    if (pin == nullptr)
        return status;
    return Guarded([&] {
        ListAnswer answer;
        // Ranges are copied whole, each with the length that RangeSize reads from the range
        // itself.
        for (const uint8_t* range : pin->dataRanges)
            answer.Add(range, RangeSize(range));
        return answer.Answer(request, data);
    });
}

// Interfaces and mediums share this body; the member pointer tells which list of the pin is
// answered.
template <std::span<const PinIdentifier> PinDescriptor::*Field>
NtStatus GetPinIdentifiers(Request* request, const uint8_t* property, uint8_t* data)
{
    NtStatus status;
    const PinDescriptor* pin = PinOf(request, property, status);
    if (pin == nullptr)
        return status;
    return Guarded([&] {
        ListAnswer answer;
        for (const PinIdentifier& entry : pin->*Field) {
            uint8_t bytes[IdentifierSize];
            WriteIdentifier(bytes, {*entry.set, entry.id, entry.flags});
            answer.Add(bytes, IdentifierSize);
        }
        return answer.Answer(request, data);
    });
}

// The caller's ranges follow the pin property as a list; each pair of a caller's
// range and one of the pin's (in that order) goes to the pin's handler until one
// gives a format.
NtStatus GetIntersection(Request* request, const uint8_t* property, uint8_t* data)
{
    NtStatus status;
    const PinDescriptor* pin = PinOf(request, property, status);
    if (pin == nullptr)
        return status;
    if (request->inputLength < kPinPropertySize + kMultipleItemHeader)
        return StatusInvalidBufferSize;
    const uint8_t* list = property + kPinPropertySize;
    const uint32_t listSize = ReadU32(list);
    const uint32_t count = ReadU32(list + 4);
    // The list size comes from the caller and may not exceed what arrived. The check above keeps
    // the subtraction from wrapping.
    if (listSize < kMultipleItemHeader || listSize > request->inputLength - kPinPropertySize)
        return StatusInvalidBufferSize;
    if (pin->intersectHandler == nullptr)
        return StatusNoMatch;

    Filter* filter = GetFilterFromRequest(request);
    uint32_t at = kMultipleItemHeader;
    for (uint32_t i = 0; i < count; ++i) {
        // At this point `at` is not beyond listSize, so the difference cannot wrap. A whole format
        // header must be present before the range's own size is read.
        if (listSize - at < kDataFormatSize)
            return StatusInvalidParameter;
        const uint8_t* caller = list + at;
        const uint32_t size = RangeSize(caller);
        // A range must cover its header, where the GUIDs compared below lie, and must end inside
        // the list.
        if (size < kDataFormatSize || size > listSize - at)
            return StatusInvalidParameter;
        for (const uint8_t* own : pin->dataRanges) {
            // Major format, subformat and specifier must all match before the handler sees the
            // pair.
            if (!FormatGuidsMatch(ReadGuid(caller + kDataFormatMajorOffset), ReadGuid(own + kDataFormatMajorOffset)) ||
                !FormatGuidsMatch(ReadGuid(caller + kDataFormatSubOffset), ReadGuid(own + kDataFormatSubOffset)) ||
                !FormatGuidsMatch(ReadGuid(caller + kDataFormatSpecifierOffset), ReadGuid(own + kDataFormatSpecifierOffset)))
                continue;
            uint32_t produced = 0;
            status = pin->intersectHandler(filter, request, property, caller, own, request->outputLength, data,
                                           &produced);
            // Only StatusNoMatch moves on to the next pair; any other status, errors included,
            // ends the search.
            if (status == StatusNoMatch)
                continue;
            // Set before the status is judged, so that a handler answering an empty buffer with
            // StatusBufferOverflow passes its size on to the caller.
            request->ioStatus.information = produced;
            if (IsSuccess(status) && produced > request->outputLength)
                return StatusBufferTooSmall;
            return status;
        }
        // Ranges start on eight-byte steps: one of 82 bytes moves `at` by 88. If the last range
        // comes without padding, `at` lands past the end and the search stops without an error.
        at += (size + 7) & ~uint32_t(7);
        if (at > listSize)
            break;
    }
    request->ioStatus.information = 0;
    return StatusNoMatch;
}

NtStatus GetCategories(Request* request, const uint8_t*, uint8_t* data)
{
    return Guarded([&] {
        ListAnswer answer;
        for (const Guid* category : GetFilterFromRequest(request)->Descriptor()->categories)
            answer.AddGuid(*category);
        return answer.Answer(request, data);
    });
}

NtStatus GetNodes(Request* request, const uint8_t*, uint8_t* data)
{
    return Guarded([&] {
        ListAnswer answer;
        // A node without a type still gets an entry, so positions in the list stay equal to the
        // node ids used in requests.
        for (const NodeDescriptor& node : GetFilterFromRequest(request)->Descriptor()->nodes)
            answer.AddGuid(node.type != nullptr ? *node.type : kFormatWildcard);
        return answer.Answer(request, data);
    });
}

NtStatus GetConnections(Request* request, const uint8_t*, uint8_t* data)
{
    return Guarded([&] {
        ListAnswer answer;
        for (const TopologyConnection& connection : GetFilterFromRequest(request)->Descriptor()->connections) {
            uint8_t bytes[kTopologyConnectionSize];
            // Sixteen bytes in a fixed order: source node and its pin, then destination node and
            // its pin.
            WriteU32(bytes, connection.fromNode);
            WriteU32(bytes + 4, connection.fromNodePin);
            WriteU32(bytes + 8, connection.toNode);
            WriteU32(bytes + 12, connection.toNodePin);
            answer.Add(bytes, kTopologyConnectionSize);
        }
        return answer.Answer(request, data);
    });
}

// A minimum data size of 0 marks answers of variable length: HandleProperty then calls the getter
// even for an empty buffer, and the getter reports the size. No item has a set handler, so set
// requests end in StatusInvalidDeviceRequest.
const PropertyItem kPinItems[] = {
    {kPinCInstances, &GetPinInstances, kPinPropertySize, kPinInstancesSize, nullptr},
    {kPinCTypes, &GetPinTypes, IdentifierSize, 4, nullptr},
    {kPinDataFlow, &GetPinWord<&PinDescriptor::dataFlow>, kPinPropertySize, 4, nullptr},
    {kPinDataRanges, &GetPinRanges, kPinPropertySize, 0, nullptr},
    {kPinDataIntersection, &GetIntersection, kPinPropertySize + kMultipleItemHeader, 0, nullptr},
    {kPinInterfaces, &GetPinIdentifiers<&PinDescriptor::interfaces>, kPinPropertySize, 0, nullptr},
    {kPinMediums, &GetPinIdentifiers<&PinDescriptor::mediums>, kPinPropertySize, 0, nullptr},
    {kPinCommunication, &GetPinWord<&PinDescriptor::communication>, kPinPropertySize, 4, nullptr},
    {kPinNecessaryInstances, &GetPinWord<&PinDescriptor::instancesNecessary>, kPinPropertySize, 4, nullptr},
    {kPinCategory, &GetPinCategory, kPinPropertySize, 16, nullptr},
    {kPinName, &GetPinName, kPinPropertySize, 0, nullptr},
};
const PropertyItem kTopologyItems[] = {
    {kTopologyCategories, &GetCategories, IdentifierSize, 0, nullptr},
    {kTopologyNodes, &GetNodes, IdentifierSize, 0, nullptr},
    {kTopologyConnections, &GetConnections, IdentifierSize, 0, nullptr},
};
const PropertySet kFilterLayerSets[] = {
    {&kPropSetPin, kPinItems},
    {&kPropSetTopology, kTopologyItems},
};

} // namespace

std::span<const PropertySet> FilterLayerPropertySets() { return kFilterLayerSets; }

NtStatus DispatchFilterProperty(Filter* filter, Request* request)
{
    // The length test guards the read of the flags. Shorter input falls through to HandleProperty,
    // which rejects it.
    if (request->input != nullptr && request->inputLength >= IdentifierSize &&
        (ReadIdentifier(request->input).flags & PropertyTypeTopology) != 0) {
        if (request->inputLength < kNodePropertySize)
            return StatusInvalidBufferSize;
        const std::span<const NodeDescriptor> nodes = filter->Descriptor()->nodes;
        const uint32_t node = ReadU32(request->input + IdentifierSize);
        // A node request is answered from the node's own table or not at all; there is no fallback
        // to the filter's or the layer's sets.
        if (node >= nodes.size() || nodes[node].automationTable == nullptr)
            return StatusNotFound;
        return HandleProperty(request, nodes[node].automationTable->propertySets);
    }
    NtStatus status = StatusNotFound;
    if (const AutomationTable* table = filter->Descriptor()->automationTable)
        status = HandleProperty(request, table->propertySets);
    // The filter's own table comes first, so a minidriver can replace a layer property by defining
    // the same set and id. Only StatusNotFound leads on to the layer's sets; any other result
    // stands.
    if (status == StatusNotFound)
        status = HandleProperty(request, FilterLayerPropertySets());
    return status;
}

} // namespace Kernel::Ks
