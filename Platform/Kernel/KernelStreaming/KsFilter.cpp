/*
 * Routes the control requests of an open handle and tears a filter down when its handle closes.
 * DispatchRequest sends a pin's handle to the pin code, and otherwise passes properties to
 * DispatchFilterProperty and event requests to the filter's event list. HandleProperty is the
 * shared engine behind property tables: it finds the item, checks sizes, answers basic support and
 * size queries, and runs the handler. CloseFilter undoes what FilterFactory::CreateFilter set up,
 * down to the filter's reference on its factory.
 */
#include "Platform/Kernel/KernelStreaming/KsFilter.h"

#include "Platform/Kernel/Irql.h"
#include "Platform/Kernel/KernelStreaming/KsDevice.h"
#include "Platform/Kernel/KernelStreaming/KsPin.h"

namespace Kernel::Ks {

Pin* Filter::NextPin(const Pin* pin) { return pin != nullptr ? pin->mNextInFilter : nullptr; }

uint32_t Filter::PinCount(uint32_t pinId) const
{
    uint32_t count = 0;
    for (const Pin* pin = mPins; pin != nullptr; pin = pin->mNextInFilter)
        count += pin->Id() == pinId ? 1 : 0;
    return count;
}

Filter* GetFilterFromRequest(const Request* request)
{
    return request != nullptr && request->file != nullptr ? request->file->filter : nullptr;
}

void GenerateEvents(Filter* filter, const Guid& set, uint32_t id)
{
    if (filter != nullptr)
        filter->Events().Generate(set, id);
}

NtStatus HandleProperty(Request* request, std::span<const PropertySet> sets)
{
    request->ioStatus.information = 0;
    if (request->inputLength < IdentifierSize || request->input == nullptr)
        return StatusInvalidBufferSize;
    const Identifier identifier = ReadIdentifier(request->input);
    // With the topology flag masked off, a node request passes the same checks as a filter
    // request. Exactly one type must remain: get and set together are refused.
    const uint32_t type = identifier.flags & ~PropertyTypeTopology;
    if (type != PropertyTypeGet && type != PropertyTypeSet && type != PropertyTypeBasicSupport)
        return StatusInvalidParameter;

    const PropertyItem* item = nullptr;
    for (const PropertySet& set : sets) {
        if (*set.set != identifier.set)
            continue;
        for (const PropertyItem& candidate : set.items)
            if (candidate.id == identifier.id)
                item = &candidate;
        // A set with the right GUID ends the search, so a second set with the same GUID is not
        // consulted.
        break;
    }
    if (item == nullptr)
        return StatusNotFound;

    if (type == PropertyTypeBasicSupport) {
        if (item->supportHandler != nullptr) {
            // A support handler is promised its minimum input, but minData is not checked for it;
            // it has to look at outputLength itself.
            if (request->inputLength < item->minProperty)
                return StatusInvalidBufferSize;
            return item->supportHandler(request, request->input, request->output);
        }
        // Without a support handler the access mask follows from the handlers present: an item
        // with just a get handler reports PropertyTypeGet.
        const uint32_t access = (item->getHandler != nullptr ? PropertyTypeGet : 0) |
                                (item->setHandler != nullptr ? PropertyTypeSet : 0);
        if (request->outputLength == 0) {
            request->ioStatus.information = PropertyDescriptionSize;
            return StatusBufferOverflow;
        }
        if (request->outputLength < 4)
            return StatusBufferTooSmall;
        WriteU32(request->output, access);
        // A buffer of at least 4 bytes but less than the full description gets the access word
        // alone.
        if (request->outputLength < PropertyDescriptionSize) {
            request->ioStatus.information = 4;
            return StatusSuccess;
        }
        // The full description: access, its own size, a general type with no value
        // type, and no member lists.
        for (uint32_t i = 4; i < PropertyDescriptionSize; ++i)
            request->output[i] = 0;
        WriteU32(request->output + 4, PropertyDescriptionSize);
        request->ioStatus.information = PropertyDescriptionSize;
        return StatusSuccess;
    }

    const PropertyHandler handler = type == PropertyTypeGet ? item->getHandler : item->setHandler;
    if (handler == nullptr)
        return StatusInvalidDeviceRequest;
    if (request->inputLength < item->minProperty)
        return StatusInvalidBufferSize;
    // With minData 8, an empty buffer yields StatusBufferOverflow and size 8, a 4-byte buffer
    // StatusBufferTooSmall, and 8 bytes or more reach the handler. With minData 0 even an empty
    // buffer reaches it, so the handler must answer size queries itself.
    if (request->outputLength < item->minData) {
        // An empty buffer asks how large the data is.
        if (request->outputLength == 0) {
            request->ioStatus.information = item->minData;
            return StatusBufferOverflow;
        }
        return StatusBufferTooSmall;
    }
    // Preset before the call so that a getter of fixed size need not report it; handlers with
    // variable answers overwrite it.
    request->ioStatus.information = type == PropertyTypeGet ? item->minData : 0;
    const NtStatus status = handler(request, request->input, request->output);
    // An overflow is a warning: the size the handler reported stands.
    if (!IsSuccess(status) && status != StatusBufferOverflow)
        request->ioStatus.information = 0;
    return status;
}

NtStatus DispatchRequest(FileObject* file, Request* request)
{
    KERNEL_ASSERT_IRQL_IS(PassiveLevel);
    request->file = file;
    request->ioStatus = {};
    Filter* filter = file != nullptr ? file->filter : nullptr;
    NtStatus status = StatusInvalidDeviceRequest;
    // The pin is tested first because a pin's handle names its filter as well; the other order
    // would send pin requests to the filter.
    if (file != nullptr && file->pin != nullptr) {
        status = DispatchPinRequest(file, request);
    } else if (filter != nullptr) {
        const AutomationTable* table = filter->Descriptor()->automationTable;
        // Without an automation table the sets are empty: Enable finds no item, while Disable
        // still works, as it needs no sets.
        const std::span<const EventSet> events = table != nullptr ? table->eventSets : std::span<const EventSet>();
        switch (request->ioControlCode) {
        case IoctlProperty:
            status = DispatchFilterProperty(filter, request);
            break;
        case IoctlEnableEvent:
            status = filter->Events().Enable(request, events);
            break;
        case IoctlDisableEvent:
            status = filter->Events().Disable(request);
            break;
        default:
            break;
        }
    }
    request->ioStatus.status = status;
    return status;
}

void CloseFilter(FileObject* file)
{
    KERNEL_ASSERT_IRQL_IS(PassiveLevel);
    Filter* filter = file != nullptr ? file->filter : nullptr;
    if (filter == nullptr || file->pin != nullptr)
        return;
    // A pin's handle keeps its filter open; whatever pin is left goes first.
    while (filter->mPins != nullptr)
        ClosePin(filter->mPins->mFile);
    // Factory and device are fetched now because both are needed after the filter is deleted.
    FilterFactory* factory = filter->GetParentFactory();
    Device* device = factory->GetDevice();
    device->Acquire();
    filter->Events().FreeFor(file);
    Request request;
    request.file = file;
    const FilterDispatch* dispatch = filter->Descriptor()->dispatch;
    if (dispatch != nullptr && dispatch->close != nullptr)
        dispatch->close(filter, &request);
    // The bag is emptied after the close dispatch, so that handler can still use what the bag
    // holds.
    filter->Bag().FreeAll();
    file->filter = nullptr;
    delete filter;
    device->Release();
    // This may delete the factory and drop its reference on the device, so the device mutex has to
    // be released first.
    factory->Dereference();
}

} // namespace Kernel::Ks
