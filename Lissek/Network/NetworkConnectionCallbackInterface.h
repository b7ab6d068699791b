#pragma once
// What a receiver of a network connection implements. The connection never calls it
// on its own threads: every call runs on the receiver's own delivery thread, one at a
// time and in the order the messages and errors arrived.
//
// Threading: see above; the message buffer may be kept after the call (its bytes stay
// unchanged until the last holder lets go).
#include <cstdint>

#include "QSFramework/ObjectBase/RefCountedObject.h"
#include "QSFramework/Utilities/Storage/Buffer.h"

namespace QS {

class LNetworkConnection;

class LNetworkConnectionCallbackInterface : public virtual LRefCountedObject {
public:
    // `count`: the number of older payloads appended behind this one, or 1 - the
    // fragment count for a message joined from fragments.
    virtual void OnMessageReceived(RCPtr<LNetworkConnection>& connectionRCPtr, RCPtr<LIBuffer>& messageRCPtr,
                                   uint32_t channel, uint32_t sequenceNumber, int32_t count) = 0;
    // A NetworkError: the connection failed (its reading ended, or an acknowledgement
    // or resend request could not be sent). Told once; a receiver registered after it
    // is told too.
    virtual void OnConnectionError(RCPtr<LNetworkConnection>& connectionRCPtr, int32_t error) = 0;
};

} // namespace QS
