#pragma once
// The server's open handle on one control filter of the driver, over the platform's
// device I/O: property requests, and the enabling and disabling of a kernel event that
// the driver sets when something changes. Only a control filter's interface path is
// opened: the path comes from the registry record, which must not make the server
// open anything else.
//
// Threading: requests and a wait for the driver's end may come from several threads at
// once; Open and Close are the owner's, with no request or wait in flight.
#include <cstdint>
#include <memory>
#include <span>

#include "QSFramework/System/Event.h"
#include "QSFramework/Utilities/Storage/StringT.h"

class ControlFilterHandle {
public:
    ControlFilterHandle();
    ~ControlFilterHandle();
    ControlFilterHandle(const ControlFilterHandle&) = delete;
    ControlFilterHandle& operator=(const ControlFilterHandle&) = delete;

    // False, leaving the handle closed, for a path that is not a control filter's
    // interface or cannot be opened.
    bool Open(const QS::WString& interfacePath);
    bool IsOpen() const;
    void Close();

    // One property request: the driver's status, negative when refused; `returned` is
    // the number of data bytes the driver gave back (a get) or took (a set).
    int32_t Property(std::span<const uint8_t> request, std::span<uint8_t> data, uint32_t& returned);
    // The event is set by the driver from then on, until disabled.
    bool EnableEvent(std::span<const uint8_t> request, std::span<uint8_t> eventData, QS::Event& event);
    bool DisableEvent(std::span<const uint8_t> request, std::span<uint8_t> eventData, QS::Event& event);
    // Blocks until the driver is gone for good (its host ended or dropped the handle's
    // connection) or `stop` is set; true when it is gone.
    bool WaitUntilGone(QS::Event& stop);

    // Whether a path names a control filter's interface as the driver host publishes it.
    static bool IsControlFilterPath(const QS::WString& interfacePath);

private:
    struct Device;
    std::unique_ptr<Device> mDevice;
};
