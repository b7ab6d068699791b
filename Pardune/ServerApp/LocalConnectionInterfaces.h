#pragma once
// What an in-process client would use in place of the pipes: the server's manager is
// told of a new local client object, and each client connection takes that client's
// requests directly. Nothing in this system makes a local client, so nothing calls
// these; the connection manager and the client connection implement them all the same.
//
// Threading: none of its own.
#include "QSFramework/ObjectBase/RefCountedObject.h"
#include "QSFramework/Utilities/Storage/Buffer.h"

namespace QS {

class LLocalConnectionReceivedCallbackInterface : public virtual LRefCountedObject {
public:
    // A local client object arrived; the receiver takes it as a new client.
    virtual void OnLocalConnectionReceived(const RCPtr<LRefCountedObject>& localClientRCPtr) = 0;
};

class LLocalConnectionCallbackToMiddlewareInterface : public virtual LRefCountedObject {
public:
    // One whole pipe message from the local client; the reply to a synchronous request
    // goes to `replyRCPtr`.
    virtual void OnLocalRequest(const ConstRCPtr<LIBuffer>& requestRCPtr, RCPtr<LIBuffer>& replyRCPtr) = 0;
};

} // namespace QS
